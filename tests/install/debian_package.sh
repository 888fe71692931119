#!/usr/bin/env bash
# debian_package.sh BUILD: makes the Debian packages with cpack and checks them with
# dpkg-deb: the programs and the music in ket, with the shared libraries they load declared
# and ffmpeg recommended; the libraries, headers, CMake package and pkg-config files in
# ket-dev, with the development packages its static libraries link against. Then unpacks
# both into a scratch root and finds the CMake package there.
set -euo pipefail
build=$1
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
               '^\./usr/lib.*/pkgconfig/ket-show\.pc$' '^\./usr/share/doc/ket/LIBRARY\.md$' \
               '^\./usr/share/doc/ket/examples/my-show/scenes\.cpp$'; do
  grep -q "$pattern" "$work/dev.list" || fail "ket-dev lacks $pattern"
done
# The one program of the scene author's kit, the studio, is ket-dev's; every other is ket's.
[ "$(grep '^\./usr/bin/.' "$work/dev.list")" = "./usr/bin/ket-studio" ] ||
  fail "ket-dev holds programs other than ket-studio: $(grep '^\./usr/bin/.' "$work/dev.list")"
if dpkg-deb -c "$runtime" | grep -q 'usr/bin/ket-studio$'; then fail "ket holds ket-studio"; fi
dev_depends=$(dpkg-deb -f "$dev" Depends)
for package in libsdl2-dev libopenmpt-dev libimgui-dev "ket (= "; do
  [[ "$dev_depends" == *"$package"* ]] || fail "ket-dev does not depend on $package"
done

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
