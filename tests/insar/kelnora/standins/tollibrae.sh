#!/bin/sh
# Stand-in of the mini stack set-up script tollibrae, run in a mini
# stacking step: every mini stack directory <step>_<stack> gets the
# stacking Makefiles of the step, its scenes (the entries of
# INPUT/<stack>/) linked under the step's DATA, where the stacking input
# detection finds them, and its pool insar_pool.pp with the scene list
# "slaves" and both processing flags off. Leaves OK.tollibrae.
set -e
name=tollibrae
echo 1 >ERROR.$name
step=$(basename "$(pwd)")
for input in INPUT/*; do
  stack=$(basename "$input")
  dir=${step}_$stack
  cp MAKEFILES/* "$dir/MAKEFILES/"
  scenes=
  for scene in "$input"/*; do
    s=$(basename "$scene")
    [ -e "DATA/$s" ] || ln -s "../INPUT/$stack/$s" "DATA/$s"
    scenes="$scenes\"$s\"\n"
  done
  count=$(ls "$input" | wc -l)
  printf "imaging_mode STR SM\n\nperform_deltak_iono BOL FALSE\n\nperform_geodetic_corrections BOL FALSE\n\nslaves STR_V 0 $count\n{\n$scenes}\n\n" \
    >"$dir/insar_pool.pp"
done
echo tollibrae >>standin.runs
rm -f ERROR.$name
echo 0 >OK.$name
