#!/usr/bin/env bash
# Measures the browser page: the time to open a 4 MiB ROM and show its table, in headless
# Chromium. Asserts nothing; prints the figures. BENCH_RUNS=N sets the runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/web.sh" --no-serve
source "$root/tools/require_packages.sh"
source "$root/tools/legs.sh"
RequireBrowserTestPackages "$root"
(cd "$root" && { [[ -f build/release/CMakeCache.txt ]] || cmake --preset release >/dev/null; } &&
  cmake --build --preset release --parallel "$(nproc 2>/dev/null || echo 2)" >/dev/null)
work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/build/release/make_sample_rom" "$work/rom4.sfc" --seed 7 --size $((4 << 20))
node "$root/bench/web_bench.mjs" "$root/build/web/Tamzil.html" "$work/rom4.sfc" "${BENCH_RUNS:-15}"
