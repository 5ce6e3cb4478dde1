#!/usr/bin/env bash
# calverno: Julian dates and day differences against the known values and
# against date(1), the range checks and the year without a zero.
. "$(dirname "$0")/testlib.sh"

cv() { run calverno "$@" </dev/null; }
strip() { sed 's/\x1b\[[0-9;]*m//g'; }
J="-USE_REF_DATE no -ROUND_VALUE no"
R="-USE_REF_DATE no -ROUND_VALUE yes"
D="-USE_REF_DATE yes -ROUND_VALUE no"

# arguments | output
values=(
  "-YEAR 2000 -MONTH 1 -DAY 1 -HOUR 12 $J|2451545.000000"
  "-YEAR 2000 -MONTH 1 -DAY 1 $J|2451544.500000"
  "-YEAR 2000 -MONTH 1 -DAY 1 $R|2451545"
  "-YEAR 1970 -MONTH 1 -DAY 1 $J|2440587.500000"
  "-YEAR -4713 -MONTH 1 -DAY 1 -HOUR 12 $J|0.000000"
  "-YEAR -1 -MONTH 1 -DAY 1 -HOUR 12 $J|1721058.000000"
  "-YEAR 1 -MONTH 1 -DAY 1 -HOUR 12 $J|1721424.000000"
  "-YEAR 1582 -MONTH 10 -DAY 4 -HOUR 12 $J|2299160.000000"
  "-YEAR 1582 -MONTH 10 -DAY 15 -HOUR 12 $J|2299161.000000"
  "-YEAR 1582 -MONTH 10 -DAY 10 -HOUR 12 $J|2299166.000000"
  "-YEAR 2010 -MONTH 4 -DAY 31 $J|2455317.500000"
  "-YEAR 2010 -MONTH 5 -DAY 1 $J|2455317.500000"
  "-YEAR 2000 -MONTH 1 -DAY 1 -HOUR 18 -MINUTE 30 -SECOND 36 $J|2451545.271250"
  "-DATE 2016-12-09T17:32:18 $R -SCALE_FACTOR 86400|212348064738"
  "-DATE 2016-12-31T23:59:60 $J|2457754.500000"
  "-DATE 2017-01-01T00:00:00 $J|2457754.500000"
  "-DATE 2000-01-01T12:00:00 -YEAR 1999 -MONTH 13 $J|2451545.000000"
  "-DATE 01-JAN-2000/12:00:00.500000 $J|2451545.000000"
  "-YEAR 2000 -MONTH 1 -DAY 2 -HOUR 6 -REF_YEAR 2000 -REF_MONTH 1 -REF_DAY 1 $D|1.250000"
  "-YEAR 2000 -MONTH 1 -DAY 2 -HOUR 6 -REF_YEAR 2000 -REF_MONTH 1 -REF_DAY 1 $D -SCALE_FACTOR 24|30.000000"
  "-YEAR 2000 -MONTH 1 -DAY 1 -REF_YEAR 2000 -REF_MONTH 1 -REF_DAY 1 -REF_HOUR 12 -USE_REF_DATE YES -ROUND_VALUE YES|-1"
  "-YEAR 2000 -MONTH 1 -DAY 1 -REF_DATE 2000-01-02T00:00:00 $D|-1.000000"
  "-YEAR 2000 -MONTH 1 -DAY 1 -HOUR 12 -USE_REF_DATE Yes -ROUND_VALUE true|2451545.000000"
  "-YEAR 2000 -MONTH 1 -DAY 1 -HOUR 12 -USE_REF_DATE 1 -ROUND_VALUE 1|2451545.000000"
  "-YEAR 2000 -MONTH 1 -DAY 1 $J -SCALE_FACTOR abc|0.000000"
  "-YEAR 2000x -MONTH 01 -DAY +1 -HOUR 12 $J|2451545.000000"
)
for c in "${values[@]}"; do
  IFS='|' read -r args out <<<"$c"
  # shellcheck disable=SC2086
  cv $args
  expect_eq "$args: output" "$out" "$OUT"
  expect_eq "$args: status" 0 "$RC"
done
expect_eq "normal end: OK file" "0" "$(cat OK.calverno)"
absent "normal end: no ERROR file" ERROR.calverno

# Dates from 1970 to 2100 scaled to seconds: date(1)'s seconds since 1970
# plus 2440587.5 days.
mismatches=0
checked=0
for i in $(seq 0 59); do
  seconds=$(( (i * 2147483647 * 33 + i * i * 7919) % 4102444800 ))
  stamp=$(date -u -d "@$seconds" +%Y-%m-%dT%H:%M:%S)
  read -r y m d H M S < <(date -u -d "@$seconds" '+%Y %-m %-d %-H %-M %-S')
  if [ $((i % 2)) -eq 0 ]; then
    got=$("$BIN/calverno" -DATE "$stamp" $R -SCALE_FACTOR 86400)
  else
    got=$("$BIN/calverno" -YEAR "$y" -MONTH "$m" -DAY "$d" -HOUR "$H" -MINUTE "$M" -SECOND "$S" $R -SCALE_FACTOR 86400)
  fi
  checked=$((checked + 1))
  if [ "$got" != $((seconds + 210866760000)) ]; then
    mismatches=$((mismatches + 1))
    echo "    $stamp: $got, date(1) gives $((seconds + 210866760000))" >&2
  fi
