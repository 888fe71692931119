// common/bands.h — one frame's work shared between this thread and a second core.
//
// Contract:
//  * RunBands(count, work) calls work(band) once for every band in [0, count), in no
//    particular order and possibly two at a time, and returns once every call has returned.
//    The bands must be independent: each writes only its own part of the output, and what
//    it reads nobody writes during the call. Then the output is the same, byte for byte, as
//    that of calling work(0), ..., work(count - 1) in turn.
//  * Where the machine has a second core, a helper thread is started on the first call and
//    kept for the life of the process. The caller takes bands from the first up, the helper
//    from the last down, so that jobs of the same count keep each band on the same core
//    (split in two halves, each in that core's cache), and whichever finishes its half first
//    takes over the rest of the other's, so a busy core holds the other one up for at most
//    a band. Where there is one core, a build without threads (the browser's), a thread
//    that cannot be started, or a call made while another is running (from another thread,
//    or from inside a band), the bands all run on the calling thread, in order.
//  * Nothing is allocated per call; work is called through a reference and not copied.
//  * BandThreads() is 2 when the helper runs, else 1 (it starts the helper if it can).
//    AllowBandHelper(false) makes every later call run its bands in order on the calling
//    thread, as on one core (for comparing the two, and timing the one); true, the default,
//    lets the helper take bands again. count must lie in 0..65535.
//  * BandWorker() tells a band which thread runs it, so that it can keep scratch of its own
//    (a table each core builds and reads in its own cache) instead of sharing one: it is 1
//    on the helper and 0 on every other thread. Bands of one call that may run at the same
//    time always see different workers.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

namespace ket {

using BandFn = void (*)(void* context, int32_t band);
void RunBandsOf(int32_t count, BandFn run, void* context);
int32_t BandThreads();
int32_t BandWorker();
void AllowBandHelper(bool allowed);

template <typename Work>
void RunBands(int32_t count, Work&& work) {
  RunBandsOf(
      count,
      [](void* context, int32_t band) {
        (*static_cast<std::remove_reference_t<Work>*>(context))(band);
      },
      const_cast<void*>(static_cast<const void*>(std::addressof(work))));
}

}  // namespace ket
