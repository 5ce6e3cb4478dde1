#!/usr/bin/env bash
# sendoval: orders of every type from the order pool generator, the paths
# and links of a work tree, the PPool keys and types, the summary, the
# command PIN, and the refusals that leave both pools as they were.
. "$(dirname "$0")/testlib.sh"

TOP=$(pwd -P)
S=$TOP/s
W=$TOP/w
mkdir -p "$W" "$S/orders/out" "$S/slc" "$S/slc2" "$S/stack" "$S/dem/insar" "$S/dem/atmo"
touch "$S/orders/calibration.txt"
strip() { sed 's/\x1b\[[0-9;]*m//g'; }
order() { "$BIN/orderpool" "$1" "$S/orders/order.pool" "${@:2}"; }
# sendoval from the working directory, the order file relative to the
# start directory.
so() {
  (cd "$W" && IQOV_START_DIR=$S IQOV_ORDER_FILE=orders/o1.xml "$BIN/sendoval" \
    -PPool ppool.pp -OrderPool ../s/orders/order.pool -lfn "$W/log" "$@" </dev/null >"$WORK/.out" 2>&1)
  RC=$?
  OUT=$(strip <"$WORK/.out")
}
pp() { "$BIN/mirrovan" /dev/null mv ALARM ALARM "$W/ppool.pp" READ "$1" "$2"; }
op() { "$BIN/mirrovan" /dev/null mv ALARM ALARM "$S/orders/order.pool" READ "$1" "$2"; }
# The banner and the summary: the INFO lines between reading the order and
# looking at the environment, prefixes cut.
summary() {
  sed -n '/Read order info from/,/Using environment variable IQOV_START_DIR/p' "$W/log" | grep '^INFO' |
    sed 's/^INFO  : sendoval : //'
}
fresh() { rm -f "$W"/ppool.pp "$W"/log "$W"/OK.* "$W"/ERROR.*; }

# The order of the example: started in w, IQOV_START_DIR s, order file
# orders/o1.xml, output out and SLCs ../slc relative to s/orders.
order IQOV-INSAR
so
expect_eq "InSAR order: status" 0 "$RC"
expect_eq "working directory link to the SLCs" "$S/slc" "$(readlink -f "$W/INPUT_SLCS_DIRECTORY")"
expect_eq "link to the output" "$S/orders/out" "$(readlink -f "$W/OUTPUT")"
expect_eq "order pool: working directory" "$W" "$(op working_directory STR)"
expect_eq "order pool: output directory" "$S/orders/out" "$(op output_directory STR)"
expect_eq "order pool: SLC directory" "$S/slc" "$(op input_slcs_directory STR)"
expect_eq "order pool: status file" "$S/orders/status.txt" "$(op status_file STR)"
expect_eq "OK file" "0" "$(cat "$W/OK.sendoval")"

# key | type | value
ppool_keys=(
  "HVK_order_type|STR|IQOV-INSAR"
  "HVK_customer_order_item_id|STR|4711-1"
  "HVK_customer_order_id|STR|4711"
  "HVK_customer_order_name|STR|Lagoon subsidence 2016"
  "HVK_assoc_name|STR|coastal"
  "HVK_acquisition_order_id|STR|AO-17"
  "HVK_user_email|STR|operator@example.org"
  "HVK_working_directory|STR|$W"
  "HVK_output_directory|STR|$S/orders/out"
  "HVK_status_file|STR|$S/orders/status.txt"
  "HVK_input_slcs_directory|STR|$S/slc"
  "HVK_satellite_id|STR|SEN"
  "HVK_polarisation|STR|VV"
  "HVK_perform_oversampling|BOL|TRUE"
  "HVK_oversampling_factor_range|FLT_6|2.0000000000E+00"
  "HVK_oversampling_factor_azimuth|FLT_6|1.5000000000E+00"
  "HVK_perform_master_selection|BOL|FALSE"
  "HVK_master_absolute_orbit|INT_32|13562"
  "HVK_coregistration_mode|STR|esd"
  "HVK_mapping_format|STR|matrix"
  "HVK_mapping_adjustment|STR|afine"
  "HVK_perform_rg_spectral_filter|BOL|TRUE"
  "HVK_perform_az_spectral_filter|BOL|FALSE"
  "HVK_mul_factor_range|INT_32|5"
  "HVK_mul_factor_azimuth|INT_32|1"
  "HVK_sub_factor_range|INT_32|4"
  "HVK_sub_factor_azimuth|INT_32|2"
  "HVK_perform_geodetic_corrections|BOL|TRUE"
  "HVK_perform_deltak_iono|BOL|FALSE"
  "software_names|STR_V|sendoval "
  "software_versions|STR_V|0.0.1 "
  "software_dates|STR_V|2016-11-15T09:50:39 "
)
for c in "${ppool_keys[@]}"; do
  IFS='|' read -r key type value <<<"$c"
  expect_eq "PPool $key $type" "$value" "$(pp "$key" "$type")"
