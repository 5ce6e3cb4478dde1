// Checked numbers of the DEM tools' option values. atoi and atof take the
// leading number of any text ("10m" as 10, "x" as 0); these take a value
// only when its whole text is a number of the expected kind, and otherwise
// end the run through perr, before the tool writes anything.
//
//     a->lsl = wholeOption("-lsl", argv[++i]);
//     a->height_offset = numberOption("-h", argv[++i]);
//
// Whole numbers: an optional sign and decimal digits, within the range of
// int ("+5", "-32767", "007"). Numbers: a finite floating-point text as
// strtod reads it ("10", "-2.5", ".5", "1e-3", "0x1p4"), not "nan" or "inf"
// and nothing beyond the range of double. Blanks before and after the
// value are allowed, as they were.
#pragma once

// The value of an option, or the end of the run with " option -lsl needs a
// whole number, not 'x'" (or "needs a number").
int wholeOption(const char* option, const char* text);
double numberOption(const char* option, const char* text);
// A number in decimal notation only: an optional sign, digits with an
// optional point and fraction, an optional exponent ("10", "-2.5", ".5",
// "1e-3", not "0x10" or "0x1p4"). A text that is no number ends the run as
// numberOption does; a hexadecimal one with " option -w needs a decimal
// number, not '0x10'".
double decimalOption(const char* option, const char* text);

// The same checks, without ending the run: false for a text that is not a
// number of the kind (value unchanged).
bool parseWhole(const char* text, int* value);
bool parseNumber(const char* text, double* value);
bool parseDecimal(const char* text, double* value);
// The end of the decimal number that starts at p, or nullptr when none
// does: the grammar of decimalOption, which footer fields share ("0x10"
// ends after its "0", for the caller to refuse what follows).
const char* decimalEnd(const char* p);
