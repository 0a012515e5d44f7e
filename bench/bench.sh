#!/usr/bin/env bash
# Measures Tamzil against the physical limit of this machine's disk, the durable replace of a file
# that the tool does too, done by a program that does nothing else (bench/durable_replace.cpp:
# the source read, a temporary in the target's folder written and synced, renamed over the
# target, the folder synced): the rebuild of a 4 MiB ROM against the durable replace of its 4 MiB
# result, the export of a 1 MiB ROM against that of its RoomHeaders.txt (each pair interleaved,
# medians compared), the rebuild's peak memory, and its time at 1, 2, 4 and 8 MiB. Asserts
# nothing; prints the figures. Each line gives the project's target for its figure, the bound
# that the tool is held to.
#   bench/bench.sh            (BENCH_RUNS=N runs per figure, BENCH_DIR=D for the scratch files)
#   bench/bench.sh --help     this text
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh" "$@"
RequireBuildPackages
RequirePackages /usr/bin/time:time
# hyperfine gives a second opinion where it is there; the figures themselves need only bash.
[[ $(id -u) == 0 ]] && RequirePackages hyperfine:hyperfine || true
runs=${BENCH_RUNS:-31}
build="$root/build/release"
BuildPreset release >/dev/null
tamzil="$build/Tamzil"

# Scratch files on the disk that holds the project, not on a memory file system.
mkdir -p "${BENCH_DIR:-$root/build}"
work=$(mktemp -d "${BENCH_DIR:-$root/build}/bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Linked statically where the system can, as the tool is, so that neither pays for loading
# libraries at its start.
c++ -std=c++17 -O2 -static -o "$work/durable_replace" "$root/bench/durable_replace.cpp" 2>/dev/null ||
  c++ -std=c++17 -O2 -o "$work/durable_replace" "$root/bench/durable_replace.cpp"
cd "$work"
for mib in 1 2 4 8; do "$build/make_sample_rom" "rom$mib.sfc" --seed 7 --size $((mib << 20)); done
"$tamzil" -export rom1.sfc >/dev/null
cp RoomHeaders.txt exits.txt

# Microseconds that the command takes, without a process of its own for the clock.
Elapsed() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}

Median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Median of `runs` interleaved timings of two commands, each given as the name of a function.
declare -a first second
Interleave() {
  first=()
  second=()
  local i
  for ((i = 0; i < runs; ++i)); do
    first+=("$(Elapsed "$1")")
    second+=("$(Elapsed "$2")")
  done
}

Ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

Rebuild() { "$tamzil" "rom$size.sfc"; }
# The rebuild replaces _romN.sfc with a new ROM as long as its result; the export replaces
# RoomHeaders.txt, which it first keeps as RoomHeaders.txt.bak when its bytes differ (here they
# never do).
ReplaceResult() { ./durable_replace "_rom$size.sfc" "copy$size.sfc"; }
Export() { "$tamzil" -export rom1.sfc; }
ReplaceText() { ./durable_replace exits.txt copy.txt; }

echo "Tamzil benchmark, $runs interleaved runs per figure, scratch files in $work"
echo

size=4
"$tamzil" rom4.sfc
Interleave Rebuild ReplaceResult
rebuild=$(Median "${first[@]}")
copy=$(Median "${second[@]}")
echo "rebuild of a 4 MiB ROM:  ${rebuild} us; durable replace of its 4 MiB: ${copy} us; ratio $(Ratio "$rebuild" "$copy") (target 1.15)"

Interleave Export ReplaceText
export=$(Median "${first[@]}")
write=$(Median "${second[@]}")
echo "export of a 1 MiB ROM:   ${export} us; durable replace of its $(wc -c <exits.txt) bytes: ${write} us; ratio $(Ratio "$export" "$write") (target 1.30)"
cp exits.txt RoomHeaders.txt

for size in 4 8; do
  peak=$(/usr/bin/time -f %M "$tamzil" "rom$size.sfc" 2>&1 >/dev/null | tail -1)
  echo "peak memory of the $size MiB rebuild: ${peak} KiB (target $(((2 * size + 8) * 1024)) KiB: twice the ROM plus 8 MiB)"
done
echo

echo "rebuild time by size (the new ROM is at least 0x1F9180 bytes, so 1 MiB gives 2 MiB):"
rebuild4=$rebuild
copy4=$copy
for size in 1 2 4 8; do
  out=$((size < 2 ? 2 : size))
  if ((size == 4)); then
    # The 4 MiB result is as long as its source: the first pair of figures measured just this.
    time=$rebuild4
    copy=$copy4
  else
    "$tamzil" "rom$size.sfc"
    Interleave Rebuild ReplaceResult
    time=$(Median "${first[@]}")
    copy=$(Median "${second[@]}")
  fi
  echo "  $size MiB source: ${time} us, $(Ratio "$time" "$out") us per MiB written; durable replace of the $out MiB result: ${copy} us, ratio $(Ratio "$time" "$copy")"
done

if command -v hyperfine >/dev/null 2>&1; then
  echo
  echo "hyperfine, a second opinion on the 4 MiB rebuild (it runs each command in a block):"
  hyperfine -N --warmup 3 --runs "$runs" --style basic "$tamzil rom4.sfc" \
    "./durable_replace _rom4.sfc copy4.sfc" 2>&1 | sed 's/^/  /'
fi
