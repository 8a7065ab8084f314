#!/bin/sh
# run_folder.sh make|remove FOLDER
# The test run's home, runtime and temporary folders: `make` makes them empty,
# `remove` removes them. A test may leave a folder without write permission
# behind; it is given back first.
set -eu
action=$1 run=$2
if [ -e "$run" ]; then
  chmod -R u+rwX "$run" 2>/dev/null || true
  rm -rf "$run"
fi
[ "$action" = make ] || exit 0
mkdir -p "$run"
mkdir -m 0700 "$run/home" "$run/runtime" "$run/tmp"
