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
//  * ReportingOutput: what the desktop's own outputs share: the heard point kept under a
//    lock of its own (so the music's lock never waits for the device), the lost flag and
//    the reason of a failed Open.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sound_output.h"

namespace ket::sdl {

class ReportingOutput : public SoundOutput {
 public:
  HeardPoint Heard() const override {
    std::lock_guard lock(heardMutex_);
    return heard_;
  }
  bool Lost() const override { return lost_; }
  std::string Failure() const override { return failure_; }

 protected:
  void Report(const HeardPoint& point) {
    std::lock_guard lock(heardMutex_);
    heard_ = point;
  }
  void MarkLost() { lost_ = true; }
  // Closes what Open had started and keeps the reason; 0, Open's answer for a failure.
  int32_t Fail(std::string reason) {
    failure_ = std::move(reason);
    Close();
    return 0;
  }

 private:
  mutable std::mutex heardMutex_;
  HeardPoint heard_;
  std::atomic<bool> lost_{false};
  std::string failure_;
};

#if !defined(_WIN32)
std::unique_ptr<SoundOutput> MakePulseOutput();
std::unique_ptr<SoundOutput> MakeAlsaOutput();
void QuietAlsa();
#else
std::unique_ptr<SoundOutput> MakeWasapiOutput();
#endif
std::unique_ptr<SoundOutput> MakeSdlOutput(const char* driver);

}  // namespace ket::sdl
