// capture/sinks.h — the outputs of a capture, one sink each.
//
// Contract:
//  * MakeCaptureSink(options, display) checks that the output can be written (directories
//    created, files creatable, ffmpeg present for video) before anything is rendered, and
//    returns the sink, or the one-line reason it cannot be made.
//  * Frames: DIR/frame-NNNNNN.png per frame and DIR/audio.wav. Video: the frames through
//    ffmpeg as capture/outputs.h encodes them, then the sound muxed in, its last
//    options.FadeMs faded out; the temporary files go in any case. At: for each asked
//    position, the first frame at or after it (by order, then row) becomes its PNG; the
//    sink is complete once every position has its frame. Null: nothing.
//  * With options.From or options.To the sink is a clip of the output: only the frames
//    from the first at or after From to the first at or after To reach it, numbered from
//    0, with exactly their sound (and the song's last sound when the clip runs to its end);
//    a From that no frame reaches is an error at Finish.
//  * Finish(end) closes the output after the loop and returns the run's error, if any;
//    `notes` receives lines for the user, such as the position an --at frame
//    shows when the music skips the one asked for.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "capture/capture_display.h"
#include "capture/frame_loop.h"
#include "capture/options.h"

namespace ket {

class CaptureSink : public FrameSink {
 public:
  virtual std::optional<std::string> Finish(const FrameLoopEnd& end,
                                            std::vector<std::string>& notes) = 0;
};

// The sink, or the reason it cannot be made.
using MadeCaptureSink = std::variant<std::unique_ptr<CaptureSink>, std::string>;

MadeCaptureSink MakeCaptureSink(const CaptureOptions& options, const CaptureDisplay& display);

}  // namespace ket
