#!/usr/bin/env bash
# journeo: the line by console and file thresholds, the run's status files,
# named logs that keep their content, and the refusals.
. "$(dirname "$0")/testlib.sh"

# The tool's first log file goes to $TMPDIR: here, to see that none stays.
mkdir tmp
export TMPDIR=$WORK/tmp

# console | file | line level | words | standard output | line in the file
cases=(
  "ALARM|DEBUG|INFO|a b||INFO  : prog :  a b"
  "TRACE|ALARM|WARNING|a   b|WARN  : prog :  a b|"
  "x|y|INFO|a b||"
  "DEBUG|DEBUG|QA_WARNING|flag|QA_WA : prog :  flag|QA_WA : prog :  flag"
  "ALARM|ALARM|ALARM|one|ALARM : prog :  one|ALARM : prog :  one"
  "info|info|ALARM|lower|ALARM : prog :  lower|ALARM : prog :  lower"
  "INFO|INFO|DEBUG|below||"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r console file level words out line <<<"$c"
  n=$((n + 1))
  # shellcheck disable=SC2086
  run journeo "log$n" prog "$console" "$file" "$level" $words
  expect_eq "$c: status" 0 "$RC"
  expect_eq "$c: standard output" "$out" "$OUT"
  expect_eq "$c: log file exists" yes "$([ -f "log$n" ] && echo yes)"
  expect_eq "$c: log file" "$line" "$(cat "log$n")"
done
# Lines are appended.
run journeo log1 prog ALARM DEBUG INFO c
expect_eq "appended" "INFO  : prog :  a b
INFO  : prog :  c" "$(cat log1)"

# The run's status files: an earlier OK file goes, no ERROR file stays.
printf 0 >OK.journeo
run journeo log1 prog ALARM DEBUG INFO x
absent "OK file removed" OK.journeo
absent "no ERROR file" ERROR.journeo
run journeo log1 prog ALARM DEBUG INFO y -pid run7
absent "no ERROR file under -pid" ERROR.run7

# A log the caller names keeps what it holds; the line goes to word 1.
printf 'kept line\n' >named.log
run journeo line.log prog ALARM DEBUG INFO z -lfn named.log
expect_eq "-lfn log kept" "kept line" "$(head -1 named.log)"
expect_eq "-lfn: the line in word 1" "INFO  : prog :  z -lfn named.log" "$(cat line.log)"
printf 'old run\n' >log.run8
run journeo pid.log prog ALARM DEBUG INFO p -pid run8
expect_eq "-pid log kept" "old run" "$(head -1 log.run8)"
expect_eq "-pid: the line in word 1" "INFO  : prog :  p -pid run8" "$(cat pid.log)"

# Refusals: nothing written.
run journeo short.log prog ALARM DEBUG INFO
expect_eq "five words: status" 255 "$RC"
expect_eq "five words: no output" "" "$OUT$ERR"
absent "five words: no log" short.log
absent "five words: no status file" ERROR.journeo
run journeo level.log prog ALARM DEBUG info text
expect_eq "no level name: status" 255 "$RC"
expect_eq "no level name: message" "journeo: info is no log level (TRACE, DEBUG, PARAMETER, INFO, QA_WARNING, WARNING, EXCEPTION or ALARM)" "$ERR"
absent "no level name: no log" level.log
run journeo level.log prog ALARM DEBUG NO_MESSAGE text
expect_eq "NO_MESSAGE is no line level" 255 "$RC"
run journeo nodir/x.log prog ALARM DEBUG INFO text
expect_eq "log not openable: status" 255 "$RC"
expect_eq "log not openable: message" "ALARM : journeo :  :   can not open logging file: nodir/x.log" "$OUT"

# A line that does not reach the file is no success.
run journeo /dev/full prog ALARM DEBUG INFO lost
expect_eq "line not written: status" 255 "$RC"
expect_eq "line not written: message" "journeo: can not write to logging file: /dev/full" "$ERR"
expect_eq "line not written: the run's ERROR file stays" "1" "$(cat ERROR.journeo)"
rm ERROR.journeo

# The STOP file of the run: status 2, no line.
touch STOP.journeo
run journeo stop.log prog ALARM DEBUG ALARM text
expect_eq "STOP: status" 2 "$RC"
expect_eq "STOP: no line" "" "$(cat stop.log 2>/dev/null)"
rm STOP.journeo

expect_eq "no first log files left" "" "$(ls tmp)"
finish
