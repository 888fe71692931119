#!/usr/bin/env bash
# install_tree.sh BUILD SOURCE: installs the build into a scratch prefix and checks what a
# user and a scene author find there: the programs and their music, every public header
# (each compiling on its own from the installed tree alone), none of the internal ones,
# the static libraries, the CMake package and pkg-config files that link a program.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install_tree: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(sed -n 's/^libdir=\${prefix}\///p' "$prefix"/lib*/pkgconfig/ket-common.pc)
[ -n "$libdir" ] || fail "no pkg-config file for ket-common"

for program in ket ket-capture ket-gallery ket-picture; do
  [ -x "$prefix/bin/$program" ] || fail "program $program missing"
done
cmp -s "$source/assets/vorn.it" "$prefix/share/ket/vorn.it" || fail "share/ket/vorn.it differs"

# Every public header sits at its path in the tree, and the internal ones stay behind.
public=(common/screen.h common/arith.h common/pixel.h common/cpu.h common/version.h
        library/raster/raster.h library/raytracer/raytracer.h library/raytracer/maths.h
        library/image/light_rays.h library/image/filters.h library/image/pictures.h
        library/gridfx/grid.h library/gridfx/sprites.h showfx/blend.h showfx/tables.h
        showfx/glow_field.h picture/picture.h show/driver.h show/timeline.h show/score.h
        show/show_assets.h embed/GreyTexture.h platform/platform.h
        platform/sdl/sdl_platform.h display/display.h capture/capture.h capture/options.h
        capture/frame_loop.h ket-compose/it_module.h assetio/assetio.h)
for header in "${public[@]}"; do
  [ -f "$prefix/include/ket/$header" ] || fail "public header $header missing"
  cmp -s "$prefix/include/ket/$header" "$source/src/$header" ||
    cmp -s "$prefix/include/ket/$header" "$source/tools/$header" ||
    [ "${header%%/*}" = embed ] || fail "$header differs from the tree's"
done
internal=(library/raster/edge_walk.h picture/decoder_parts.h picture/tables.h
          showfx/glow_kernels.h platform/sdl/sdl_parts.h capture/sinks.h
          capture/offline_music.h embed/DialogBanner.h doubles/scripted.h)
for header in "${internal[@]}"; do
  [ ! -e "$prefix/include/ket/$header" ] || fail "internal header $header installed"
done
while IFS= read -r header; do
  relative=${header#"$prefix/include/ket/"}
  echo "#include \"$relative\"" >"$work/one.cpp"
  c++ -std=c++20 -fsyntax-only -Wall -Werror -I"$prefix/include/ket" "$work/one.cpp" ||
    fail "$relative does not compile on its own from the installed tree"
done < <(find "$prefix/include/ket" -name '*.h' | sort)

for library in common raster raytracer image gridfx effects picture platform platform_openmpt \
               platform_sdl display show capture compose assetio; do
  pc=ket-$library
  [ "$library" = effects ] && archive=showfx || archive=$library
  [ -f "$prefix/$libdir/libket_$archive.a" ] || fail "static library libket_$archive.a missing"
  [ -f "$prefix/$libdir/pkgconfig/$pc.pc" ] || fail "pkg-config file $pc.pc missing"
done
for file in ketConfig.cmake ketConfigVersion.cmake ketTargets.cmake; do
  [ -f "$prefix/$libdir/cmake/ket/$file" ] || fail "CMake package file $file missing"
done

# pkg-config alone links a program against the show (every dependency through Requires),
# from a prefix that has moved since the install.
mv "$prefix" "$work/moved"
prefix=$work/moved
cat >"$work/probe.cpp" <<'CPP'
#include <cstdio>
#include <string>

#include "common/version.h"
#include "library/raytracer/maths.h"
#include "show/score.h"
#include "show/timeline.h"

int main() {
  ket::Vector3 v{3.0f, 0.0f, 4.0f};
  ket::Normalize(v);
  std::printf("%s %.2f %d\n", std::string(ket::KetVersion()).c_str(), v.x, ket::ShowEnds(12));
  return ket::ComposeFrame == nullptr;
}
CPP
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
flags=$(pkg-config --cflags --libs ket-show ket-raytracer) || fail "pkg-config cannot resolve ket-show"
# CXXFLAGS and LDFLAGS carry the build's own (the sanitizer build's libraries need them).
# shellcheck disable=SC2086
c++ -std=c++20 ${CXXFLAGS:-} "$work/probe.cpp" -o "$work/probe" ${LDFLAGS:-} $flags ||
  fail "pkg-config flags do not link"
version=$(sed -n 's/^project(ket VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
output=$("$work/probe")
[ "$output" = "$version 0.60 1" ] || fail "the program linked by pkg-config printed '$output'"
echo "install_tree: ok"
