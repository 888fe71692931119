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
# lib/, or lib/<multiarch triplet>/ on Debian.
common_pc=$(find "$prefix" -path '*/pkgconfig/ket-common.pc' | head -n 1)
[ -n "$common_pc" ] || fail "no pkg-config file for ket-common"
libdir=$(sed -n 's/^libdir=\${prefix}\///p' "$common_pc")
[ -n "$libdir" ] || fail "no pkg-config file for ket-common"

for program in ket ket-capture ket-gallery ket-picture ket-studio; do
  [ -x "$prefix/bin/$program" ] || fail "program $program missing"
done
cmp -s "$source/assets/vorn.it" "$prefix/share/ket/vorn.it" || fail "share/ket/vorn.it differs"
# The scene author's guide and the example show, as they are in the tree.
cmp -s "$source/docs/LIBRARY.md" "$prefix/share/doc/ket/LIBRARY.md" || fail "share/doc/ket/LIBRARY.md missing"
diff -r "$source/examples/my-show" "$prefix/share/doc/ket/examples/my-show" >/dev/null ||
  fail "share/doc/ket/examples/my-show differs from the tree's example"

# Every public header sits at its path in the tree, and the internal ones stay behind.
public=(common/screen.h common/target.h common/arith.h common/pixel.h common/cpu.h common/version.h
        library/raster/raster.h library/raytracer/raytracer.h library/raytracer/maths.h
        library/image/light_rays.h library/image/filters.h library/image/pictures.h
        library/gridfx/grid.h library/gridfx/sprites.h library/track/track.h showfx/blend.h
        showfx/tables.h
        showfx/glow_field.h picture/picture.h show/driver.h show/timeline.h show/score.h
        showassets/show_assets.h embed/GreyTexture.h platform/platform.h
        platform/sdl/sdl_platform.h display/display.h capture/capture.h capture/options.h
        capture/frame_loop.h showprogram/show_program.h compose/it_module.h
        assetio/assetio.h)
for header in "${public[@]}"; do
  [ -f "$prefix/include/ket/$header" ] || fail "public header $header missing"
  cmp -s "$prefix/include/ket/$header" "$source/src/$header" ||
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

for library in common raster raytracer image gridfx track effects picture platform platform_openmpt \
               platform_sdl display showassets show capture showprogram compose assetio; do
  pc=ket-$library
  [ "$library" = effects ] && archive=showfx || archive=$library
  [ -f "$prefix/$libdir/libket_$archive.a" ] || fail "static library libket_$archive.a missing"
  [ -f "$prefix/$libdir/pkgconfig/$pc.pc" ] || fail "pkg-config file $pc.pc missing"
done
for file in ketConfig.cmake ketConfigVersion.cmake ketTargets.cmake show.cmake show_main.cpp; do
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
#include "show/driver.h"
#include "show/timeline.h"

int main() {
  ket::Vector3 v{3.0f, 0.0f, 4.0f};
  ket::Normalize(v);
  std::printf("%s %.2f %d\n", std::string(ket::KetVersion()).c_str(), v.x,
              ket::EndsShow(*ket::KetShow().End, 12, 0));
  return static_cast<void (*)()>(ket::ComposeFrame) == nullptr;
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

# An outside program, built with find_package(ket), draws two effects into two buffers of
# its own on two threads at once, each with its own context, and gets the bytes it gets
# drawing them one after the other.
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(ket REQUIRED)
find_package(Threads REQUIRED)
add_executable(two-threads two_threads.cpp)
target_link_libraries(two-threads PRIVATE ket::raytracer ket::raster Threads::Threads)
CMAKE
cat >"$work/consumer/two_threads.cpp" <<'CPP'
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "common/target.h"
#include "library/raster/raster.h"
#include "library/raytracer/raytracer.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

std::vector<uint32_t> Spheres(const std::vector<uint32_t>& texture,
                              const std::vector<uint8_t>& shade) {
  std::vector<uint32_t> pixels(kWidth * kHeight);
  ket::RayTracerState tracer;
  tracer.TraceTexture = texture.data();
  tracer.ShadeTable = shade.data();
  for (int frame = 0; frame < 4; ++frame) {
    ket::RenderTracedFrame(tracer, ket::Target{pixels.data(), kWidth, kHeight, kWidth}, 0.1f,
                           0.0f, 0.2f * frame, 500 * frame);
  }
  return pixels;
}

std::vector<uint32_t> Arrows() {
  std::vector<uint32_t> pixels(kWidth * kHeight);
  auto raster = std::make_unique<ket::RasterState>();
  ket::ResetEdgeTables(*raster);
  ket::RasterSceneState burst{};
  burst.ArrowCount = 30;
  for (int frame = 0; frame < 4; ++frame) {
    ket::DrawArrowBurst(*raster, burst, ket::Target{pixels.data(), kWidth, kHeight, kWidth},
                        kWidth / 2, kHeight / 2, 500 * frame, 256);
  }
  return pixels;
}

}  // namespace

int main() {
  std::vector<uint32_t> texture(65536);
  std::vector<uint8_t> shade(65536);
  for (unsigned i = 0; i < 65536; ++i) {
    texture[i] = (i * 2654435761u >> 8) & 0xFFFFFFu;
    shade[i] = static_cast<uint8_t>(((i & 255) * (i >> 8)) >> 8);
  }
  const std::vector<uint32_t> spheresAlone = Spheres(texture, shade);
  const std::vector<uint32_t> arrowsAlone = Arrows();
  std::vector<uint32_t> spheres, arrows;
  std::thread other([&] { arrows = Arrows(); });
  spheres = Spheres(texture, shade);
  other.join();
  long lit = 0;
  for (uint32_t p : spheres) lit += p != 0;
  for (uint32_t p : arrows) lit += p != 0;
  const bool same = spheres == spheresAlone && arrows == arrowsAlone;
  std::printf("%s %s\n", same ? "same" : "different", lit > kWidth * kHeight / 4 ? "drawn" : "blank");
  return same ? 0 : 1;
}
CPP
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" \
      >"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; fail "the consumer does not configure"; }
cmake --build "$work/consumer/build" >>"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log" >&2; fail "the consumer does not build"; }
output=$("$work/consumer/build/two-threads") || fail "two threads drew different bytes: $output"
[ "$output" = "same drawn" ] || fail "the two-thread consumer printed '$output'"
echo "install_tree: ok"
