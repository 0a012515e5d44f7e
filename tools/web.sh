#!/usr/bin/env bash
# Builds the browser page, build/web/Tamzil.html (the core compiled to WebAssembly with
# Emscripten, all in one file), and serves build/web/ at http://127.0.0.1:8000/.
#   tools/web.sh              build, then serve until Ctrl-C
#   tools/web.sh --no-serve   only build
#   tools/web.sh --test       build, then run the tests of the page's state in Node and the
#                             page's tests in headless Chromium against the native tool, which
#                             it builds in build/release (TAMZIL_BINARY, SAMPLE_ROM_BINARY for
#                             others); the failing tests are named at the end and in
#                             build/web/failed-tests.txt
#   tools/web.sh --help       this text
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"
mode=${1:-serve}
case $mode in
  serve | --no-serve | --test) ;;
  *)
    echo "Usage: tools/web.sh [--no-serve | --test | --help]" >&2
    exit 2
    ;;
esac

RequirePackages cmake:cmake make:make "${web_page_packages[@]}"
RequirePageBundler "$root"
# Debian's emcc finds its JavaScript optimizer's parser among Debian's node modules, which a
# Node.js from elsewhere does not look in.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
if [[ ! -f build/web/CMakeCache.txt ]]; then
  # The page's build configures without a CMake warning: one is a fault of the build's files.
  if ! configured=$(emcmake cmake --preset web 2>&1) || [[ $configured == *"CMake Warning"* ]]; then
    rm -f build/web/CMakeCache.txt
    echo "$configured" >&2
    echo "tools/web.sh: configuring the page failed or warned; its output is above" >&2
    exit 1
  fi
fi
cmake --build --preset web >/dev/null
echo "Built build/web/Tamzil.html" >&2

case $mode in
  --no-serve) ;;
  --test)
    failures="$root/build/web/failed-tests.txt"
    rm -f "$failures"
    if [[ -z ${TAMZIL_BINARY:-} || -z ${SAMPLE_ROM_BINARY:-} ]]; then
      RequireBuildPackages
      # The native tool that the browser tests compare with, and the generator of their ROMs.
      if ! built=$(BuildPreset release 2>&1); then
        echo "$built" >&2
        echo "tools/web.sh: the build of the native tool (build/release) failed; its output is above" >&2
        exit 1
      fi
      export TAMZIL_BINARY=${TAMZIL_BINARY:-$root/build/release/Tamzil}
      export SAMPLE_ROM_BINARY=${SAMPLE_ROM_BINARY:-$root/build/release/make_sample_rom}
    fi
    RequireBrowserTestPackages "$root"
    # Chromium leaves folders of its own in TMPDIR (org.chromium.Chromium.*, more of them when a
    # test kills it): the tests get a TMPDIR of their own, removed at the end.
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-web-test.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    status=0
    TMPDIR=$scratch RunNodeTests web/page/test "$failures" || status=1
    TMPDIR=$scratch RunNodeTests web/test "$failures" || status=1
    if [[ -s $failures ]]; then
      count=$(wc -l <"$failures")
      echo "tools/web.sh --test: $count $( ((count == 1)) && echo test || echo tests) failed:" >&2
      sed 's/^/  /' "$failures" >&2
    fi
    exit $status
    ;;
  serve)
    RequirePackages python3:python3
    echo "Serving build/web/ at http://127.0.0.1:8000/Tamzil.html (Ctrl-C ends it)" >&2
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build/web
    ;;
esac