done
for key in HVK_CMDPIN HVK_CMDSET HVK_baseline_error_compensation HVK_deformation_model; do
  expect_eq "PPool has no $key" "no" "$(grep -q "^$key " "$W/ppool.pp" && echo yes || echo no)"
done

expect_eq "banner and summary" "
+------------------------------+
|    IQOV InSAR Processing     |
+------------------------------+

+------------------------+------------------------+
|       Parameter        |         Value          |
+------------------------+------------------------+
|  Customer Order Name   | Lagoon subsidence 2016 |
|     Contact email      |  operator@example.org  |
+------------------------+------------------------+
|      Satellite Id      |          SEN           |
|      Polarization      |           VV           |
|  Perform oversampling  |          yes           |
|   Oversampling range   |        2.000000        |
|  Oversampling azimuth  |        1.500000        |
| Perform Mast. Select.  |           no           |
|   Master abs. orbit    |         13562          |
|  Coregistration type   |          esd           |
|     Mapping format     |         matrix         |
|   Mapping adjustment   |         afine          |
|   Perform Rg. Filter   |          yes           |
|   Perform Az. Filter   |           no           |
|  Multi. Factor Range   |           5            |
| Multi. Factor Azimuth  |           1            |
|  Subsa. Factor Range   |           4            |
| Subsa. Factor Azimuth  |           2            |
| Perform geodetic corr. |          yes           |
|  Perform deltak iono.  |           no           |
+------------------------+------------------------+" "$(summary)"
expect_eq "header title" "IQOV sendoval 0.0.1" "$(grep -m1 'IQOV sendoval' "$W/log" | sed 's/^INFO  : sendoval : //')"

# A rerun renews the links: the order now names other SLCs.
order IQOV-INSAR input_slcs_directory=../slc2
so
expect_eq "rerun: status" 0 "$RC"
expect_eq "rerun: link renewed" "$S/slc2" "$(readlink -f "$W/INPUT_SLCS_DIRECTORY")"
expect_eq "rerun: one history record" "sendoval " "$(pp software_names STR_V)"

# Without oversampling and with master selection: no factor or orbit keys.
fresh
order IQOV-INSAR perform_oversampling=no perform_master_selection=yes -perform_deltak_iono -mul_factor_range
so
expect_eq "no oversampling: status" 0 "$RC"
for key in HVK_oversampling_factor_range HVK_oversampling_factor_azimuth HVK_master_absolute_orbit HVK_mul_factor_azimuth; do
  expect_eq "no oversampling: no $key" "no" "$(grep -q "^$key " "$W/ppool.pp" && echo yes || echo no)"
done
expect_eq "missing deltak key: FALSE" "FALSE" "$(pp HVK_perform_deltak_iono BOL)"
expect_eq "no oversampling: rows" "" "$(summary | grep -E 'Oversampling|Master abs|Multi')"

# PSI order with deformation calibration: four input links and OUTPUT.
fresh
order IQOV-PSI
so
expect_eq "PSI order: status" 0 "$RC"
for link in INPUT_STACK:stack INPUT_INSAR_DEM:dem/insar INPUT_ATMO_DEM:dem/atmo \
  INPUT_CALIBRATION_TABLE:orders/calibration.txt OUTPUT:orders/out; do
  expect_eq "PSI link ${link%%:*}" "$S/${link#*:}" "$(readlink -f "$W/${link%%:*}")"
