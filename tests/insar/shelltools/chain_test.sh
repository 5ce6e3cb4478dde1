#!/usr/bin/env bash
# The chain stand-in run by make: a step that runs, one that its flag
# skips, and one that fails, with the pools, logs and status files they
# leave.
. "$(dirname "$0")/testlib.sh"

mv() { "$BIN/mirrovan" log.test test ALARM ALARM "$@"; }
scene() {  # scene POOL FLAG
  mv "$1" WRITE perform_step BOL "$2"
  mv "$1" WRITE start_date STR 2016-12-01T00:00:00
  mv "$1" WRITE end_date STR 2017-03-01T00:00:00
}
scene run.pool TRUE
scene skip.pool FALSE
printf 'PPool run.pool\n' >pcf.run
printf 'PPool skip.pool\n' >pcf.skip
printf 'PPool broken.pool\n' >pcf.broken
mv broken.pool WRITE perform_step BOL TRUE
cp skip.pool skip.before

cat >Makefile <<MAKEFILE
IQOV_SCRIPTS := $HERE
export IQOV_BIN := $BIN

all: run.done skip.done

%.done:
	\$(IQOV_SCRIPTS)/chain_stand_in.sh -pid \$*
	touch \$@
MAKEFILE

make -s all >make.out 2>&1
expect_eq "make: status" 0 "$?"
expect_eq "days from 1 December 2016 to 1 March 2017" 90 "$(mv run.pool READ days_covered INT_32)"
expect_eq "step done" TRUE "$(mv run.pool READ step_done BOL)"
expect_eq "run: OK file" 0 "$(cat OK.run)"
absent "run: no ERROR file" ERROR.run
expect_eq "run: log lines" "INFO  : run :  start of step on run.pool
INFO  : run :  90 days from 2016-12-01T00:00:00 to 2017-03-01T00:00:00
INFO  : run :  end of step" "$(grep '^INFO  : run :' log.run)"
same_file "skipped: pool untouched" skip.pool skip.before
expect_eq "skipped: log lines" "INFO  : skip :  start of step on skip.pool
INFO  : skip :  step skipped
INFO  : skip :  end of step" "$(grep '^INFO' log.skip)"
expect_eq "skipped: OK file" 0 "$(cat OK.skip)"
expect_eq "make output" "" "$(cat make.out)"

# A second make finds the targets made.
make -s all >make.out 2>&1
expect_eq "second make: nothing to do" "" "$(cat make.out)"

# A pool without its dates: the step fails, make stops, no target.
make -s broken.done >make.out 2>&1
expect_eq "broken: make fails" 2 "$?"
absent "broken: no target" broken.done
expect_eq "broken: ERROR file" 1 "$(cat ERROR.broken)"
expect_eq "broken: log" "ALARM : broken :  no start_date
ALARM : broken :  HVK_MSG|ERROR|broken terminated with error!" "$(grep '^ALARM : broken :  ' log.broken)"

finish
