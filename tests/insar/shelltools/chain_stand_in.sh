#!/usr/bin/env bash
# A step of the processing chain written as the chain's scripts use the
# shell tools: the run name from kontrava, the scene pool from the run's
# control file, a flag of the pool tested with probinet, the days between
# two dates of the pool counted with calverno and kept in the pool with
# mirrovan, log lines with journeo. The scripts of the chain are not part
# of this system; the tests and make run this one in their place.
#
#   chain_stand_in.sh [-pid NAME] [-pcf FILE] [-status DIR] ...
#   IQOV_BIN   directory of the programs
#
# Control file keys: PPool (the scene pool). Pool keys: perform_step (BOL),
# start_date and end_date (STR); written: days_covered (INT_32),
# step_done (BOL). Ends with the run's OK file and 0, or its ERROR file
# and 1.
set -u
bin=${IQOV_BIN:?IQOV_BIN names the directory of the programs}

pid=$("$bin/kontrava" pid "$0" "$@")
[ -n "$pid" ] || pid=$(basename "$0")
status_dir=$("$bin/kontrava" status "$0" "$@")
[ -z "$status_dir" ] || status_dir=${status_dir%/}/
LOG=("log.$pid" "$pid" ALARM DEBUG)

# journeo takes every word behind the level as text, so it runs under its
# own name: its start and end touch journeo's status files, not the run's.
say() {  # say LEVEL WORD...
  "$bin/journeo" "${LOG[@]}" "$@"
}
end() {  # end STATUS: the run's status file, then the exit status
  if [ "$1" -eq 0 ]; then
    rm -f "${status_dir}ERROR.$pid"
    printf 0 >"${status_dir}OK.$pid"
  else
    rm -f "${status_dir}OK.$pid"
    printf 1 >"${status_dir}ERROR.$pid"
  fi
  exit "$1"
}
fail() {
  say ALARM "$@"
  say ALARM "HVK_MSG|ERROR|$pid terminated with error!"
  end 1
}

pool=$("$bin/kontrava" PPool "$0" "$@") || fail "no PPool for $pid"
say INFO "start of step on $pool"
flag=$("$bin/probinet" "$pool" perform_step) || fail "perform_step of $pool unreadable"
if [ "$flag" = 0 ]; then
  start=$("$bin/mirrovan" "${LOG[@]}" "$pool" READ start_date STR) || fail "no start_date"
  finish=$("$bin/mirrovan" "${LOG[@]}" "$pool" READ end_date STR) || fail "no end_date"
  days=$("$bin/calverno" -DATE "$finish" -USE_REF_DATE yes -REF_DATE "$start" -ROUND_VALUE yes \
    -pid "calverno_$pid" -lfn "log.$pid") || fail "no day count from $start to $finish"
  "$bin/mirrovan" "${LOG[@]}" "$pool" CHANGE days_covered INT_32 "$days" || fail "days_covered not kept"
  "$bin/mirrovan" "${LOG[@]}" "$pool" CHANGE step_done BOL TRUE || fail "step_done not kept"
  say INFO "$days days from $start to $finish"
else
  say INFO "step skipped"
fi
say INFO "end of step"
end 0
