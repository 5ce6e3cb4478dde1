// printf-style formatting into a string of the length the text needs.
#pragma once

#include <cstdarg>
#include <string>

std::string vstrformat(const char* format, va_list ap);
std::string strformat(const char* format, ...) __attribute__((format(printf, 1, 2)));
