// showprogram/show_program.h — the program of a show of one's own: ket's command line,
// start dialog, full-screen show and offline capture, under the show's own name, music,
// caption and banner. The CMake package's ket_add_show builds a show's sources into such a
// program; its entry calls RunShowProgram with the show DescribeShow gives.
//
// Contract:
//  * DescribeShow() is defined by the show's own sources, not by this library: the show's
//    operations (show/driver.h), the start dialog's caption (the program's name when empty)
//    and its banner (ket's when none). It is called once, before anything else of the show.
//  * RunShowProgram(show, name, music, args), args the arguments after the program's name:
//     - none: the show as ket plays it (the start dialog with the show's caption and
//       banner, full screen, its music, Escape leaves), the music being `music` found by
//       FindShowDataFile(music, name) (the working directory, beside the program, then
//       <bin>/../share/NAME); a music that cannot be loaded or a missing display adds a
//       line signed NAME on standard error that says where it looked or what to do.
//     - "--capture" CAPTURE-OPTIONS: an offline capture with ket-capture's options
//       (capture/options.h) under "NAME --capture": --module defaults to the show's music
//       found as above, the default video is NAME.mp4, every line is signed NAME.
//     - --help, --version or anything else: answered as every ket program does (usage
//       errors exit 2).
//    It returns the process exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "show/driver.h"

namespace ket {

// A banner of the show's own: Width x Height palette indices, top row first, and the
// palette's 0x00RRGGBB colours (as BitmapResource, platform/resources.h, but owning them).
struct ShowBanner {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Palette;
  std::vector<uint8_t> Pixels;
};

struct ShowDescription {
  ShowOperations Operations;
  std::string Caption;
  std::optional<ShowBanner> Banner;
};

ShowDescription DescribeShow();

int RunShowProgram(const ShowDescription& show, std::string_view name, std::string_view music,
                   const std::vector<std::string>& args);

}  // namespace ket
