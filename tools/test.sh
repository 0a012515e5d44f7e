#!/usr/bin/env bash
# Builds Tamzil with warnings as errors and runs its tests, leg by leg, then ends with a summary of
# what each leg did: passed, failed, or skipped with the packages that it misses.
#   tools/test.sh            every leg, in this order:
#     native     the native suite: unit tests, and end-to-end tests of the built binary (native.*)
#     windows    Tamzil.exe cross-compiled with MinGW-w64 and the end-to-end suite under Wine (wine.*)
#     web        the browser page's tests in headless Chromium (tools/web.sh --test)
#     emulate    probe ROMs and their new ROMs run in Mednafen's two SNES cores and bsnes-mercury's
#                accuracy core, whose battery RAM must hold the headers that the tests expect
#                (ctest --preset emulate)
#     package    the release archives and the install (tools/package.sh), made twice, which must
#                give the same bytes
#     sanitize   the native suite under AddressSanitizer and UndefinedBehaviorSanitizer
#     fuzz       the fuzz targets, FUZZ_SECONDS (30) each (tools/fuzz.sh)
#   tools/test.sh LEG...     only the named legs
#   tools/test.sh --help     this text
# As root it installs the Debian packages that a leg needs with apt-get. Elsewhere a leg whose
# packages are missing is skipped, except in CI (CI=true), where every leg must run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"

all_legs=(native windows web emulate package sanitize fuzz)
legs=("$@")
((${#legs[@]} > 0)) || legs=("${all_legs[@]}")
for leg in "${legs[@]}"; do
  if [[ " ${all_legs[*]} " != *" $leg "* ]]; then
    echo "tools/test.sh: no leg named '$leg'; the legs are: ${all_legs[*]} (see --help)" >&2
    exit 2
  fi
done
Selected() { [[ " ${legs[*]} " == *" $1 "* ]]; }

# What each leg did, for the summary; `running` holds the legs at work, which failed if the
# script ends before they are done.
declare -A outcome
running=()
Run() { running=("$@"); }
Passed() {
  local leg
  for leg in "$@"; do outcome[$leg]=passed; done
  running=()
}
Skipped() {
  outcome[$1]="skipped: missing ${missing_packages[*]}; $(InstallAdvice "${missing_packages[@]}")"
  running=()
}
Summarize() {
  local leg passed=0 failed=0 skipped=0
  for leg in "${running[@]}"; do outcome[$leg]=FAILED; done
  echo
  echo "Summary of tools/test.sh ${legs[*]}:"
  for leg in "${all_legs[@]}"; do
    Selected "$leg" || continue
    printf '  %-9s %s\n' "$leg" "${outcome[$leg]:-not run, since an earlier leg failed}"
    case ${outcome[$leg]:-} in
      passed*) passed=$((passed + 1)) ;;
      skipped*) skipped=$((skipped + 1)) ;;
      FAILED) failed=$((failed + 1)) ;;
    esac
  done
  echo "Legs: $passed passed, $failed failed, $skipped skipped"
}
# StartWine's trap runs the cleanup too.
cleanup=Summarize
trap 'eval "$cleanup"' EXIT

# GoogleTest, and strace, through which a test makes a system call fail: that test skips itself
# without it, but as root and in CI it must run.
RequireTestPackages() {
  RequirePackages /usr/include/gtest/gtest.h:libgtest-dev || return 1
  [[ $(id -u) != 0 && ${CI:-} != true ]] || RequirePackages strace:strace
}

RequireBuildPackages
jobs=$(nproc 2>/dev/null || echo 2)

windows=OFF
windows_option=-DTAMZIL_WINDOWS_BUILD=
if Selected windows; then
  Run windows
  if WindowsLegAvailable; then
    [[ $(id -u) != 0 && ${CI:-} != true ]] || RequirePackages "${windows_window_packages[@]}"
    windows=ON
    cmake --preset windows
    cmake --build --preset windows --parallel "$jobs"
    windows_option=-DTAMZIL_WINDOWS_BUILD="$root/build/windows"
    StartWine
  else
    Skipped windows
  fi
fi
web=OFF
if Selected web; then
  Run web
  if WebLegAvailable; then web=ON; else Skipped web; fi
fi
emulate=OFF
if Selected emulate; then
  Run emulate
  if EmulateLegAvailable; then emulate=ON; else Skipped emulate; fi
fi

# One CTest run for the native and the Windows suite, so that they share the cores.
suites=()
Selected native && suites+=(native)
[[ $windows == ON ]] && suites+=(windows)
if ((${#suites[@]} > 0)) || [[ $web == ON || $emulate == ON ]]; then
  Run "${suites[@]}" $([[ $web == ON ]] && echo web) $([[ $emulate == ON ]] && echo emulate)
  RequireTestPackages
  cmake --preset test "$windows_option"
  cmake --build --preset test --parallel "$jobs"
  if ((${#suites[@]} > 0)); then
    only=()
    Selected native || only=(--tests-regex '^wine\.')
    ctest --preset test --parallel "$jobs" "${only[@]}"
  fi
  Passed "${suites[@]}"
fi

# The browser page, opened from disk in headless Chromium, against this native build.
if [[ $web == ON ]]; then
  Run web
  TAMZIL_BINARY="$root/build/test/Tamzil" SAMPLE_ROM_BINARY="$root/build/test/make_sample_rom" \
    bash "$root/tools/web.sh" --test
  Passed web
fi

# The probe ROMs of the sample generator, exported, edited, rebuilt and run with their sources in
# Mednafen's snes and snes_faust cores and bsnes-mercury's accuracy core (which the tests find in
# Debian's libretro folder); the tests find Debian's Mednafen by this name.
if [[ $emulate == ON ]]; then
  Run emulate
  TAMZIL_MEDNAFEN=/usr/games/mednafen ctest --preset emulate --parallel "$jobs"
  Passed emulate
fi

# The release archives and the installed tool, built and tried as a user would, then made again
# from binaries of another time under another umask: the archives must not change by a byte.
if Selected package; then
  Run package
  bash "$root/tools/package.sh"
  first=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-archives.XXXXXX")
  cleanup="rm -rf \"\$first\"; $cleanup"
  archives=(SHA256SUMS $(cut -d' ' -f3 dist/SHA256SUMS))
  (cd dist && cp "${archives[@]}" "$first/")
  touch build/package-*/Tamzil build/package-*/Tamzil.exe 2>/dev/null || true
  (umask 077 && bash "$root/tools/package.sh" >/dev/null)
  for archive in "${archives[@]}"; do
    cmp "$first/$archive" "dist/$archive" ||
      { echo "tools/package.sh made another $archive on a second run" >&2; exit 1; }
  done
  echo "A second run of tools/package.sh made the same ${archives[*]}"
  FindMissingPackages "${windows_leg_packages[@]}" "${web_leg_packages[@]}"
  if ((${#missing_packages[@]} > 0)); then
    outcome[package]="passed, without the Windows zip: missing ${missing_packages[*]}"
    running=()
  else
    Passed package
  fi
fi

# The whole native suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report ends the process with a status that no test expects.
if Selected sanitize; then
  Run sanitize
  RequireTestPackages
  cmake --preset sanitize
  cmake --build --preset sanitize --parallel "$jobs"
  ctest --preset sanitize --parallel "$jobs"
  Passed sanitize
fi

# The fuzz targets, each for a bounded time.
if Selected fuzz; then
  Run fuzz
  if FuzzLegAvailable; then
    bash "$root/tools/fuzz.sh"
    Passed fuzz
  else
    Skipped fuzz
  fi
fi
