# The preamble of every script of tools/ and bench/, sourced first with the script's arguments:
# answers --help or -h with the calling script's top comment and ends it (before anything else, so
# that a script asked for help does nothing more); sets `root` to the top of the clone and goes
# there, keeping the directory that the script was started in as `started_in`; loads the packages'
# helpers (tools/require_packages.sh) and the legs' lists (tools/legs.sh); and gives BuildPreset.
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"           (in tools/)
#   source "$(dirname "${BASH_SOURCE[0]}")/../tools/common.sh" "$@"  (in bench/)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/require_packages.sh"
ShowHelpWhenAsked "$@"
started_in=$PWD
cd "$root"
source "$root/tools/legs.sh"
jobs=$(nproc 2>/dev/null || echo 2)

# BuildPreset PRESET [CMAKE_OPTION...]: configures the CMake preset, when it has no build
# directory yet or options are given (a configured build configures itself again when a
# CMakeLists.txt changes), and builds it on every core.
BuildPreset() {
  if [[ ! -f build/$1/CMakeCache.txt ]] || (($# > 1)); then
    cmake --preset "$1" "${@:2}" || return 1
  fi
  cmake --build --preset "$1" --parallel "$jobs"
}
