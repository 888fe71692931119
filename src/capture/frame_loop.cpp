// The offline frame loop. See frame_loop.h for the contract.
#include "capture/frame_loop.h"

namespace ket {

bool PositionBefore(int32_t orderA, int32_t rowA, int32_t orderB, int32_t rowB) {
  return orderA != orderB ? orderA < orderB : rowA < rowB;
}

uint32_t SamplesForFrame(uint64_t frame, uint32_t fps) {
  // Frame n ends at sample floor((n + 1) x rate / fps); the difference carries the fraction.
  constexpr auto kRate = static_cast<uint64_t>(kCaptureSampleRate);
  const uint64_t end = (frame + 1) * kRate / fps;
  const uint64_t start = frame * kRate / fps;
  return static_cast<uint32_t>(end - start);
}

FrameLoopEnd RunFrameLoop(const ShowOperations& show, MusicClock& clock, uint32_t fps,
                          const FrameSurface& surface, FrameSink& sink,
                          const FrameProgress& progress) {
  FrameLoopEnd end;
  end.End = show.End;
  show.PrepareShow();
  for (;; ++end.Frames) {
    const MusicPosition p = clock.Advance(SamplesForFrame(end.Frames, fps));
    if (clock.Ended()) {
      // The song stopped before the show's end: keep its last sound, but there is no
      // position left to compose a frame from (the player reads order 0 again after the end).
      end.Failure = sink.TakeAudio(clock.Audio());
      // Without an end of its own the show ends with its music: that is no early stop.
      end.SongEnded = show.End.has_value();
      break;
    }
    ComposeOneFrame(show, p);
    surface.Present();
    end.Failure = sink.TakeAudio(clock.Audio());
    if (!end.Failure) end.Failure = sink.TakeFrame(end.Frames, p);
    if (end.Failure) break;
    surface.Clear();
    const bool last =
        (show.End && EndsShow(*show.End, p.MusicOrder, p.MusicRow)) || sink.Complete();
    if (progress) progress(end.Frames + 1, p, last);
    if (last) {
      ++end.Frames;
      break;
    }
  }
  show.ReleaseShow();
  return end;
}

}  // namespace ket