done
expect_eq "PSI: calibration table link is in the working directory" "yes" "$([ -L "$W/INPUT_CALIBRATION_TABLE" ] && echo yes)"
expect_eq "PSI: baseline compensation stays a text" "no" "$(pp HVK_baseline_error_compensation STR)"
expect_eq "PSI: deformation calibration stays a text" "yes" "$(pp HVK_deformation_calibration STR)"
expect_eq "PSI: models" "linear cubic " "$(pp HVK_deformation_model STR_V)"
expect_eq "PSI: overlap" "2.50000000000000000E-01" "$(pp HVK_block_processing_overlap FLT_15)"
expect_eq "PSI: density" "5.0000000000E-01" "$(pp HVK_sparsify_density FLT_6)"
expect_eq "PSI: no scene keys" "no" "$(grep -q '^HVK_satellite_id ' "$W/ppool.pp" && echo yes || echo no)"
expect_eq "PSI: models in the summary" "|   Deformation Comp.    |         linear         |
|                        |         cubic          |" "$(summary | grep -A1 'Deformation Comp.')"

# InSAR and PSI order: the SLC and calibration table links, both parts of
# the summary and both groups of PPool keys.
fresh
order IQOV-INSAR-PSI
so
expect_eq "InSAR-PSI order: status" 0 "$RC"
expect_eq "InSAR-PSI: SLC link" "$S/slc" "$(readlink -f "$W/INPUT_SLCS_DIRECTORY")"
expect_eq "InSAR-PSI: calibration link" "$S/orders/calibration.txt" "$(readlink -f "$W/INPUT_CALIBRATION_TABLE")"
expect_eq "InSAR-PSI: both parts of the summary" "2" "$(summary | grep -cE 'Perform deltak iono.|Defo. Calibration')"
expect_eq "InSAR-PSI: order type" "IQOV-INSAR-PSI" "$(pp HVK_order_type STR)"
expect_eq "InSAR-PSI: scene key" "SEN" "$(pp HVK_satellite_id STR)"
expect_eq "InSAR-PSI: InSAR key" "TRUE" "$(pp HVK_perform_oversampling BOL)"
expect_eq "InSAR-PSI: PSI key" "block" "$(pp HVK_network_inversion_mode STR)"
expect_eq "InSAR-PSI: banner" "|    IQOV InSAR Processing and PSI Estimation     |" "$(summary | sed -n 3p)"

# PSI order without calibration: the order pool gets the resolved
# directories of its type and no other key changes.
fresh
order IQOV-PSI deformation_calibration=no sparsify_mode=standard -sparsify_density
cp "$S/orders/order.pool" order.before
so
expect_eq "PSI without calibration: status" 0 "$RC"
expect_eq "PSI without calibration: same keys" "$(grep -o '^[A-Za-z_]*' order.before | sort)" \
  "$(grep -o '^[A-Za-z_]*' "$S/orders/order.pool" | sort)"
expect_eq "PSI without calibration: table left" "calibration.txt" "$(op input_calibration_table STR)"
expect_eq "PSI without calibration: stack resolved" "$S/stack" "$(op input_stack STR)"
expect_eq "PSI without calibration: no density" "no" "$(grep -q '^HVK_sparsify_density ' "$W/ppool.pp" && echo yes || echo no)"

# Import order: polarisation ALL, only the first rows in the summary.
fresh
order IQOV-IMPORT polarisation=ALL
so
expect_eq "import order: status" 0 "$RC"
expect_eq "import: scene keys" "ALL" "$(pp HVK_polarisation STR)"
expect_eq "import: summary" "
+-----------------------+
|    IQOV Importing     |
+-----------------------+

+---------------------+------------------------+
|      Parameter      |         Value          |
+---------------------+------------------------+
| Customer Order Name | Lagoon subsidence 2016 |
|    Contact email    |  operator@example.org  |
+---------------------+------------------------+" "$(summary)"

# Free texts show as written, table frame characters and "@" included.
fresh
order IQOV-IMPORT 'customer_order_name=Lagoon: phase #2 | 50% $x' 'user_email=a@b.org'
so
expect_eq "free texts: status" 0 "$RC"
expect_eq "free texts: rows" "| Customer Order Name | Lagoon: phase #2 | 50% \$x |
|    Contact email    |          a@b.org          |" "$(summary | grep -E 'Customer Order Name|Contact email')"

