// probinet: prints 0 when a boolean pool entry is TRUE, 1 when FALSE.
#include "insar/probinet/pool_key_test.h"

int main(int argc, char** argv) { return pool_key_test::Run(argc, argv); }