done
expect_eq "$checked dates against date(1)" 0 "$mismatches"

# Fields out of range: the ALARM line, the error end, no result.
refusals=(
  "-MONTH 13|Invalid MONTH value : 13"
  "-MONTH 0|Invalid MONTH value : 0"
  "-DAY 0|Invalid DAY value : 0"
  "-DAY 32|Invalid DAY value : 32"
  "-HOUR 24|Invalid HOUR value : 24"
  "-MINUTE 60|Invalid MINUTE value : 60"
  "-SECOND 60|Invalid SECOND value : 60"
  "-SECOND -1|Invalid SECOND value : -1"
  "-HOUR -3|Invalid HOUR value : -3"
)
for c in "${refusals[@]}"; do
  IFS='|' read -r change line <<<"$c"
  # shellcheck disable=SC2086
  cv -YEAR 2000 -MONTH 1 -DAY 1 $J $change
  expect_eq "$change: status" 1 "$RC"
  expect_eq "$change: lines" "ALARM : calverno : $line
ALARM : calverno : invalid value
ALARM : calverno : HVK_MSG|ERROR| calverno terminated with error!" "$(strip <<<"$OUT")"
done
cv -YEAR 2000 -MONTH 1 -DAY 1 $D -REF_YEAR 2000 -REF_MONTH 2 -REF_DAY 1 -REF_MONTH 13
expect_eq "REF_MONTH 13" "ALARM : calverno : Invalid REF_MONTH value : 13" "$(strip <<<"$OUT" | head -1)"
expect_eq "error end: ERROR file" "1" "$(cat ERROR.calverno)"
absent "error end: no OK file" OK.calverno
cv -DATE 2000-02-30T00:00:00 $J
expect_eq "DATE refused by the scanner: status" 1 "$RC"
expect_eq "DATE refused by the scanner: text" "ALARM : calverno : data error" "$(strip <<<"$OUT" | grep 'data error')"
cv -YEAR 2000 -MONTH 1 -DAY 1 $R -SCALE_FACTOR 1e400
expect_eq "infinite scale: status" 1 "$RC"
cv -YEAR 2000 -MONTH 1 -DAY 1 $R -SCALE_FACTOR 1e300
expect_eq "result beyond 64 bits: status" 1 "$RC"

# A result that cannot be written is the error end.
"$BIN/calverno" -YEAR 2000 -MONTH 1 -DAY 1 $J -lfn full.log </dev/null >/dev/full 2>&1
expect_eq "result not written: status" 1 "$?"
expect_eq "result not written: reported" "ALARM : calverno : result not written to standard output" \
  "$(grep -m1 'not written' full.log)"

# Year 0: three lines on standard error, nothing else, status 1.
for change in "-YEAR 0" "-REF_YEAR 0"; do
  # shellcheck disable=SC2086
  cv -pid zero -YEAR 2000 -MONTH 1 -DAY 1 -REF_YEAR 1 -REF_MONTH 1 -REF_DAY 1 $D $change
  expect_eq "$change: status" 1 "$RC"
  expect_eq "$change: standard error" "Numerical Recipes run-time error...
julday: there is no year zero.
...now exiting to system..." "$ERR"
  expect_eq "$change: no output" "" "$OUT"
  expect_eq "$change: ERROR file as the start left it" "1" "$(cat ERROR.zero)"
  absent "$change: no OK file" OK.zero
  expect_eq "$change: no log line" "" "$(cat log.zero)"
done

# A mandatory parameter found nowhere is asked for; no input ends the run.
cv -YEAR 2000 -MONTH 1 -DAY 1 -ROUND_VALUE no
expect_eq "prompt" "USE_REF_DATE := " "$(grep -o 'USE_REF_DATE := ' <<<"$OUT")"
expect_eq "prompt without input: status" 1 "$RC"
# The PCF and the environment are looked up like the command line.
printf 'YEAR 2000\nMONTH 1\nDAY 1\nUSE_REF_DATE no\n' >pcf.calverno
ROUND_VALUE=no HOUR=12 cv
expect_eq "PCF and environment" "2451545.000000" "$OUT"
cv -pid julian -YEAR 2000 -MONTH 1 -DAY 1 $J
expect_eq "-pid: status files" "0" "$(cat OK.julian)"

# STOP file: status 2, no result.
touch STOP.calverno
cv -YEAR 2000 -MONTH 1 -DAY 1 $J
expect_eq "STOP: status" 2 "$RC"
expect_eq "STOP: no result" "" "$OUT"

finish
