#!/usr/bin/env bash
# mirrovan: READ, WRITE and CHANGE of every supported type, the refusals
# 251 to 255 with their messages, and pools left byte-identical by every
# refusal.
. "$(dirname "$0")/testlib.sh"

LOG=(log.mv mv ALARM ALARM)
mv() { run mirrovan "${LOG[@]}" "$@"; }
alarm() { printf 'ALARM : mv : %s' "$1"; }
exception() { printf '%s\n%s' "$(alarm "$1")" "$(alarm "Exception in mirrovan")"; }

# Round trips: WRITE then READ. key | type | words | printed line
printf 'cpl                              CPL_6           1.0 2.0\n\n' >pool
round_trips=(
  "b|BOL|TRUE|TRUE"
  "byte|BYT|65|A"
  "i8|INT_8|97|a"
  "i16|INT_16|32767|32767"
  "i32|INT_32|12abc|12"
  "i64|INT_64|-9223372036854775808|-9223372036854775808"
  "f6|FLT_6|1.5|1.5000000000E+00"
  "f15|FLT_15|1.5|1.50000000000000000E+00"
  "fmax|FLT_6|3.4028234663852886e38|3.4028234664E+38"
  "nan|FLT_15|nan|NAN"
  "s|STR|a b|a b"
  "iv|INT_32_V|1 2 3|1 2 3 "
  "bv|BOL_V|TRUE FALSE|TRUE FALSE "
  "sv|STR_V|x y|x y "
  "bytev|BYT_V|65 66|A B "
  "f6v|FLT_6_V|-2 0.25|-2.0000000000E+00 2.5000000000E-01 "
  "empty|FLT_6_V||"
)
for c in "${round_trips[@]}"; do
  IFS='|' read -r key type words line <<<"$c"
  if [ "$type" = STR ]; then mv pool WRITE "$key" "$type" "$words"; else mv pool WRITE "$key" "$type" $words; fi
  expect_eq "WRITE $key $type: status" 0 "$RC"
  mv pool READ "$key" "$type" ignored words
  expect_eq "READ $key $type: status" 0 "$RC"
  expect_eq "READ $key $type: line" "$line" "$OUT"
done
# INT_8 takes its whole range; BYT and INT_8 print the byte itself.
mv pool WRITE i8min INT_8 -128
expect_eq "INT_8 -128" 0 "$RC"
mv pool WRITE i8max INT_8 127
expect_eq "INT_8 127" 0 "$RC"
expect_eq "INT_8 -128 printed as its byte" "$(printf '\200\n' | od -c)" "$("$BIN/mirrovan" "${LOG[@]}" pool READ i8min INT_8 | od -c)"
# The value line ends with its newline, also after a vector's last blank.
expect_eq "INT_32_V line bytes" "$(printf '1 2 3 \n' | od -c)" "$("$BIN/mirrovan" "${LOG[@]}" pool READ iv INT_32_V | od -c)"

# Refusals: status | expected standard output | arguments. The pool must
# stay byte-identical.
cp pool pool.before
long_key=$(printf 'k%.0s' $(seq 101))
key100=$(printf 'k%.0s' $(seq 100))
refusals=(
  "254|$(exception "Error : Value 256 exceeds limits of BYTE.
")|WRITE|x|BYT|256"
  "254|$(exception "Error : Value -1 exceeds limits of BYTE.
")|WRITE|x|BYT|-1"
  "254|$(exception "Error : Value 128 exceeds limits of INT_1.
")|WRITE|x|INT_8|128"
  "254|$(exception "Error : Value -32769 exceeds limits of INT_2.
")|WRITE|x|INT_16|-32769"
  "254|$(exception "Error : Value 2147483648 exceeds limits of INT_4.
")|WRITE|x|INT_32|2147483648"
  "254|$(exception "Error : Value 9223372036854775808 exceeds limits of INT_8.
")|WRITE|x|INT_64|9223372036854775808"
  "254|$(exception "Error : Conversion of abc to integer number failed.
")|WRITE|x|INT_32|abc"
  "254|$(exception "Error : Value 3.4028235e38 exceeds limits of FLOAT_4.
")|WRITE|x|FLT_6|3.4028235e38"
  "254|$(exception "Error : Value 3.4028234664E+38 exceeds limits of FLOAT_4.
")|WRITE|x|FLT_6|3.4028234664E+38"
  "254|$(exception "Error : Value 1e400 exceeds limits of FLOAT_8.
")|WRITE|x|FLT_15|1e400"
  "254|$(exception "Error : Conversion of x1 to floating point number failed.
")|WRITE|x|FLT_15|x1"
  "254|$(exception "Error : Conversion of true to BOOL failed.
")|WRITE|x|BOL|true"
  "254|$(exception "Error : Conversion of TRUE  to BOOL failed.
")|WRITE|x|BOL|TRUE "
  "254|$(alarm "Exception in mirrovan")|WRITE|x|STR|a|b"
  "254|$(alarm "Exception in mirrovan")|WRITE|x|INT_32"
  "254|$(exception "Error : Value 300 exceeds limits of BYTE.
")|WRITE|x|BYT_V|1|300"
  "254|$(alarm "Exception in mirrovan")|delete|b|BOL"
  "254|$(alarm "Exception in mirrovan")|-|b|BOL"
  "254|$(alarm "Exception in mirrovan")|READ|$long_key|BOL"
  "253|$(alarm "mirrovanRead : parameter $key100 does not exist! ")|READ|$key100|BOL"
  "253|$(alarm "mirrovanRead : parameter nothing does not exist! ")|READ|nothing|BOL"
  "253|$(alarm "mirrovanWrite : parameter b already exists!")|WRITE|b|BOL|FALSE"
  "252|$(alarm "mirrovanRead : parameter type of b incorrect.")|READ|b|INT_32"
  "252|$(alarm "mirrovanChange : parameter type of b incorrect.")|CHANGE|b|INT_32|1"
  "252|$(alarm "Error : Unrecognised data type int_32")
$(alarm "mirrovanRead : parameter type of i32 incorrect.")|READ|i32|int_32"
  "253|$(alarm "Error : Unrecognised data type UNKNOWN")
$(alarm "mirrovanRead : parameter nothing does not exist! ")|READ|nothing|UNKNOWN"
  "251|$(alarm "Error : Unrecognised data type int_32")
$(alarm "mirrovanWrite : Non supported type.")|WRITE|new|int_32|1"
  "252|$(alarm "Error : Unrecognised data type int_32")
$(alarm "mirrovanChange : parameter type of i32 incorrect.")|CHANGE|i32|int_32|1"
  "251|$(alarm "Error : Unrecognised data type int_32")
$(alarm "mirrovanChange : Non supported type.")|CHANGE|new|int_32|1"
  "251|$(alarm "mirrovanRead : Non supported type.")|READ|cpl|CPL_6"
  "251|$(alarm "mirrovanWrite : Non supported type.")|WRITE|new|CPL_6|1|2"
)
for c in "${refusals[@]}"; do
  IFS='|' read -r -d '' rc out rest <<<"$c"
  IFS='|' read -r -a words <<<"${rest%$'\n'}"
  [ "${#words[@]}" -lt 4 ] && words+=("")
  args=("${words[@]}")
  [ "${args[-1]}" = "" ] && unset 'args[-1]'
  mv pool "${args[@]}"
  expect_eq "${args[*]}: status" "$rc" "$RC"
  expect_eq "${args[*]}: output" "$out" "$OUT"
  same_file "${args[*]}: pool untouched" pool pool.before
