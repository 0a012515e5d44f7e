# Sourced by the build scripts: makes sure the Debian packages they need are there (as root it
# installs the missing ones with apt-get; otherwise it names them and stops), and gives their help.

# TAMZIL_MISSING_PACKAGES="PACKAGE ...": packages that the scripts take for missing, whether they
# are there or not, so that a machine without them can be tried on one that has them; a leg that
# needs one is then skipped, as for a user who cannot install it, even as root or in CI.
#   TAMZIL_MISSING_PACKAGES="libgtest-dev zip" tools/test.sh

# FindMissingPackages PATH_OR_COMMAND:PACKAGE ...: sets the array missing_packages to the packages
# of the items whose command, or file (a path, which may hold wildcards), is not there.
FindMissingPackages() {
  local item need
  missing_packages=()
  for item in "$@"; do
    need=${item%%:*}
    if [[ " ${TAMZIL_MISSING_PACKAGES:-} " == *" ${item#*:} "* ]]; then
      missing_packages+=("${item#*:}")
      continue
    fi
    if [[ $need == /* ]]; then
      compgen -G "$need" >/dev/null && continue
    else
      command -v "$need" >/dev/null 2>&1 && continue
    fi
    missing_packages+=("${item#*:}")
  done
}

# InstallAdvice PACKAGE...: how this user can install them (sudo only where there is one).
InstallAdvice() {
  if [[ $(id -u) != 0 ]] && command -v sudo >/dev/null 2>&1; then
    echo "install with: sudo apt-get install $*"
  elif [[ $(id -u) != 0 ]]; then
    echo "install as root with: apt-get install $*"
  else
    echo "install with: apt-get install $*"
  fi
}

# RequirePackages PATH_OR_COMMAND:PACKAGE ...
RequirePackages() {
  FindMissingPackages "$@"
  local missing=("${missing_packages[@]}")
  ((${#missing[@]} == 0)) && return 0
  if [[ $(id -u) == 0 && -z ${TAMZIL_MISSING_PACKAGES:-} ]] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing missing packages: ${missing[*]}" >&2
    # Another install on the machine holds dpkg's lock for a while; wait for it rather than fail.
    apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 &&
      DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}" >&2 &&
      return 0
    echo "Could not install: ${missing[*]}" >&2
    return 1
  fi
  echo "Missing Debian packages: ${missing[*]}; $(InstallAdvice "${missing[@]}")" >&2
  return 1
}

# The tool itself needs a C++17 compiler and CMake.
RequireBuildPackages() {
  RequirePackages cmake:cmake make:make g++:g++
}

# ShowHelpWhenAsked "$@": for a first argument --help or -h, prints the top comment of the script
# that was run (the outermost, whichever file calls this), which says what it does and how it is
# called, and ends the script.
ShowHelpWhenAsked() {
  [[ ${1:-} == --help || ${1:-} == -h ]] || return 0
  sed -n '2,/^[^#]/s/^# \{0,1\}//p' "${BASH_SOURCE[-1]}"
  exit 0
}
