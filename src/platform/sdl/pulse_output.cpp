// The PulseAudio output. The stream is written from the threaded main loop's callbacks;
// its heard point is computed from the server's raw timing rather than libpulse's smoothed
// latency, which drifts by seconds on an idle sink for its first twenty seconds.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/sdl/sound_outputs.h"

namespace ket::sdl {

namespace {

// Plays 16-bit stereo through a PulseAudio server, pulling frames from a render function whenever
// the server asks for bytes, and reports which frame is being heard and when. Open connects a
// context and then a stream, sleeping until the state callbacks signal a change. After that, Write
// answers the server's requests, while a timer keeps asking for timing and each usable reply
// becomes a heard point. The callbacks run on the loop's own thread, so Open holds the loop's lock
// while it works beside them, and Close stops that thread before releasing what they use.
constexpr uint32_t kFrameBytes = 4;             // 16-bit stereo
constexpr uint32_t kTargetUs = 40000;           // the buffer the stream asks for
constexpr uint32_t kRequestUs = 10000;          // the smallest write the server asks for
constexpr pa_usec_t kTimingIntervalUs = 20000;  // how often the timing is asked for

// Works by age: a stamp 3 ms older than the wall clock's present reading becomes the steady
// clock's present reading minus 3 ms.
SteadyTime SteadyOfWall(const struct timeval& wall) {
  // The server stamps its timing with the wall clock; the offset between the two clocks is
  // read now, a few microseconds from the stamp.
  const auto wallNow = std::chrono::system_clock::now();
  const auto steadyNow = std::chrono::steady_clock::now();
  const auto stamp = std::chrono::system_clock::time_point(std::chrono::seconds(wall.tv_sec) +
                                                           std::chrono::microseconds(wall.tv_usec));
  return steadyNow -
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(wallNow - stamp);
}

class PulseOutput final : public ReportingOutput {
 public:
  ~PulseOutput() override { Close(); }

