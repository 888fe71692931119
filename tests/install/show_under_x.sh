#!/usr/bin/env bash
# show_under_x.sh PROGRAM TITLE OUT (run inside xvfb-run): starts a show's program under a
# window manager with silent sound, waits for its start dialog titled TITLE and writes it
# (the screen) to OUT/dialog.png, presses Enter, writes the screen of the running show to OUT/show.png,
# presses Escape and exits with the program's status (1 when a step never happened).
set -u
program=$1
title=$2
out=$3
openbox --sm-disable >/dev/null 2>&1 &
sleep 1  # the window manager in place before the first window
SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 "$program" >"$out/show.out" 2>"$out/show.err" &
show=$!
titled() {  # titled TITLE: the id of the shown window with that title, once there is one (30 s)
  for _ in $(seq 1 150); do
    for id in $(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$1\": .*/\1/p"); do
      xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && { echo "$id"; return 0; }
    done
    sleep 0.2
  done
  return 1
}
dialog=$(titled "$title") || { echo "no window titled $title"; kill $show; exit 1; }
sleep 1
import -window root "$out/dialog.png"
xdotool windowactivate --sync "$dialog" key Return
sleep 3
import -window root "$out/show.png"
# The show's full-screen window keeps the main window's name, "ket".
window=$(titled ket) && xdotool windowactivate --sync "$window" key Escape
for _ in $(seq 1 50); do kill -0 $show 2>/dev/null || break; sleep 0.2; done
if kill $show 2>/dev/null; then echo "Escape did not end the show"; exit 1; fi
wait $show
