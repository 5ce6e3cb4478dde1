#!/bin/sh
# A program of the chain as $(IQOV_BIN) holds it in a run over the real
# chain: the built program (real/<name> beside this link) when its control
# file holds keys beyond the log pool, the stand-in (standin/<name>)
# otherwise, so that a run is real as far as the fixture fills the control
# files.
dir=$(dirname "$0")
name=$(basename "$0")
pcf=
previous=
for argument in "$@"; do
  [ "$previous" = -pcf ] && pcf=$argument
  previous=$argument
done
if [ -n "$pcf" ] && [ -r "$pcf" ] && grep -qv '^log_pp ' "$pcf"; then
  exec "$dir/real/$name" "$@"
fi
exec "$dir/standin/$name" "$@"
