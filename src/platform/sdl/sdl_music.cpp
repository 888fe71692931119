// The music library on the desktop: the shared player library, played through the first
// sound output that starts (sound_outputs.h), or in silence at the steady clock's pace.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/openmpt/player_library.h"
#include "platform/present_lead.h"
#include "platform/sdl/sdl_parts.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sound_outputs.h"
#include "platform/silent_output.h"

namespace ket::sdl {

namespace {

using OutputMaker = std::unique_ptr<SoundOutput> (*)();

std::unique_ptr<SoundOutput> SdlChoice() {
  return MakeSdlOutput(nullptr);
}

// The outputs to try, in order, for the SDL_AUDIODRIVER the user may have set: its familiar
// names pick ours, "dummy" none (silence, as the user asked), any other SDL's own driver.
std::vector<OutputMaker> Candidates(bool& silenceAsked) {
  const char* named = std::getenv("SDL_AUDIODRIVER");
  const std::string driver = named != nullptr ? named : "";
  silenceAsked = driver == "dummy";
  if (silenceAsked) return {};
#if defined(_WIN32)
  if (driver.empty()) return {&MakeWasapiOutput, &SdlChoice};
  if (driver == "wasapi") return {&MakeWasapiOutput};
  return {&SdlChoice};
#else
  if (driver.empty()) return {&MakePulseOutput, &MakeAlsaOutput};
  if (driver == "pulseaudio" || driver == "pulse") return {&MakePulseOutput};
  if (driver == "alsa") return {&MakeAlsaOutput};
  return {&SdlChoice};
#endif
}

// The first of the candidates that opens, or null with every one's reason.
std::unique_ptr<SoundOutput> OpenFirstOutput(int32_t rateHz, const SoundOutput::Render& render,
                                             int32_t& granted, bool& silenceAsked,
                                             std::string& reasons) {
  for (OutputMaker make : Candidates(silenceAsked)) {
    std::unique_ptr<SoundOutput> output = make();
    granted = output->Open(rateHz, render);
    if (granted > 0) return output;
    reasons += (reasons.empty() ? "" : ", ") + output->Failure();
  }
  return nullptr;
}

class Music final : public PlayerLibrary {
 public:
  Music(bool silentFallback, PresentLead* lead) : silentFallback_(silentFallback), lead_(lead) {
#if !defined(_WIN32)
    QuietAlsa();
#endif
  }
  ~Music() override {
    Close();
  }

 protected:
  int32_t OpenOutput(int32_t rateHz) override {
    bool silenceAsked = false;
    std::string reasons;
    int32_t granted = 0;
    output_ = OpenFirstOutput(rateHz, Renderer(), granted, silenceAsked, reasons);
    if (output_ != nullptr) return granted;
    if (!silentFallback_) return 0;
    // No usable sound device (no card, no sound server, a driver that is not there): the
    // show still runs, its music rendered at the steady clock's pace, so order, row, time
    // and level advance as they would with sound. ket says so once the show plays.
    if (!silenceAsked)
      notice_ = "ket: no sound device (" + reasons + "); the music plays in silence";
    output_ = MakeSilentOutput();
    return output_->Open(rateHz, Renderer());
  }

  void CloseOutput() override {
    if (output_ != nullptr) output_->Close();  // nothing renders once this returns
    if (lost_ != nullptr) lost_->Close();
    output_.reset();
    lost_.reset();
    base_ = 0;
  }

  void LockOutput() override {
    mutex_.lock();
  }
  void UnlockOutput() override {
    mutex_.unlock();
  }

  void Started(SongHandle /*song*/) override {
    if (notice_.empty()) return;
    std::fprintf(stderr, "%s\n", notice_.c_str());
    notice_.clear();
  }

  HeardPoint HeardStream() override {
    if (output_ == nullptr) return {};
    if (output_->Lost()) CarryOnInSilence();
    HeardPoint heard = output_->Heard();
    heard.Frame += base_;
    return heard;
  }

  SteadyTime ExpectedPresent() override {
    const SteadyTime now = std::chrono::steady_clock::now();
    return lead_ != nullptr ? lead_->Expected(now) : now;
  }

  void SnapshotTaken(SteadyTime now) override {
    if (lead_ != nullptr) lead_->PositionRead(now);
  }

 private:
  SoundOutput::Render Renderer() {
    return [this](int16_t* interleavedStereo, size_t frames) {
      std::lock_guard lock(mutex_);
      RenderStream(interleavedStereo, frames);
    };
  }

  // Under the lock, once the output has gone away: the stream goes on at the steady
  // clock's pace from where the output left it, its next frame "heard" when it would have
  // been had the device stayed, so the position neither jumps back nor stalls. The lost
  // output is closed with the library (its thread may be waiting for this lock).
  void CarryOnInSilence() {
    const int64_t next = StreamFrames();
    std::unique_ptr<SoundOutput> silent =
        TakeOverInSilence(*output_, next - base_, RateHz(), "ket");
    lost_ = std::move(output_);
    base_ = next;
    output_ = std::move(silent);
    output_->Open(RateHz(), Renderer());
  }

  const bool silentFallback_;
  PresentLead* const lead_;
  std::mutex mutex_;
  std::unique_ptr<SoundOutput> output_;
  std::unique_ptr<SoundOutput> lost_;
  int64_t base_ = 0;  // the stream's frame at which output_ started
  std::string notice_;
};

}  // namespace

std::unique_ptr<MusicLibrary> MakeMusicLibrary(bool silentFallback, PresentLead* lead) {
  return std::make_unique<Music>(silentFallback, lead);
}

}  // namespace ket::sdl

namespace ket {

std::unique_ptr<SoundOutput> SdlPlatform::OpenSoundOutput(int32_t rateHz,
                                                          const SoundOutput::Render& render,
                                                          int32_t& grantedHz,
                                                          std::string& failure) {
#if !defined(_WIN32)
  sdl::QuietAlsa();
#endif
  bool silenceAsked = false;
  std::unique_ptr<SoundOutput> output =
      sdl::OpenFirstOutput(rateHz, render, grantedHz, silenceAsked, failure);
  if (output == nullptr && silenceAsked) failure = "SDL_AUDIODRIVER is dummy";
  return output;
}

}  // namespace ket
