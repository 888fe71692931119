/*
 * Defines the process-wide state; resetting drops its pointers without freeing them.
 */
#include "common/screen.h"

namespace ket {

ScreenState Screen;
ShowState Show;
TableState Tables;

void ResetSharedState() {
  Screen = ScreenState{};
  Show = ShowState{};
  Tables = TableState{};
}

}  // namespace ket