  int32_t Open(int32_t rateHz, Render render) override {
    // Ends any earlier stream first, so no callback is using render_ or rateHz_ when they are
    // replaced.
    Close();
    render_ = std::move(render);
    rateHz_ = rateHz;
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return Fail("cannot start PulseAudio's main loop");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "ket");
    if (context_ == nullptr) return Fail("cannot make a PulseAudio context");
    pa_context_set_state_callback(context_, &PulseOutput::ContextState, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      return Fail(std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_)));
    }
    // Taken before the loop's thread starts, so no state change can slip between testing the state
    // and waiting for it; the wait gives up the lock while it sleeps. Each failure below must
    // unlock before returning, and leaves what it made in the members for Close to release.
    pa_threaded_mainloop_lock(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) {
      pa_threaded_mainloop_unlock(loop_);
      return Fail("cannot start PulseAudio's main loop");
    }
    while (pa_context_get_state(context_) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
      pa_threaded_mainloop_wait(loop_);
    }
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      // Copied while the lock is still held, since the context's error may change once the loop's
      // thread runs again.
      const std::string reason = pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return Fail("PulseAudio: " + reason);
    }
    const pa_sample_spec spec{
        .format = PA_SAMPLE_S16LE, .rate = static_cast<uint32_t>(rateHz), .channels = 2};
    stream_ = pa_stream_new(context_, "ket", &spec, nullptr);
    if (stream_ == nullptr) {
      const std::string reason = pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return Fail("PulseAudio: " + reason);
    }
    pa_stream_set_state_callback(stream_, &PulseOutput::StreamState, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::Write, this);
    // At 48000 Hz the target of 40 ms is 1920 frames or 7680 bytes, and the smallest request of 10
    // ms is 1920 bytes. A field of -1 leaves the choice to the server.
    const pa_buffer_attr attr{.maxlength = static_cast<uint32_t>(-1),
                              .tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetUs, &spec)),
                              .prebuf = static_cast<uint32_t>(-1),
                              .minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestUs, &spec)),
                              .fragsize = static_cast<uint32_t>(-1)};
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
      const std::string reason = pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return Fail("PulseAudio: " + reason);
    }
    while (pa_stream_get_state(stream_) == PA_STREAM_CREATING) pa_threaded_mainloop_wait(loop_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      const std::string reason = pa_strerror(pa_context_errno(context_));
      pa_threaded_mainloop_unlock(loop_);
      return Fail("PulseAudio: " + reason);
    }
    // Armed only once the stream is ready, because Tick uses stream_ without checking it.
    timer_ = pa_context_rttime_new(context_, pa_rtclock_now() + kTimingIntervalUs,
                                   &PulseOutput::Tick, this);
    pa_threaded_mainloop_unlock(loop_);
    return rateHz;
  }

  // Also cleans up after an Open that failed halfway, hence the null checks. It must not be called
  // from a callback or with the lock held, because stopping waits for the loop's thread to finish.
  void Close() override {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_stop(loop_);  // no callback runs once this returns
    if (timer_ != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(timer_);
    if (stream_ != nullptr) {
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    // Freed last: the timer and the context were made on this loop's API.
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    context_ = nullptr;
    stream_ = nullptr;
    timer_ = nullptr;
  }

  const char* Name() const override { return "pulseaudio"; }

 private:
  static void ContextState(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) self->MarkLost();
    // Signalled on every change, good or bad, so that the wait in Open wakes and tests the state
    // again.
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void StreamState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) self->MarkLost();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // The server may grant less than was asked: of 7680 bytes with 4096 granted, 1024 frames are
  // rendered and the loop goes round for the other 3584. A remainder smaller than a frame is left
  // unwritten.
  static void Write(pa_stream* stream, size_t bytes, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    while (bytes >= kFrameBytes) {
      void* data = nullptr;
      size_t granted = bytes;
      if (pa_stream_begin_write(stream, &data, &granted) < 0 || data == nullptr) return;
      const size_t frames = granted / kFrameBytes;
      // Renders straight into the stream's own buffer, on the loop's thread; a slow render holds
      // up the timing replies too.
      self->render_(static_cast<int16_t*>(data), frames);
      if (pa_stream_write(stream, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return;
      }
      bytes -= frames * kFrameBytes;
    }
  }

  static void Tick(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                   void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    if (pa_operation* op =
            pa_stream_update_timing_info(self->stream_, &PulseOutput::Timing, self)) {
      // Drops only this reference; the request carries on and its answer arrives in Timing.
      pa_operation_unref(op);
    }
    (void)api;
    // The event fires once per arming, so without this the heard points would stop after the
    // first.
    pa_context_rttime_restart(self->context_, event, pa_rtclock_now() + kTimingIntervalUs);
  }

  static void Timing(pa_stream* stream, int success, void* userdata) {
    auto* self = static_cast<PulseOutput*>(userdata);
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    // While the stream fills up or after an underrun nothing is heard: no point to give.
    if (timing == nullptr || timing->playing == 0 || timing->read_index_corrupt) return;
    // At the stamp the server had read read_index bytes of the stream; what it read takes
    // the sink's latency to leave the sink.
    const double readFrames = static_cast<double>(timing->read_index) / kFrameBytes;
    // At 48000 Hz, a read_index of 384000 bytes is 96000 frames and a sink_usec of 25000 is 1200,
    // so frame 94800 is the one heard at the stamp.
    const double sinkFrames = static_cast<double>(timing->sink_usec) * self->rateHz_ / 1e6;
    HeardPoint point{.Valid = true,
                     .Frame = static_cast<int64_t>(readFrames - sinkFrames),
                     .At = SteadyOfWall(timing->timestamp)};
    self->Report(point);
  }

  Render render_;
  int32_t rateHz_ = 0;
  // Null means closed: Close returns at once when it finds no loop.
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* timer_ = nullptr;
};

}  // namespace

std::unique_ptr<SoundOutput> MakePulseOutput() {
  return std::make_unique<PulseOutput>();
}

}  // namespace ket::sdl
