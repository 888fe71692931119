#!/usr/bin/env bash
# example_show.sh BUILD SOURCE: installs ket into a scratch prefix, builds a copy of the
# example show the package installs (share/doc/ket/examples/my-show) against it alone, with
# no build type (ket_add_show makes it Release), captures two frames of it at fixed music
# positions twice, and checks that they show something, differ from each other (two scenes)
# and are the same in both runs. Then the show's own parts: its default video named after
# it, its music found after its build tree moved and from its own install, and its start
# dialog (its caption and banner) and show in a private X server.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "example_show: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
docs=$work/prefix/share/doc/ket
[ -f "$docs/LIBRARY.md" ] || fail "the install has no share/doc/ket/LIBRARY.md"
diff -r "$source/examples/my-show" "$docs/examples/my-show" >/dev/null ||
  fail "share/doc/ket/examples/my-show is not the tree's example"
cp -r "$docs/examples/my-show" "$work/my-show"
# CXXFLAGS and LDFLAGS (read by CMake at the first configure) carry the build's own flags,
# which the sanitizer build's libraries need.
cmake -S "$work/my-show" -B "$work/build" -G Ninja \
      -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
      >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$work/build/CMakeCache.txt" ||
  fail "without a build type the show is not built Release"
grep -q -- '-O3' "$work/build/compile_commands.json" || fail "the scenes compile without -O3"
cmake --build "$work/build" -j 2 >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "build failed"; }
# Nothing of the source tree on the example's paths: only the copy and the prefix.
if grep -q "$source" "$work/build/compile_commands.json" "$work/build/CMakeCache.txt"; then
  fail "the example's build refers to the source tree"
fi

capture() {  # capture DIR [OPTION]: the two positions, 320x240 at 20 frames a second
  (cd "$work" && "$work/build/my-show" --capture ${2:-} --size 320x240 --fps 20 \
     --at 1:16 --at 7:8 --out "$1") 2>"$work/capture.log" || fail "capture into $1 failed"
}
capture "$work/first" --quiet
capture "$work/second"
# The show signs its own progress and closing lines, whatever library code writes them.
[ -s "$work/capture.log" ] || fail "a capture without --quiet said nothing"
if grep -v '^my-show: ' "$work/capture.log"; then fail "lines above are not signed my-show"; fi
"$work/build/my-show" --help | grep -q '^usage: my-show' || fail "my-show --help gives no usage"
"$work/build/my-show" --capture --help | grep -q '^usage: my-show --capture \[--size' ||
  fail "my-show --capture --help gives no capture usage"
status=0; "$work/build/my-show" --bogus 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "my-show --bogus exits $status, not 2"
for frame in frame-1-16.png frame-7-8.png; do
  for run in first second; do
    [ -f "$work/$run/$frame" ] || fail "$run run wrote no $frame"
  done
  cmp -s "$work/first/$frame" "$work/second/$frame" || fail "$frame differs between two runs"
  # The brightest channel value and how many colours: a black or flat frame shows nothing.
  read -r maximum colours < <(identify -format '%[fx:int(255*maxima)] %k\n' "$work/first/$frame")
  [ "$maximum" -ge 64 ] && [ "$colours" -ge 16 ] ||
    fail "$frame is (nearly) black or flat: maximum $maximum, $colours colours"
done
# The show ends on its music's last row, 11:31: its music has no thirteenth order to pad
# it out, and the capture ends with that row's frame instead of ket's order 12.
(cd "$work" && "$work/build/my-show" --capture --quiet --size 320x240 --fps 20 --at 11:31 \
   --out "$work/last.png") 2>"$work/last.log" || { cat "$work/last.log" >&2; fail "no frame at 11:31"; }
status=0
(cd "$work" && "$work/build/my-show" --capture --at 12:0 --out "$work/past.png") 2>"$work/past.log" || status=$?
[ "$status" -eq 2 ] && grep -q "past the song's last order (11)" "$work/past.log" ||
  fail "--at 12:0 was not refused as past a twelve-order song: $(cat "$work/past.log")"
last=$(cd "$work" && "$work/build/my-show" --capture --null --fps 20 2>&1 | tail -n 1)
[ "$last" = "my-show: rendered 613 frames, wrote nothing" ] ||
  fail "the whole show at 20 frames a second ended with '$last'"
cmp -s "$work/first/frame-1-16.png" "$work/first/frame-7-8.png" &&
  fail "the spheres and the tunnel gave the same frame"

# The default video is named after the show (and needs no --module: its music is found).
mkdir "$work/video"
(cd "$work/video" && "$work/build/my-show" --capture --quiet --size 320x240 --fps 10) ||
  fail "the default capture failed"
[ -s "$work/video/my-show.mp4" ] && [ ! -e "$work/video/ket.mp4" ] ||
  fail "the default video is not my-show.mp4: $(ls "$work/video")"

# No path of the build is compiled in: the music is found beside the moved program, and
# from the show's own install once the build is gone. The frames are the build's.
cmake --install "$work/build" --prefix "$work/show-prefix" >/dev/null
mv "$work/build" "$work/moved"
(cd / && "$work/moved/my-show" --capture --quiet --size 320x240 --fps 20 --at 1:16 \
   --out "$work/moved.png") || fail "the moved build found no music"
cmp -s "$work/moved.png" "$work/first/frame-1-16.png" || fail "the moved build drew another frame"
[ -f "$work/show-prefix/share/my-show/my-show.it" ] || fail "the music is not in share/my-show"
rm -rf "$work/moved"
(cd / && "$work/show-prefix/bin/my-show" --capture --quiet --size 320x240 --fps 20 --at 1:16 \
   --out "$work/installed.png") || fail "the installed show found no music"
cmp -s "$work/installed.png" "$work/first/frame-1-16.png" ||
  fail "the installed show drew another frame"

# The start dialog is the show's: its title and its banner (the star's colour 0x301838 in
# its middle); Enter starts the show full screen, Escape ends it with 0.
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$source/tests/install/show_under_x.sh" \
  "$work/show-prefix/bin/my-show" my-show "$work" >"$work/x.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the show under X exited $status: $(cat "$work/x.log")"
star=$(convert "$work/dialog.png" -fill black +opaque '#301838' -fill white -opaque '#301838' \
         -format '%[fx:int(mean*w*h)]' info:)
[ "$star" -ge 500 ] || fail "the dialog shows no star of the show's banner ($star pixels)"
read -r maximum colours < <(identify -format '%[fx:int(255*maxima)] %k\n' "$work/show.png")
[ "$maximum" -ge 64 ] && [ "$colours" -ge 16 ] || fail "the show under X drew nothing"
echo "example_show: ok"
