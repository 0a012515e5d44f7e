#!/usr/bin/env bash
# tools/test.sh as a user who lacks a leg's packages meets it: the leg is skipped and the summary
# at the end names exactly the packages missing, with an install command that this user can give;
# in CI the same run fails. Also its help and a leg's wrong name. Usage: test_script_test.sh ROOT
set -euo pipefail
root=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-test-script.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# A copy of the scripts, so that a run writes nothing into the source tree.
mkdir -p "$work/tree/tools"
cp "$root"/tools/*.sh "$work/tree/tools/"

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
# PATH and ENV as an unprivileged user, exits with STATUS and prints exactly EXPECTED_OUTPUT.
Check() {
  local name=$1 status=$2 expected=$3 path=$4 environment=() output got=0
  shift 4
  while [[ $1 != -- ]]; do environment+=("$1") && shift; done
  shift
  local as_user=()
  [[ $(id -u) == 0 ]] && as_user=(setpriv --reuid 65534 --regid 65534 --clear-groups)
  output=$(cd "$work" && "${as_user[@]}" env -i PATH="$path" HOME="$work" "${environment[@]}" \
    bash tree/tools/test.sh "$@" 2>"$work/stderr") || got=$?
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
  web       FAILED
Legs: 0 passed, 1 failed, 0 skipped" "$path" CI=true -- web
Check WrongLeg 2 "" "$path" -- web windos
grep -qx "tools/test.sh: no leg named 'windos'; the legs are: native windows web emulate package sanitize fuzz (see --help)" \
  "$work/stderr" || { echo "WrongLeg: said $(cat "$work/stderr")"; failed=1; }
help=$(bash "$root/tools/test.sh" --help)
[[ $help == *"tools/test.sh LEG...     only the named legs"* ]] ||
  { echo "--help printed: $help"; failed=1; }
[[ ! -e $work/tree/build ]] || { echo "a run built something"; failed=1; }
exit $failed
