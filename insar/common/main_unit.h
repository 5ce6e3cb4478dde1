// The start-up of the unit that holds a radar program's main, run by a
// static of that unit before main:
//
//     static const int main_unit = init_main_unit("brenvola");
//
// In this order, each with its release registered to run at exit: the
// standard streams, a reference on the global log (created on its temporary
// file by the first one of the process), the data type table, the quicklook
// resolution names, and the global log's set-up under the program's name
// (the name its log lines carry) with screen level INFO and file level
// DEBUG. Returns the result of that set-up.
#pragma once

int init_main_unit(const char* program_name);
