#!/usr/bin/env bash
# Builds Tamzil with warnings as errors and runs every test: natively; against the Windows build
# under Wine when MinGW-w64 and Wine are there or can be installed (in CI they must be); natively
# again under AddressSanitizer and UndefinedBehaviorSanitizer; and the fuzz targets for a bounded
# time each.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/require_packages.sh"
RequireBuildPackages
RequirePackages /usr/include/gtest/gtest.h:libgtest-dev
jobs=$(nproc 2>/dev/null || echo 2)
build="$root/build/test"
windows_build="$root/build/windows"

windows_packages=(x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix wine:wine
  /usr/lib/wine/wine64:wine64)
windows_leg=OFF
if [[ $(id -u) == 0 || ${CI:-} == true ]]; then
  RequirePackages "${windows_packages[@]}"
  windows_leg=ON
elif RequirePackages "${windows_packages[@]}" 2>/dev/null; then
  windows_leg=ON
else
  echo "Skipping the Windows build and its tests under Wine: install g++-mingw-w64-x86-64-posix wine wine64" >&2
fi

windows_option=-DTAMZIL_WINDOWS_BUILD=
if [[ $windows_leg == ON ]]; then
  cmake -S "$root" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTAMZIL_WERROR=ON -DTAMZIL_TEST_HELPERS=ON
  cmake --build "$windows_build" --parallel "$jobs"
  windows_option=-DTAMZIL_WINDOWS_BUILD="$windows_build"

  # Wine gets a prefix of its own, made afresh and removed afterwards, and prints no debug output.
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-wine.XXXXXX")
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
  # One server for all the tests, instead of one started and stopped around each of them.
  wineserver --persistent
  wineboot --init >/dev/null 2>&1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DTAMZIL_WERROR=ON \
  "$windows_option"
cmake --build "$build" --parallel "$jobs"
(cd "$build" && ctest --output-on-failure --parallel "$jobs")

# The whole native suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report ends the process with a status that no test expects.
sanitize_build="$root/build/sanitize"
cmake -S "$root" -B "$sanitize_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DTAMZIL_WERROR=ON -DTAMZIL_SANITIZE=ON -DTAMZIL_WINDOWS_BUILD=
cmake --build "$sanitize_build" --parallel "$jobs"
(cd "$sanitize_build" &&
  ASAN_OPTIONS=detect_leaks=1:exitcode=86 UBSAN_OPTIONS=print_stacktrace=1:exitcode=86 \
    ctest --output-on-failure --parallel "$jobs")

# The fuzz targets, each for a bounded time.
if [[ $(id -u) == 0 || ${CI:-} == true ]] || command -v clang++ >/dev/null 2>&1; then
  bash "$root/tools/fuzz.sh"
else
  echo "Skipping the fuzz targets: install clang libclang-rt-dev" >&2
fi
