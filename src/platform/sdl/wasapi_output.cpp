// The Windows output: a shared-mode WASAPI stream on the default render endpoint, filled
// from a thread of its own each time the device signals room. Its heard point is the
// device's own clock: IAudioClock gives the position the endpoint is playing together
// with the performance-counter instant it was read, so no delay has to be guessed.
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "platform/sdl/sound_outputs.h"

namespace ket::sdl {

namespace {

constexpr WORD kChannels = 2;
constexpr WORD kBitsPerSample = 16;
constexpr REFERENCE_TIME kBufferHns = 400000;  // 40 ms, in the API's 100-ns units
constexpr DWORD kWaitMs = 200;                 // a device that stops signalling is lost
// Reports in a row that moved by whole device periods before the clock counts as one that
// steps a period at a time.
constexpr int kSteppedReports = 8;

// Releases a COM interface when it goes out of scope.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() { Reset(); }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** Out() {
    Reset();
    return &pointer_;
  }
  T* operator->() const { return pointer_; }
  T* Get() const { return pointer_; }
  void Reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  T* pointer_ = nullptr;
};

std::string HresultText(const char* what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof(code), "0x%08lx", static_cast<unsigned long>(result));
  return std::string("WASAPI: ") + what + " failed (" + code + ")";
}

// The steady-clock instant of a performance-counter reading in 100-ns units, the form
// IAudioClock stamps its positions with. Both clocks are read together, so the offset
// between them is taken a few microseconds from the stamp.
SteadyTime SteadyOfCounter(uint64_t counter100ns) {
  LARGE_INTEGER now{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&now);
  const SteadyTime steadyNow = std::chrono::steady_clock::now();
  QueryPerformanceFrequency(&frequency);
  const auto ticks = static_cast<uint64_t>(now.QuadPart);
  const auto perSecond = static_cast<uint64_t>(frequency.QuadPart);
  // Split to keep ticks × 10^7 inside 64 bits.
  const uint64_t now100ns =
      ticks / perSecond * 10000000u + ticks % perSecond * 10000000u / perSecond;
  const auto age = std::chrono::nanoseconds(static_cast<int64_t>(now100ns - counter100ns) * 100);
  return steadyNow - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
}

// Each output is opened once (the music library makes a new one for every Open).
class WasapiOutput final : public ReportingOutput {
 public:
  ~WasapiOutput() override { Close(); }

