// sync_record PREFIX [SOURCE]: records a PulseAudio source (the null sink's monitor,
// "ket_sink.monitor", unless named) on the server PULSE_SERVER names, until SIGTERM or
// SIGINT, into PREFIX.raw and PREFIX.times (see sync_harness.h). Prints "recording" on
// standard output once the stream runs.
//
// The stream is connected without asking for low latency: that would lower the sink's
// latency for every stream on it, the measured player's too.
#include <pulse/pulseaudio.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kFrameBytes = 4;
constexpr uint32_t kRateHz = 44100;
constexpr pa_usec_t kTimingIntervalUs = 20000;

std::atomic<bool> g_stop{false};

struct Recorder {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  std::FILE* raw = nullptr;
  std::FILE* times = nullptr;
  std::atomic<bool> failed{false};
};

void ContextState(pa_context* context, void* userdata) {
  auto* r = static_cast<Recorder*>(userdata);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) r->failed = true;
  pa_threaded_mainloop_signal(r->loop, 0);
}

void StreamState(pa_stream* stream, void* userdata) {
  auto* r = static_cast<Recorder*>(userdata);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) r->failed = true;
  pa_threaded_mainloop_signal(r->loop, 0);
}

void Read(pa_stream* stream, size_t, void* userdata) {
  auto* r = static_cast<Recorder*>(userdata);
  const void* data = nullptr;
  size_t bytes = 0;
  while (pa_stream_readable_size(stream) > 0) {
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    if (data != nullptr) {
      std::fwrite(data, 1, bytes, r->raw);
    } else {
      // A hole: the frames were lost, so the file keeps their place with silence.
      const std::vector<char> zeros(bytes, 0);
      std::fwrite(zeros.data(), 1, bytes, r->raw);
    }
    pa_stream_drop(stream);
  }
}

void Timing(pa_stream* stream, int success, void* userdata) {
  auto* r = static_cast<Recorder*>(userdata);
  const pa_timing_info* t = success ? pa_stream_get_timing_info(stream) : nullptr;
  if (t == nullptr || t->write_index_corrupt) return;
  // The frame at the write index was captured source_usec before the stamp; a monitor
  // captures the sink's audio sink_usec before it leaves the sink.
  const double frame = static_cast<double>(t->write_index) / kFrameBytes;
  const double leftUs = static_cast<double>(t->timestamp.tv_sec) * 1e6 +
                        static_cast<double>(t->timestamp.tv_usec) -
                        static_cast<double>(t->source_usec) + static_cast<double>(t->sink_usec);
  std::fprintf(r->times, "%.1f %.1f\n", frame, leftUs);
}

void Tick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata) {
  auto* r = static_cast<Recorder*>(userdata);
  if (pa_operation* op = pa_stream_update_timing_info(r->stream, &Timing, r)) {
    pa_operation_unref(op);
  }
  pa_context_rttime_restart(r->context, event, pa_rtclock_now() + kTimingIntervalUs);
}

void OnSignal(int) {
  g_stop = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: sync_record PREFIX [SOURCE]\n");
    return 2;
  }
  const std::string prefix = argv[1];
  const std::string source = argc == 3 ? argv[2] : "ket_sink.monitor";
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  Recorder r;
  r.raw = std::fopen((prefix + ".raw").c_str(), "wb");
  r.times = std::fopen((prefix + ".times").c_str(), "w");
  if (r.raw == nullptr || r.times == nullptr) {
    std::fprintf(stderr, "sync_record: cannot write %s.*\n", prefix.c_str());
    return 1;
  }
  r.loop = pa_threaded_mainloop_new();
  r.context = pa_context_new(pa_threaded_mainloop_get_api(r.loop), "sync_record");
  pa_context_set_state_callback(r.context, &ContextState, &r);
  pa_threaded_mainloop_lock(r.loop);
  if (pa_context_connect(r.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(r.loop) < 0) {
    std::fprintf(stderr, "sync_record: no sound server\n");
    return 1;
  }
  while (pa_context_get_state(r.context) != PA_CONTEXT_READY && !r.failed) {
    pa_threaded_mainloop_wait(r.loop);
  }
  if (r.failed) {
    pa_threaded_mainloop_unlock(r.loop);
    std::fprintf(stderr, "sync_record: %s\n", pa_strerror(pa_context_errno(r.context)));
    return 1;
  }
  const pa_sample_spec spec{.format = PA_SAMPLE_S16LE, .rate = kRateHz, .channels = 2};
  r.stream = pa_stream_new(r.context, "sync_record", &spec, nullptr);
  pa_stream_set_state_callback(r.stream, &StreamState, &r);
  pa_stream_set_read_callback(r.stream, &Read, &r);
  const pa_buffer_attr attr{.maxlength = static_cast<uint32_t>(-1),
                            .tlength = static_cast<uint32_t>(-1),
                            .prebuf = static_cast<uint32_t>(-1),
                            .minreq = static_cast<uint32_t>(-1),
                            .fragsize = 128 * kFrameBytes};
  pa_stream_connect_record(r.stream, source.c_str(), &attr, PA_STREAM_NOFLAGS);
  while (pa_stream_get_state(r.stream) == PA_STREAM_CREATING && !r.failed) {
    pa_threaded_mainloop_wait(r.loop);
  }
  if (r.failed) {
    pa_threaded_mainloop_unlock(r.loop);
    std::fprintf(stderr, "sync_record: %s\n", pa_strerror(pa_context_errno(r.context)));
    return 1;
  }
  pa_context_rttime_new(r.context, pa_rtclock_now() + kTimingIntervalUs, &Tick, &r);
  pa_threaded_mainloop_unlock(r.loop);
  std::printf("recording\n");
  std::fflush(stdout);
  while (!g_stop && !r.failed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pa_threaded_mainloop_stop(r.loop);
  if (r.failed) {
    std::fprintf(stderr, "sync_record: the stream ended: %s\n",
                 pa_strerror(pa_context_errno(r.context)));
  }
  std::fclose(r.raw);
  std::fclose(r.times);
  pa_stream_disconnect(r.stream);
  pa_stream_unref(r.stream);
  pa_context_disconnect(r.context);
  pa_context_unref(r.context);
  pa_threaded_mainloop_free(r.loop);
  // A server that went away ends the recording too; what was recorded stays usable.
  return 0;
}
