#!/usr/bin/env bash
# probinet: "0" for TRUE, "1" for FALSE, and its five failure lines.
. "$(dirname "$0")/testlib.sh"

# A pool as the writer lays it out, with comment lines, indented lines, a
# key that is a prefix of another, a repeated key, CR LF lines and a last
# line without its end.
printf '%s\n' \
  '# comment flag_on BOL FALSE' \
  'flag_on                          BOL             TRUE' \
  '' \
  'flag_off                         BOL             FALSE   trailing words' \
  '  indented                       BOL             TRUE' \
  '	tabbed BOL TRUE' \
  'twice                            BOL             FALSE' \
  'twice                            BOL             TRUE' \
  'number                           INT_32          1' \
  'lower                            BOL             true' \
  'short_entry                      BOL' \
  'flag_onward                      BOL             FALSE' >pool
printf 'crlf BOL FALSE\r\nunended BOL TRUE' >>pool
cp pool pool.before

# key | expected output | expected status | expected standard error
cases=(
  "flag_on|0|0|"
  "flag_off|1|0|"
  "twice|1|0|"
  "crlf|1|0|"
  "unended|0|0|"
  "flag_onward|1|0|"
  "number||255|ALARM : probinet : Wrong data type : INT_32"
  "lower||255|ALARM : probinet : Non recognised value : true"
  "indented||255|ALARM : probinet : Parameter indented not found"
  "tabbed||255|ALARM : probinet : Parameter tabbed not found"
  "short_entry||255|ALARM : probinet : Parameter short_entry not found"
  "flag||255|ALARM : probinet : Parameter flag not found"
  "comment||255|ALARM : probinet : Parameter comment not found"
)
for c in "${cases[@]}"; do
  IFS='|' read -r key out rc err <<<"$c"
  run probinet pool "$key"
  expect_eq "$key: output" "$out" "$OUT"
  expect_eq "$key: status" "$rc" "$RC"
  expect_eq "$key: standard error" "$err" "$ERR"
done
same_file "the pool is only read" pool pool.before

run probinet missing.pool flag_on
expect_eq "missing pool: status" 255 "$RC"
expect_eq "missing pool: message" "ALARM : probinet : Cannot open file" "$ERR"
absent "missing pool is not created" missing.pool
mkdir adir
run probinet adir flag_on
expect_eq "directory: message" "ALARM : probinet : Cannot open file" "$ERR"
run probinet pool
expect_eq "one argument: status" 255 "$RC"
expect_eq "one argument: message" "ALARM : probinet : Missing parameters" "$ERR"
expect_eq "one argument: no output" "" "$OUT"
run probinet pool flag_on further arguments
expect_eq "further arguments ignored" "0" "$OUT"

# A line of more than 1024 characters goes on as the next line: an entry
# that starts right after the 1024th character is found.
{ printf 'x%.0s' $(seq 1024); printf 'cut BOL TRUE\n'; } >long.pool
run probinet long.pool cut
expect_eq "entry behind a 1024-character line" "0" "$OUT"

# The generated Makefiles test the output in shell conditions.
if [ "$("$BIN/probinet" pool flag_on)" = 0 ]; then branch=taken; else branch=skipped; fi
expect_eq "shell condition" taken "$branch"

finish
