// capture/capture.h — any show rendered offline, frame-exact, to PNG frames and a WAV, to a
// video through ffmpeg, to PNGs at music positions, or to nothing (for timing).
//
// Contract:
//  * CaptureShow(show, options) renders the show whose three operations are given, with the
//    options ParseCaptureOptions accepts (capture/options.h): it opens options.Module as the
//    music clock (the show's module player, 44,100 Hz, no dithering), opens an offscreen
//    display of the options' size and depth through the show's own display set-up
//    (capture/capture_display.h), checks that the output can be written before anything is
//    rendered, then runs the frame loop (capture/frame_loop.h), whose frames pass through
//    the presentation's conversion, so a 15-, 16- or 24-bit capture looks as it would on
//    screen. The show ends as on screen, where show.End says (ket's own: after its first
//    frame of order 12 or later), or with its music when it names no end.
//  * Progress goes to standard error while it runs (unless options.Progress is off): one
//    line redrawn in place on a terminal, a line per tenth of the expected frames
//    otherwise.
//  * A video (CaptureOutput::Video) starts with the show's first frame composed on a clear
//    canvas: the start-up caption the show presents while it prepares stays out of it,
//    while the other outputs keep every frame exactly as presented.
//  * Before anything is rendered, --at, --from and --to positions the song never reaches (orders
//  past its
//    order list) or that lie past the show's end (an order after show.End's) are refused
//    as bad arguments. The progress bar's estimate runs to the show's end (or to --to).
//  * The result holds one line in Error when the capture failed (none on success), with
//    BadArguments set when the options asked for the impossible (a usage error rather than
//    a failure while working), the frames composed, and Notes: lines for the user, such as
//    the position an --at frame shows when the music skips the one asked for.
//  * FinishCapture(options, result) tells the user how it ended, as every capturing program
//    does, on standard error and signed options.Program: the notes, then the interruption
//    (and where the frames went), the error, or (unless options.Progress is off) where the
//    output went. It returns the exit status: 0 done, 2 bad arguments, 1 a failure while
//    working, 130 interrupted (as a shell reports Ctrl+C).
//  * Ctrl+C (SIGINT) or SIGTERM during the capture stops it after the current frame: the
//    video being made and its temporary halves are removed (frames already written stay),
//    Interrupted is set and Error says "interrupted". ffmpeg runs in a process group of its
//    own, so the terminal's Ctrl+C reaches only us and it ends quietly with its input. The
//    previous handlers are back in place when the call returns.
//  * Process-wide: the show's operations draw into the screen state (common/screen.h), which
//    the call sets up and resets afterwards; SIGPIPE is ignored from the first call on, so a
//    dying ffmpeg gives an error line instead of ending the process. Nothing depends on the
//    wall clock: two calls with the same show and options write identical files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/options.h"
#include "show/driver.h"

namespace ket {

struct CaptureResult {
  std::optional<std::string> Error;  // the reason, when the capture failed
  bool BadArguments = false;
  bool Interrupted = false;
  uint64_t Frames = 0;
  std::vector<std::string> Notes;
};

CaptureResult CaptureShow(const ShowOperations& show, const CaptureOptions& options);
int FinishCapture(const CaptureOptions& options, const CaptureResult& result);

}  // namespace ket
