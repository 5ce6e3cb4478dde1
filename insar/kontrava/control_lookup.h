// The control file shell tool: a configuration parameter found for a named
// run as that run's radar program would find it (command line, then the
// run's PCF, then the environment), printed on standard output.
//
//     set pid = `kontrava pid $0 $* -pid`
//     kontrava PPool $0 -pid $pid
//
// The run's controller is started (STOP file, ERROR file "1", log file), but
// the tool takes neither of its ends: the calling script's own run goes on.
// Exit status: 0 value printed, 254 not found (an empty line), 255 usage, a
// value the lookup refuses or one that could not be printed, 2 STOP file.
#pragma once

void PrintControlUsage();
int RunControlLookup(int argc, char** argv);
