// tolkavar: the value pair list of option -N, a count and that many pairs
// "from to" of whole numbers, read into the table that maps a stored value
// to its new one.
//
//     int table[kValueTableSize];           // table[v] = v to start with
//     const int n = readValuePairs("pairs.txt", table);
//
// A missing or unreadable list, or a from value outside the table, ends the
// run through perr; the table may then hold the pairs read before.
#pragma once

constexpr int kValueTableSize = 9999;

// Sets table[from] = to for every pair and echoes the first and last three;
// returns the count of pairs.
int readValuePairs(const char* path, int* table);