# The command PIN. name | valid_CMDPIN | HVK_CMDPIN | HVK_CMDSET
pins=(
  "Order-CMDPIN1234-CMDSETABCD|1234|1234|ABCD"
  "Order-CMDPIN1234-CMDSETABCD|9999||"
  "Order-CMDPIN1234-CMDSETABCD|||"
  "Order-CMDPIN1234|1234||"
  "Order-CMDSETWXYZ-CMDPIN12|12|12|WXYZ"
  "Order-CMDSETWXYZ-CMDPIN12|1234||"
  "Order-CMDPIN1111-CMDPIN1234-CMDSETABCD|1234||"
  "Order-CMDPIN 1234-CMDSETABCD|1234||"
)
for c in "${pins[@]}"; do
  IFS='|' read -r name valid pin set <<<"$c"
  fresh
  order IQOV-IMPORT "customer_order_name=$name"
  if [ -n "$valid" ]; then so -valid_CMDPIN "$valid"; else so; fi
  expect_eq "$name / $valid: status" 0 "$RC"
  expect_eq "$name / $valid: HVK_CMDPIN" "$pin" "$(pp HVK_CMDPIN STR 2>/dev/null | grep -v ALARM)"
  expect_eq "$name / $valid: HVK_CMDSET" "$set" "$(pp HVK_CMDSET STR 2>/dev/null | grep -v ALARM)"
  # The PIN behind its marker is masked wherever the log shows the name.
  expect_eq "$name / $valid: no PIN in the log" "" "$(grep -E -- '-CMDPIN[^x]' "$W/log")"
  expect_eq "$name / $valid: the valid PIN masked in the lookup" "" \
    "$(grep 'valid_CMDPIN' "$W/log" | grep -v 'valid_CMDPIN = \*\*\*\*\*\*\*\*$')"
done
fresh
order IQOV-IMPORT "customer_order_name=Order-CMDPIN1234-CMDSETABCD"
so -valid_CMDPIN 1234 -lfl DEBUG
expect_eq "summary shows the PIN masked" "| Customer Order Name | Order-CMDPINxxxx-CMDSETABCD |" "$(summary | grep 'Customer Order Name')"
expect_eq "the lookup shows the PIN masked" "DEBUG : sendoval : Found parameter in argument list valid_CMDPIN = ********" \
  "$(grep 'valid_CMDPIN' "$W/log")"
expect_eq "the monitor's PIN stays readable" "1234" "$(pp HVK_CMDPIN STR)"

# IQOV_START_DIR unset: the summary, then its lines; the pools as before.
fresh
order IQOV-INSAR
printf 'keep                             STR             "me"\n\n' >"$W/ppool.pp"
cp "$W/ppool.pp" ppool.before
cp "$S/orders/order.pool" order.before
(cd "$W" && env -u IQOV_START_DIR IQOV_ORDER_FILE=orders/o1.xml "$BIN/sendoval" -PPool ppool.pp \
  -OrderPool ../s/orders/order.pool -lfn "$W/log" </dev/null >/dev/null 2>&1)
expect_eq "no IQOV_START_DIR: status" 1 "$?"
expect_eq "no IQOV_START_DIR: lines" "EXCEP : sendoval : Environment variable IQOV_START_DIR not set!
ALARM : sendoval : environment variable not set or set incorrectly
ALARM : sendoval : HVK_MSG|ERROR|sendoval terminated with error!" "$(grep -E '^(EXCEP|ALARM)' "$W/log")"
expect_eq "no IQOV_START_DIR: summary before" "yes" "$(grep -q 'Perform deltak iono.' "$W/log" && echo yes)"
same_file "no IQOV_START_DIR: PPool kept" "$W/ppool.pp" ppool.before
same_file "no IQOV_START_DIR: order pool kept" "$S/orders/order.pool" order.before
expect_eq "no IQOV_START_DIR: ERROR file" "1" "$(cat "$W/ERROR.sendoval")"
(cd "$W" && env -u IQOV_ORDER_FILE IQOV_START_DIR=$S "$BIN/sendoval" -PPool ppool.pp \
  -OrderPool ../s/orders/order.pool -lfn "$W/log2" </dev/null >/dev/null 2>&1)
