#!/usr/bin/env bash
# Builds Tamzil with warnings as errors and runs its tests, leg by leg, then ends with a summary of
# what became of each leg: passed, with how many tests skipped themselves and why; FAILED, with the
# failing tests (the page's too, or the step that failed); skipped, with the packages that it
# misses and the command that installs them; or not run, since an earlier step failed.
#   tools/test.sh            every leg, in this order:
#     native     the native suite: unit tests, and end-to-end tests of the built binary (native.*)
#     windows    Tamzil.exe cross-compiled with MinGW-w64 and the end-to-end suite under Wine (wine.*)
#     web        the browser page's tests in headless Chromium (tools/web.sh --test)
#     emulate    probe ROMs and their new ROMs run in Mednafen's two SNES cores and bsnes-mercury's
#                accuracy core, whose battery RAM must hold the headers that the tests expect
#                (ctest --preset emulate)
#     package    the release archives and the install (tools/package.sh): made as on a machine
#                without zip (the Linux archive alone), then twice whole, which must give the
#                same bytes
#     sanitize   the native suite under AddressSanitizer and UndefinedBehaviorSanitizer
#     fuzz       the fuzz targets, FUZZ_SECONDS (30) each (tools/fuzz.sh)
#   tools/test.sh LEG...     only the named legs
#   tools/test.sh --help     this text
#   TAMZIL_MISSING_PACKAGES="PACKAGE..." tools/test.sh [LEG...]
#                            as on a machine without those packages
# As root it installs the Debian packages that a leg needs with apt-get. Elsewhere a leg whose
# packages are missing is skipped (the native, windows, emulate and sanitize legs need
# libgtest-dev; the others run without it), except in CI (CI=true), where every leg must run.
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

# What each leg did, for the summary: `outcome` its line, `details` the lines below it (which
# tests skipped themselves, and why). `step` says what the script is doing and `running` holds the
# legs that it decides; should the script end there, those legs failed in it and the legs after it
# were not run.
declare -A outcome details
running=()
step=
Run() {
  step=$1
  shift
  running=("$@")
}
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
  for leg in "${running[@]}"; do
    [[ -n ${outcome[$leg]:-} ]] || outcome[$leg]="FAILED in $step; its output is above"
  done
  echo
  echo "Summary of tools/test.sh ${legs[*]}:"
  for leg in "${all_legs[@]}"; do
    Selected "$leg" || continue
    printf '  %-9s %s\n' "$leg" "${outcome[$leg]:-not run, since an earlier step failed: $step}"
    [[ -z ${details[$leg]:-} ]] || printf '%s' "${details[$leg]}"
    case ${outcome[$leg]:-} in
      passed*) passed=$((passed + 1)) ;;
      skipped*) skipped=$((skipped + 1)) ;;
      FAILED*) failed=$((failed + 1)) ;;
    esac
  done
  echo "Legs: $passed passed, $failed failed, $skipped skipped"
}
# StartWine's trap runs the cleanup too.
cleanup=Summarize
trap 'eval "$cleanup"' EXIT

# ReadTestResults JUNIT: a line "STATUS<tab>NAME<tab>REASON" for each test of CTest's JUnit file
# that failed (fail) or did not run (notrun, with the reason that GoogleTest printed for a test
# that skipped itself).
ReadTestResults() {
  awk '
    function Attribute(line, name) {
      if (!match(line, " " name "=\"[^\"]*\"")) return ""
      return substr(line, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
    }
    function Text(text) {
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function Flush() {
      if (status == "fail" || status == "notrun") print status "\t" name "\t" reason
      status = ""
    }
    /<testcase / {
      Flush()
      name = Text(Attribute($0, "name")); sub(/  # .*/, "", name)
      status = Attribute($0, "status"); reason = ""; after_skip = 0
      next
    }
    status == "notrun" && reason == "" && /<skipped message=/ { reason = Text(Attribute($0, "message")) }
    after_skip { reason = Text($0); after_skip = 0 }
    status == "notrun" && /: Skipped$/ { after_skip = 1 }
    END { Flush() }
  ' "$1"
}

# LegOfTest NAME: the leg whose suite holds the test of CTest's NAME.
LegOfTest() {
  case $1 in
    wine.*) echo windows ;;
    emulate.*) echo emulate ;;
    *) echo native ;;
  esac
}

