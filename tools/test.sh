#!/usr/bin/env bash
# Builds Tamzil with warnings as errors and runs every test: natively; against the Windows build
# under Wine when MinGW-w64 and Wine are there or can be installed (in CI they must be); the
# browser page in headless Chromium, on the same terms; the release archives and the install (tools/package.sh); natively again under AddressSanitizer and UndefinedBehaviorSanitizer; and the fuzz targets for a bounded
# time each.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/tools/require_packages.sh"
source "$root/tools/legs.sh"
RequireBuildPackages
RequirePackages /usr/include/gtest/gtest.h:libgtest-dev
jobs=$(nproc 2>/dev/null || echo 2)
# The build legs are the presets of CMakePresets.json, each in build/PRESET.
windows_build="$root/build/windows"

windows_leg=OFF
WindowsLegAvailable && windows_leg=ON

windows_option=-DTAMZIL_WINDOWS_BUILD=
if [[ $windows_leg == ON ]]; then
  cmake --preset windows
  cmake --build --preset windows --parallel "$jobs"
  windows_option=-DTAMZIL_WINDOWS_BUILD="$windows_build"

  StartWine
fi

cmake --preset test "$windows_option"
cmake --build --preset test --parallel "$jobs"
ctest --preset test --parallel "$jobs"

# The browser page, opened from disk in headless Chromium, against this native build.
if WebLegAvailable; then
  TAMZIL_BINARY="$root/build/test/Tamzil" SAMPLE_ROM_BINARY="$root/build/test/make_sample_rom" \
    bash "$root/tools/web.sh" --test
fi

# The release archives and the installed tool, built and tried as a user would.
bash "$root/tools/package.sh"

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