done

# Action words and lenient names.
for action in read Read_Action "Change Action" WRITE_ACTION; do
  case $action in
    [Rr]ead*) mv pool "$action" byte BYT; expect_eq "$action" "A" "$OUT" ;;
    Change*) mv pool "$action" i16 INT_16 -7; expect_eq "$action" 0 "$RC" ;;
    WRITE*) mv pool "$action" added INT_64 5; expect_eq "$action" 0 "$RC" ;;
  esac
done
mv pool READ i16 INT_16
expect_eq "CHANGE replaced the value" "-7" "$OUT"

# CHANGE of a missing key appends it at the end, after its TRACE lines.
cp pool pool.before
mv pool CHANGE last INT_32 9
expect_eq "CHANGE missing: status" 0 "$RC"
expect_eq "CHANGE missing: appended" "last                             INT_32          9" \
  "$(grep -v '^$' pool | tail -1)"
expect_eq "CHANGE missing: the rest kept" "$(cat pool.before)" "$(head -c "$(stat -c %s pool.before)" pool)"
run mirrovan log.mv mv TRACE ALARM pool CHANGE later INT_32 1
expect_eq "CHANGE missing: TRACE lines" "TRACE : mv : mirrovanChange : parameter later does not exist!
TRACE : mv : mirrovanChange : parameter later will be added " "$(grep mirrovanChange <<<"$OUT")"
# Lower-case level names are none: only ALARM lines appear.
run mirrovan log.mv mv trace info pool CHANGE later2 INT_32 1
expect_eq "lower-case levels" "" "$OUT"

# Missing pools: READ answers 253 and leaves no file, WRITE creates the pool.
mv new.pool READ x BOL
expect_eq "READ missing pool: status" 253 "$RC"
absent "READ missing pool" new.pool
mv new.pool WRITE x BOL FALSE
expect_eq "WRITE missing pool: status" 0 "$RC"
expect_eq "WRITE missing pool: one entry" "x                                BOL             FALSE" "$(grep -v '^$' new.pool)"
mkdir adir
mv adir READ x BOL
expect_eq "pool is a directory" 254 "$RC"

# Fewer than eight words: the usage text.
mv pool READ x
expect_eq "seven words: status" 255 "$RC"
expect_eq "seven words: usage" "use inside a csh:
    mirrovan \$LOG pool_filename action parameter_name parameter_type content
where : 
    * action         in {READ, WRITE, CHANGE} 
    * parameter_type in {BOL, BYT, INT_8, INT_16, INT_32, INT_64, FLT_6, FLT_15, STR,  BOL_V, BYT_V, INT_8_V, INT_16_V, INT_32_V, INT_64_V, FLT_6_V, FLT_15_V, STR_V} " "$OUT"

# A log file that cannot be opened.
run mirrovan nodir/log mv ALARM ALARM pool READ b BOL
expect_eq "log file not openable: status" 255 "$RC"

# An update that cannot be written answers 254, never 0; the pool keeps its
# entries.
cp pool pool.before
(trap '' XFSZ; ulimit -f 0; exec "$BIN/mirrovan" "${LOG[@]}" pool CHANGE b BOL FALSE >/dev/null 2>&1)
expect_eq "lost write: status" 254 "$?"
same_file "lost write: pool kept" pool pool.before

# A value line that cannot be written answers 254, never 0.
"$BIN/mirrovan" "${LOG[@]}" pool READ i32 INT_32 >/dev/full 2>&1
expect_eq "value not written: status" 254 "$?"
expect_eq "value not written: reported" "yes" \
  "$(grep -q 'ALARM : mv : Error : value not written to standard output.' log.mv && echo yes)"

# The log file receives the ALARM lines.
expect_eq "log file" "yes" "$(grep -q 'ALARM : mv : Exception in mirrovan' log.mv && echo yes)"

finish
