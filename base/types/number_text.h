// Numbers read from texts under the floating-point traps that the radar
// programs run with (invalid, divide by zero, overflow).
#pragma once

// std::strtod with the traps held for the conversion: a text beyond the
// range of double ("1e999") gives +-HUGE_VAL and ERANGE, as strtod
// documents, instead of ending the program with SIGFPE. The traps and the
// exception flags are as before the call.
double strtod_untrapped(const char* text, char** end);
