// platform/silent_output.h — the sound output of a machine without one: the audio is
// rendered at the pace the steady clock gives, and heard by nobody.
//
// Contract:
//  * A SoundOutput (sound_output.h) whose render runs on a thread of its own, always a
//    little ahead of the clock (about 46 ms), and whose frame 0 is "heard" at `firstFrameAt`
//    (the instant Open was called when that is the default). Open never fails; Lost() is
//    never true; Name() is "silent".
//  * TakeOverInSilence(lost, written, rateHz, program) is the silent output that carries a
//    stream on once `lost` has gone away (Lost()) after `written` frames of its own count
//    were rendered: its frame 0, the stream's next, is heard when it would have been had the
//    device stayed (lost's last heard point advanced at the rate), so the position neither
//    jumps back nor stalls; at once when lost never reported a point. It says so in one line
//    on standard error, after `program`. The caller opens it with its render, counts its
//    frames on from `written`, and keeps `lost` until its own render cannot be waiting on
//    it (lost's thread may be inside the caller's lock).
#pragma once

#include <memory>

#include "platform/sound_output.h"

namespace ket {

std::unique_ptr<SoundOutput> MakeSilentOutput(SteadyTime firstFrameAt = {});
std::unique_ptr<SoundOutput> TakeOverInSilence(const SoundOutput& lost, int64_t written,
                                               int32_t rateHz, const char* program);

}  // namespace ket
