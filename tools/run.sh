#!/usr/bin/env bash
# Builds Tamzil and the sample ROM generator (no tests) and runs Tamzil with the given arguments
# in the current directory. Standard output is the tool's alone: the build's output is shown, in
# full on standard error, only when the build fails. Its arguments are the tool's own, so
# `tools/run.sh --help` shows the tool's help.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/require_packages.sh"
RequireBuildPackages
build="$root/build/release"
log=$(mktemp "${TMPDIR:-/tmp}/tamzil-build.XXXXXX")
trap 'rm -f "$log"' EXIT
# Once configured, the build itself configures again when a CMakeLists.txt changes.
if ! (cd "$root" && { [[ -f $build/CMakeCache.txt ]] || cmake --preset release; } &&
  cmake --build --preset release --parallel "$(nproc 2>/dev/null || echo 2)") >"$log" 2>&1; then
  cat "$log" >&2
  echo "tools/run.sh: the build failed; its output is above" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$build/Tamzil" "$@"
