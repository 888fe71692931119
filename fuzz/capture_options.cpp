// The capture's command line from arbitrary bytes: the input split at NUL bytes is the
// argument list. Whatever the arguments, the parser answers with options, help, the version
// or one line of error, and accepted options lie in their documented ranges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t k = 0; k < size && args.size() < 64; ++k) {
    if (data[k] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[k]));
    }
  }
  const ket::ParsedCaptureOptions parsed = ket::ParseCaptureOptions(args);
  if (parsed.Error) {
    if (parsed.Help || parsed.Version || parsed.Error->empty() ||
        parsed.Error->find('\n') != std::string::npos) {
      __builtin_trap();
    }
    return 0;
  }
  if (parsed.Help && parsed.Version) __builtin_trap();
  if (parsed.Help || parsed.Version) return 0;
  const ket::CaptureOptions& o = parsed.Options;
  const bool screen = (o.Width == 320 && o.Height == 240) || (o.Width == 640 && o.Height == 480);
  const bool depth = o.Depth == 15 || o.Depth == 16 || o.Depth == 24 || o.Depth == 32;
  if (!screen || !depth || o.Fps < 1 || o.Fps > 1000) __builtin_trap();
  if ((o.Mode == ket::CaptureOutput::At) == o.At.empty()) __builtin_trap();
  for (const ket::CapturePosition& at : o.At) {
    if (at.Order < 0 || at.Order > 255 || at.Row < 0 || at.Row > 1023 || at.Path.empty()) {
      __builtin_trap();
    }
  }
  if (o.Mode == ket::CaptureOutput::Frames && o.Out.empty()) __builtin_trap();
  return 0;
}
