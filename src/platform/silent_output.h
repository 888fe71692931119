// platform/silent_output.h — the sound output of a machine without one: the audio is
// rendered at the pace the steady clock gives, and heard by nobody.
//
// Contract:
//  * A SoundOutput (sound_output.h) whose render runs on a thread of its own, always a
//    little ahead of the clock (about 46 ms), and whose frame 0 is "heard" at `firstFrameAt`
//    (the instant Open was called when that is the default). Open never fails; Lost() is
//    never true; Name() is "silent".
#pragma once

#include <memory>

#include "platform/sound_output.h"

namespace ket {

std::unique_ptr<SoundOutput> MakeSilentOutput(SteadyTime firstFrameAt = {});

}  // namespace ket
