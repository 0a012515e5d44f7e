# Sourced by the scripts whose legs need more than a C++ compiler (after
# tools/require_packages.sh): the Windows build under Wine, the browser page in Chromium, the new
# ROM in Mednafen and bsnes-mercury, the fuzz targets with clang. Each leg's packages are listed here alone, as PATH_OR_COMMAND:PACKAGE.
windows_leg_packages=(x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix wine:wine
  /usr/lib/wine/wine64:wine64)
# Xvfb and xdotool give Tamzil.exe, started as Explorer starts it, a console window of its own and
# answer its wait for Enter. The tests that need them skip themselves without them, but as root
# and in CI the windows leg installs them and they must run.
windows_window_packages=(Xvfb:xvfb xdotool:xdotool)
# The package leg lints the manual page with man (man-db, over groff-base).
package_leg_packages=(man:man-db groff:groff-base)
web_leg_packages=(emcc:emscripten acorn:node-acorn node:nodejs npm:npm chromium:chromium)
# Debian installs Mednafen under /usr/games, which root's PATH lacks; `timeout` stops its runs.
# bsnes-mercury's accuracy core is a libretro core, which Debian puts under /usr/lib/ARCH/libretro.
emulate_leg_packages=(/usr/games/mednafen:mednafen timeout:coreutils
  /usr/lib/*/libretro/bsnes_mercury_accuracy_libretro.so:libretro-bsnes-mercury-accuracy)

# The fuzzers' runtime: the one of the clang++ that is there, or any while clang is missing.
FuzzerRuntime() {
  local resources='/usr/lib/llvm-*/lib/clang/*'
  command -v clang++ >/dev/null 2>&1 && resources=$(clang++ -print-resource-dir)
  echo "$resources/lib/linux/libclang_rt.fuzzer-x86_64.a"
}
fuzz_leg_packages=(clang++:clang "$(FuzzerRuntime):libclang-rt-dev")

# LegAvailable WHAT PATH_OR_COMMAND:PACKAGE ...: whether a leg can run. As root or in CI its
# packages are installed when missing and must be there; elsewhere the leg is skipped with a
# message naming those that are missing, which stay in the array missing_packages.
LegAvailable() {
  local what=$1
  shift
  if [[ $(id -u) == 0 || ${CI:-} == true ]]; then
    RequirePackages "$@" || exit 1
    return 0
  fi
  FindMissingPackages "$@"
  ((${#missing_packages[@]} == 0)) && return 0
  echo "Skipping $what: missing ${missing_packages[*]}; $(InstallAdvice "${missing_packages[@]}")" >&2
  return 1
}

WindowsLegAvailable() {
  LegAvailable "the Windows build and its tests under Wine" "${windows_leg_packages[@]}"
}

WebLegAvailable() {
  LegAvailable "the browser page and its tests in Chromium" "${web_leg_packages[@]}"
}

EmulateLegAvailable() {
  LegAvailable "the new ROM's run in Mednafen's and bsnes-mercury's SNES cores" \
    "${emulate_leg_packages[@]}"
}

FuzzLegAvailable() {
  LegAvailable "the fuzz targets" "${fuzz_leg_packages[@]}"
}

# RequireBrowserTestPackages ROOT: Debian's chromium, and the npm packages pinned in
# web/test/package-lock.json, which the page's tests and its benchmark drive it with.
RequireBrowserTestPackages() {
  RequirePackages npm:npm chromium:chromium || return 1
  InstallLockedNpmPackages "$1/web/test"
}

# RequirePageBundler ROOT: esbuild, pinned in web/package-lock.json, which bundles the page's
# modules into Tamzil.html.
RequirePageBundler() {
  RequirePackages npm:npm || return 1
  InstallLockedNpmPackages "$1/web"
}

# InstallLockedNpmPackages DIR: the npm packages of DIR's package-lock.json, installed again
# whenever the lockfile changed since the last install.
InstallLockedNpmPackages() {
  local stamp=$1/node_modules/.installed-lock.json
  cmp -s "$1/package-lock.json" "$stamp" ||
    (cd "$1" && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json "$stamp")
}

# Gives Wine a prefix of its own, made afresh and removed when the script exits, with no debug
# output, and one server for all the runs instead of one started and stopped around each. Any
# further cleanup of the script goes into the variable cleanup, which the same trap runs.
StartWine() {
  if [[ -n ${TAMZIL_WINE_STARTED:-} ]]; then
    return 0  # a calling script has started it already
  fi
  export TAMZIL_WINE_STARTED=1
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-wine.XXXXXX")
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"; eval "${cleanup:-}"' EXIT
  wineserver --persistent
  wineboot --init >/dev/null 2>&1
}
