// The fast trigonometry table: sine and cosine of a phase by one lookup, for
// the phase ramps of the FFT programs' inner loops.
//
//     InitSinCosTable();                         // main thread, before the workers
//     int i = phi >= 0 ? int(phi * sin_cos_scale + 0.5) & 8191
//                      : int(0.5 - phi * sin_cos_scale) & 8191;
//     float s = phi >= 0 ? sin_table[i] : -sin_table[i], c = cos_table[i];
//     FreeSinCosTable();                         // after the workers have ended
//
// The angle step is 2 pi / 8192, so a lookup is within pi / 8192 (3.8e-4
// rad) of the phase, and sine and cosine within 3.8e-4 of their values.
// Workers only read the tables.
//
// The tables are the process's: every InitSinCosTable counts a user and
// every FreeSinCosTable one user less; the last one releases them, so that
// one user's release never takes them from another that still runs.
#pragma once

enum { SIN_COS_TABLE_SIZE = 8192 };

extern float* sin_table;  // sin(2 pi i / 8192); null when not built
extern float* cos_table;  // cos(2 pi i / 8192)
extern double sin_cos_scale;  // 8192 / (2 pi): table entries per radian

// Builds both tables (nothing when they are built) and counts one more
// user; ERROR_NO_MEMORY, counting none, when they cannot be allocated.
void InitSinCosTable();
// One user less; with the last one both tables are released and a later
// InitSinCosTable builds them again. Nothing without a user.
void FreeSinCosTable();
