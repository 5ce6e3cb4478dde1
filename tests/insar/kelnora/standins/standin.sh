#!/bin/sh
# Stand-in for a script or program of the processing chain that this system
# does not contain (or that a test leaves out): started as the chain starts
# it (its .csh name from $(IQOV_SCRIPTS), or a program name from
# $(IQOV_BIN)), it checks its control file, records its run and leaves the
# status file the generated Makefiles wait for.
#
#   NAME [-pid PID] [-pcf FILE] [-lfn FILE] [-PROGRAM P] [-log_pp POOL] ...
#
# The status name is the -pid value, else the -PROGRAM value (sarvenot
# starts the analysis program it names), else the name started as. The
# run fails (ERROR.<name> "1", exit 1) when the control file cannot be
# read, names a pool (a key ending in "_pool", "_pp" or "PPool") that does
# not exist, or holds the key FAIL; otherwise it ends with OK.<name> "0".
# Each run appends its name to standin.runs in the working directory and,
# when a log pool is named and does not exist yet, writes the processing
# history of the run into it.
name=$(basename "$0" .csh)
pid=
pcf=
program=
log_pool=
while [ $# -gt 0 ]; do
  case "$1" in
    -pid) pid=$2; shift 2 ;;
    -pcf) pcf=$2; shift 2 ;;
    -PROGRAM) program=$2; shift 2 ;;
    -log_pp) log_pool=$2; shift 2 ;;
    *) shift ;;
  esac
done
[ -n "$program" ] && name=$program
[ -n "$pid" ] && name=$pid

rm -f "OK.$name"
echo 1 >"ERROR.$name"
fail() {
  echo "ALARM : $name : $*" >&2
  exit 1
}
if [ -n "$pcf" ]; then
  [ -r "$pcf" ] || fail "cannot read the control file $pcf"
  while read -r key value rest; do
    case "$key" in
      FAIL) fail "failure requested by $pcf" ;;
      log_pp) [ -n "$log_pool" ] || log_pool=$value ;;
      *_pool | *_pp | PPool) [ -e "$value" ] || fail "the pool $value of $pcf does not exist" ;;
    esac
  done <"$pcf"
fi
echo "$name" >>standin.runs
if [ -n "$log_pool" ] && [ ! -e "$log_pool" ]; then
  now=$(date -u +%Y-%m-%dT%H:%M:%S)
  for key in software_names:STR_V:\"$name\" software_versions:STR_V:\"0.0.0\" software_dates:STR_V:\"$now\" \
    software_execution_times:INT_32_V:0 software_start_times:STR_V:\"$now\" software_end_times:STR_V:\"$now\"; do
    printf '%-33s%-16s0\t1\n%47s{\n%49s%s\n%47s}\n\n' "${key%%:*}" "$(echo "$key" | cut -d: -f2)" "" "" \
      "${key#*:*:}" ""
  done >"$log_pool" || fail "cannot write the log pool $log_pool"
fi
rm -f "ERROR.$name"
echo 0 >"OK.$name"
