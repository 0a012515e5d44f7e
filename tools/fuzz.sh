#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for FUZZ_SECONDS (30 by default) on a copy of its seed corpus. Fails on any crash,
# leak, timeout or broken property, and on a target that does not report its statistics; prints
# the executions that each target reached.
#   tools/fuzz.sh                   each target for 30 s
#   FUZZ_SECONDS=N tools/fuzz.sh    each for N s
#   tools/fuzz.sh --help            this text
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"
RequireBuildPackages
RequirePackages "${fuzz_leg_packages[@]}"
# The runtime of the clang++ that is there now, which may have been installed just above.
RequirePackages "$(FuzzerRuntime):libclang-rt-dev"
seconds=${FUZZ_SECONDS:-30}
build="$root/build/fuzz"

BuildPreset fuzz >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
targets=(room_header_text:room_header_text room_header_table:rom_image new_rom_image:rom_image)
pids=()
for entry in "${targets[@]}"; do
  target=${entry%%:*}_fuzzer
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  cp "$root/fuzz/corpus/${entry#*:}"/* "$work/$target/corpus/"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 \
    -max_len=20000 -print_final_stats=1 -artifact_prefix="$work/$target/artifacts/" \
    "$work/$target/corpus" >"$work/$target/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]%%:*}_fuzzer
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log")
  if [[ $status == 0 && -n $runs ]]; then
    echo "$target: $runs executions in ${seconds} s, no crash, leak or timeout"
  elif [[ $status == 0 ]]; then
    failed=1
    echo "$target FAILED: it ended without its statistics line, so it may not have fuzzed at all:"
    tail -40 "$work/$target/log"
  else
    failed=1
    echo "$target FAILED:"
    tail -40 "$work/$target/log"
    for artifact in "$work/$target/artifacts"/*; do
      [[ -e $artifact ]] && echo "input that fails ($artifact):" && od -c "$artifact" | head -20
    done
  fi
done
exit $failed
