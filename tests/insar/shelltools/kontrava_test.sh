#!/usr/bin/env bash
# kontrava: the lookup's sources in their order, the run name and -pid, the
# status files of the run, and its refusals.
. "$(dirname "$0")/testlib.sh"

printf 'DEM pcf_dem\nBOTH pcf_both\n' >pcf.run1
printf 'DEM pcf_other\n' >pcf.other
printf 'OWN pcf_own\n' >pcf.kontrava
export KONTRAVA_TEST_BOTH=env_both KONTRAVA_TEST_ENV=env_only KONTRAVA_TEST_EMPTY=
printf 'KONTRAVA_TEST_BOTH pcf_wins\n' >>pcf.run1

# parameter | run name source and options | output | status
cases=(
  "DEM|run1 -DEM cmd_dem|cmd_dem|0"
  "DEM|run1|pcf_dem|0"
  "DEM|/some/where/run1|pcf_dem|0"
  "KONTRAVA_TEST_BOTH|run1|pcf_wins|0"
  "KONTRAVA_TEST_ENV|run1|env_only|0"
  "KONTRAVA_TEST_EMPTY|run1||0"
  "NOWHERE|run1||254"
  "DEM|run1 -pid other|pcf_other|0"
  "pid|run1 -pid 4711|4711|0"
  "pid|run1||254"
  "DEM|run1 -pcf pcf.other|pcf_other|0"
  "OWN||pcf_own|0"
  "DEM|||254"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name words out rc <<<"$c"
  # shellcheck disable=SC2086
  run kontrava $name $words
  expect_eq "$name $words: output" "$out" "$OUT"
  expect_eq "$name $words: status" "$rc" "$RC"
done
# An empty line, not nothing, for a parameter found nowhere.
expect_eq "not found prints a newline" "$(printf '\n' | od -c)" "$("$BIN/kontrava" NOWHERE run1 | od -c)"

# The run's status files: ERROR "1", an earlier OK file removed; the tool
# takes no end of its own.
printf 0 >OK.run1
run kontrava DEM run1
expect_eq "ERROR file of the run" "1" "$(cat ERROR.run1)"
absent "OK file of the run" OK.run1
expect_eq "ERROR file under -pid" "1" "$(cat ERROR.4711)"
expect_eq "ERROR file of the tool's own run" "1" "$(cat ERROR.kontrava)"
mkdir status
run kontrava DEM run1 -status status
expect_eq "status directory" "1" "$(cat status/ERROR.run1)"
expect_eq "log file of the run" "yes" "$([ -f log.run1 ] && [ -f log.4711 ] && echo yes)"

# STOP file of the run: status 2, no value.
touch STOP.stopped
run kontrava DEM stopped -DEM x
expect_eq "STOP: status" 2 "$RC"
expect_eq "STOP: no value" "" "$OUT"

# No words: the usage text.
run kontrava
expect_eq "usage: status" 255 "$RC"
expect_eq "usage: text" 'use inside a csh:
set pid = `kontrava $* -pid`
kontrava $* -parameter_name' "$OUT"

# A value longer than the lookup takes: a message and 255, not an abort.
run kontrava LONG run1 -LONG "$(printf 'v%.0s' $(seq 300))"
expect_eq "long value: status" 255 "$RC"
expect_eq "long value: message" "ALARM : kontrava : value of parameter LONG is longer than 255 characters
ALARM : kontrava : parameter LONG: parameter error" "$OUT"

# A value that cannot be printed is no success.
"$BIN/kontrava" DEM run1 -lfn full.log >/dev/full 2>&1
expect_eq "value not written: status" 255 "$?"
expect_eq "value not written: reported" "ALARM : kontrava : parameter DEM: value not written to standard output" \
  "$(grep 'not written' full.log)"

# The console threshold follows -lsl.
run kontrava DEM run1 -lsl DEBUG
expect_eq "-lsl DEBUG shows the lookup" "DEBUG : kontrava : Found parameter DEM=pcf_dem" "$(grep -m1 'Found parameter DEM' <<<"$OUT")"

finish
