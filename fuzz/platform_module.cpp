// Fuzzes the check that a module file holds everything it points at, on arbitrary bytes
// (the seeds are whole and damaged modules). It must stay inside the bytes and finish, and
// it must be monotonic: a file that is not cut short stays so when more bytes follow it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reading one byte past the end is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  if (ket::ModuleCutShort(bytes)) return 0;
  std::vector<uint8_t> longer = bytes;
  longer.resize(size + 64, 0xA5);
  if (ket::ModuleCutShort(longer)) std::abort();
  return 0;
}