expect_eq "no IQOV_ORDER_FILE" "EXCEP : sendoval : Environment variable IQOV_ORDER_FILE not set!" "$(grep -m1 '^EXCEP' "$W/log2")"

# An absolute order file: the start directory is not entered.
fresh
(cd "$W" && IQOV_START_DIR=/no/such/start IQOV_ORDER_FILE=$S/orders/o1.xml "$BIN/sendoval" -PPool ppool.pp \
  -OrderPool ../s/orders/order.pool -lfn "$W/log" </dev/null >/dev/null 2>&1)
expect_eq "absolute order file: status" 0 "$?"

# Refusals: status 1, both pools as before. overrides | line in the log
refusals=(
  "IQOV-INSAR polarisation=ALL|ALARM : sendoval : Wrong value of input parameters polarisation : ALL"
  "IQOV-INSAR perform_oversampling=Yes|ALARM : sendoval : Wrong value of input parameters perform_oversampling : Yes"
  "IQOV-INSAR perform_deltak_iono=maybe|ALARM : sendoval : Wrong value of input parameters perform_deltak_iono : maybe"
  "IQOV-PSI deformation_model=linear,bogus|ALARM : sendoval : Wrong value of input parameters deformation_model : bogus"
  "IQOV-PSI deformation_model=|ALARM : sendoval : Wrong value of input parameters deformation_model : (no model)"
  "IQOV-PSI deformation_calibration=1|ALARM : sendoval : Wrong value of input parameters deformation_calibration : 1"
  "IQOV-IMPORT satellite_id=S1|ALARM : sendoval : Wrong value of input parameters satellite_id : S1"
  "IQOV-SIMU-PSI|ALARM : sendoval : Option not implemented yet"
  "IQOV-MONITOR|ALARM : sendoval : Option not implemented yet"
  "IQOV-INSAR order_type=IQOV-NOTHING|ALARM : sendoval : enumeration data type - invalid value of class N7QMA_QOV4IQOV9OrderTypeE: IQOV-NOTHING"
  "IQOV-INSAR -user_email|ALARM : sendoval : pool error - key not found"
  "IQOV-INSAR -customer_order_name|ALARM : sendoval : program aborted due to FATAL ERROR"
  "IQOV-INSAR order_type:INT_32=2|ALARM : sendoval : pool error - wrong parameter type"
  "IQOV-INSAR output_directory=not_yet|EXCEP : sendoval : Can not create symbolic link to output directory $S/orders/not_yet"
  "IQOV-INSAR input_slcs_directory=order.pool|EXCEP : sendoval : Can not create symbolic link to input slc directory $S/orders/order.pool"
  "IQOV-INSAR input_slcs_directory=no/such/slc|INFO  : sendoval : For a relative path check whether it is relative to the directory where the order file resides!"
)
for c in "${refusals[@]}"; do
  IFS='|' read -r overrides line <<<"$c"
  fresh
  # shellcheck disable=SC2086
  order $overrides
  printf 'keep                             STR             "me"\n\n' >"$W/ppool.pp"
  cp "$S/orders/order.pool" order.before
  so
  expect_eq "$overrides: status" 1 "$RC"
  expect_eq "$overrides: line" "$line" "$(grep -m1 -F -- "$line" "$W/log")"
  same_file "$overrides: PPool kept" "$W/ppool.pp" ppool.before
  same_file "$overrides: order pool kept" "$S/orders/order.pool" order.before
done
expect_eq "listed values after a wrong one" "ALARM : sendoval : Valid values  : {HH|HV|VV|VH}" \
  "$(order IQOV-INSAR polarisation=ALL; fresh; so; grep -A1 'Wrong value' "$W/log" | tail -1)"
expect_eq "valid order types listed" "ALARM : sendoval : Valid values are: 'IQOV-IMPORT' 'IQOV-INSAR' 'IQOV-INSAR-PSI' 'IQOV-PSI' 'IQOV-SIMU-PSI' 'IQOV-MONITOR' " \
  "$(order IQOV-INSAR order_type=IQOV-NOTHING; fresh; so; grep 'Valid values are' "$W/log")"

