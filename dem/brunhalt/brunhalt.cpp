// brunhalt: slope, aspect and illumination of a DEM.
#include "dem/brunhalt/brunhalt.h"

int main(int argc, char** argv) { return brunhalt(argc, argv); }
