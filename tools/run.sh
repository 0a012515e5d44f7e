#!/usr/bin/env bash
# Builds Tamzil and the sample ROM generator (no tests) and runs Tamzil with the given arguments
# in the current directory. Standard output is the tool's alone: the build's output is shown, in
# full on standard error, only when the build fails.
#   tools/run.sh ARGS...     the tool's own arguments, such as -export game.sfc
#   tools/run.sh --help      this text; the tool's own help is build/release/Tamzil --help
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"
RequireBuildPackages
log=$(mktemp "${TMPDIR:-/tmp}/tamzil-build.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! BuildPreset release >"$log" 2>&1; then
  cat "$log" >&2
  echo "tools/run.sh: the build failed; its output is above" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
cd "$started_in"
exec "$root/build/release/Tamzil" "$@"
