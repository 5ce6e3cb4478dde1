// The pool key test: whether a boolean entry of a parameter pool file is
// TRUE, read straight from the file without the pool reader, the run
// controller or the log, for shell conditions in Makefiles:
//
//     if [ "$(probinet scene.pool perform_oversampling)" = 0 ]; then ...
//
// The file is read line by line through a fixed buffer, so memory does not
// grow with the pool. It is never written.
#pragma once

#include <cstddef>
#include <string>

namespace pool_key_test {

// Longest line and word; a longer line goes on as the next line.
constexpr std::size_t LINE_SIZE = 1024;

// From start, skips blanks, tabs and carriage returns; no word at a line
// feed, the line's end or position LINE_SIZE. Otherwise copies the word (up
// to a blank, tab, carriage return, line feed or the end) into word and
// terminates it. end receives where the scan stopped.
bool GetNextWord(const char* line, std::size_t length, std::size_t start, char* word,
                 std::size_t& end);
// The first three words of an entry line; false when it has fewer. Each
// buffer holds LINE_SIZE + 1 characters.
bool SplitEntryLine(const char* line, std::size_t length, char* key, char* type, char* value);

enum OUTCOME { FOUND_TRUE, FOUND_FALSE, CANNOT_OPEN, NOT_FOUND, WRONG_TYPE, UNRECOGNISED };

// Looks up the first entry line of key in the pool file at path. For
// WRONG_TYPE and UNRECOGNISED, word receives the entry's type or value.
OUTCOME TestKey(const char* path, const char* key, std::string& word);

// The whole program: "0" or "1" on standard output and exit status 0, or
// one "ALARM : probinet : ..." line on standard error and 255.
int Run(int argc, char** argv);

}  // namespace pool_key_test
