// platform/sdl/sdl_platform.h — the real platform: SDL2 for the window, input, message
// boxes and the full-screen display, libopenmpt for the music, Dear ImGui for the dialog
// (Windows' own dialog manager on Windows).
//
// Contract:
//  * SdlPlatform owns one implementation of each interface; Install() points Platform at
//    them and gives their dialogs the resource table; the destructor closes what is still
//    open.
//  * Only a real video driver counts as a display: with SDL's "offscreen" or "dummy" driver
//    (no display available) windows, dialogs and the display device fail, and message boxes
//    become one line "caption: text" on standard error. Debugger lines go to standard error.
//    HasDisplay() tells whether a real video driver is there. NoDisplayReason() says why
//    not, as the start of advice a message can end ("set DISPLAY to a running X display";
//    "SDL_VIDEODRIVER names the video driver 'x', which cannot start (SDL's reason)"; "the
//    display DISPLAY=:9 names cannot be opened (SDL's reason)"), empty when there is one.
//  * ChooseVideoDrivers() (the constructor calls it; a program using SDL on its own may)
//    points SDL at the display systems the environment names, X11 for DISPLAY and Wayland
//    for WAYLAND_DISPLAY, unless SDL_VIDEODRIVER already chooses. With neither, SDL gets
//    only its offscreen driver, so "no display" is found at once and quietly instead of by
//    probing systems that are not there (and print their own complaints).
//  * The display is a full-screen-desktop window showing the chosen mode as common/fit.h's
//    FitPicture places it on the desktop's pixels (whole numbers, sharp, where they fill
//    enough, else fitted and smoothed), letterboxed, from a streaming texture in the depth's
//    own layout; Flip presents it, paced by vsync where the display has it.
//  * AttachToParentConsole(): on Windows, a window program (no console of its own) started
//    from a console writes its standard output and errors there unless they already go
//    somewhere; elsewhere it does nothing. Call it first in main.
//  * On Windows, SDL's video is always its Windows driver, and message boxes are the
//    system's MessageBox with the type the show asks for.
//  * The start dialog is drawn at the display's scale (on X11 the Xft.dpi resource): at 192
//    dots per inch (200%) twice the size, with a font made for that size. On Windows it is
//    a dialog of the system's dialog manager, with its standard controls, keys, font, theme
//    and DPI scaling. DisplayScale() is the display's scale (Windows's DPI setting, on X11
//    the Xft.dpi resource), 1 to 4, for a program's own windows (it starts SDL's video if
//    need be; 1 without a real display).
//  * Escape and other keys become kMsgKeyDown, a close request kMsgClose, an exposure
//    kMsgPaint, all for the window they belong to.
//  * Music: one module at a time rendered by the sound output's callback at the Init rate,
//    16-bit stereo: on Linux PulseAudio, else ALSA (SDL_AUDIODRIVER "pulseaudio", "alsa" or
//    "dummy" chooses one; other names go to SDL's own audio, as on Windows). The position is
//    the one heard when the frame being drawn reaches the screen (player_library.h);
//    GetCurrentVU is clamped to 0..1. Without a usable sound device Init still succeeds: the
//    music is rendered in silence at the steady clock's pace, and once the song plays one
//    line on standard error says so; a device lost mid-song gives one line too, and the
//    song carries on in silence at the same pace. OpenSoundOutput gives a program that
//    renders its own sound (the studio) the same output. Errors: already initialised 1,
//    not initialised 2, audio cannot start at all 3, file missing 9, not a module 10,
//    unreadable, broken or cut short (ModuleCutShort) 11, out of memory or a file over
//    256 MiB 12, bad argument 14.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/resources.h"
#include "platform/sound_output.h"

namespace ket {

class SdlPlatform {
 public:
  SdlPlatform();
  ~SdlPlatform();
  SdlPlatform(const SdlPlatform&) = delete;
  SdlPlatform& operator=(const SdlPlatform&) = delete;

  void Install(const ResourceTable* resources);

  OsServices& Os();
  DisplayDevice& Display();
  MusicLibrary& Music();

  bool HasDisplay() const;
  static std::string NoDisplayReason();

  static void ChooseVideoDrivers();
  static float DisplayScale();
  static void AttachToParentConsole();
  // The sound output the music would play through (the same choice, SDL_AUDIODRIVER
  // included), opened at rateHz with `render` for a program that renders its own sound; the
  // rate granted in grantedHz. Null, with the reasons in failure, when none opens (or
  // SDL_AUDIODRIVER asks for silence).
  static std::unique_ptr<SoundOutput> OpenSoundOutput(int32_t rateHz,
                                                      const SoundOutput::Render& render,
                                                      int32_t& grantedHz, std::string& failure);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace ket
