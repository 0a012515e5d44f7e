# Sourced first by the scripts that work from the top of the clone (fuzz.sh, package.sh, test.sh,
# web.sh), with their arguments: sets `root` to the top and goes there, loads the packages' helpers
# (tools/require_packages.sh) and the legs' lists (tools/legs.sh), and answers --help or -h with
# the calling script's top comment.
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/tools/require_packages.sh"
ShowHelpWhenAsked "$@"
source "$root/tools/legs.sh"
