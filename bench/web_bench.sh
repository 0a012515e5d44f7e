#!/usr/bin/env bash
# Measures the browser page in headless Chromium: the page made ready, 4 and 8 MiB ROMs opened and
# shown, a key press to the next frame, the map drawn whole and redrawn after a selection or an
# edit, and the downloads of the new ROM and its patch with the 8 MiB ROM open. Builds this
# clone's page (tools/web.sh --no-serve) and tool first. Asserts nothing; prints the figures.
#   bench/web_bench.sh          (BENCH_RUNS=N runs per figure, 15 by default)
#   bench/web_bench.sh --help   this text
# node bench/web_bench.mjs PAGE RUNS ROM... measures any built Tamzil.html, such as another clone's.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh" "$@"
bash "$root/tools/web.sh" --no-serve
RequireBrowserTestPackages "$root"
BuildPreset release >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$root/build/release/make_sample_rom" "$work/rom4.sfc" --seed 7 --size $((4 << 20))
"$root/build/release/make_sample_rom" "$work/rom8.sfc" --seed 8 --size $((8 << 20))
node "$root/bench/web_bench.mjs" "$root/build/web/Tamzil.html" "${BENCH_RUNS:-15}" "$work/rom4.sfc" "$work/rom8.sfc"
