// The logging shell tool: one line in the radar programs' log format
// appended to a log file from a shell script.
//
//     journeo log.chain chain ALARM DEBUG INFO step 3 done
//     -> "INFO  : chain :  step 3 done" in log.chain
//
// The run controller is started, so the run's STOP file stops the tool
// (exit 2); after the line the run's ERROR file is removed again and no
// status file is left. Exit status 255 for fewer than six words, a line
// level that is no level name (nothing written) or a log file that cannot
// be opened or written.
#pragma once

int RunLogLine(int argc, char** argv);