# A refused run leaves no link it made, and the links of an earlier run as
# they were: in a new working directory, an output directory that does not
# exist (out2 beside out) and a PPool that cannot be opened (after every
# link is made); then in one an earlier run linked, with other SLCs named.
# case | order overrides | sendoval options
W2=$TOP/w2
link_refusals=(
  "no output directory|output_directory=out2|"
  "no PPool directory||-PPool no/such/ppool.pp"
)
for c in "${link_refusals[@]}"; do
  IFS='|' read -r name overrides options <<<"$c"
  rm -rf "$W2"
  mkdir -p "$W2"
  # shellcheck disable=SC2086
  order IQOV-INSAR $overrides
  # shellcheck disable=SC2086
  (cd "$W2" && IQOV_START_DIR=$S IQOV_ORDER_FILE=orders/o1.xml "$BIN/sendoval" -PPool ppool.pp \
    -OrderPool ../s/orders/order.pool -lfn "$W2/log" $options </dev/null >/dev/null 2>&1)
  expect_eq "$name: status" 1 "$?"
  absent "$name: no SLC link" "$W2/INPUT_SLCS_DIRECTORY"
  absent "$name: no output link" "$W2/OUTPUT"
  # shellcheck disable=SC2086
  order IQOV-INSAR input_slcs_directory=../slc2 $overrides
  ln -sfn "$S/slc" "$W2/INPUT_SLCS_DIRECTORY"
  ln -sfn "$S/orders/out" "$W2/OUTPUT"
  # shellcheck disable=SC2086
  (cd "$W2" && IQOV_START_DIR=$S IQOV_ORDER_FILE=orders/o1.xml "$BIN/sendoval" -PPool ppool.pp \
    -OrderPool ../s/orders/order.pool -lfn "$W2/log" $options </dev/null >/dev/null 2>&1)
  expect_eq "$name, earlier links: status" 1 "$?"
  expect_eq "$name: the earlier SLC link kept" "$S/slc" "$(readlink "$W2/INPUT_SLCS_DIRECTORY")"
  expect_eq "$name: the earlier output link kept" "$S/orders/out" "$(readlink "$W2/OUTPUT")"
  expect_eq "$name: nothing else in the working directory" "INPUT_SLCS_DIRECTORY OUTPUT" \
    "$(cd "$W2" && ls -A | grep -v -e '^log$' -e '^ERROR.sendoval$' -e '_process.pid$' | tr '\n' ' ' | sed 's/ $//')"
done
rm -rf "$W2"

# A missing order pool is refused and not created.
fresh
rm -f "$S/orders/order.pool"
so
expect_eq "missing order pool: status" 1 "$RC"
absent "missing order pool not created" "$S/orders/order.pool"

# A closing update that cannot be written is the error end, both pools as
# before. Files are limited to 2 KiB: the summary's table file and the
# order pool fit, the PPool (about 3 KiB) does not.
order IQOV-INSAR
cp "$S/orders/order.pool" order.before
fresh
printf 'keep                             STR             "me"\n\n' >"$W/ppool.pp"
# The links as an earlier run of other SLCs left them, without OUTPUT.
ln -sfn "$S/slc2" "$W/INPUT_SLCS_DIRECTORY"
rm -f "$W/OUTPUT"
(cd "$W" && ulimit -f 2 && IQOV_START_DIR=$S IQOV_ORDER_FILE=orders/o1.xml exec "$BIN/sendoval" \
  -PPool ppool.pp -OrderPool ../s/orders/order.pool -lfn /dev/null) </dev/null 2>&1 | strip >limited.out
expect_eq "update not written: the error end" 1 "${PIPESTATUS[0]}"
expect_eq "update not written: reported" "ALARM : sendoval : HVK_MSG|ERROR|sendoval got fatal signal 25: exceeded file size limit" \
  "$(grep HVK_MSG limited.out)"
