#!/usr/bin/env bash
# tools/test.sh as a user who lacks a leg's packages meets it: the leg is skipped and the summary
# at the end names exactly the packages missing, with an install command that this user can give,
# while the legs that do not need them run (without GoogleTest, the package leg says what the
# archives left out); in CI the same run fails; a CTest run of two legs is told apart by its tests'
# names; the page's failing tests are named. Also the help of every script and a leg's wrong name.
# Usage: test_script_test.sh ROOT
set -euo pipefail
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-test-script.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# A copy of the scripts, so that a run writes nothing into the source tree.
mkdir -p "$work/tree/tools" "$work/tree/bench"
cp "$root"/tools/*.sh "$root"/tools/*.mjs "$work/tree/tools/"
cp "$root"/bench/*.sh "$work/tree/bench/"

# The commands of this PATH but npm, chromium and sudo; the web leg's others are stand-ins ahead of
# them, so that what is missing is the same on every machine.
mkdir "$work/commands" "$work/stand-ins" "$work/sudo"
IFS=: read -ra directories <<<"$PATH"
for directory in "${directories[@]}"; do
  for command in "$directory"/*; do
    name=${command##*/}
    case $name in npm | chromium | sudo) continue ;; esac
    [[ -x $command && ! -e $work/commands/$name ]] && ln -s "$command" "$work/commands/$name"
  done
