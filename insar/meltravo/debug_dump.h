// The debug dumps of meltravo: one matrix as a Sun raster file, a 32-byte
// big-endian header followed by the elements as they lie in memory (rows
// of width elements, row 0 first, native byte order).
//
//     SaveMatrixSunRaster(engine.masterPatch, "Master.dcplx", 8);   // COMPLEX<double>
//     SaveMatrixSunRaster(engine.masterAmp, "MasterOvsAmpl.dbl", 5); // double
//
// The kind code gives depth, type and length of the header: 0 and 1 bytes
// (8, 1), 2 (16, 1), 3 (32, 1), 4 (32, 99), 5 (64, 98), 6 (32, 97), 7 (64,
// 96), 8 (128, 95), 9 (24, 1); the length is width x height x depth / 8 in
// 32 bits. The header describes the data only when the code fits the
// element type. A code above 9: ERROR_NOT_SUPPORTED_PIXEL_TYPE, the file
// left empty. A file that cannot be opened or a header that cannot be
// written: " Error when saving header " on standard output and no
// exception; a short data write: the text " DataWriteError when saving
// image\n" thrown.
#pragma once

#include "base/types/matrix.h"

template <class E>
void SaveMatrixSunRaster(const MATRIX<E>& matrix, const char* path, unsigned int kind);
