#!/usr/bin/env bash
# publish_show.sh BUILD SOURCE: installs ket into a scratch prefix, copies the example show
# it installs out of the tree and publishes it with the installed ket-publish --all. Then
# checks each output: the Linux tarball (program and music, playing from where it is
# unpacked), the video with recipe options passed on (ffprobe: H.264 and AAC, their size
# and length), the refusals and missing-toolchain lines made before any build, and, in
# published.test.mjs, the page in headless Chromium, the .exe under Wine and the frames of
# the three platforms at three positions.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
# ket-publish builds in the dependency cache, in a folder named after the show's path.
cache=${KET_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ket}
builds=$cache/publish/my-show-$(printf '%s' "$work/my-show" | sha256sum | cut -c1-12)
trap 'rm -rf "$work" "$builds"' EXIT
fail() { echo "publish_show: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/ket-publish" ] || fail "ket-publish is not installed"
cp -r "$work/prefix/share/doc/ket/examples/my-show" "$work/my-show"
publish=$work/prefix/bin/ket-publish

# Before anything is built: a recipe option without its value or without the video is
# refused, and each missing toolchain is one line that names it and its install command,
# on a PATH that has only what the script itself runs.
refused() {  # refused STATUS LINE ARGS...: ket-publish ARGS exits with STATUS, saying LINE only
  local status=$1 line=$2 said rc=0
  shift 2
  said=$(PATH=${bare:-$PATH} "$publish" "$@" 2>&1) || rc=$?
  [ "$rc" -eq "$status" ] && [ "$said" = "ket-publish: $line" ] ||
    fail "ket-publish $* gave status $rc and '$said', not $status and '$line'"
}
refused 2 "--crf needs a value (see --help)" "$work/my-show" --video --crf
refused 2 "--fade is an option of the video: add --video or --all" "$work/my-show" --web --fade 0
bare=$work/bare-path
mkdir "$bare"
for tool in bash dirname readlink sha256sum cut id basename nproc mkdir; do
  ln -s "$(command -v "$tool")" "$bare/$tool"
done
deps=$work/prefix/share/ket/source/scripts/install-deps
as_root=$([ "$(id -u)" -eq 0 ] || echo "sudo ")
refused 1 "the page needs emcc node, which is not installed: install it with $deps web" \
  "$work/my-show" --all
refused 1 "the Windows zip needs x86_64-w64-mingw32-g++-posix, which is not installed: install it with $deps windows" \
  "$work/my-show" --windows
refused 1 "the video needs ffmpeg, which is not installed: install it with ${as_root}apt-get install ffmpeg" \
  "$work/my-show" --video --scale 2
unset bare

# The whole show everywhere; the video with recipe options passed on: twice the size, and
# a clip up to order 6.
jobs=${KET_PUBLISH_JOBS:-4}
KET_PUBLISH_JOBS=$jobs "$publish" "$work/my-show" --all --scale 2 --to 6:0 >"$work/publish.log" 2>&1 ||
  { cat "$work/publish.log" >&2; fail "ket-publish --all failed"; }
out=$work/my-show/publish
for file in my-show-linux-x64.tar.gz my-show-windows-x64.zip my-show.mp4 serve.mjs web/index.html \
            web/ket.js web/ket.wasm web/ket.wasm.br web/vorn.it web/preview.png; do
  [ -s "$out/$file" ] || fail "publish/ lacks $file: $(cat "$work/publish.log")"
done

# The tarball plays from wherever it is unpacked: its music is in its own share/my-show.
mkdir "$work/unpacked"
tar -C "$work/unpacked" -xzf "$out/my-show-linux-x64.tar.gz"
linux=$work/unpacked/my-show-linux-x64
[ -x "$linux/bin/my-show" ] && [ -f "$linux/share/my-show/my-show.it" ] ||
  fail "the tarball lacks bin/my-show or share/my-show/my-show.it"

# The page's preview picture is the show's frame at 1:0, not ket's.
"$linux/bin/my-show" --capture --quiet --at 1:0 --out "$work/preview.png"
cmp -s "$work/preview.png" "$out/web/preview.png" || fail "the page's preview is not the show's frame 1:0"

# The zip: the program, its music, a README.txt that names the show, the licences.
unzip -Z1 "$out/my-show-windows-x64.zip" >"$work/zip.list"
for entry in my-show.exe my-show.it README.txt licenses/libopenmpt.txt licenses/SDL2.txt; do
  grep -qx "my-show-windows-x64/$entry" "$work/zip.list" || fail "the zip lacks $entry"
done
unzip -p "$out/my-show-windows-x64.zip" my-show-windows-x64/README.txt | head -n 1 |
  grep -q '^my-show for Windows' || fail "the zip's README.txt is not the show's"

# The video: H.264 video and AAC sound, 1280x960 (--scale 2), six of the show's 12 orders of
# 32 rows long (--to 6:0).
probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of csv=p=0 "$out/my-show.mp4"; }
[ "$(probe v:0 stream=codec_name,width,height)" = "h264,1280,960" ] ||
  fail "the video stream is $(probe v:0 stream=codec_name,width,height)"
[ "$(probe a:0 stream=codec_name)" = "aac" ] || fail "the sound is $(probe a:0 stream=codec_name)"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$out/my-show.mp4")
awk -v d="$duration" 'BEGIN { exit !(d > 15 && d < 16) }' ||
  fail "the video lasts $duration s, not the 15.4 s of orders 0 to 5"

# The page, the .exe and the frames of the three platforms: the browser build's capture under
# node is the page's show for the machine's files (kept in ket-publish's build folder).
mkdir -p "$build/publish"
KET_PUBLISHED="$out" KET_PUBLISHED_LINUX="$linux/bin/my-show" \
  KET_PUBLISHED_NODE="$builds/web/bin/my-show.js" \
  KET_WINDOWS_BUILD="$build/publish" KET_PUBLISHED_SHOTS="$build/publish" NODE_PATH=/usr/share/nodejs \
  node --test "$source/tests/install/published.test.mjs" || fail "the published show failed its checks"
echo "publish_show: ok"