  int32_t Open(int32_t rateHz, Render render) override {
    Close();
    render_ = std::move(render);
    rateHz_ = rateHz;
    stop_ = false;
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event_ == nullptr) return Fail("WASAPI: cannot make an event");
    // COM objects live on the thread that made them: the stream is set up, fed and torn
    // down on the output's own thread, and Open waits for the set-up's verdict.
    std::promise<std::string> started;
    std::future<std::string> verdict = started.get_future();
    thread_ = std::thread([this, &started] { Run(started); });
    if (std::string reason = verdict.get(); !reason.empty()) return Fail(std::move(reason));
    return rateHz;
  }

  void Close() override {
    if (thread_.joinable()) {
      stop_ = true;
      SetEvent(event_);
      thread_.join();
    }
    if (event_ != nullptr) CloseHandle(event_);
    event_ = nullptr;
  }

  const char* Name() const override { return "wasapi"; }

 private:
  void Run(std::promise<std::string>& started) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::string reason = SetUp();
    const bool ok = reason.empty();
    started.set_value(std::move(reason));  // `started` must not be touched after this
    if (ok) Feed();
    client_.Reset();
    renderClient_.Reset();
    clock_.Reset();
    if (SUCCEEDED(com)) CoUninitialize();
  }

  std::string SetUp() {
    Com<IMMDeviceEnumerator> devices;
    HRESULT hr =
        CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                         __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(devices.Out()));
    if (FAILED(hr)) return HresultText("the device list", hr);
    Com<IMMDevice> device;
    hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, device.Out());
    if (FAILED(hr)) return HresultText("the default output device", hr);
    hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                          reinterpret_cast<void**>(client_.Out()));
    if (FAILED(hr)) return HresultText("the audio client", hr);

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = static_cast<DWORD>(rateHz_);
    format.wBitsPerSample = kBitsPerSample;
    format.nBlockAlign = kChannels * kBitsPerSample / 8;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    // The engine converts our rate and format to the device's mix format, so the music
    // always renders at the rate the clock counts in.
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                        AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferHns, 0, &format, nullptr);
    if (FAILED(hr)) return HresultText("opening the stream", hr);
    if (FAILED(hr = client_->SetEventHandle(event_))) return HresultText("the stream's event", hr);
    if (FAILED(hr = client_->GetBufferSize(&bufferFrames_))) return HresultText("the buffer", hr);
    hr = client_->GetService(__uuidof(IAudioRenderClient),
                             reinterpret_cast<void**>(renderClient_.Out()));
    if (FAILED(hr)) return HresultText("the render client", hr);
    hr = client_->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(clock_.Out()));
    if (FAILED(hr)) return HresultText("the stream's clock", hr);
    if (FAILED(hr = clock_->GetFrequency(&clockUnitsPerSecond_)) || clockUnitsPerSecond_ == 0) {
      return HresultText("the clock's frequency", hr);
    }
    REFERENCE_TIME periodHns = 0;
    if (SUCCEEDED(client_->GetDevicePeriod(&periodHns, nullptr))) {
      periodFrames_ = periodHns * rateHz_ / 10000000;
    }
    // The whole buffer filled before the start, so the device never begins on silence.
    if (!Fill(bufferFrames_)) return "WASAPI: the first buffer could not be written";
    if (FAILED(hr = client_->Start())) return HresultText("starting the stream", hr);
    return {};
  }

  void Feed() {
    while (!stop_) {
      if (WaitForSingleObject(event_, kWaitMs) != WAIT_OBJECT_0) {
        if (!stop_) MarkLost();  // the device stopped asking for sound
        break;
      }
      if (stop_) break;
      UINT32 queued = 0;
      if (FAILED(client_->GetCurrentPadding(&queued)) ||
          (queued < bufferFrames_ && !Fill(bufferFrames_ - queued))) {
        MarkLost();  // unplugged, or the audio service restarted
        break;
      }
      NoteHeard();
    }
    client_->Stop();
  }

  bool Fill(UINT32 frames) {
    BYTE* data = nullptr;
    if (FAILED(renderClient_->GetBuffer(frames, &data))) return false;
    render_(reinterpret_cast<int16_t*>(data), frames);
    return SUCCEEDED(renderClient_->ReleaseBuffer(frames, 0));
  }

  // The endpoint's position is in the clock's own units, counted from the stream's start,
  // which is frame 0 of what render wrote.
  void NoteHeard() {
    UINT64 position = 0;
    UINT64 counter = 0;
    if (FAILED(clock_->GetPosition(&position, &counter))) return;
    const auto frame =
        static_cast<int64_t>(position / clockUnitsPerSecond_ * rateHz_ +
                             position % clockUnitsPerSecond_ * rateHz_ / clockUnitsPerSecond_);
    // Some engines (Wine's among them) move the position a whole device period at a time
    // and stamp it with the moment it was asked: the sound at the speakers is then anywhere
    // within that period, and its middle is the estimate never off by more than half of
    // one. A clock that moves by other amounts is taken as it reads.
    const int64_t moved = frame - lastFrame_;
    lastFrame_ = frame;
    if (moved > 0) {
      wholePeriods_ = periodFrames_ > 0 && moved % periodFrames_ == 0 ? wholePeriods_ + 1 : 0;
    }
    const int64_t middle = wholePeriods_ >= kSteppedReports ? periodFrames_ / 2 : 0;
    const HeardPoint point{.Valid = true, .Frame = frame + middle, .At = SteadyOfCounter(counter)};
    Report(point);
  }

  Render render_;
  int32_t rateHz_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  HANDLE event_ = nullptr;
  Com<IAudioClient> client_;
  Com<IAudioRenderClient> renderClient_;
  Com<IAudioClock> clock_;
  UINT32 bufferFrames_ = 0;
  int64_t periodFrames_ = 0;  // the engine's period, 0 when it does not say
  int64_t lastFrame_ = 0;
  int wholePeriods_ = 0;  // reports in a row that moved by whole periods
  UINT64 clockUnitsPerSecond_ = 0;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeWasapiOutput() {
  return std::make_unique<WasapiOutput>();
}

}  // namespace ket::sdl
