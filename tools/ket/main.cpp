// ket: the show. The driver runs the start dialog, the full-screen display and the music on
// the real platform (SDL2, libopenmpt, Dear ImGui) and calls the show's timeline at its
// three steps. It reads vorn.it from the working directory and nothing else.
#include "display/display.h"
#include "platform/sdl/sdl_platform.h"
#include "show/driver.h"
#include "show/timeline.h"

int main() {
  ket::SdlPlatform platform;
  platform.Install(&ket::DisplayResources());
  const ket::ShowOperations show{
      .PrepareShow = ket::PrepareShow,
      .ComposeFrame = ket::ComposeFrame,
      .ReleaseShow = ket::ReleaseShow,
  };
  return ket::WinMain(show);
}
