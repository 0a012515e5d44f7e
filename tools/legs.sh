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
# The page's build needs all but chromium, which its tests drive.
web_page_packages=(emcc:emscripten acorn:node-acorn node:nodejs npm:npm)
web_leg_packages=("${web_page_packages[@]}" chromium:chromium)
# The tests of the native, windows, emulate and sanitize legs are GoogleTest's.
test_packages=(/usr/include/gtest/gtest.h:libgtest-dev)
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
# (TAMZIL_MISSING_PACKAGES makes it skip the leg there too.)
LegAvailable() {
  local what=$1
  shift
  if [[ ($(id -u) == 0 || ${CI:-} == true) && -z ${TAMZIL_MISSING_PACKAGES:-} ]]; then
    RequirePackages "$@" || exit 1
    return 0
  fi
  FindMissingPackages "$@"
  ((${#missing_packages[@]} == 0)) && return 0
  echo "Skipping $what: missing ${missing_packages[*]}; $(InstallAdvice "${missing_packages[@]}")" >&2
  return 1
}

# ArchivesLeftOut: what tools/package.sh leaves out of the archives on this machine, and why, as
# "the Windows zip: missing PACKAGE...; install ...", or nothing when it makes them whole. The page
# needs its build's packages, and the zip, which carries the page, the Windows leg's and zip.
ArchivesLeftOut() {
  local page zip
  FindMissingPackages "${web_page_packages[@]}"
  page=("${missing_packages[@]}")
  FindMissingPackages "${windows_leg_packages[@]}" zip:zip
  zip=("${missing_packages[@]}")
  if ((${#page[@]} > 0)); then
    page+=("${zip[@]}")
    echo "Tamzil.html and the Windows zip: missing ${page[*]}; $(InstallAdvice "${page[@]}")"
  elif ((${#zip[@]} > 0)); then
    echo "the Windows zip: missing ${zip[*]}; $(InstallAdvice "${zip[@]}")"
  fi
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

# RunNodeTests DIR FAILED: the tests of DIR's *.test.mjs in Node, their report on standard
# output; for each test that failed, a line "FILE: NAME" (FILE from the top of the clone) is added
# to the file FAILED. Fails when one did.
RunNodeTests() {
  local status=0
  (cd "$1" && node --test --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter="$root/tools/failed_tests.mjs" --test-reporter-destination="$2.new" \
    ./*.test.mjs) || status=$?
  cat "$2.new" >>"$2" 2>/dev/null || true
  rm -f "$2.new"
  return $status
}

# RemoveWineServerFolder PREFIX: removes the folder that Debian's wineserver makes in /tmp for
# the prefix PREFIX (wine-XXXXXX/server-DEVICE-INODE) and leaves there when it ends.
RemoveWineServerFolder() {
  local name folder
  name="server-$(stat -c %D "$1" 2>/dev/null)-$(printf %x "$(stat -c %i "$1" 2>/dev/null)")"
  for folder in /tmp/wine-*/"$name"; do
    [[ -d $folder ]] || continue
    rm -rf "$folder"
    rmdir "${folder%/*}" 2>/dev/null || true
  done
}

# Gives Wine a prefix of its own, made afresh and removed when the script exits, with no debug
# output, and one server for all the runs instead of one started and stopped around each. Any
# further cleanup of the script goes into the variable cleanup, which the same trap runs.
# Without the menus that a new prefix writes into the user's home (winemenubuilder.exe), and
# without a desktop (explorer.exe): the console of a program run from a terminal asks for one,
# and Wine started it anew for each run, which at times then waited 3 to 10 s for a service
# that it never got. The tests of a window of the tool's own start a Wine of their own, with one.
StartWine() {
  if [[ -n ${TAMZIL_WINE_STARTED:-} ]]; then
    return 0  # a calling script has started it already
  fi
  export TAMZIL_WINE_STARTED=1
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-wine.XXXXXX")
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;explorer.exe,winemenubuilder.exe=d"
  trap 'wineserver -k >/dev/null 2>&1 || true; RemoveWineServerFolder "$WINEPREFIX"
    rm -rf "$WINEPREFIX"; eval "${cleanup:-}"' EXIT
  wineserver --persistent
  wineboot --init >/dev/null 2>&1
}
