#!/usr/bin/env bash
# Makes the release archives into dist/, with dist/SHA256SUMS for them, and tests them:
# Tamzil-VERSION-Linux-x86_64.tar.gz and, when the Windows and browser legs can run,
# Tamzil-VERSION-win64.zip with the browser page beside Tamzil.exe. Each is packed from
# `cmake --install --strip`, its entries sorted, owned by root and dated SOURCE_DATE_EPOCH (the
# last commit's time unless it is set), so that every run on one commit gives the same bytes. Then
# each archive, and the install itself, is unpacked or installed into an empty directory, must hold
# exactly its files and a binary without symbols, and from there exports and rebuilds a sample ROM
# byte for byte as the native build does, the zip's Tamzil.exe under Wine.
#   tools/package.sh           tools/package.sh --help
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"
RequireBuildPackages
jobs=$(nproc 2>/dev/null || echo 2)
version=$(sed -n 's/^project(Tamzil VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)}
# The strip of a Windows binary writes this time into its header, rather than the present one.
export SOURCE_DATE_EPOCH=$epoch
dist="$root/dist"
mkdir -p "$dist"
work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-package.XXXXXX")
cleanup='rm -rf "$work"'
trap 'eval "$cleanup"' EXIT

# Build PRESET [CMAKE_OPTION...]: configures and builds the preset; its errors show.
Build() {
  cmake --preset "$1" "${@:2}" >/dev/null
  cmake --build --preset "$1" --parallel "$jobs" >/dev/null
}

# Stage PRESET DIR: installs the preset's build, stripped, into DIR, with the same modes and times
# whoever packs it, whenever and under whatever umask.
Stage() {
  cmake --install "build/$1" --strip --prefix "$2" >/dev/null
  chmod -R u+rwX,go=u-w "$2"
  find "$2" -exec touch -h -d "@$epoch" {} +
}

Build package-linux
top="Tamzil-$version-Linux-x86_64"
linux="$dist/$top.tar.gz"
Stage package-linux "$work/stage/$top"
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  -C "$work/stage" -cf - "$top" | gzip -9n >"$linux"
archives=("$linux")

windows=
# The zip carries the browser page beside Tamzil.exe.
if WindowsLegAvailable && WebLegAvailable; then
  RequirePackages zip:zip
  bash "$root/tools/web.sh" --no-serve
  Build package-windows -DTAMZIL_WEB_PAGE="$root/build/web/Tamzil.html"
  windows="$dist/Tamzil-$version-win64.zip"
  Stage package-windows "$work/stage/win64"
  rm -f "$windows"
  # -X leaves out owners and Unix times; the DOS times that remain are read in UTC.
  (cd "$work/stage/win64" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
    TZ=UTC zip -X -q -9 -@ "$windows")
  archives+=("$windows")
  StartWine  # its trap runs the cleanup too
fi
(cd "$dist" && sha256sum "${archives[@]##*/}" >SHA256SUMS && chmod 644 "${archives[@]##*/}" SHA256SUMS)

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
# TOOL, a path among them, has no symbols, answers --version, and is run by RUNNER in DIR.
TestTree() {
  local name=$1 dir=$2 files=$3 tool=$4 runner=${5:-} output
  [[ $(cd "$dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) == "$files" ]] ||
    Fail "$name" "holds $(cd "$dir" && find . -type f | LC_ALL=C sort | tr '\n' ' ')instead of $(echo $files)"
  [[ $(nm "$dir/$tool" 2>&1) == *"no symbols" ]] || Fail "$name" "$tool has symbols"
  output=$(cd "$dir" && $runner "./$tool" --version | tr -d '\r')
  [[ $output == "Tamzil $version" ]] || Fail "$name" "--version printed: $output"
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
  dir=${name%.zip}
  dir="$work/${dir%.tar.gz}"
  mkdir "$dir"
  (cd "$dir" && cmake -E tar xf "$1")
  TestTree "$name" "$dir" "${@:2}"
}

# TestGuide NAME FILE: the user's guide that ships names nothing that only a clone of the source
# has, and is the one of docs/USAGE.md, as it is now.
TestGuide() {
  local found
  found=$(grep -noE 'tools/|build/|bench/|\.png|DEVELOPERS|make_sample_rom' "$2" | head -3 || true)
  [[ -z $found ]] || Fail "$1" "names what only the source has: $(echo $found)"
  tr -d '\r' <"$2" | cmp -s - docs/USAGE.md || Fail "$1" "is not docs/USAGE.md as it is now"
}

cmake --install build/package-linux --strip --prefix "$work/prefix" >/dev/null
linux_files="share/doc/Tamzil/CHANGELOG.md
share/doc/Tamzil/LICENSE
share/doc/Tamzil/README.md"
TestTree "cmake --install --strip" "$work/prefix" "bin/Tamzil
$linux_files" bin/Tamzil
TestArchive "$linux" "$(sed "s|^|$top/|" <<<"bin/Tamzil
$linux_files")" "$top/bin/Tamzil"
TestGuide "$top/share/doc/Tamzil/README.md" "$work/$top/$top/share/doc/Tamzil/README.md"
if [[ -n $windows ]]; then
  zipped="$work/Tamzil-$version-win64"
  TestArchive "$windows" $'CHANGELOG.txt\nLICENSE.txt\nREADME.txt\nTamzil.exe\nTamzil.html' \
    Tamzil.exe wine
  cmp -s "$zipped/Tamzil.html" build/web/Tamzil.html ||
    Fail Tamzil.html "in the zip is not the page that was built"
  for text in CHANGELOG.txt LICENSE.txt README.txt; do
    [[ $(grep -c $'\r$' "$zipped/$text") == $(wc -l <"$zipped/$text") ]] ||
      Fail "$text" "has lines without CRLF"
  done
  TestGuide README.txt "$zipped/README.txt"
fi
if [[ $failed == 0 ]]; then
  echo "The archives are in $dist/, with their SHA-256 sums in SHA256SUMS:"
  (cd "$dist" && sed 's/^/  /' SHA256SUMS)
fi
exit $failed
