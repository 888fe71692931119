#include "platform/platform.h"

namespace ket {

PlatformState Platform;

}  // namespace ket
