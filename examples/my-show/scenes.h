// scenes.h — the example show's content: four effects of ket's library, one after another,
// picked by the music's order and flashed on its kick.
//
// Contract (the three operations ket's driver and capture call):
//  * PrepareScenes(): once, after the display is open (Screen holds its size and buffer);
//    builds the shade table, the texture, the light-ray mask, the grid's directions and
//    the effects' contexts.
//  * ComposeScene(frame): once per frame on a cleared canvas (the ScreenBuffer); reads the
//    frame's position (order, row, time in ms, kick level) and draws: orders 0-2 ray-traced
//    spheres, 3-5 the arrow burst, 6-8 a grid tunnel, 9-11 light rays; every frame flashes white
//    with the kick.
//  * ReleaseScenes(): frees everything PrepareScenes made. Safe to call twice.
//  * Two numbers come from the show's tracks file (tracks.txt, baked in by ket_add_show):
//    spheres:swing, how far the camera swings round the spheres, and tunnel:sway, how far
//    the tunnel sways.
//  * The effects draw into the screen as a Target, with contexts of the scenes' own (edge
//    tables, arrow spring, traced scene): the library's process-wide ones stay untouched.
#pragma once

#include "show/driver.h"

namespace myshow {

void PrepareScenes();
void ComposeScene(ket::FrameContext frame);
void ReleaseScenes();

}  // namespace myshow
