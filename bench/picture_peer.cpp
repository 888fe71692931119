// Our picture decoder against ffmpeg's, in one process: for every stream, our bounded
// DecodePicture and ffmpeg's mpeg1video decoder (libavcodec, one thread) followed by its
// conversion to 32-bit RGB (libswscale), timed one after the other, so that both see the
// same machine load; each side's time is the thread's processor time. Each set runs twice,
// /full with our full-range conversion (the show's) and /limited with the studio-range one
// (ordinary MPEG-1 video's, `ket-picture decode --range limited`). Each benchmark
// reports both in nanoseconds per pixel and their ratio (ours / ffmpeg's); run with
// --benchmark_repetitions for medians. narrow_share is the share of blocks with AC
// coefficients whose transform ran in 32-bit SIMD lanes, ac_share the share of all blocks
// that had AC coefficients.
//
// The streams: six of ffmpeg's generated patterns (test patterns, bars, a fractal, soft
// waves, a noisy pattern), each coded by ffmpeg's mpeg1video encoder at quantiser
// scale 4 with one slice and with one slice per macroblock row, at 320x240 and at 640x480;
// they are made into a scratch folder when the program starts. Then the show's twelve
// embedded pictures, read from assets/.
//
// ffmpeg's conversion: sws_scale from yuv420p to AV_PIX_FMT_RGB32 (0xAARRGGBB words, the
// layout of our pixels), same size, SWS_POINT, which the unscaled 4:2:0 to RGB path serves
// with chroma repeated over its 2x2 square, as ours does. It reads yuv420p as studio
// range (the program checks that), so the /limited rows compare the same job on both
// sides. Its output buffer is allocated once; ours allocates and clears each picture, as
// DecodePicture's contract asks.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "baseline.h"
#include "picture/decoder_parts.h"
#include "picture/picture.h"

namespace {

struct Stream {
  std::string Name;
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Bytes;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Six patterns x two slice layouts, coded by the ffmpeg program.
std::vector<Stream> FfmpegStreams(int32_t width, int32_t height) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ket_picture_peer_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"testsrc2", "testsrc2=size=" + size},
      {"smptebars", "smptebars=size=" + size},
      {"mandelbrot", "mandelbrot=size=" + size},
      // ffmpeg's own gradients source differs from run to run, so soft waves instead.
      {"waves", "nullsrc=size=" + size +
                    ",geq=lum='128+90*sin(X/37+Y/53)':cb='128+60*cos(X/71)':cr='128+60*sin(Y/45)'"},
      {"sierpinski", "sierpinski=size=" + size + ":seed=7"},
      {"noisy", "testsrc=size=" + size + ",noise=alls=24:all_seed=7"},
  };
  std::vector<Stream> streams;
  for (const auto& [name, source] : sources) {
    for (const bool slicePerRow : {false, true}) {
      const std::filesystem::path file =
          folder / (name + "_" + size + (slicePerRow ? "_rows" : "") + ".m1v");
      const std::string command =
          "ffmpeg -nostdin -v error -y -f lavfi -i \"" + source +
          "\" -frames:v 1 -pix_fmt yuv420p -c:v mpeg1video -q:v 4 -threads 1 " +
          (slicePerRow ? "-slices " + std::to_string((height + 15) / 16) + " " : "") +
          "-f mpeg1video '" + file.string() + "'";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
      }
      streams.push_back({file.stem().string(), width, height, ReadBytes(file)});
    }
  }
  std::filesystem::remove_all(folder);
  return streams;
}

std::vector<Stream> ShowStreams() {
  std::vector<Stream> streams;
  for (int n = 1; n <= 12; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "picture-%02d.m1v", n);
    std::vector<uint8_t> bytes = ReadBytes(std::filesystem::path(KET_ASSET_DIR) / name);
    ket::PictureHeaders headers;
    if (!ket::ReadPictureHeaders(bytes.data(), bytes.size(), headers)) {
      std::fprintf(stderr, "cannot read %s\n", name);
      std::exit(1);
    }
    streams.push_back({name, headers.Width, headers.Height, std::move(bytes)});
  }
  return streams;
}

// ffmpeg's decoder and converter for one picture size, made once.
class FfmpegDecoder {
 public:
  FfmpegDecoder(int32_t width, int32_t height) : width_(width), height_(height) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
    context_ = avcodec_alloc_context3(codec);
    context_->thread_count = 1;
    if (avcodec_open2(context_, codec, nullptr) < 0) Fail("avcodec_open2");
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    scaler_ = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_RGB32,
                             SWS_POINT, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) Fail("sws_getContext");
    int* inverseTable = nullptr;
    int* table = nullptr;
    int sourceFull = -1, targetFull = -1, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler_, &inverseTable, &sourceFull, &table, &targetFull,
                                 &brightness, &contrast, &saturation) < 0 ||
        sourceFull != 0) {
      Fail("sws_getColorspaceDetails (yuv420p read as studio range)");
    }
    rgb_.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  }
  ~FfmpegDecoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
  }
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  // Decodes the stream's picture (the stream carries its sequence_end_code, which makes
  // the decoder give the picture at once) and converts it.
  const uint32_t* Decode(const std::vector<uint8_t>& stream) {
    packet_->data = const_cast<uint8_t*>(stream.data());
    packet_->size = static_cast<int>(stream.size());
    if (avcodec_send_packet(context_, packet_) < 0) Fail("avcodec_send_packet");
    if (avcodec_receive_frame(context_, frame_) < 0) {
      // A stream without the end code: drain the decoder for it.
      avcodec_send_packet(context_, nullptr);
      if (avcodec_receive_frame(context_, frame_) < 0) Fail("avcodec_receive_frame");
    }
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(rgb_.data())};
    const int pitches[1] = {width_ * 4};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, height_, planes, pitches);
    av_frame_unref(frame_);
    avcodec_flush_buffers(context_);
    return rgb_.data();
  }

 private:
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "ffmpeg: %s failed\n", what);
    std::exit(1);
  }

  int32_t width_, height_;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<uint32_t> rgb_;
};

