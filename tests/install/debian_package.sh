#!/usr/bin/env bash
# debian_package.sh BUILD SOURCE: makes the Debian packages with cpack and checks them with
# dpkg-deb: the programs and the music in ket, with the shared libraries they load declared
# and ffmpeg recommended; the libraries, headers, CMake package and pkg-config files in
# ket-dev, with the development packages its static libraries link against. Then what a
# distribution asks of them: stripped programs whose debug information ket-dbgsym holds by
# build id, the machine-readable copyright and a changelog in each, a manual page per
# program made from its --help, the desktop entry and its icons (made again and compared),
# and lintian reporting no error or warning (save those about the project's default
# maintainer address). Last, it unpacks both into a scratch root and finds the CMake
# package there.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "debian_package: $*" >&2; exit 1; }

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
runtime=$(find "$work/out" -maxdepth 1 -name 'ket_*.deb')
dev=$(find "$work/out" -maxdepth 1 -name 'ket-dev_*.deb')
[ -f "$runtime" ] && [ -f "$dev" ] || fail "expected ket_*.deb and ket-dev_*.deb, found: $(ls "$work/out")"

has_file() {  # has_file PACKAGE PATH
  dpkg-deb -c "$1" | awk '{print $NF}' | grep -qx "\./$2" || fail "$(basename "$1") lacks /$2"
}
for path in usr/bin/ket usr/bin/ket-capture usr/bin/ket-gallery usr/bin/ket-picture \
            usr/share/ket/vorn.it; do
  has_file "$runtime" "$path"
done
if dpkg-deb -c "$runtime" | grep -q '/include/\|\.a$'; then fail "ket holds development files"; fi

depends=$(dpkg-deb -f "$runtime" Depends)
for library in libsdl2-2.0-0 libopenmpt0 libc6 libstdc++6; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] ||
    fail "ket does not depend on $library (Depends: $depends)"
done
[[ "$(dpkg-deb -f "$runtime" Recommends)" == *ffmpeg* ]] || fail "ket does not recommend ffmpeg"

dpkg-deb -c "$dev" | awk '{print $NF}' >"$work/dev.list"
for pattern in '^\./usr/include/ket/library/raster/raster\.h$' '^\./usr/include/ket/capture/capture\.h$' \
               '^\./usr/include/ket/common/target\.h$' \
               '^\./usr/lib.*/libket_raytracer\.a$' '^\./usr/lib.*/cmake/ket/ketConfig\.cmake$' \
               '^\./usr/lib.*/pkgconfig/ket-show\.pc$' '^\./usr/lib.*/cmake/ket/show\.cmake$' \
               '^\./usr/share/doc/ket/LIBRARY\.md$' '^\./usr/share/doc/ket/my-show/tunnel-7-8\.png$' \
               '^\./usr/share/doc/ket/examples/my-show/show\.cpp$' \
               '^\./usr/share/doc/ket/examples/my-show/scenes\.cpp$'; do
  grep -q "$pattern" "$work/dev.list" || fail "ket-dev lacks $pattern"
done
# The scene author's kit has two programs: the studio and ket-publish, which builds from the
# sources it holds; every other program is ket's.
grep -qx '\./usr/share/ket/source/cmake/publish\.cmake' "$work/dev.list" ||
  fail "ket-dev lacks the sources ket-publish builds"
dev_programs=$(grep '^\./usr/bin/.' "$work/dev.list" | sort | tr '\n' ' ')
[ "$dev_programs" = "./usr/bin/ket-publish ./usr/bin/ket-studio " ] ||
  fail "ket-dev's programs are not ket-publish and ket-studio: $dev_programs"
if dpkg-deb -c "$runtime" | grep -q 'usr/bin/ket-studio$'; then fail "ket holds ket-studio"; fi
dev_depends=$(dpkg-deb -f "$dev" Depends)
for package in libsdl2-dev libopenmpt-dev libimgui-dev "ket (= "; do
  [[ "$dev_depends" == *"$package"* ]] || fail "ket-dev does not depend on $package"
done

# The programs are stripped, and ket-dbgsym holds the debug information of each, found by
# the build id gdb looks it up by.
dbgsym=$(find "$work/out" -maxdepth 1 -name 'ket-dbgsym_*.ddeb' -o -maxdepth 1 -name 'ket-dbgsym_*.deb')
[ -f "$dbgsym" ] || fail "no ket-dbgsym package, found: $(ls "$work/out")"
dpkg-deb -x "$runtime" "$work/runtime"
dpkg-deb -x "$dbgsym" "$work/dbgsym"
for program in ket ket-capture ket-gallery ket-picture; do
  binary=$work/runtime/usr/bin/$program
  if readelf -S "$binary" 2>/dev/null | grep -q '\.debug_info\|\.symtab'; then fail "$program is not stripped"; fi
  id=$(readelf -n "$binary" 2>/dev/null | sed -n 's/^ *Build ID: *//p')
  [ -n "$id" ] || fail "$program has no build id"
  debug=$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$debug" ] || fail "ket-dbgsym holds no debug file for $program (build id $id)"
  readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' || fail "$program's debug file has no debug information"
