// Logging and ending of the DEM programs: messages by level to the screen,
// the error output and a log file (opened and closed for every message, so
// that several processes can share one log), the log head, start and stop
// times, and the endings with their status files in the directory "OK".
#pragma once

#include <ctime>

#include "ppool/pool.h"

// Process-wide settings; the program sets them from its command line.
extern int lsl;                 // screen level: level L is shown when L < lsl
extern int lfl;                 // file level: level L is logged when L < lfl
extern char log_file[256];
extern char pid_name[64];
extern int resultfile;          // 1: the endings write a status file
extern time_t starttime;

// Set log_file or pid_name; refuse (return 0, nothing changed) a text that
// does not fit. Return 1 on success. From setPidName on, an exception that
// nothing catches ends the program through perr ("cannot allocate core" for
// a failed allocation) instead of an abort.
int setLogFile(const char* name);
int setPidName(const char* name);
// The text that perr writes between its line end and pid_name (" " unless
// set; the DEM file tools indent by tabs). Refused like setPidName.
int setPerrLead(const char* lead);
// A text that perr writes before its bell, leaving out the program's name
// ("perr: " for a tool whose messages carry no name); empty, the default,
// keeps the name. Refused like setPidName.
int setPerrHead(const char* head);

void elog(const char* text);
void slog(const char* text, int level);
void flog(const char* text, int level);

void pstarttime();
void pstoptime();
void floghead(const char* poolfile, const char* pcffile, const char* mode);

[[noreturn]] void psuc(const char* text);
[[noreturn]] void prep(const char* text);
[[noreturn]] void perr(const char* text);
[[noreturn]] void presult(int failed, const char* task, const char* what, const char* detail);
[[noreturn]] void pclr();

// perr with a printf-style message.
[[noreturn]] void perrf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What the endings above call instead of exit, once they have written their
// message and status file: for code that runs the library in-process and
// must go on after a refusal (the fuzz targets throw from it). A handler
// that returns is followed by exit; null, the default, exits at once.
using EndHandler = void (*)(int code);
void setEndHandler(EndHandler handler);

// Reports of failed writes, reads and opens of parameter files, with the
// text of pperrno; each line goes to the log file (level 0) and the error
// output. They return 0.
int ppwrerr(const char* source, int line, const char* key);
int pprderr(const char* source, int line, const char* key);
int ppoperr(const char* source, int line, const char* path, parserr_t** errors);
void print_parserror_list(parserr_t** errors);