// The thread's own processor time: the machine is shared, and a wall clock would charge
// either side with whatever else ran meanwhile.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return time_point(duration(int64_t{now.tv_sec} * 1000000000 + now.tv_nsec));
  }
};

void RunPeer(benchmark::State& state, const std::vector<Stream>& streams, ket::ColourRange range) {
  int64_t blocks = 0, transformed = 0, narrow = 0;
  for (const Stream& stream : streams) {
    // Timing a decode that stops early would flatter us: each picture must come out whole.
    std::free(ket::DecodePicture(stream.Width, stream.Height, stream.Bytes.data(),
                                 stream.Bytes.size(), range));
    if (ket::DecodedMacroblocks() != (stream.Width + 15) / 16 * ((stream.Height + 15) / 16)) {
      state.SkipWithError((stream.Name + " does not decode whole").c_str());
      return;
    }
    blocks += 6 * int64_t{ket::DecodedMacroblocks()};
    transformed += ket::Decoder.TransformedBlocks;
    narrow += ket::Decoder.NarrowTransforms;
  }
  FfmpegDecoder ffmpeg(streams.front().Width, streams.front().Height);
  int64_t pixels = 0;
  for (const Stream& stream : streams) pixels += int64_t{stream.Width} * stream.Height;
  Clock::duration ours{}, theirs{};
  bool oursFirst = true;
  for (auto _ : state) {
    for (const Stream& stream : streams) {
      // Alternate which goes first, so neither always meets the other's cache leftovers.
      for (int side = 0; side < 2; ++side) {
        const Clock::time_point start = Clock::now();
        if ((side == 0) == oursFirst) {
          uint32_t* block = ket::DecodePicture(stream.Width, stream.Height, stream.Bytes.data(),
                                               stream.Bytes.size(), range);
          benchmark::DoNotOptimize(block);
          std::free(block);
          ours += Clock::now() - start;
        } else {
          benchmark::DoNotOptimize(ffmpeg.Decode(stream.Bytes));
          theirs += Clock::now() - start;
        }
      }
      oursFirst = !oursFirst;
    }
  }
  const double totalPixels = static_cast<double>(pixels) * static_cast<double>(state.iterations());
  const double oursNs = std::chrono::duration<double, std::nano>(ours).count() / totalPixels;
  const double theirsNs = std::chrono::duration<double, std::nano>(theirs).count() / totalPixels;
  state.counters["ours_ns_px"] = oursNs;
  state.counters["ffmpeg_ns_px"] = theirsNs;
  state.counters["ratio"] = oursNs / theirsNs;
  state.counters["narrow_share"] =
      transformed == 0 ? 0.0 : static_cast<double>(narrow) / static_cast<double>(transformed);
  state.counters["ac_share"] = static_cast<double>(transformed) / static_cast<double>(blocks);
}

void BM_Peer320x240(benchmark::State& state, ket::ColourRange range) {
  static const std::vector<Stream> streams = FfmpegStreams(320, 240);
  RunPeer(state, streams, range);
}
BENCHMARK_CAPTURE(BM_Peer320x240, full, ket::ColourRange::Full)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer320x240, limited, ket::ColourRange::Limited)
    ->Unit(benchmark::kMillisecond);

void BM_Peer640x480(benchmark::State& state, ket::ColourRange range) {
  static const std::vector<Stream> streams = FfmpegStreams(640, 480);
  RunPeer(state, streams, range);
}
BENCHMARK_CAPTURE(BM_Peer640x480, full, ket::ColourRange::Full)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer640x480, limited, ket::ColourRange::Limited)
    ->Unit(benchmark::kMillisecond);

void BM_PeerShowPictures(benchmark::State& state, ket::ColourRange range) {
  static const std::vector<Stream> streams = ShowStreams();
  RunPeer(state, streams, range);
}
BENCHMARK_CAPTURE(BM_PeerShowPictures, full, ket::ColourRange::Full)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeerShowPictures, limited, ket::ColourRange::Limited)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return ket::bench::RunBenchmarks(
      argc, argv,
      {{"transform", ket::AvailableTransformKernels().back().Name},
       {"colour", ket::AvailableConvertKernels().back().Name},
       {"colour limited", ket::AvailableLimitedConvertKernels().back().Name}});
}
