# Helpers of the shell tool tests: sourced by each *_test.sh.
#   IQOV_BIN_DIR   directory of the built programs (default build/bin)
# Each test works in a fresh directory, removed at the end, and ends with
# status 1 when a check failed.
set -u
BIN=${IQOV_BIN_DIR:-build/bin}
case "$BIN" in /*) ;; *) BIN=$(pwd)/$BIN ;; esac
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/iqov_shell.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
FAILED=0
CHECKS=0

fail() {
  echo "FAIL: $*" >&2
  FAILED=$((FAILED + 1))
}

# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  CHECKS=$((CHECKS + 1))
  if [ "$2" != "$3" ]; then
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /' >&2
  fi
}

# run PROGRAM ARGS...: sets OUT, ERR and RC.
run() {
  local program=$1
  shift
  "$BIN/$program" "$@" >"$WORK/.out" 2>"$WORK/.err"
  RC=$?
  OUT=$(cat "$WORK/.out")
  ERR=$(cat "$WORK/.err")
}

# same_file WHAT A B: byte-identical files.
same_file() {
  CHECKS=$((CHECKS + 1))
  cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"
}

# absent WHAT PATH
absent() {
  CHECKS=$((CHECKS + 1))
  if [ -e "$2" ] || [ -L "$2" ]; then fail "$1: $2 exists"; fi
}

finish() {
  if [ "$FAILED" -gt 0 ]; then
    echo "$FAILED of $CHECKS checks failed" >&2
    exit 1
  fi
  echo "all $CHECKS checks passed"
  exit 0
}