expect_eq "update not written: no normal end" "1" "$(cat "$W/ERROR.sendoval")"
same_file "update not written: PPool kept" "$W/ppool.pp" ppool.before
same_file "update not written: order pool kept" "$S/orders/order.pool" order.before
expect_eq "update not written: the earlier SLC link put back" "$S/slc2" "$(readlink "$W/INPUT_SLCS_DIRECTORY")"
absent "update not written: no output link" "$W/OUTPUT"

# A signal in the middle of the run's commit, stopped right after the PPool
# took its name (through the preloaded rename of the test support), waits
# for the order pool: both pools written and the links there, then the
# error end of the signal. A fault's signal is not put off: stopped before
# that rename, an abort takes the links back to what an earlier run left.
STALL=$BIN/../lib/libstall_rename.so
# stalled_so MODE SIGNAL: sendoval stopped at its first rename (MODE "1"
# before it, "a1" after it), sent SIGNAL there and let go on; RC its status.
stalled_so() {
  rm -f "$WORK/stalled"
  (cd "$W" && LD_PRELOAD=$STALL IQOV_STALL_RENAME="$1::$WORK/stalled" \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 IQOV_START_DIR=$S \
    IQOV_ORDER_FILE=orders/o1.xml exec "$BIN/sendoval" -PPool ppool.pp -OrderPool ../s/orders/order.pool \
    -lfn "$W/log" </dev/null >/dev/null 2>&1) &
  local pid=$!
  for _ in $(seq 6000); do [ -e "$WORK/stalled" ] && break; sleep 0.02; done
  expect_eq "stopped at the rename ($1, $2)" yes "$([ -e "$WORK/stalled" ] && echo yes)"
  kill "-$2" "$pid"
  rm -f "$WORK/stalled"
  wait "$pid"
  RC=$?
}
if [ -f "$STALL" ]; then
  order IQOV-INSAR
  fresh
  rm -f "$W/INPUT_SLCS_DIRECTORY" "$W/OUTPUT"
  stalled_so a1 TERM
  expect_eq "signal at the commit: the error end" 1 "$RC"
  expect_eq "signal at the commit: reported" yes "$(grep -q 'got fatal signal 15' "$W/log" && echo yes)"
  expect_eq "signal at the commit: order pool written" "$W" "$(op working_directory STR)"
  expect_eq "signal at the commit: PPool written" "sendoval " "$(pp software_names STR_V)"
  expect_eq "signal at the commit: SLC link kept" "$S/slc" "$(readlink -f "$W/INPUT_SLCS_DIRECTORY")"
  expect_eq "signal at the commit: output link kept" "$S/orders/out" "$(readlink -f "$W/OUTPUT")"

  order IQOV-INSAR
  cp "$S/orders/order.pool" order.before
  fresh
  ln -sfn "$S/slc2" "$W/INPUT_SLCS_DIRECTORY"
  rm -f "$W/OUTPUT"
  stalled_so 1 ABRT
  expect_eq "abort at the commit: the error end" 1 "$RC"
  same_file "abort at the commit: order pool kept" "$S/orders/order.pool" order.before
  expect_eq "abort at the commit: the earlier SLC link put back" "$S/slc2" "$(readlink "$W/INPUT_SLCS_DIRECTORY")"
  absent "abort at the commit: no output link" "$W/OUTPUT"
fi

