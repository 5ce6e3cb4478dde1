// vistrel: shaded relief rendering with a map legend.
#include "dem/vistrel/vistrel.h"

int main(int argc, char** argv) { return vistrel(argc, argv); }
