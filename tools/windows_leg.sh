# Sourced by the scripts that cross-compile for Windows and run the result under Wine (after
# tools/require_packages.sh).

# Whether the Windows leg can run: as root or in CI its packages are installed when missing and
# must be there; elsewhere the leg is skipped with a message naming them.
WindowsLegAvailable() {
  local packages=(x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix wine:wine
    /usr/lib/wine/wine64:wine64)
  if [[ $(id -u) == 0 || ${CI:-} == true ]]; then
    RequirePackages "${packages[@]}" || exit 1
    return 0
  fi
  RequirePackages "${packages[@]}" 2>/dev/null && return 0
  echo "Skipping the Windows build and its tests under Wine: install g++-mingw-w64-x86-64-posix wine wine64" >&2
  return 1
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
