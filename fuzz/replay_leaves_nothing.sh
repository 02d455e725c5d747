#!/bin/sh
# Runs a replay (the command and its arguments) with a temporary folder of
# its own, and fails when the run leaves anything there.
scratch=$(mktemp -d) || exit 1
TMPDIR=$scratch "$@"
status=$?
left=$(ls -A "$scratch")
rm -rf "$scratch"
if [ -n "$left" ]; then
  echo "left in the temporary folder:" $left >&2
  exit 1
fi
exit $status
