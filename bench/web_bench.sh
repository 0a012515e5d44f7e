#!/usr/bin/env bash
# Measures the browser page in headless Chromium: the page made ready, 4 and 8 MiB ROMs opened and
# shown, a key press to the next frame, the map drawn whole and redrawn after a selection or an
# edit, and the downloads of the new ROM and its patch with the 8 MiB ROM open; then, side by side
# in the same run on fresh pages, a blank page with one field, the page of an earlier commit
# (BENCH_BESIDE, a36388c unless set; "" for none), built from git in a worktree of its own, and
# this page: an 8 MiB open to the frame that shows the first room, and a key press to the next
# frame, with a Chrome trace of where a key's frame goes. Builds this clone's page
# (tools/web.sh --no-serve) and tool first. Asserts nothing; prints the figures.
#   bench/web_bench.sh          (BENCH_RUNS=N runs per figure, 15 by default)
#   bench/web_bench.sh --help   this text
# node bench/web_bench.mjs PAGE RUNS ROM... measures any built Tamzil.html, such as another clone's.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh" "$@"
bash "$root/tools/web.sh" --no-serve
RequireBrowserTestPackages "$root"
BuildPreset release >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-web-bench.XXXXXX")
beside_commit=${BENCH_BESIDE-a36388c}
cleanup() {
  if [[ -d $work/beside ]]; then git -C "$root" worktree remove --force "$work/beside" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"$root/build/release/make_sample_rom" "$work/rom4.sfc" --seed 7 --size $((4 << 20))
"$root/build/release/make_sample_rom" "$work/rom8.sfc" --seed 8 --size $((8 << 20))
beside=()
if [[ -n $beside_commit ]] && git -C "$root" cat-file -e "$beside_commit^{commit}" 2>/dev/null; then
  # The earlier page, built by its own commit's script in a worktree of its own.
  git -C "$root" worktree add --detach "$work/beside" "$beside_commit" >/dev/null 2>&1
  if bash "$work/beside/tools/web.sh" --no-serve >"$work/beside.log" 2>&1; then
    beside=("--beside=$beside_commit's page=$work/beside/build/web/Tamzil.html")
  else
    echo "The page of $beside_commit did not build; measuring without it (see its log below)." >&2
    tail -n 20 "$work/beside.log" >&2
  fi
elif [[ -n $beside_commit ]]; then
  echo "No commit $beside_commit in this clone; measuring without its page." >&2
fi
# Chromium's own folders go into the scratch directory, which goes at the end.
mkdir "$work/tmp"
TMPDIR="$work/tmp" node "$root/bench/web_bench.mjs" "$root/build/web/Tamzil.html" "${BENCH_RUNS:-15}" "$work/rom4.sfc" "$work/rom8.sfc" \
  "${beside[@]}" --trace