done
for name in emcc acorn node; do printf '#!/bin/sh\nexit 0\n' >"$work/stand-ins/$name"; done
printf '#!/bin/sh\nexit 1\n' >"$work/sudo/sudo"
chmod 755 "$work"/stand-ins/* "$work/sudo/sudo"

failed=0
# Check NAME STATUS EXPECTED_OUTPUT PATH [ENV...] -- ARG...: tools/test.sh ARG..., run with only
# PATH and ENV as an unprivileged user, exits with STATUS and prints exactly EXPECTED_OUTPUT from
# its summary on (a blank line, then "Summary of ...").
Check() {
  local name=$1 status=$2 expected=$3 path=$4 environment=() output got=0
  shift 4
  while [[ $1 != -- ]]; do environment+=("$1") && shift; done
  shift
  local as_user=()
  [[ $(id -u) == 0 ]] && as_user=(setpriv --reuid 65534 --regid 65534 --clear-groups)
  output=$(cd "$work" && "${as_user[@]}" env -i PATH="$path" HOME="$work" "${environment[@]}" \
    bash tree/tools/test.sh "$@" 2>"$work/stderr") || got=$?
  local heading=$'\n'"Summary of tools/test.sh "
  [[ $output != *"$heading"* ]] || output=$heading${output##*"$heading"}
  if [[ $got != "$status" || $output != "$expected" ]]; then
    echo "$name: exit status $got (expected $status), printed:"
    echo "$output"
    echo "--- expected:"
    echo "$expected"
    echo "--- standard error:"
    cat "$work/stderr"
    failed=1
  fi
}

path="$work/stand-ins:$work/commands"
Check WithoutSudo 0 "
Summary of tools/test.sh web:
  web       skipped: missing npm chromium; install as root with: apt-get install npm chromium
Legs: 0 passed, 0 failed, 1 skipped" "$path" -- web
Check WithSudo 0 "
Summary of tools/test.sh web:
  web       skipped: missing npm chromium; install with: sudo apt-get install npm chromium
Legs: 0 passed, 0 failed, 1 skipped" "$work/sudo:$path" -- web
Check InCi 1 "
Summary of tools/test.sh web:
  web       FAILED in the check of the web leg's packages; its output is above
Legs: 0 passed, 1 failed, 0 skipped" "$path" CI=true -- web
Check WrongLeg 2 "" "$path" -- web windos
grep -qx "tools/test.sh: no leg named 'windos'; the legs are: native windows web emulate package sanitize fuzz (see --help)" \
  "$work/stderr" || { echo "WrongLeg: said $(cat "$work/stderr")"; failed=1; }
help=$(bash "$root/tools/test.sh" --help)
[[ $help == *"tools/test.sh LEG...     only the named legs"* ]] ||
  { echo "--help printed: $help"; failed=1; }

# Every script of tools/ and bench/ (those that run; the others are sourced) answers --help with
# its top comment, which says what it does and names its options, and does nothing else.
for script in "$work"/tree/tools/*.sh "$work"/tree/bench/*.sh; do
  [[ $(head -1 "$script") == '#!'* ]] || continue
  name=${script#"$work/tree/"}
  got=0
  help=$(cd "$work" && env -i PATH="$path" HOME="$work" bash "$script" --help 2>"$work/stderr") ||
    got=$?
  top=$(sed -n '2s/^# //p' "$script")
  # One usage a line: no line names the script twice.
  twice=$(awk -v name="$name" 'index($0, name) && index(substr($0, index($0, name) + length(name)), name)' <<<"$help")
  if [[ $got != 0 || -s $work/stderr || $help != "$top"* || $help != *"$name --help"* || -n $twice ]]; then
    echo "$name --help: exit status $got, printed:"
    echo "$help"
    cat "$work/stderr"
    failed=1
  fi
done
[[ ! -e $work/tree/build && ! -e $work/tree/dist ]] || { echo "a run built something"; failed=1; }

# The README names every Debian package that the page's build and tests install, and its npm ci.
source "$root/tools/legs.sh"
for item in "${web_leg_packages[@]}"; do
  grep -qw -- "${item#*:}" "$root/README.md" || { echo "README.md does not name ${item#*:}"; failed=1; }
done
grep -q '`npm ci`' "$root/README.md" || { echo "README.md does not say that npm ci runs"; failed=1; }

# Without GoogleTest (and, so that the run is the same everywhere, Wine's wine64 and zip, with the
# Windows leg's commands and the page's but npm stand-ins), the legs that need it are skipped and
# the package leg runs (here a stand-in of tools/package.sh), saying what the archives left out.
mkdir "$work/windows"
for name in x86_64-w64-mingw32-g++-posix wine wineserver wineboot; do
  printf '#!/bin/sh\nexit 0\n' >"$work/windows/$name"
done
cat >"$work/tree/tools/package.sh" <<'STAND_IN'
#!/bin/bash
cd "$(dirname "$0")/.." && mkdir -p dist && echo archive >dist/Tamzil-0-Linux-x86_64.tar.gz
(cd dist && sha256sum Tamzil-0-Linux-x86_64.tar.gz >SHA256SUMS)
STAND_IN
chmod 755 "$work"/windows/* "$work/tree/tools/package.sh"
chmod 777 "$work/tree"
Check WithoutGoogleTest 0 "
Summary of tools/test.sh native windows package sanitize:
  native    skipped: missing libgtest-dev; install as root with: apt-get install libgtest-dev
  windows   skipped: missing wine64 libgtest-dev; install as root with: apt-get install wine64 libgtest-dev
  package   passed, without Tamzil.html and the Windows zip: missing npm wine64 zip; install as root with: apt-get install npm wine64 zip
  sanitize  skipped: missing libgtest-dev; install as root with: apt-get install libgtest-dev
Legs: 1 passed, 0 failed, 3 skipped" "$work/windows:$path" TAMZIL_MISSING_PACKAGES="libgtest-dev wine64 zip" \
  -- native windows package sanitize

# The page's failing tests are named in the summary: a stand-in of tools/web.sh runs Node's tests
# of a file with two failing tests as tools/web.sh does, with the page's packages but Node stand-ins.
if command -v node >/dev/null 2>&1; then
  mkdir -p "$work/browser" "$work/tree/web/test"
  for name in emcc acorn npm chromium; do printf '#!/bin/sh\nexit 0\n' >"$work/browser/$name"; done
  cat >"$work/tree/tools/web.sh" <<'STAND_IN'
#!/bin/bash
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"
mkdir -p build/web && rm -f build/web/failed-tests.txt
RunNodeTests web/test "$root/build/web/failed-tests.txt"
STAND_IN
  cat >"$work/tree/web/test/page.test.mjs" <<'TESTS'
import {describe, test} from "node:test";
test("a test that passes", () => {});
test("a test that fails", () => { throw new Error("fails"); });
describe("a suite", () => {
  test("a test of the suite that fails,\n  on two lines", () => { throw new Error("fails"); });
});
TESTS
  chmod 755 "$work"/browser/* "$work/tree/tools/web.sh"
  Check FailingPageTests 1 "
Summary of tools/test.sh web:
  web       FAILED: 2 tests of the page; their output is above
            web/test/page.test.mjs: a test that fails
            web/test/page.test.mjs: a test of the suite that fails, on two lines
Legs: 0 passed, 1 failed, 0 skipped" "$work/browser:$work/commands" -- web
else
  echo "FailingPageTests not checked: it needs Node.js"
fi

# A CTest run of two legs, one of whose tests fails: each leg is judged by its own tests' names,
# the tests that skipped themselves are counted with their reasons, and a later leg is not run.
# CMake, CTest and Wine are stand-ins; this CTest writes the JUnit file of such a run.
if [[ -e /usr/lib/wine/wine64 ]]; then
  for name in cmake wineserver wineboot wine x86_64-w64-mingw32-g++-posix; do
    printf '#!/bin/sh\nexit 0\n' >"$work/stand-ins/$name"
  done
  cat >"$work/stand-ins/ctest" <<'STAND_IN'
#!/bin/bash
while [[ $1 != --output-junit ]]; do shift; done
mkdir -p "${2%/*}"
cat >"$2" <<'JUNIT'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="Linux-c++" tests="6" failures="1">
	<testcase name="RoomHeaderText.ReadsItsOwnExport" classname="RoomHeaderText.ReadsItsOwnExport" time="0.1" status="run">
		<system-out>[       OK ] RoomHeaderText.ReadsItsOwnExport (1 ms)
</system-out>
	</testcase>
	<testcase name="native.EndToEndPosix.OwnersAreKept" classname="native.EndToEndPosix.OwnersAreKept" time="0.1" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>[ RUN      ] EndToEndPosix.OwnersAreKept
/src/tests/end_to_end_edges_test.cpp:280: Skipped
needs root, to give files to another user
[  SKIPPED ] EndToEndPosix.OwnersAreKept (1 ms)
</system-out>
	</testcase>
	<testcase name="native.Files/EndToEndDevice.AreMade/Null  # GetParam() = Null" classname="native.Files/EndToEndDevice.AreMade/Null  # GetParam() = Null" time="0.1" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>/src/tests/end_to_end_targets_test.cpp:174: Skipped
needs root, to give files to another user
</system-out>
	</testcase>
	<testcase name="wine.EndToEnd.FileNamesBeyondAsciiWorkInBothModes" classname="wine.EndToEnd.FileNamesBeyondAsciiWorkInBothModes" time="2" status="fail">
		<failure message="Failed"/>
		<system-out>Could not open ROM file
</system-out>
	</testcase>
	<testcase name="wine.EndToEnd.WildcardsAreExpanded" classname="wine.EndToEnd.WildcardsAreExpanded" time="0.1" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>/src/tests/end_to_end_windows_test.cpp:29: Skipped
the shell expands &apos;*&apos; &amp; &lt;more&gt; on POSIX systems
</system-out>
	</testcase>
</testsuite>
JUNIT
exit 8
STAND_IN
  chmod 755 "$work"/stand-ins/*
  log="$work/tree/build/test/Testing/Temporary/LastTest.log"
  Check SharedCTestRun 1 "
Summary of tools/test.sh native windows package:
  native    passed, 2 tests skipped
            2 skipped (needs root, to give files to another user): native.EndToEndPosix.OwnersAreKept, native.Files/EndToEndDevice.AreMade/Null
  windows   FAILED: wine.EndToEnd.FileNamesBeyondAsciiWorkInBothModes, 1 test skipped; their output is above and in $log
            1 skipped (the shell expands '*' & <more> on POSIX systems): wine.EndToEnd.WildcardsAreExpanded
  package   not run, since an earlier step failed: the native and windows tests
Legs: 1 passed, 1 failed, 0 skipped" "$path" -- native windows package
else
  echo "SharedCTestRun not checked: it needs Wine's /usr/lib/wine/wine64 here"
fi
exit $failed
