// platform/sdl/sound_outputs.h — the desktop's sound outputs (sound_output.h), which the
// music library chooses among. Included only by the files of this folder.
//
// Contract:
//  * MakePulseOutput: a PulseAudio playback stream on the server the environment names
//    (PULSE_SERVER, else the user's); its heard point comes from the server's own timing
//    (read index, sink latency, server timestamp) asked for every 20 ms. Linux only.
//  * MakeAlsaOutput: an ALSA PCM (AUDIODEV, else "default") written by a thread of its own,
//    its heard point the frames written less snd_pcm_delay after each write. Linux only.
//    QuietAlsa() keeps ALSA's own complaints (a missing card, a missing plugin) off
//    standard error: the music library says in its own line what happened.
//  * MakeWasapiOutput: a shared-mode WASAPI stream on the default render device, fed by a
//    thread of its own when the device asks; its heard point is the device clock's own
//    (IAudioClock: the position playing and the performance-counter instant it was read).
//    Windows only.
//  * MakeSdlOutput(driver): SDL's audio on the named driver (null: SDL's choice). SDL 2.26
//    cannot tell a device's delay, so it reports no heard point and the position is the
//    audio rendered.
#pragma once

#include <memory>

#include "platform/sound_output.h"

namespace ket::sdl {

#if !defined(_WIN32)
std::unique_ptr<SoundOutput> MakePulseOutput();
std::unique_ptr<SoundOutput> MakeAlsaOutput();
void QuietAlsa();
#else
std::unique_ptr<SoundOutput> MakeWasapiOutput();
#endif
std::unique_ptr<SoundOutput> MakeSdlOutput(const char* driver);

}  // namespace ket::sdl
