// platform/sound_output.h — a sound device that plays what a callback renders and says
// when each rendered frame is heard, so the music's position can be the one at the
// speakers rather than the one in the mixer.
//
// Contract:
//  * Open(rateHz, render) starts the output: 16-bit interleaved stereo at rateHz or at the
//    rate it returns instead (the caller renders at the returned one); 0, with a reason in
//    Failure(), when no device could start. From then on `render(buffer, frames)` fills
//    `frames` stereo frames on the output's own thread; calls never overlap, and the frames
//    of a call count as written once it returns. Frames are counted from 0 at Open, in the
//    order render filled them.
//  * Heard() may be called from any thread but the render thread. It gives the latest
//    heard point the device reported: frame F of the written stream leaves the speaker (or
//    the sound server's sink) at steady-clock instant At. Valid is false until the device
//    has reported one. A point is a measurement, not a promise: between points the stream
//    advances at the rate, and callers smooth over the device's jitter themselves.
//  * Lost() turns true, and stays true, once the device or its server has gone away (a
//    headset unplugged, the server stopped). From then on render is not called and Heard()
//    keeps its last point; the owner carries on from the steady clock.
//  * Close() stops the output: once it returns render is not called again. Closing a closed
//    output does nothing; the destructor closes.
//  * Name() is the backend's short name for messages ("pulseaudio", "alsa", ...).
//  * A backend is one class behind this interface; which one runs is the platform's
//    choice (MakeSoundOutput of each platform). None of them needs the caller's lock: the
//    caller's render guards its own state.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ket {

using SteadyTime = std::chrono::steady_clock::time_point;

struct HeardPoint {
  bool Valid = false;
  int64_t Frame = 0;  // a frame of the written stream, counted from Open
  SteadyTime At{};    // when that frame leaves the speaker
};

class SoundOutput {
 public:
  using Render = std::function<void(int16_t* interleavedStereo, size_t frames)>;

  virtual ~SoundOutput() = default;

  virtual int32_t Open(int32_t rateHz, Render render) = 0;
  virtual void Close() = 0;
  virtual HeardPoint Heard() const = 0;
  virtual bool Lost() const = 0;
  virtual std::string Failure() const = 0;
  virtual const char* Name() const = 0;
};

}  // namespace ket
