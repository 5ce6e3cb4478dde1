#!/usr/bin/env bash
# Points per second of the projection library beside PROJ on the same points:
# runs the benchmark, then times proj (forward and inverse of each
# projection) and cct (the two-system transform) on the points the benchmark
# used. PROJ's figures include its start-up and text input and output.
# Usage: bench/carto/compare_cs2cs.sh [build directory, default build]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
bench=$build/bench/carto_projection_bench
[ -x "$bench" ] || { echo "build the benchmarks first (scripts/test builds them)" >&2; exit 1; }

"$bench" --benchmark_min_time=0.2 --benchmark_counters_tabular=true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate() {  # points seconds
  awk -v n="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.3g", n / s; else print "inf" }'
}
timed() {  # command... ; prints elapsed seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > /dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}

if ! command -v proj > /dev/null || ! command -v cct > /dev/null; then
  echo "PROJ (proj-bin) is not installed: no comparison" >&2
  exit 0
fi
printf '\n%-28s %14s %14s\n' "PROJ on the same points" "forward pts/s" "inverse pts/s"
for name in $("$bench" --cases); do
  "$bench" --points "$name" > "$work/in.txt"
  read -r -a def <<< "$("$bench" --proj "$name")"
  n=$(wc -l < "$work/in.txt")
  proj -f %.6f "${def[@]}" "$work/in.txt" > "$work/map.txt"
  tf=$(timed proj -f %.6f "${def[@]}" "$work/in.txt")
  ti=$(timed proj -I -f %.9f "${def[@]}" "$work/map.txt")
  printf '%-28s %14s %14s\n' "$name" "$(rate "$n" "$tf")" "$(rate "$n" "$ti")"
done
"$bench" --points TwoSystem > "$work/gk.txt"
read -r -a def <<< "$("$bench" --proj TwoSystem)"
n=$(wc -l < "$work/gk.txt")
t=$(timed cct -d 6 "${def[@]}" "$work/gk.txt")
printf '%-28s %14s\n' "TwoSystem (cct pipeline)" "$(rate "$n" "$t")"
