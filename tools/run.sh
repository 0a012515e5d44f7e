#!/usr/bin/env bash
# Builds Tamzil and the sample ROM generator (no tests) and runs Tamzil with the given arguments
# in the current directory.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/require_packages.sh"
RequireBuildPackages
build="$root/build/release"
# The build's own output goes to standard error, so that standard output is the tool's alone.
(cd "$root" && cmake --preset release && cmake --build --preset release --parallel "$(nproc 2>/dev/null || echo 2)") >&2
exec "$build/Tamzil" "$@"
