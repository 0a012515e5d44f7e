#!/usr/bin/env bash
# Builds Tamzil with warnings as errors and runs every test: natively; against the Windows build
# under Wine when MinGW-w64 and Wine are there or can be installed (in CI they must be); natively
# again under AddressSanitizer and UndefinedBehaviorSanitizer; and the fuzz targets for a bounded
# time each.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/tools/require_packages.sh"
RequireBuildPackages
RequirePackages /usr/include/gtest/gtest.h:libgtest-dev
jobs=$(nproc 2>/dev/null || echo 2)
# The build legs are the presets of CMakePresets.json, each in build/PRESET.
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
  cmake --preset windows
  cmake --build --preset windows --parallel "$jobs"
  windows_option=-DTAMZIL_WINDOWS_BUILD="$windows_build"

  # Wine gets a prefix of its own, made afresh and removed afterwards, and prints no debug output.
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-wine.XXXXXX")
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
  # One server for all the tests, instead of one started and stopped around each of them.
  wineserver --persistent
  wineboot --init >/dev/null 2>&1
fi

cmake --preset test "$windows_option"
cmake --build --preset test --parallel "$jobs"
ctest --preset test --parallel "$jobs"

# The whole native suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report ends the process with a status that no test expects.
cmake --preset sanitize
cmake --build --preset sanitize --parallel "$jobs"
ctest --preset sanitize --parallel "$jobs"

# The fuzz targets, each for a bounded time.
if [[ $(id -u) == 0 || ${CI:-} == true ]] || command -v clang++ >/dev/null 2>&1; then
  bash "$root/tools/fuzz.sh"
else
  echo "Skipping the fuzz targets: install clang libclang-rt-dev" >&2
fi
