// skolvara: scales a raster file by whole factors.
#include "dem/skolvara/skolvara.h"

int main(int argc, char** argv) { return skolvara(argc, argv); }
