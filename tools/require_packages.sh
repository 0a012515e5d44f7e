# Sourced by the build scripts: makes sure the Debian packages they need are there. As root it
# installs the missing ones with apt-get; otherwise it names them and stops.

# RequirePackages PATH_OR_COMMAND:PACKAGE ...
RequirePackages() {
  local missing=() item need package
  for item in "$@"; do
    need=${item%%:*}
    package=${item#*:}
    if [[ $need == /* ]]; then
      [[ -e $need ]] && continue
    else
      command -v "$need" >/dev/null 2>&1 && continue
    fi
    missing+=("$package")
  done
  ((${#missing[@]} == 0)) && return 0
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing missing packages: ${missing[*]}" >&2
    apt-get update -qq >&2 &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 &&
      return 0
    echo "Could not install: ${missing[*]}" >&2
    return 1
  fi
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  return 1
}

# The tool itself needs a C++17 compiler and CMake.
RequireBuildPackages() {
  RequirePackages cmake:cmake make:make g++:g++
}