# JudgeTests JUNIT LEG...: the outcome of each LEG, whose tests one CTest run ran (told apart by
# LegOfTest when there are several), from its JUnit file: passed, or FAILED with the failing
# tests' names (or their number); and the tests that skipped themselves, counted, with a line for
# each reason that names them. Fails when a leg failed.
JudgeTests() {
  local junit=$1 leg status name reason failing skips count names tests where verdict=0
  shift
  local log=${junit%/*}/Temporary/LastTest.log
  for leg in "$@"; do
    failing=()
    declare -A skipped_by=() skipped_count=()
    local reasons=()
    while IFS=$'\t' read -r status name reason; do
      (($# == 1)) || [[ $(LegOfTest "$name") == "$leg" ]] || continue
      if [[ $status == fail ]]; then
        failing+=("$name")
      else
        reason=${reason:-no reason given}
        [[ -n ${skipped_count[$reason]:-} ]] || reasons+=("$reason")
        skipped_count[$reason]=$((${skipped_count[$reason]:-0} + 1))
        # The first three names of each reason; CTest's log has them all.
        ((skipped_count[$reason] > 3)) || skipped_by[$reason]+="${skipped_by[$reason]:+, }$name"
      fi
    done < <(ReadTestResults "$junit")
    where=
    if ((${#failing[@]} == 0)); then
      outcome[$leg]=passed
    else
      verdict=1
      where="; their output is above and in $log"
      if ((${#failing[@]} <= 5)); then
        outcome[$leg]="FAILED: ${failing[*]}"
      else
        outcome[$leg]="FAILED: ${#failing[@]} tests, named above"
      fi
    fi
    skips=0
    details[$leg]=
    for reason in "${reasons[@]}"; do
      count=${skipped_count[$reason]}
      skips=$((skips + count))
      names=${skipped_by[$reason]}
      ((count <= 3)) || names+=" and $((count - 3)) more"
      details[$leg]+="            $count skipped ($reason): $names"$'\n'
    done
    tests=tests
    ((skips != 1)) || tests=test
    ((skips == 0)) || outcome[$leg]+=", $skips $tests skipped"
    outcome[$leg]+=$where
  done
  running=()
  return $verdict
}

# strace, through which a test makes a system call fail: that test skips itself without it, but as
# root and in CI it must run.
RequireTestPackages() {
  [[ $(id -u) != 0 && ${CI:-} != true ]] || RequirePackages strace:strace
}

# RunTests BUILD LEG... -- CTEST_ARGUMENT...: the tests of the build directory BUILD, whose
# results decide each LEG; ends the script when one failed.
RunTests() {
  local junit="$root/$1/Testing/results.xml" judged=() status=0 leg
  shift
  while [[ $1 != -- ]]; do
    judged+=("$1")
    shift
  done
  shift
  rm -f "$junit"
  ctest "$@" --output-junit "$junit" || status=$?
  [[ -f $junit ]] || exit 1
  JudgeTests "$junit" "${judged[@]}" || exit 1
  if ((status != 0)); then
    # CTest failed with no test failing (no test found, say): its own words are above.
    for leg in "${judged[@]}"; do outcome[$leg]="FAILED: ctest ended with status $status; its output is above"; done
    exit 1
  fi
}

# JudgePageTests: the web leg FAILED with the page's tests that failed, which tools/web.sh names
# in build/web/failed-tests.txt, a line each below it (when it names none, the step that failed
# stays the outcome).
JudgePageTests() {
  local failures=build/web/failed-tests.txt count tests="tests of the page; their" line shown=0
  [[ -s $failures ]] || return 0
  count=$(wc -l <"$failures")
  ((count != 1)) || tests="test of the page; its"
  outcome[web]="FAILED: $count $tests output is above"
  details[web]=
  while IFS= read -r line; do
    ((shown++ < 5)) || break
    details[web]+="            $line"$'\n'
  done <"$failures"
  ((count <= 5)) || details[web]+="            and $((count - 5)) more, named in $root/$failures"$'\n'
  running=()
}

RequireBuildPackages

# The GoogleTest suites: the native, windows, emulate and sanitize legs need GoogleTest; web,
# package and fuzz do not.
native=OFF
if Selected native; then
  Run "the check of the native leg's packages" native
  if LegAvailable "the native suite" "${test_packages[@]}"; then native=ON; else Skipped native; fi
fi
windows=OFF
windows_option=-DTAMZIL_WINDOWS_BUILD=
if Selected windows; then
  Run "the check of the Windows leg's packages" windows
  if LegAvailable "the Windows build and its tests under Wine" "${windows_leg_packages[@]}" \
    "${test_packages[@]}"; then
    [[ $(id -u) != 0 && ${CI:-} != true ]] || RequirePackages "${windows_window_packages[@]}"
    windows=ON
    Run "the build of Tamzil.exe (build/windows)" windows
    BuildPreset windows
    windows_option=-DTAMZIL_WINDOWS_BUILD="$root/build/windows"
    Run "the start of Wine" windows
    StartWine
  else
    Skipped windows
  fi
fi
web=OFF
if Selected web; then
  Run "the check of the web leg's packages" web
  if LegAvailable "the browser page and its tests in Chromium" "${web_leg_packages[@]}"; then
    web=ON
  else
    Skipped web
  fi
fi
emulate=OFF
if Selected emulate; then
  Run "the check of the emulate leg's packages" emulate
  if LegAvailable "the new ROM's run in Mednafen's and bsnes-mercury's SNES cores" \
    "${emulate_leg_packages[@]}" "${test_packages[@]}"; then
    emulate=ON
  else
    Skipped emulate
  fi
fi

# One CTest run for the native and the Windows suite, so that they share the cores. The page's
# tests run against the tool of this build when there is one.
suites=()
[[ $native == ON ]] && suites+=(native)
[[ $windows == ON ]] && suites+=(windows)
tool=()
if ((${#suites[@]} > 0)) || [[ $emulate == ON ]]; then
  Run "the build of the tests (build/test)" "${suites[@]}" \
    $([[ $web == ON ]] && echo web) $([[ $emulate == ON ]] && echo emulate)
  RequireTestPackages
  BuildPreset test "$windows_option"
  tool=(TAMZIL_BINARY="$root/build/test/Tamzil" SAMPLE_ROM_BINARY="$root/build/test/make_sample_rom")
  running=()
  if ((${#suites[@]} > 0)); then
    Run "the $(sed 's/ / and /' <<<"${suites[*]}") tests" "${suites[@]}"
    only=()
    [[ $native == ON ]] || only=(--tests-regex '^wine\.')
    RunTests build/test "${suites[@]}" -- --preset test --parallel "$jobs" "${only[@]}"
  fi
fi

# The browser page, opened from disk in headless Chromium, against the native tool (tools/web.sh
# builds one in build/release when this run built no tests).
if [[ $web == ON ]]; then
  Run "the page's tests (tools/web.sh --test)" web
  env "${tool[@]}" bash "$root/tools/web.sh" --test || { JudgePageTests; exit 1; }
  Passed web
fi

# The probe ROMs of the sample generator, exported, edited, rebuilt and run with their sources in
# Mednafen's snes and snes_faust cores and bsnes-mercury's accuracy core (which the tests find in
# Debian's libretro folder); the tests find Debian's Mednafen by this name.
if [[ $emulate == ON ]]; then
  Run "the emulator tests" emulate
  TAMZIL_MEDNAFEN=/usr/games/mednafen RunTests build/test emulate -- --preset emulate --parallel "$jobs"
fi

# The release archives and the installed tool, built and tried as a user would; then, where this
# machine makes them whole, made as on a machine without zip, which makes the Linux archive alone
# and names it alone in SHA256SUMS; last, whole again from binaries of another time under another
# umask: the archives must not change by a byte.
if Selected package; then
  Run "tools/package.sh" package
  bash "$root/tools/package.sh"
  first=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-archives.XXXXXX")
  cleanup="rm -rf \"\$first\"; $cleanup"
  archives=(SHA256SUMS $(cut -d' ' -f3 dist/SHA256SUMS))
  (cd dist && cp "${archives[@]}" "$first/")
  left_out=$(ArchivesLeftOut)
  if [[ -z $left_out ]]; then
    Run "tools/package.sh as on a machine without zip" package
    TAMZIL_MISSING_PACKAGES="zip" bash "$root/tools/package.sh" >"$first/log" 2>&1 ||
      { cat "$first/log"; exit 1; }
    made=$(ls -A dist | tr '\n' ' ')
    linux=$(cut -d' ' -f3 dist/SHA256SUMS)
    linux_only="SHA256SUMS $linux "
    if [[ $made != "$linux_only" || $linux != *-Linux-x86_64.tar.gz ]] ||
      ! (cd dist && sha256sum --quiet -c SHA256SUMS) || ! cmp -s "$first/$linux" "dist/$linux" ||
      ! grep -q "^Left out of the archives: the Windows zip: missing zip; " "$first/log"; then
      cat "$first/log"
      echo "tools/package.sh without zip did not make the same Linux archive alone, named alone in SHA256SUMS, and say so: dist/ holds $made(its output is above)" >&2
      exit 1
    fi
    echo "Without zip, tools/package.sh made the same Linux archive alone, named it alone in SHA256SUMS and said so"
  fi
  Run "tools/package.sh, run again" package
  touch build/package-*/Tamzil build/package-*/Tamzil.exe 2>/dev/null || true
  (umask 077 && bash "$root/tools/package.sh" >/dev/null)
  for archive in "${archives[@]}"; do
    cmp "$first/$archive" "dist/$archive" ||
      { echo "tools/package.sh made another $archive on a second run" >&2; exit 1; }
  done
  echo "A second run of tools/package.sh made the same ${archives[*]}"
  Passed package
  [[ -z $left_out ]] || outcome[package]="passed, without $left_out"
fi

# The whole native suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report ends the process with a status that no test expects.
if Selected sanitize; then
  Run "the check of the sanitize leg's packages" sanitize
  if LegAvailable "the sanitized suite" "${test_packages[@]}"; then
    Run "the sanitized build (build/sanitize)" sanitize
    RequireTestPackages
    BuildPreset sanitize
    Run "the sanitized tests" sanitize
    RunTests build/sanitize sanitize -- --preset sanitize --parallel "$jobs"
  else
    Skipped sanitize
  fi
fi

# The fuzz targets, each for a bounded time.
if Selected fuzz; then
  Run "the check of the fuzz leg's packages" fuzz
  if LegAvailable "the fuzz targets" "${fuzz_leg_packages[@]}"; then
    Run "tools/fuzz.sh" fuzz
    bash "$root/tools/fuzz.sh"
    Passed fuzz
  else
    Skipped fuzz
  fi
fi
