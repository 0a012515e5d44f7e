#!/usr/bin/env bash
# Makes the release archives and tests them, then puts them into dist/, with dist/SHA256SUMS for
# them, in place of what an earlier run left there: Tamzil-VERSION-Linux-x86_64.tar.gz, with the
# manual page and, when the page's build packages are there, the browser page as
# share/Tamzil/Tamzil.html, and when the Windows leg's packages and zip are there too,
# Tamzil-VERSION-win64.zip with the page beside Tamzil.exe and its text files in Windows' form
# (CRLF, behind a UTF-8 byte-order mark); it ends saying what it left out and why. A run that
# fails leaves no archive in dist/. Each is packed from `cmake --install --strip`, its
# entries sorted, owned by root and dated SOURCE_DATE_EPOCH (the last commit's time unless it is
# set), so that every run on one commit gives the same bytes. Then each archive, and the install
# itself, is unpacked or installed into an empty directory, must hold exactly its files and a
# binary without symbols, and from there exports and rebuilds a sample ROM byte for byte as the
# native build does, the zip's Tamzil.exe under Wine. The guide, the changelog (this version on
# top, with its date) and the manual page (no warning from man) are checked in each. Last, the
# guide's check of a download against SHA256SUMS, its install and uninstall of the archive, and
# the README's install and uninstall from this clone run as the two documents write them, each in
# a home of its own, in a shell that starts as a login's.
#   tools/package.sh           make, test and put the archives into dist/
#   tools/package.sh --help    this text
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh" "$@"
RequireBuildPackages
RequirePackages "${package_leg_packages[@]}" || exit 1
version=$(sed -n 's/^project(Tamzil VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)}
# The strip of a Windows binary writes this time into its header, rather than the present one.
export SOURCE_DATE_EPOCH=$epoch
dist="$root/dist"
mkdir -p "$dist" build
# dist/ holds what this run made and tested, and nothing else: not an earlier run's archives.
rm -f "$dist"/SHA256SUMS "$dist"/Tamzil-*-Linux-x86_64.tar.gz "$dist"/Tamzil-*-win64.zip
work=$(mktemp -d "${TMPDIR:-/tmp}/tamzil-package.XXXXXX")
# The archives are made here, beside dist/ on its file system, and renamed into it once tested.
made=$(mktemp -d "$root/build/dist.XXXXXX")
cleanup='rm -rf "$work" "$made"'
trap 'eval "$cleanup"' EXIT

# Stage PRESET DIR: installs the preset's build, stripped, into DIR, with the same modes and times
# whoever packs it, whenever and under whatever umask.
Stage() {
  cmake --install "build/$1" --strip --prefix "$2" >/dev/null
  chmod -R u+rwX,go=u-w "$2"
  find "$2" -exec touch -h -d "@$epoch" {} +
}

# The browser page goes into both archives.
page=
if LegAvailable "the browser page in the archives" "${web_page_packages[@]}"; then
  bash "$root/tools/web.sh" --no-serve
  page="$root/build/web/Tamzil.html"
fi
BuildPreset package-linux -DTAMZIL_WEB_PAGE="${page:-OFF}" >/dev/null
top="Tamzil-$version-Linux-x86_64"
linux="$made/$top.tar.gz"
Stage package-linux "$work/stage/$top"
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  -C "$work/stage" -cf - "$top" | gzip -9n >"$linux"
archives=("$linux")

windows=
# The zip carries the browser page beside Tamzil.exe.
if [[ -n $page ]] && LegAvailable "the Windows zip" "${windows_leg_packages[@]}" zip:zip; then
  BuildPreset package-windows -DTAMZIL_WEB_PAGE="$page" >/dev/null
  windows="$made/Tamzil-$version-win64.zip"
  Stage package-windows "$work/stage/win64"
  rm -f "$windows"
  # -X leaves out owners and Unix times; the DOS times that remain are read in UTC.
  (cd "$work/stage/win64" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
    TZ=UTC zip -X -q -9 -@ "$windows")
  archives+=("$windows")
  StartWine  # its trap runs the cleanup too
fi
(cd "$made" && sha256sum "${archives[@]##*/}" >SHA256SUMS && chmod 644 "${archives[@]##*/}" SHA256SUMS)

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

# WithoutWindowsForm FILE: FILE without the byte-order mark and the CRs that the zip's copies get.
WithoutWindowsForm() { sed '1s/^\xEF\xBB\xBF//' "$1" | tr -d '\r'; }

# TestGuide NAME FILE: the user's guide that ships names nothing that only a clone of the source
# has, and is the one of docs/USAGE.md, as it is now.
TestGuide() {
  local found
  found=$(grep -noE 'tools/|build/|bench/|\.png|DEVELOPERS|make_sample_rom' "$2" | head -3 || true)
  [[ -z $found ]] || Fail "$1" "names what only the source has: $(echo $found)"
  WithoutWindowsForm "$2" | cmp -s - docs/USAGE.md || Fail "$1" "is not docs/USAGE.md as it is now"
}

# TestChangelog NAME FILE: what a release says of itself: its top section is this version with its
# date, nothing in it is unreleased, and no list has a blank line inside.
TestChangelog() {
  local top
  top=$(grep -m1 '^## ' "$2" | tr -d '\r')
  [[ $top =~ ^'## ['"$version"'] - '[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
    Fail "$1" "begins with \"$top\", not this version and its date"
  ! grep -qi 'unreleased' "$2" || Fail "$1" "says unreleased"
  tr -d '\r' <"$2" | awk '/^#/ { list = 0 } blank && list && /^- / { exit 1 } /^- / { list = 1 }
    { blank = ($0 == "") }' || Fail "$1" "has a blank line inside a list"
}

# TestManualPage NAME FILE: the manual page renders without a warning and carries this version.
TestManualPage() {
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$2" 2>&1 >/dev/null)
  [[ -z $warnings ]] || Fail "$1" "renders with warnings: $warnings"
  grep -q "\"Tamzil $version\"" "$2" || Fail "$1" "does not carry version $version"
}

# TestPage NAME FILE: the browser page is the one that was built.
TestPage() { cmp -s "$2" "$page" || Fail "$1" "is not the page that was built"; }

cmake --install build/package-linux --strip --prefix "$work/prefix" >/dev/null
linux_files="share/doc/Tamzil/CHANGELOG.md
share/doc/Tamzil/LICENSE
share/doc/Tamzil/README.md
share/man/man1/Tamzil.1"
[[ -z $page ]] || linux_files+=$'\nshare/Tamzil/Tamzil.html'
TestTree "cmake --install --strip" "$work/prefix" "bin/Tamzil
$(LC_ALL=C sort <<<"$linux_files")" bin/Tamzil
TestArchive "$linux" "$(LC_ALL=C sort <<<"$(sed "s|^|$top/|" <<<"bin/Tamzil
$linux_files")")" "$top/bin/Tamzil"
unpacked="$work/$top/$top"
TestGuide "$top/share/doc/Tamzil/README.md" "$unpacked/share/doc/Tamzil/README.md"
TestChangelog "$top/share/doc/Tamzil/CHANGELOG.md" "$unpacked/share/doc/Tamzil/CHANGELOG.md"
TestManualPage "$top/share/man/man1/Tamzil.1" "$unpacked/share/man/man1/Tamzil.1"
[[ -z $page ]] || TestPage "$top/share/Tamzil/Tamzil.html" "$unpacked/share/Tamzil/Tamzil.html"

# CodeBlock FILE FIRST LAST: the lines of FILE's indented code from the one that begins with FIRST
# to the one that begins with LAST, without their indent.
CodeBlock() { sed -n "/^    $2/,/^    $3/s/^    //p" "$1"; }

# InFreshLogin HOME COMMANDS: runs COMMANDS in bash with a bare environment and the usual umask,
# as a login shell starts where ~/.local/bin did not exist yet: it is not on PATH.
InFreshLogin() {
  env -i HOME="$1" PATH=/usr/bin:/bin LANG=C.UTF-8 MANPAGER=cat MANWIDTH=80 \
    bash -euo pipefail -c "umask 022; $2" 2>&1
}

# TestFoundInShell NAME OUTPUT HOME: OUTPUT, of the steps and then `Tamzil --version` and
# `man -w Tamzil`, shows that the same shell ran the installed tool and found its manual page.
TestFoundInShell() {
  [[ $(tail -2 <<<"$2") == "Tamzil $version"$'\n'"$3/.local/share/man/man1/Tamzil.1" ]] ||
    Fail "$1" "did not give the installed Tamzil and its manual page in the same shell: $(tail -5 <<<"$2")"
}

# The guide's check of the Linux archive downloaded alone against SHA256SUMS.
mkdir -p "$work/guide"
cp "$linux" "$made/SHA256SUMS" "$work/guide/"
steps=$(sed -n 's/^    \(sha256sum .*\)/\1/p' docs/USAGE.md)
output=$(cd "$work/guide" && InFreshLogin "$work/guide" "$steps") ||
  Fail "The guide's check of a download" "failed: $output"
[[ $output == "$top.tar.gz: OK" ]] || Fail "The guide's check of a download" "printed: $output"
rm "$work/guide/SHA256SUMS"

# The guide's install of the Linux archive, step by step, in a home of its own that holds a file
# of its own, then its uninstall: only that file stays, and nothing of Tamzil.
guide_home="$work/guide-home"
mkdir -p "$guide_home/.local/share/other"
touch "$guide_home/.local/share/other/kept"
steps=$(CodeBlock docs/USAGE.md "tar xzf" "man Tamzil")
output=$(cd "$work/guide" && InFreshLogin "$guide_home" "$steps"$'\nTamzil --version; man -w Tamzil') ||
  Fail "The guide's install" "failed: $output"
TestFoundInShell "The guide's install" "$output" "$guide_home"
[[ $output == *"Tamzil $version"$'\n'"TAMZIL(1)"* ]] ||
  Fail "The guide's install" "did not show the version and then the manual page: $output"
[[ -z $page ]] || TestPage "The guide's install" "$guide_home/.local/share/Tamzil/Tamzil.html"
output=$(InFreshLogin "$guide_home" "$(CodeBlock docs/USAGE.md "rm -f " "rm -rf ")") ||
  Fail "The guide's uninstall" "failed: $output"
left=$(cd "$guide_home" && find .local \( -type f -o -iname '*tamzil*' \) | tr '\n' ' ')
[[ $left == ".local/share/other/kept " ]] || Fail "The guide's uninstall" "left $left(it printed: $output)"

# The README's install from this clone, and its uninstall, in a home that holds a file of its own:
# only that file and the prefix stay. The page goes with it once it was built.
readme_home="$work/readme-home"
mkdir -p "$readme_home/.local/share/other"
touch "$readme_home/.local/share/other/kept"
output=$(InFreshLogin "$readme_home" \
  "$(CodeBlock README.md "cmake --preset release" "export PATH")"$'\nTamzil --version; man -w Tamzil') ||
  Fail "The README's install" "failed: $(tail -5 <<<"$output")"
TestFoundInShell "The README's install" "$output" "$readme_home"
if [[ -f build/web/Tamzil.html ]]; then
  cmp -s build/web/Tamzil.html "$readme_home/.local/share/Tamzil/Tamzil.html" ||
    Fail "The README's install" "did not install the page that tools/web.sh built"
fi
output=$(InFreshLogin "$readme_home" "$(CodeBlock README.md "xargs -d" "  (cd")") ||
  Fail "The README's uninstall" "failed: $output"
left=$(cd "$readme_home" && find .local | LC_ALL=C sort | tr '\n' ' ')
[[ $left == ".local .local/share .local/share/other .local/share/other/kept " ]] ||
  Fail "The README's uninstall" "left $left(it printed: $output)"
[[ $failed == 1 ]] || echo "The guide's check of a download passes; the guide's and the README's installs work in the shell that runs them; their uninstalls leave nothing of Tamzil"

if [[ -n $windows ]]; then
  zipped="$work/Tamzil-$version-win64"
  TestArchive "$windows" $'CHANGELOG.txt\nLICENSE.txt\nREADME.txt\nTamzil.exe\nTamzil.html' \
    Tamzil.exe wine
  TestPage "Tamzil.html in the zip" "$zipped/Tamzil.html"
  for text in CHANGELOG.txt LICENSE.txt README.txt; do
    [[ $(head -c 3 "$zipped/$text") == $'\xEF\xBB\xBF' ]] ||
      Fail "$text" "does not begin with a UTF-8 byte-order mark"
    [[ $(grep -c $'\r$' "$zipped/$text") == $(wc -l <"$zipped/$text") ]] ||
      Fail "$text" "has lines without CRLF"
  done
  TestGuide README.txt "$zipped/README.txt"
  TestChangelog CHANGELOG.txt "$zipped/CHANGELOG.txt"
fi
if [[ $failed != 0 ]]; then
  echo "tools/package.sh: the archives failed the tests above; dist/ holds none" >&2
  exit 1
fi
mv "${archives[@]}" "$made/SHA256SUMS" "$dist/"
echo "The archives are in $dist/, with their SHA-256 sums in SHA256SUMS:"
(cd "$dist" && sed 's/^/  /' SHA256SUMS)
left_out=$(ArchivesLeftOut)
[[ -z $left_out ]] || echo "Left out of the archives: $left_out"