# A pool that is a FIFO is refused at once: the run neither waits for the
# other end nor reads it, ends before any link or write, and the FIFO
# stays. Had the run waited for it, a termination would end it all the
# same (a run still there after that is killed, and fails the check).
# case | FIFO | as given
order IQOV-INSAR
cp "$S/orders/order.pool" order.before
fifo_cases=(
  "PPool|$W/ppool.pp|ppool.pp"
  "order pool|$S/orders/order.pool|../s/orders/order.pool"
)
# gone_within SECONDS PID: true once the process has ended.
gone_within() {
  for _ in $(seq $(($1 * 50))); do kill -0 "$2" 2>/dev/null || return 0; sleep 0.02; done
  return 1
}
for c in "${fifo_cases[@]}"; do
  IFS='|' read -r name fifo given <<<"$c"
  fresh
  rm -f "$W/INPUT_SLCS_DIRECTORY" "$W/OUTPUT" "$fifo"
  mkfifo "$fifo"
  (cd "$W" && IQOV_START_DIR=$S IQOV_ORDER_FILE=orders/o1.xml exec "$BIN/sendoval" -PPool ppool.pp \
    -OrderPool ../s/orders/order.pool -lfn "$W/log" </dev/null >/dev/null 2>&1) &
  pid=$!
  gone_within 15 "$pid" || { kill -TERM "$pid"; gone_within 15 "$pid" || kill -KILL "$pid"; }
  wait "$pid"
  RC=$?
  expect_eq "$name FIFO: the error end" 1 "$RC"
  expect_eq "$name FIFO: refused" "ALARM : sendoval : parameter pool $given is not a regular file" \
    "$(grep -m1 -F 'is not a regular file' "$W/log")"
  expect_eq "$name FIFO: still a FIFO" yes "$([ -p "$fifo" ] && echo yes)"
  absent "$name FIFO: no SLC link" "$W/INPUT_SLCS_DIRECTORY"
  absent "$name FIFO: no output link" "$W/OUTPUT"
  rm -f "$fifo"
  cp order.before "$S/orders/order.pool"
done

# Another run holds the order pool's lock through its commit (stopped
# there by the preloaded rename): a run for another PPool waits for that
# lock before its hold, where a termination ends it at once, with both of
# its pools as they were and no temporary of its own; the first run then
# ends whole.
if [ -f "$STALL" ]; then
  order IQOV-INSAR
  fresh
  rm -f "$W/INPUT_SLCS_DIRECTORY" "$W/OUTPUT" "$WORK/stalled"
  printf 'earlier                          INT_32          1\n\n' >"$W/other.pp"
  cp "$W/other.pp" other.before
  temporaries() { ls -A "$W" "$S/orders" | grep '^pool_'; }
  temporaries_before=$(temporaries)
  (cd "$W" && LD_PRELOAD=$STALL IQOV_STALL_RENAME="2::$WORK/stalled" \
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 IQOV_START_DIR=$S \
    IQOV_ORDER_FILE=orders/o1.xml exec "$BIN/sendoval" -PPool ppool.pp -OrderPool ../s/orders/order.pool \
    -lfn "$W/log" </dev/null >/dev/null 2>&1) &
  first=$!
  for _ in $(seq 6000); do [ -e "$WORK/stalled" ] && break; sleep 0.02; done
  expect_eq "order pool locked: the first run at its commit" yes "$([ -e "$WORK/stalled" ] && echo yes)"
  (cd "$W" && IQOV_START_DIR=$S IQOV_ORDER_FILE=orders/o1.xml exec "$BIN/sendoval" -PPool other.pp \
    -OrderPool ../s/orders/order.pool -lfn "$W/other.log" </dev/null >/dev/null 2>&1) &
  second=$!
  # A run waiting for an OFD lock shows in /proc/locks, on the file's inode.
  inode=$(stat -c %i "$S/orders/order.pool")
  waiting=no
  for _ in $(seq 6000); do
    grep -q -- "-> OFDLCK .*:$inode " /proc/locks && { waiting=yes; break; }
    kill -0 "$second" 2>/dev/null || break
    sleep 0.02
  done
  expect_eq "order pool locked: the second run waits" yes "$waiting"
  kill -TERM "$second" 2>/dev/null
  ended=no
  gone_within 30 "$second" && ended=yes
  expect_eq "order pool locked: a termination ends the wait" yes "$ended"
  rm -f "$WORK/stalled"
  wait "$second"
  expect_eq "order pool locked: the error end" 1 "$?"
  expect_eq "order pool locked: reported" yes "$(grep -q 'got fatal signal 15' "$W/other.log" && echo yes)"
  same_file "order pool locked: its PPool kept" "$W/other.pp" other.before
  wait "$first"
  expect_eq "order pool locked: the first run's normal end" 0 "$?"
  expect_eq "order pool locked: the first run's order pool" "$W" "$(op working_directory STR)"
  expect_eq "order pool locked: the first run's PPool" "sendoval " "$(pp software_names STR_V)"
  expect_eq "order pool locked: no temporary" "$temporaries_before" "$(temporaries)"
fi

finish
