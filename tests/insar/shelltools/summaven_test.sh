#!/usr/bin/env bash
# summaven: merging with and without prefix, reruns that replace instead of
# append, the quality-warning flag, and the refusals that leave the base
# pool as it was.
. "$(dirname "$0")/testlib.sh"

mv() { "$BIN/mirrovan" log.mv mv ALARM ALARM "$@"; }
# history POOL NAME... : a processing history of the named programs.
history() {
  local pool=$1
  shift
  local n=$#
  mv "$pool" CHANGE software_names STR_V "$@"
  mv "$pool" CHANGE software_versions STR_V $(for i in $(seq "$n"); do echo "1.$i"; done)
  mv "$pool" CHANGE software_dates STR_V $(for i in $(seq "$n"); do echo "2016-01-0${i}T00:00:00"; done)
  mv "$pool" CHANGE software_execution_times INT_32_V $(seq 10 10 $((10 * n)))
  mv "$pool" CHANGE software_start_times STR_V $(for i in $(seq "$n"); do echo "2016-02-0${i}T10:00:00"; done)
  mv "$pool" CHANGE software_end_times STR_V $(for i in $(seq "$n"); do echo "2016-02-0${i}T10:00:10"; done)
}
names() { mv "$1" READ software_names STR_V; }
sv() { run summaven "$@" </dev/null; }

mkdir sub
history base.pp volfrin abc
history sub/software.pp abc zendrafo
cp sub/software.pp sub.before

sv -BASE_LOG_POOL base.pp -ADD_LOG_POOL sub/software.pp -ADD_PREFIX yes -PREFIX SUB/
expect_eq "prefix: status" 0 "$RC"
expect_eq "prefix: names" "volfrin abc SUB/abc SUB/zendrafo summaven " "$(names base.pp)"
expect_eq "prefix: merged versions" "1.1 1.2 1.1 1.2 0.0.1 " "$(mv base.pp READ software_versions STR_V)"
expect_eq "prefix: merged times" "10 20 10 20 0 " "$(mv base.pp READ software_execution_times INT_32_V)"
same_file "the added pool is only read" sub/software.pp sub.before
expect_eq "QA flag set when missing" "FALSE" "$(mv base.pp READ QA_WARNING_FLAG BOL)"
expect_eq "the log lines" "INFO  : summaven :  * Read parameters from controller
INFO  : summaven :    - BASE_LOG_POOL        :base.pp
INFO  : summaven :    - ADD_LOG_POOL         :sub/software.pp
INFO  : summaven :    - ADD_PREFIX           :yes
INFO  : summaven :    - PREFIX               :SUB/
INFO  : summaven :  * Initialize pools and programs
INFO  : summaven :  * Perform update" "$(grep -E ' \* |   - ' log.summaven)"
expect_eq "OK file" "0" "$(cat OK.summaven)"

# The own record: start equals end, no execution time.
starts=($(mv base.pp READ software_start_times STR_V))
ends=($(mv base.pp READ software_end_times STR_V))
expect_eq "own record: start is end" "${starts[4]}" "${ends[4]}"

# A rerun replaces the same entries where they stand.
mv sub/software.pp CHANGE software_versions STR_V 9.1 9.2
sv -BASE_LOG_POOL base.pp -ADD_LOG_POOL sub/software.pp -ADD_PREFIX yes -PREFIX SUB/
expect_eq "rerun: names" "volfrin abc SUB/abc SUB/zendrafo summaven " "$(names base.pp)"
expect_eq "rerun: replaced versions" "1.1 1.2 9.1 9.2 0.0.1 " "$(mv base.pp READ software_versions STR_V)"

# Without the prefix names merge as they are; -pid names the own record.
history plain.pp abc
sv -BASE_LOG_POOL plain.pp -ADD_LOG_POOL sub/software.pp -ADD_PREFIX Yes -pid merge1
expect_eq "Yes is no: names" "abc zendrafo merge1 " "$(names plain.pp)"
sv -BASE_LOG_POOL plain.pp -ADD_LOG_POOL sub/software.pp -ADD_PREFIX no -pid merge1
expect_eq "same -pid replaces its record" "abc zendrafo merge1 " "$(names plain.pp)"

