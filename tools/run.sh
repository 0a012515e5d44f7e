#!/usr/bin/env bash
# Builds Tamzil and the sample ROM generator (no tests) and runs Tamzil with the given arguments
# in the current directory.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/require_packages.sh"
RequireBuildPackages
build="$root/build/release"
# The build's own output goes to standard error, so that standard output is the tool's alone.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >&2
cmake --build "$build" --parallel "$(nproc 2>/dev/null || echo 2)" >&2
exec "$build/Tamzil" "$@"
