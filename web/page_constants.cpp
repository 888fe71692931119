// Writes page_constants.mjs, the numbers the page's script shares with the program: the
// kinds of dialog control, the command Escape sends, the page events and virtual keys the
// page hands in, and the size of a dialog unit. The values are read here from the program's
// own headers, so the script can never disagree with the C++ side; only the names are listed
// by hand (a control kind the page must tell apart needs its line below).
//   node page_constants.js OUT_FILE
#include <cstdio>
#include <initializer_list>

#include "platform/dialog_units.h"
#include "platform/os.h"
#include "platform/resources.h"
#include "platform/web/page_bridge.h"

namespace {

struct Entry {
  const char* Name;
  double Value;
};

template <typename Enum>
constexpr double Of(Enum value) {
  return static_cast<double>(static_cast<long long>(value));
}

// One frozen object of named numbers.
void WriteGroup(std::FILE* out, const char* comment, const char* name,
                std::initializer_list<Entry> entries) {
  std::fprintf(out, "\n// %s\nexport const %s = Object.freeze({\n", comment, name);
  for (const Entry& entry : entries) std::fprintf(out, "  %s: %.9g,\n", entry.Name, entry.Value);
  std::fprintf(out, "});\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_constants OUT_FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "page_constants: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// The numbers the page shares with the program, written by the build from the "
               "program's\n// headers (web/page_constants.cpp): do not edit.\n");
  using ket::ControlKind;
  WriteGroup(out, "A dialog control's kind, as ket_page_dialog_control hands it over.",
             "ControlKind",
             {{"PushButton", Of(ControlKind::PushButton)},
              {"DefaultPushButton", Of(ControlKind::DefaultPushButton)},
              {"AutoRadioButton", Of(ControlKind::AutoRadioButton)},
              {"Bitmap", Of(ControlKind::Bitmap)}});
  WriteGroup(out, "The commands the dialog machinery itself sends.", "Command",
             {{"Ok", ket::kCommandOk}, {"Cancel", ket::kCommandCancel}});
  WriteGroup(out, "The kinds of event the page queues for ket_page_poll_event.", "PageEvent",
             {{"Key", ket::web::kPageEventKey}, {"Close", ket::web::kPageEventClose}});
  WriteGroup(out, "Virtual keys; letters and digits are their upper-case ASCII codes.",
             "VirtualKey",
             {{"Escape", Of(ket::kKeyEscape)},
              {"Return", Of(ket::kKeyReturn)},
              {"Space", Of(ket::kKeySpace)},
              {"Other", Of(ket::kKeyOther)}});
  WriteGroup(out, "Pixels per dialog unit at the dialog font's size, across and down.",
             "DialogUnit",
             {{"PixelsX", static_cast<double>(ket::kPixelsPerDialogUnitX)},
              {"PixelsY", static_cast<double>(ket::kPixelsPerDialogUnitY)}});
  const bool written = std::fclose(out) == 0;
  if (!written) std::fprintf(stderr, "page_constants: cannot write %s\n", argv[1]);
  return written ? 0 : 1;
}
