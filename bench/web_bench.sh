#!/usr/bin/env bash
# Measures the browser page in headless Chromium: the page made ready, 4 and 8 MiB ROMs opened and
# shown, a key press to the next frame, the map drawn whole and redrawn after a selection or an edit, and the downloads of the new ROM and its patch with the 8 MiB ROM open. Asserts nothing; prints the figures. BENCH_RUNS=N sets the runs.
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
"$root/build/release/make_sample_rom" "$work/rom8.sfc" --seed 8 --size $((8 << 20))
node "$root/bench/web_bench.mjs" "$root/build/web/Tamzil.html" "${BENCH_RUNS:-15}" "$work/rom4.sfc" "$work/rom8.sfc"
