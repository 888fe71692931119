// sync_lead FRAME_LOG RECORDING_PREFIX REFERENCE.wav: how far the picture ran ahead of the
// sound (sync_harness.h), printed as two lines: the lead's figures, then the frame steps.
// Exit 1 when the recording does not match the reference.
#include <cstdio>

#include "sync/sync_harness.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sync_lead FRAME_LOG RECORDING_PREFIX REFERENCE.wav\n");
    return 2;
  }
  const auto log = ket::sync::LoadFrameLog(argv[1]);
  ket::sync::Recording recording;
  if (!ket::sync::LoadRecording(argv[2], recording)) {
    std::fprintf(stderr, "sync_lead: no recording at %s\n", argv[2]);
    return 1;
  }
  const auto reference = ket::sync::LoadWav(argv[3]);
  const auto lead = ket::sync::MeasureLead(log, recording, reference);
  if (!lead) {
    std::fprintf(stderr, "sync_lead: the recording does not match the reference\n");
    return 1;
  }
  std::printf("%s\n", ket::sync::Describe(*lead).c_str());
  const int32_t toMs = log.empty() ? 0 : log.back().TimeMs;
  std::printf("%s\n", ket::sync::Describe(ket::sync::FrameSteps(log, 1, toMs)).c_str());
  return 0;
}
