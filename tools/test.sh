#!/usr/bin/env bash
# Builds Tamzil with warnings as errors and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/require_packages.sh"
RequireBuildPackages
RequirePackages /usr/include/gtest/gtest.h:libgtest-dev
jobs=$(nproc 2>/dev/null || echo 2)

build="$root/build/test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DTAMZIL_WERROR=ON
cmake --build "$build" --parallel "$jobs"
(cd "$build" && ctest --output-on-failure --parallel "$jobs")