done

# Each package carries ket's licence in its machine-readable copyright, and a changelog.
for package in ket ket-dev; do
  [ "$package" = ket ] && deb=$runtime || deb=$dev
  dpkg-deb -x "$deb" "$work/doc-$package"
  copyright=$work/doc-$package/usr/share/doc/$package/copyright
  [ -f "$copyright" ] || fail "$package has no copyright file"
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "$package's copyright file is not in the machine-readable form"
  grep -A2 -x 'Files: \*' "$copyright" | grep -qx 'License: MIT' || fail "$package's copyright does not put ket under MIT"
  # Every licence a Files paragraph names has its text in a paragraph of its own.
  while IFS= read -r licence; do
    for name in ${licence// or / }; do
      grep -qx "License: $name" "$copyright" || fail "$package's copyright names $name without its text"
    done
  done < <(awk '/^Files:/ { files = 1 } files && /^License:/ { sub(/^License: /, ""); print; files = 0 }' "$copyright" | sort -u)
  zcat "$work/doc-$package/usr/share/doc/$package/changelog.gz" | head -n 1 | grep -q "^ket (" ||
    fail "$package has no changelog"
done
grep -q 'Copyright (c) 2026-2027 the ket developers' "$source/LICENSE" || fail "LICENSE lacks the copyright line"

# A manual page per program, made from what the program's --help says.
for program in ket ket-capture ket-gallery ket-picture; do
  page=$work/runtime/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page for $program"
  zcat "$page" | grep -q "^\.TH \"\?${program^^}\"\? \"1\"" || fail "$program's manual page has no title line"
  # The first line after the usage (the usage's own lines are indented), as the page
  # renders it.
  first=$("$work/runtime/usr/bin/$program" --help 2>&1 | awk 'NR > 1 && !/^ / { print; exit }' | tr -s ' ')
  MANWIDTH=200 man -l "$page" 2>/dev/null | tr -s ' ' | grep -qF -- "${first:0:20}" ||
    fail "$program's manual page lacks its --help text ('$first')"
done

# The desktop's menu entry starts the show and names an icon the package holds at each size.
desktop=$work/runtime/usr/share/applications/ket.desktop
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Exec=ket' "$desktop" && grep -qx 'Icon=ket' "$desktop" && grep -qx 'Type=Application' "$desktop" ||
  fail "the desktop entry does not start ket with its icon"
desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
# The icons are the ones their maker makes from this build's capture tool.
cmake -DCAPTURE="$build/bin/ket-capture" -DCONVERT=/usr/bin/convert -DMODULE="$source/assets/vorn.it" \
      -DOUT="$work/icons" -P "$source/cmake/linux-icons.cmake" || fail "the icons could not be made"
for size in 48 128 256; do
  icon=$work/runtime/usr/share/icons/hicolor/${size}x${size}/apps/ket.png
  [ -f "$icon" ] || fail "no $size px icon"
  [ "$(file -b "$icon" | grep -o '[0-9]* x [0-9]*')" = "$size x $size" ] || fail "the $size px icon is $(file -b "$icon")"
  cmp -s "$icon" "$work/icons/ket-$size.png" ||
    fail "the $size px icon is not what cmake/linux-icons.cmake makes (regenerate-linux-icons)"
done

# lintian, on the three packages: no error and no warning, except about the address while the
# maintainer is the project's default (on localhost); the informational tags are listed.
maintainer=$(dpkg-deb -f "$runtime" Maintainer)
lintian --display-info --tag-display-limit 0 "$runtime" "$dev" "$dbgsym" >"$work/lintian.log" 2>&1 || true
allowed='^$'
if [[ "$maintainer" == *@localhost\> ]]; then
  allowed=' (bogus-mail-host|bogus-mail-host-in-debian-changelog) .*@localhost( |$)'
fi
if grep -E '^[EW]: ' "$work/lintian.log" | grep -vE "$allowed" >"$work/lintian.bad"; then
  cat "$work/lintian.log" >&2
  fail "lintian reports $(wc -l <"$work/lintian.bad") errors or warnings"
fi
grep -E '^[EWI]: ' "$work/lintian.log" | sed 's/ \[.*//' | sort | uniq -c | sed 's/^/debian_package: lintian/' || true

# Unpacked into a root of its own, the package is found by CMake and names its targets.
dpkg-deb -x "$runtime" "$work/root"
dpkg-deb -x "$dev" "$work/root"
mkdir -p "$work/probe"
cat >"$work/probe/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES CXX)
find_package(ket 0.9 REQUIRED)
foreach(target raster raytracer image gridfx effects picture show platform_sdl capture)
  if(NOT TARGET ket::${target})
    message(FATAL_ERROR "ket::${target} missing")
  endif()
endforeach()
CMAKE
cmake -S "$work/probe" -B "$work/probe/build" -DCMAKE_PREFIX_PATH="$work/root/usr" >"$work/probe.log" 2>&1 ||
  { cat "$work/probe.log" >&2; fail "find_package(ket) fails on the unpacked packages"; }
echo "debian_package: ok ($(basename "$runtime"): Depends: $depends)"
