#include "platform/resources.h"

#include <algorithm>

#include "platform/os.h"

namespace ket {

// Plain find_if rather than the ranges form: the browser's C++ library predates it.
const DialogTemplate* ResourceTable::FindDialog(int32_t id) const {
  const auto it =
      std::find_if(Dialogs.begin(), Dialogs.end(), [id](const auto& d) { return d.Id == id; });
  return it == Dialogs.end() ? nullptr : it->Template;
}

const BitmapResource* ResourceTable::FindBitmap(int32_t id) const {
  const auto it =
      std::find_if(Bitmaps.begin(), Bitmaps.end(), [id](const auto& b) { return b.Id == id; });
  return it == Bitmaps.end() ? nullptr : it->Bitmap;
}

DialogButtons::DialogButtons(const DialogTemplate& dialog)
    : dialog_(dialog), states_(dialog.Controls.size(), kButtonUnchecked) {
  int32_t group = 0;
  for (size_t i = 0; i < dialog.Controls.size(); ++i) {
    // The first control opens the first group even without the flag.
    if (i > 0 && dialog.Controls[i].Group) ++group;
    groups_.push_back(group);
  }
}

bool DialogButtons::Check(int32_t id, uint32_t state) {
  bool found = false;
  for (size_t i = 0; i < dialog_.Controls.size(); ++i) {
    if (dialog_.Controls[i].Id == id) {
      states_[i] = state;
      found = true;
    }
  }
  return found;
}

uint32_t DialogButtons::IsChecked(int32_t id) const {
  for (size_t i = 0; i < dialog_.Controls.size(); ++i) {
    if (dialog_.Controls[i].Id == id) return states_[i];
  }
  return kButtonUnchecked;
}

void DialogButtons::Click(int32_t id) {
  for (size_t i = 0; i < dialog_.Controls.size(); ++i) {
    const DialogControl& clicked = dialog_.Controls[i];
    if (clicked.Id != id || clicked.Kind != ControlKind::AutoRadioButton) continue;
    for (size_t j = 0; j < dialog_.Controls.size(); ++j) {
      if (groups_[j] == groups_[i] && dialog_.Controls[j].Kind == ControlKind::AutoRadioButton) {
        states_[j] = kButtonUnchecked;
      }
    }
    states_[i] = kButtonChecked;
    return;
  }
}

int32_t DialogButtons::DefaultButton() const {
  for (const DialogControl& control : dialog_.Controls) {
    if (control.Kind == ControlKind::DefaultPushButton) return control.Id;
  }
  return kCommandOk;
}

}  // namespace ket
