#!/usr/bin/env bash
# Makes the release archives with CPack into dist/: Tamzil-VERSION-Linux-x86_64.tar.gz and, when
# the Windows and browser legs can run, Tamzil-VERSION-win64.zip with the browser page beside
# Tamzil.exe. Then tests them and `cmake --install`: each is unpacked or installed into an empty
# directory, must hold exactly its files, and from there exports and rebuilds a sample ROM byte
# for byte as the native build does, the zip's Tamzil.exe under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source "$root/tools/require_packages.sh"
source "$root/tools/legs.sh"
RequireBuildPackages
jobs=$(nproc 2>/dev/null || echo 2)
version=$(sed -n 's/^project(Tamzil VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
dist="$root/dist"
mkdir -p "$dist"

# Package PRESET [CMAKE_OPTION...]: builds the preset and packs its install tree into dist/.
Package() {
  cmake --preset "$1" "${@:2}" >/dev/null
  cmake --build --preset "$1" --parallel "$jobs" >/dev/null
  (cd "build/$1" && cpack -B "$dist" >/dev/null)
  rm -rf "$dist/_CPack_Packages"
}

Package package-linux
linux="$dist/Tamzil-$version-Linux-x86_64.tar.gz"
windows=
# The zip carries the browser page beside Tamzil.exe.
if WindowsLegAvailable && WebLegAvailable; then
  bash "$root/tools/web.sh" --no-serve 2>/dev/null
  Package package-windows -DTAMZIL_WEB_PAGE="$root/build/web/Tamzil.html"
  windows="$dist/Tamzil-$version-win64.zip"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-package.XXXXXX")
cleanup='rm -rf "$work"'
trap 'eval "$cleanup"' EXIT
if [[ -n $windows ]]; then
  StartWine  # its trap runs the cleanup too
fi

# What the native build writes for the sample and the edit below, to compare against.
tools="$root/build/package-linux"
"$tools/make_sample_rom" "$work/sample.sfc" --seed 12 --size $((3 << 19))
Edit() { sed -i 's/^5:.*/5:200-1,201-2,202-3,203-0,204-2/' RoomHeaders.txt; }
mkdir "$work/reference"
(cd "$work/reference" && cp ../sample.sfc . && "$tools/Tamzil" -export sample.sfc >/dev/null &&
  cp RoomHeaders.txt exported.txt && Edit && "$tools/Tamzil" sample.sfc)

failed=0
Fail() {
  echo "$1: $2" >&2
  failed=1
}

# TestTree NAME DIR FILES TOOL [RUNNER]: FILES, one per line, sorted, are exactly what DIR holds;
# TOOL, a path among them, is run by RUNNER in DIR.
TestTree() {
  local name=$1 dir=$2 files=$3 tool=$4 runner=${5:-} output
  [[ $(cd "$dir" && find . -type f | sed 's|^\./||' | sort) == "$files" ]] ||
    Fail "$name" "holds $(cd "$dir" && find . -type f | sort | tr '\n' ' ')instead of $(echo $files)"
  cp "$work/sample.sfc" "$dir/"
  output=$(cd "$dir" && $runner "./$tool" -export sample.sfc | tr -d '\r')
  [[ $output == "Exporting room headers to RoomHeaders.txt" ]] || Fail "$name" "export printed: $output"
  cmp -s "$dir/RoomHeaders.txt" "$work/reference/exported.txt" || Fail "$name" "exported other exits"
  output=$(cd "$dir" && Edit && $runner "./$tool" sample.sfc | tr -d '\r')
  [[ -z $output ]] || Fail "$name" "rebuild printed: $output"
  cmp -s "$dir/_sample.sfc" "$work/reference/_sample.sfc" || Fail "$name" "rebuilt another ROM"
  [[ $failed == 1 ]] || echo "$name: holds exactly its files; exports and rebuilds as the native build does"
}

# TestArchive ARCHIVE FILES TOOL [RUNNER]: the same for ARCHIVE, unpacked into an empty directory.
TestArchive() {
  local name dir
  name=$(basename "$1")
  [[ -f $1 ]] || { Fail "$name" "was not made"; return; }
  dir=${name%.zip}
  dir="$work/${dir%.tar.gz}"
  mkdir "$dir"
  (cd "$dir" && cmake -E tar xf "$1")
  TestTree "$name" "$dir" "${@:2}"
}

cmake --install build/package-linux --prefix "$work/prefix" >/dev/null
TestTree "cmake --install" "$work/prefix" $'bin/Tamzil\nshare/doc/Tamzil/README.md' bin/Tamzil
top="Tamzil-$version-Linux-x86_64"
TestArchive "$linux" "$top/bin/Tamzil
$top/share/doc/Tamzil/README.md" "$top/bin/Tamzil"
if [[ -n $windows ]]; then
  TestArchive "$windows" $'README.txt\nTamzil.exe\nTamzil.html' Tamzil.exe wine
  cmp -s "$work/Tamzil-$version-win64/Tamzil.html" build/web/Tamzil.html ||
    Fail Tamzil.html "in the zip is not the page that was built"
  readme="$work/Tamzil-$version-win64/README.txt"
  [[ $(grep -c $'\r$' "$readme") == $(wc -l <"$readme") ]] || Fail README.txt "has lines without CRLF"
fi
exit $failed
