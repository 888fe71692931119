// sync_server FOLDER: a private PulseAudio with the null sink "ket_sink" (sync_harness.h),
// for as long as this program runs. Prints "PULSE_SERVER=..." on standard output once the
// server answers; SIGTERM or SIGINT stops it. For tests in other languages (the page's,
// the Windows programs') that need the same server.
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "sync/sync_harness.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sync_server FOLDER\n");
    return 2;
  }
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  ket::sync::SoundServer server;
  if (!server.Start(argv[1])) {
    std::fprintf(stderr, "sync_server: %s\n", server.Error().c_str());
    return 1;
  }
  std::printf("PULSE_SERVER=%s\n", server.Environment().c_str());
  std::fflush(stdout);
  while (g_stop == 0) pause();
  return 0;
}