# A base pool without history gets the added records, then its own.
sv -BASE_LOG_POOL fresh.pp -ADD_LOG_POOL sub/software.pp -ADD_PREFIX no
expect_eq "fresh base: names" "abc zendrafo summaven " "$(names fresh.pp)"
# An added pool that does not exist merges nothing and is not created.
sv -BASE_LOG_POOL alone.pp -ADD_LOG_POOL nothing.pp -ADD_PREFIX no
expect_eq "missing added pool: status" 0 "$RC"
expect_eq "missing added pool: own record only" "summaven " "$(names alone.pp)"
absent "missing added pool not created" nothing.pp

# Two added records of one name end as one, holding the later; a name the
# base holds twice has its first record replaced.
history dup.pp x x
history twice.pp x y x
sv -BASE_LOG_POOL twice.pp -ADD_LOG_POOL dup.pp -ADD_PREFIX no
expect_eq "duplicates: names" "x y x summaven " "$(names twice.pp)"
expect_eq "duplicates: the later record in the first place" "1.2 1.2 1.3 0.0.1 " "$(mv twice.pp READ software_versions STR_V)"

# A flag that was set stays set.
mv base.pp CHANGE QA_WARNING_FLAG BOL TRUE
sv -BASE_LOG_POOL base.pp -ADD_LOG_POOL sub/software.pp -ADD_PREFIX no
expect_eq "QA flag kept" "TRUE" "$(mv base.pp READ QA_WARNING_FLAG BOL)"

# Refusals: the error end, the base pool as it was.
cp base.pp base.before
history uneven.pp a b
mv uneven.pp CHANGE software_execution_times INT_32_V 1
sv -BASE_LOG_POOL base.pp -ADD_LOG_POOL uneven.pp -ADD_PREFIX no
expect_eq "vectors of unequal length: status" 1 "$RC"
expect_eq "vectors of unequal length: the pool named" "yes" \
  "$(grep -q 'ALARM : summaven : processing history of uneven.pp: the history keys hold vectors of different lengths' log.summaven && echo yes)"
same_file "vectors of unequal length: base kept" base.pp base.before
expect_eq "error end: ERROR file" "1" "$(cat ERROR.summaven)"
absent "error end: no OK file" OK.summaven

sv -BASE_LOG_POOL base.pp -ADD_LOG_POOL "" -ADD_PREFIX no
expect_eq "empty ADD_LOG_POOL: status" 1 "$RC"
expect_eq "empty ADD_LOG_POOL: message" "ALARM : summaven : program aborted due to FATAL ERROR
ALARM : summaven : HVK_MSG|ERROR|summaven terminated with error!" "$(grep ALARM <<<"$OUT" | sed 's/\x1b\[[0-9;]*m//g')"
same_file "empty ADD_LOG_POOL: base kept" base.pp base.before

# An update that cannot be written is the error end. With one descriptor
# fewer than a run needs, the update's temporary file is the open that
# fails: the largest limit under which the run fails shows it. The
# sanitizers need descriptors of their own, so the limit tells nothing
# there.
if [ "${IQOV_SANITIZED:-0}" = 1 ]; then
  echo "descriptor limit checks skipped under the sanitizers"
else
  last_failure=""
  for limit in $(seq 4 16); do
    cp base.before base.pp
    (ulimit -n "$limit"; exec "$BIN/summaven" -BASE_LOG_POOL base.pp -ADD_LOG_POOL nothing.pp \
      -ADD_PREFIX no -lfn "limit$limit.log") </dev/null >/dev/null 2>&1
    rc=$?
    [ "$rc" -eq 0 ] && break
    last_failure=$limit
    failure_rc=$rc
    error_file=$(cat ERROR.summaven)
    same_file "update not written at $limit descriptors: base kept" base.pp base.before
  done
  expect_eq "update not written: the error end" 1 "${failure_rc:-none}"
  expect_eq "update not written: the pool's error" "yes" \
    "$(grep -q 'ALARM : summaven : pool error - parameter pool update(): insufficient file permission' "limit$last_failure.log" && echo yes)"
  expect_eq "update not written: ERROR file" "1" "${error_file:-none}"
fi

finish
