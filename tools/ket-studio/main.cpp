// ket-studio [SHOW-DIR] [--fps N] [--size WxH] [--shot FILE] [--frame-log LOG]: a show in a
// window, for the person making it (ket's own, or a project made with ket_add_show, whose scenes
// are rebuilt and swapped in when a source is saved; a failed build or a crash keeps the running
// code). The show plays with its music and can be paused, sought by rows and orders, stepped a
// frame at a time and looped; every frame shown after a seek, pause or step is the frame
// `ket-capture --at` makes of that position at the same frame rate, byte for byte, because the
// frames before it are replayed from the start (studio/studio_clock.h). While it plays, the frame
// shown is the one whose moment is heard when it reaches the screen, by the show's own music
// clock (studio/studio_music.h).
//   --fps N       the frame rate the show is replayed and captured at (default 60)
//   --size WxH    the show's screen, 640x480 (default) or 320x240, fitted to the window
//   --shot FILE   where F12 writes the current frame as a PNG (default ket-studio.png)
//   --frame-log LOG  a line per frame shown, as ket writes it (show/frame_log.h)
// Keys: Space play/pause; Left/Right a row; Up/Down 16 rows; PgUp/PgDn an order; Home the
// start; ',' / '.' a frame back / on (pausing); '[' / ']' the loop's in / out row, L loop on
// or off; G then ORDER:ROW and Enter goes there; Tab the overlay; F12 the shot; Escape or
// closing the window quits. Bad arguments exit with 2, a failure while working with 1.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/capture_display.h"
#include "capture/outputs.h"
#include "common/command_line.h"
#include "common/files.h"
#include "common/fit.h"
#include "common/png.h"
#include "common/screen.h"
#include "common/target.h"
#include "common/version.h"
#include "ket-studio/overlay.h"
#include "ket-studio/show_project.h"
#include "ket-studio/track_panel.h"
#include "platform/present_lead.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/silent_output.h"
#include "show/frame_log.h"
#include "show/music.h"
#include "show/timeline.h"
#include "studio/studio_clock.h"
#include "studio/studio_music.h"

namespace {

constexpr const char* kProgram = "ket-studio";
constexpr ket::CommandLineOption kOptions[] = {
    {"--fps", true}, {"--size", true}, {"--shot", true}, {"--frame-log", true}};
constexpr const char* kHelp =
    "usage: ket-studio [SHOW-DIR] [--fps N] [--size WxH] [--shot FILE] [--frame-log LOG]\n"
    "Plays a show in a window with exact seek, pause, step and loop: every frame shown\n"
    "after a seek, pause or step is the one ket-capture --at makes of that position.\n"
    "Without SHOW-DIR it opens ket's own show. SHOW-DIR is a project made with\n"
    "ket_add_show (or its build folder): when one of its sources is saved, the studio\n"
    "rebuilds its scenes and swaps them in at the same position.\n"
    "  --fps N       the frame rate, 1 to 1000 (default 60)\n"
    "  --size WxH    the show's screen, 640x480 (default) or 320x240\n"
    "  --shot FILE   where F12 writes the current frame as a PNG (default ket-studio.png)\n"
    "  --frame-log LOG\n"
    "                append a line per frame shown to LOG: the wall-clock time in\n"
    "                microseconds since 1970 just after it reached the window, then the\n"
    "                order, row, time in ms and level it was drawn from\n"
    "  -h, --help    this help\n"
    "      --version the version\n"
    "Keys: Space play/pause, Left/Right a row, Up/Down 16 rows, PgUp/PgDn an order,\n"
    "Home the start, ',' '.' a frame back/on, '[' ']' loop in/out, L loop on/off,\n"
    "G go to ORDER:ROW (Enter), Tab the overlay, F12 the shot, Escape quits.\n";
constexpr const char* kOverlayFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int32_t kSampleRate = 44100;

struct Options {
  uint32_t Fps = 60;
  int32_t Width = 640;
  int32_t Height = 480;
  std::string Shot = "ket-studio.png";
  std::string FrameLog;  // empty for none
  std::string ShowDir;   // a show project's folder, or empty for ket's own show
};

std::optional<std::string> ReadOptions(const ket::ParsedCommandLine& line, Options& options) {
  if (!line.Positionals.empty()) options.ShowDir = line.Positionals[0];
  if (const auto fps = line.Value("--fps")) {
    const std::optional<int64_t> value = ket::WholeNumber(*fps);
    if (!value || *value < 1 || *value > 1000) {
      return "bad frame rate " + ket::Quoted(*fps) + ": expected a whole number from 1 to 1000";
    }
    options.Fps = static_cast<uint32_t>(*value);
  }
  if (const auto size = line.Value("--size")) {
    if (*size == "640x480" || *size == "320x240") {
      options.Width = *size == "640x480" ? 640 : 320;
      options.Height = *size == "640x480" ? 480 : 240;
    } else {
      return "bad size " + ket::Quoted(*size) + ": expected 640x480 or 320x240";
    }
  }
  if (const auto shot = line.Value("--shot")) {
    if (shot->empty()) return "option '--shot' needs a file name";
    options.Shot = *shot;
  }
  if (const auto log = line.Value("--frame-log")) {
    if (log->empty()) return "option '--frame-log' needs a file name";
    options.FrameLog = *log;
  }
  return std::nullopt;
}

// "ORDER:ROW" as typed after G, or nothing.
std::optional<std::pair<int32_t, int32_t>> TypedPosition(std::string_view text) {
  const size_t colon = text.find(':');
  const auto order = ket::WholeNumber(text.substr(0, colon));
  const auto row = colon == std::string_view::npos ? std::optional<int64_t>(0)
                                                   : ket::WholeNumber(text.substr(colon + 1));
  if (!order || !row || *order < 0 || *order > 255 || *row < 0 || *row > 1023) return std::nullopt;
  return std::pair{static_cast<int32_t>(*order), static_cast<int32_t>(*row)};
}

// The song through the desktop's sound output (the one the show plays through), or, without
// a sound device, through the silent output the steady clock paces, so that the picture
// follows the music's heard position either way.
std::optional<std::string> OpenMusic(const std::string& module, uint32_t fps,
                                     const ket::SongFrameList& song, ket::StudioMusic& music) {
  if (auto failure = music.Open(module, fps, song.RowSeconds)) return failure;
  std::string failure;
  int32_t rateHz = 0;
  std::unique_ptr<ket::SoundOutput> output =
      ket::SdlPlatform::OpenSoundOutput(kSampleRate, music.Renderer(), rateHz, failure);
  if (output == nullptr) {
    std::fprintf(stderr, "%s: playing without sound: %s\n", kProgram, failure.c_str());
    output = ket::MakeSilentOutput();
    rateHz = output->Open(kSampleRate, music.Renderer());
  }
  music.Attach(std::move(output), rateHz);
  return std::nullopt;
}

// "-0.25" or "1e3" as typed, or nothing.
std::optional<float> TypedValue(const std::string& text) {
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string ValueText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", static_cast<double>(value));
  return text;
}

std::string KeyText(const ket::TrackKey& key) {
  char row[32];
  std::snprintf(row, sizeof row, "%d:%g", key.At.Order, key.At.Row);
  return std::string(row) + " " + ValueText(key.Value) + " " +
         std::string(ket::KeyShapeName(key.Shape));
}

// The panel's keys; true when the key was the panel's. Edits set panel.Changed, a save or a
// refused value panel.Said.
bool HandlePanelKey(ket::TrackPanel& panel, const SDL_Keysym& key, const ket::TrackPosition& at) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  if (panel.Typing) {
    if (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) {
      if (const std::optional<float> value = TypedValue(*panel.Typing)) {
        panel.Changed = panel.SetValue(at, *value);
      } else {
        panel.Said = "not a number: " + *panel.Typing;
        panel.SaidError = true;
      }
      panel.Typing.reset();
    } else if (key.sym == SDLK_ESCAPE) {
      panel.Typing.reset();
    } else if (key.sym == SDLK_BACKSPACE && !panel.Typing->empty()) {
      panel.Typing->pop_back();
    }
    return true;  // every other key goes into the value
  }
  if (ctrl && key.sym == SDLK_s) {
    const std::optional<std::string> error = panel.Save();
    panel.Said = error ? *error : "saved " + panel.File();
    panel.SaidError = error.has_value();
    return true;
  }
  if (ctrl && (key.sym == SDLK_UP || key.sym == SDLK_DOWN)) {
    panel.Focus(key.sym == SDLK_UP ? -1 : 1);
    return true;
  }
  if (ctrl && (key.sym == SDLK_LEFT || key.sym == SDLK_RIGHT)) {
    panel.Changed = panel.MoveKey(at, key.sym == SDLK_LEFT ? -1 : 1);
    return true;
  }
  switch (key.sym) {
    case SDLK_k:
      panel.Changed = panel.AddKey(at);
      return true;
    case SDLK_DELETE:
      panel.Changed = panel.DeleteKey(at);
      return true;
    case SDLK_i:
      panel.Changed = panel.CycleShape(at);
      return true;
    case SDLK_v:
      panel.Typing = std::string();
      return true;
    default:
      return false;
  }
}

ket::TrackPanelView PanelView(const std::optional<ket::TrackPanel>& panel,
                              const ket::TrackPosition& at) {
  ket::TrackPanelView view;
  const std::optional<std::string> name = panel ? panel->Focused() : std::nullopt;
  if (!name) return view;
  const std::vector<std::string> names = panel->Names();
  const size_t index =
      static_cast<size_t>(std::find(names.begin(), names.end(), *name) - names.begin());
  view.Track =
      *name + " (" + std::to_string(index + 1) + " of " + std::to_string(names.size()) + ")";
  const ket::Track& track = panel->Tracks().Tracks.at(*name);
  view.Value = ValueText(track.ValueAt(at, panel->Tracks().Rows));
  const ket::TrackKey* before = track.KeyAtOrBefore(at);
  if (before != nullptr && before->At == at) {
    view.Keys = "key here: " + KeyText(*before);
  } else {
    const auto after = std::find_if(track.Keys().begin(), track.Keys().end(),
                                    [&](const ket::TrackKey& key) { return at < key.At; });
    view.Keys = "no key here; before " + (before ? KeyText(*before) : std::string("none")) +
                ", after " + (after != track.Keys().end() ? KeyText(*after) : std::string("none"));
  }
  view.Unsaved = panel->Unsaved();
  view.Typing = panel->Typing;
  return view;
}

// A picture laid over the frame (the overlay, the track panel), kept as a texture of its size.
struct Layer {
  SDL_Texture* Texture = nullptr;
  int32_t Width = 0, Height = 0;
  // Before the renderer goes, which takes its textures with it.
  void Release() {
    if (Texture != nullptr) SDL_DestroyTexture(Texture);
    Texture = nullptr;
  }
  void Draw(SDL_Renderer* renderer, const ket::OverlayImage& image, int x, int y) {
    if (Texture == nullptr || Width != image.Width || Height != image.Height) {
      if (Texture != nullptr) SDL_DestroyTexture(Texture);
      Texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  image.Width, image.Height);
      if (Texture == nullptr) return;
      SDL_SetTextureBlendMode(Texture, SDL_BLENDMODE_BLEND);
      Width = image.Width;
      Height = image.Height;
    }
    SDL_UpdateTexture(Texture, nullptr, image.Argb.data(), image.Width * 4);
    const SDL_Rect place = {x, y, image.Width, image.Height};
    SDL_RenderCopy(renderer, Texture, nullptr, &place);
  }
};

struct Window {
  SDL_Window* Handle = nullptr;
  SDL_Renderer* Renderer = nullptr;
  SDL_Texture* Frame = nullptr;
  Layer Overlay, Panel;
  ~Window() {
    Overlay.Release();
    Panel.Release();
    if (Frame != nullptr) SDL_DestroyTexture(Frame);
    if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
    if (Handle != nullptr) SDL_DestroyWindow(Handle);
  }
};

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// What the studio plays: ket's own show, or a project's module with what it needs to be
// rebuilt and swapped.
struct Playing {
  // First, so that it is unloaded last: Show holds code of it.
  std::unique_ptr<ket::ShowModule> Module;
  ket::ShowOperations Show;  // the clock plays whatever this holds
  std::optional<ket::ShowProject> Project;
  std::string Music;
};

int Run(const Options& options, Playing& playing) {
  ket::ShowOperations& show = playing.Show;
  const std::string& module = playing.Music;
  auto listed = ket::SongFrames(module, options.Fps, show.End);
  if (auto* error = std::get_if<std::string>(&listed)) return ket::RuntimeError(kProgram, *error);
  ket::SongFrameList song = std::move(std::get<ket::SongFrameList>(listed));

  ket::SdlPlatform::ChooseVideoDrivers();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    return ket::RuntimeError(kProgram, std::string("cannot open a window: ") + SDL_GetError());
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
      std::strcmp(driver, "dummy") == 0) {
    SDL_Quit();
    return ket::RuntimeError(kProgram, "no display to open a window on (set DISPLAY)");
  }
  ket::TextFont font;
  if (const auto error = ket::ReadFont(kOverlayFont, font)) {
    std::fprintf(stderr, "%s: the overlay has no lettering: %s\n", kProgram, error->c_str());
  }
  const float scale = ket::SdlPlatform::DisplayScale();
  int status = 0;
  {
    // The show draws on an offscreen display of its own, as in the capture, so its frames
    // pass the same presentation and a shot is the capture's PNG of that frame.
    ket::CaptureDisplay display(options.Width, options.Height, 32, kProgram);
    Window window;
    const std::string title =
        playing.Project ? "ket-studio: " + playing.Project->Name : std::string("ket-studio");
    window.Handle = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     static_cast<int>(static_cast<float>(options.Width) * scale),
                                     static_cast<int>(static_cast<float>(options.Height) * scale),
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window.Handle != nullptr) {
      window.Renderer = SDL_CreateRenderer(window.Handle, -1, SDL_RENDERER_PRESENTVSYNC);
    }
    if (window.Renderer != nullptr) {
      window.Frame = SDL_CreateTexture(window.Renderer, SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, options.Width, options.Height);
    }
    if (!display.Opened() || window.Frame == nullptr) {
      status = ket::RuntimeError(kProgram, std::string("cannot open a window: ") + SDL_GetError());
    } else {
      ket::StudioMusic music;
      if (auto failure = OpenMusic(module, options.Fps, song, music)) {
        status = ket::RuntimeError(kProgram, *failure);
        SDL_Quit();
        return status;
      }
      ket::FrameLog frameLog;
      if (!options.FrameLog.empty() && !frameLog.Open(options.FrameLog)) {
        status = ket::RuntimeError(kProgram, "cannot write the frame log " +
                                                 ket::Quoted(options.FrameLog) + ": " +
                                                 frameLog.Error());
        SDL_Quit();
        return status;
      }
      // From reading the music's position to the frame in the window: the music answers with
      // the moment the frame will be seen.
      ket::PresentLead lead;
      // A project's code runs guarded: a fault in it is reported, not the end of the studio.
      const auto guarded = [&](const std::function<void()>& call) -> std::optional<std::string> {
        if (!playing.Project) {
          call();
          return std::nullopt;
        }
        return ket::Guarded(call);
      };
      if (auto fault = guarded([&] { show.PrepareShow(); })) {
        status = ket::RuntimeError(kProgram, "the show crashed (" + *fault + ") preparing");
        SDL_Quit();
        return status;
      }
      display.Clear();
      ket::StudioClock clock(show, song.Positions, options.Fps);
      // Live reload: the sources' newest time when last built, a build running, and the
      // module in use before the last swap (kept until the new one has drawn a frame).
      auto builtSources = playing.Project ? ket::NewestSource(*playing.Project)
                                          : std::filesystem::file_time_type::min();
      std::future<ket::ModuleBuild> building;
      std::chrono::steady_clock::time_point savedAt;
      std::unique_ptr<ket::ShowModule> previous;
      bool reloadPending = false;
      auto checkedSources = std::chrono::steady_clock::now();
      ket::OverlayState overlay;
      // The track panel, for a project with a tracks file: its edits show at once (the
      // scenes read the panel's tracks through the override) and Ctrl+S saves them.
      std::optional<ket::TrackPanel> tracks;
      const auto readTracks = [&] {
        ket::SetTrackOverride(nullptr);
        tracks.reset();
        if (!playing.Project || playing.Project->Tracks.empty()) return;
        std::vector<uint8_t> bytes;
        if (auto error = ket::ReadBinaryFile(playing.Project->Tracks, bytes)) {
          overlay.Message = *error;
          return;
        }
        auto parsed = ket::ParseTracks({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        if (auto* error = std::get_if<ket::TrackParseError>(&parsed)) {
          overlay.Message = playing.Project->Tracks + " " + error->Message;
          overlay.MessageIsError = true;
          return;
        }
        tracks.emplace(std::get<ket::TrackSet>(std::move(parsed)), playing.Project->Tracks);
      };
      readTracks();
      bool panelShown = false;
      const auto here = [&] {
        const ket::MusicPosition& p = clock.PositionOf(clock.Wanted());
        return ket::TrackPosition{p.MusicOrder, static_cast<double>(p.MusicRow)};
      };
      const auto tracksChanged = [&] {
        ket::SetTrackOverride(&tracks->Tracks());
        clock.Restart();
      };
      // Back to the module that ran before the last swap, prepared afresh, after a fault in
      // the new one.
      const auto fallBack = [&](const std::string& fault, const char* where) {
        overlay.Message =
            "the new scenes crashed (" + fault + " in " + where + "): the previous code runs again";
        overlay.MessageIsError = true;
        std::fprintf(stderr, "%s: %s\n", kProgram, overlay.Message.c_str());
        display.Clear();
        if (!previous) {
          // Nothing to go back to: the studio pauses here until the scenes are fixed or
          // the viewer moves (which replays them again).
          overlay.Message =
              "the scenes crashed (" + fault + " in " + where + "): paused until they are fixed";
          clock.Pause();
          clock.Invalidate();
          return;
        }
        // The operations first: they hold code of the module that goes.
        show = previous->Operations();
        playing.Module = std::move(previous);
        guarded([&] { show.PrepareShow(); });
        clock.Restart();
      };
      overlay.Orders = song.Orders;
      overlay.Fps = options.Fps;
      overlay.Message = "paused at the start";
      bool showOverlay = true;
      bool running = true;
      // The music is put at the wanted frame when a key plays, pauses or moves the clock, and
      // loops where the clock's loop is; the transport as the music last took it.
      struct Transport {
        bool Playing = false;
        uint64_t Wanted = 0;
        std::optional<uint64_t> LoopIn, LoopOut;
        bool Looping = false;
      };
      const auto transport = [&] {
        return Transport{clock.Playing(), clock.Wanted(), clock.LoopIn(), clock.LoopOut(),
                         clock.Looping()};
      };
      Transport heard = transport();
      std::optional<ket::MusicPosition> shown;  // the position of the frame in the window
      auto counted = std::chrono::steady_clock::now();
      uint64_t composedSinceCount = 0;
      std::vector<uint8_t> rgb;
      const auto writeShot = [&] {
        ket::SurfaceToRgb(32, display.Pixels(), display.Pitch(), options.Width, options.Height,
                          rgb);
        const ket::MusicPosition& p = clock.PositionOf(clock.Wanted());
        if (auto error = ket::WritePng(options.Shot, options.Width, options.Height, rgb)) {
          overlay.Message = *error;
        } else {
          overlay.Message = "wrote " + options.Shot + " at " + std::to_string(p.MusicOrder) + ":" +
                            std::to_string(p.MusicRow) + ", frame " +
                            std::to_string(clock.Wanted());
        }
        std::fprintf(stderr, "%s: %s\n", kProgram, overlay.Message.c_str());
      };
      SDL_StartTextInput();
      while (running) {
        SDL_Event event;
        bool shotAsked = false;
        while (SDL_PollEvent(&event) != 0) {
          if (event.type == SDL_QUIT) running = false;
          if (event.type == SDL_TEXTINPUT && tracks && tracks->Typing) {
            for (const char* c = event.text.text; *c != 0; ++c) {
              if ((*c >= '0' && *c <= '9') || *c == '.' || *c == '-' || *c == 'e') {
                tracks->Typing->push_back(*c);
              }
            }
          }
          if (event.type == SDL_TEXTINPUT && overlay.Typing) {
            for (const char* c = event.text.text; *c != 0; ++c) {
              if ((*c >= '0' && *c <= '9') || *c == ':') overlay.Typing->push_back(*c);
            }
          }
          if (event.type != SDL_KEYDOWN) continue;
          const SDL_Keycode key = event.key.keysym.sym;
          if (panelShown && tracks && HandlePanelKey(*tracks, event.key.keysym, here())) {
            if (tracks->Changed) {
              tracksChanged();
              tracks->Changed = false;
            }
            if (tracks->Said) {
              overlay.Message = *tracks->Said;
              overlay.MessageIsError = tracks->SaidError;
              std::fprintf(stderr, "%s: %s\n", kProgram, overlay.Message.c_str());
              tracks->Said.reset();
            }
            continue;
          }
          if (overlay.Typing) {
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
              if (const auto at = TypedPosition(*overlay.Typing)) {
                clock.SeekPosition(at->first, at->second);
                overlay.Message = "went to " + *overlay.Typing;
              } else {
                overlay.Message = "not a position: " + *overlay.Typing;
              }
              overlay.Typing.reset();
            } else if (key == SDLK_ESCAPE) {
              overlay.Typing.reset();
            } else if (key == SDLK_BACKSPACE && !overlay.Typing->empty()) {
              overlay.Typing->pop_back();
            }
            continue;
          }
          switch (key) {
            case SDLK_ESCAPE:
              running = false;
              break;
            case SDLK_SPACE:
              clock.TogglePlay();
              break;
            case SDLK_LEFT:
              clock.MoveRows(-1);
              break;
            case SDLK_RIGHT:
              clock.MoveRows(1);
              break;
            case SDLK_UP:
              clock.MoveRows(-16);
              break;
            case SDLK_DOWN:
              clock.MoveRows(16);
              break;
            case SDLK_PAGEUP:
              clock.MoveOrders(-1);
              break;
            case SDLK_PAGEDOWN:
              clock.MoveOrders(1);
              break;
            case SDLK_HOME:
              clock.SeekFrame(0);
              break;
            case SDLK_COMMA:
              clock.StepFrames(-1);
              break;
            case SDLK_PERIOD:
              clock.StepFrames(1);
              break;
            case SDLK_LEFTBRACKET:
              clock.SetLoopIn();
              break;
            case SDLK_RIGHTBRACKET:
              clock.SetLoopOut();
              break;
            case SDLK_l:
              clock.ToggleLoop();
              break;
            case SDLK_g:
              overlay.Typing = std::string();
              break;
            case SDLK_t:
              panelShown = !panelShown;
              break;
            case SDLK_TAB:
              showOverlay = !showOverlay;
              break;
            case SDLK_F12:
              shotAsked = true;
              break;
            default:
              break;
          }
        }
        const Transport asked = transport();
        if (asked.Playing != heard.Playing || (asked.Playing && asked.Wanted != heard.Wanted)) {
          if (asked.Playing) {
            const ket::MusicPosition& p = clock.PositionOf(clock.Wanted());
            music.PlayFrom(clock.Wanted(), p.MusicOrder, p.MusicRow);
          } else {
            music.Silence();
          }
        }
        if (asked.Looping != heard.Looping || asked.LoopIn != heard.LoopIn ||
            asked.LoopOut != heard.LoopOut) {
          std::optional<ket::StudioLoop> loop;
          if (asked.Looping) {
            const ket::MusicPosition& in = clock.PositionOf(*asked.LoopIn);
            loop = ket::StudioLoop{*asked.LoopIn, in.MusicOrder, in.MusicRow, *asked.LoopOut};
          }
          music.SetLoop(loop);
        }
        heard = asked;

        if (playing.Project) {
          // A saved source starts the project's own build; a finished one is swapped in.
          if (!building.valid() && MillisecondsSince(checkedSources) > 200) {
            checkedSources = std::chrono::steady_clock::now();
            if (const auto newest = ket::NewestSource(*playing.Project); newest > builtSources) {
              builtSources = newest;
              // From the moment the file was written, not from when the poll noticed it.
              savedAt = std::chrono::steady_clock::now() -
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::filesystem::file_time_type::clock::now() - newest);
              overlay.Message = "building " + playing.Project->Target + " ...";
              overlay.MessageIsError = false;
              building = std::async(std::launch::async, ket::BuildModule, *playing.Project);
            }
          }
          if (building.valid() &&
              building.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            const ket::ModuleBuild built = building.get();
            if (!built.Succeeded) {
              overlay.Message = "the build failed; the running code stays:\n" +
                                ket::FirstErrorLines(built.Output, 4);
              overlay.MessageIsError = true;
              std::fprintf(stderr, "%s: %s\n", kProgram, overlay.Message.c_str());
            } else {
              auto loaded = ket::ShowModule::Load(playing.Project->Module);
              if (auto* error = std::get_if<std::string>(&loaded)) {
                overlay.Message = *error;
                overlay.MessageIsError = true;
                std::fprintf(stderr, "%s: %s\n", kProgram, error->c_str());
              } else {
                // The old code lets go of its material, the new prepares its own; the
                // frame is then replayed at the same position with the new code.
                guarded([&] { show.ReleaseShow(); });
                previous = std::move(playing.Module);
                playing.Module = std::move(std::get<std::unique_ptr<ket::ShowModule>>(loaded));
                show = playing.Module->Operations();
                display.Clear();
                if (auto fault = guarded([&] { show.PrepareShow(); })) {
                  fallBack(*fault, "PrepareShow");
                } else {
                  clock.Restart();
                  reloadPending = true;
                }
              }
            }
          }
        }
        // Playing, the frame is the music's at the moment it will be seen; a seek's frame
        // stays until its music is heard. Playing into the last frame pauses there.
        const auto read = std::chrono::steady_clock::now();
        if (clock.Playing()) {
          if (const auto frame = music.HeardFrame(lead.Expected(read))) clock.Follow(*frame);
          lead.PositionRead(read);
          if (!clock.Playing()) music.Silence();
          heard = transport();
        }
        std::optional<ket::MusicPosition> p;
        if (auto fault = guarded([&] { p = clock.NextFrame(); })) {
          fallBack(*fault, "replaying the frames before this one");
          p.reset();
        }
        if (p) {
          const auto start = std::chrono::steady_clock::now();
          if (auto fault = guarded([&] { show.ComposeFrame({ket::ScreenTarget(), *p}); })) {
            fallBack(*fault, "ComposeFrame");
            continue;
          }
          overlay.ComposeMs = MillisecondsSince(start);
          const auto presented = std::chrono::steady_clock::now();
          display.Present();
          SDL_UpdateTexture(window.Frame, nullptr, display.Pixels(), display.Pitch());
          overlay.PresentMs = MillisecondsSince(presented);
          display.Clear();
          shown = *p;
          ++composedSinceCount;
          if (reloadPending) {
            // The new code drew its first frame: it is the one in use from now on.
            reloadPending = false;
            previous.reset();
            // The rebuilt scenes carry the tracks file as saved: the panel reads it again,
            // unless it holds edits not saved yet.
            if (!tracks || !tracks->Unsaved()) {
              readTracks();
              clock.Restart();
            }
            overlay.Message = "reloaded " + playing.Project->Target + " in " +
                              FormatSeconds(MillisecondsSince(savedAt) / 1000) +
                              " from saving to this frame";
            overlay.MessageIsError = false;
            std::fprintf(stderr, "%s: %s\n", kProgram, overlay.Message.c_str());
          }
        }
        if (shotAsked) writeShot();
        if (const double since = MillisecondsSince(counted); since >= 500) {
          overlay.FramesPerSecond = static_cast<double>(composedSinceCount) * 1000.0 / since;
          composedSinceCount = 0;
          counted = std::chrono::steady_clock::now();
        }

        int roomWidth = 0, roomHeight = 0;
        SDL_GetRendererOutputSize(window.Renderer, &roomWidth, &roomHeight);
        const ket::PictureFit fit =
            ket::FitPicture(options.Width, options.Height, roomWidth, roomHeight);
        SDL_SetTextureScaleMode(window.Frame,
                                fit.Smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        const SDL_Rect drawn = {fit.Left, fit.Top, fit.Width, fit.Height};
        SDL_SetRenderDrawColor(window.Renderer, 0, 0, 0, 255);
        SDL_RenderClear(window.Renderer);
        SDL_RenderCopy(window.Renderer, window.Frame, nullptr, &drawn);
        if (showOverlay) {
          overlay.Position = clock.PositionOf(clock.Wanted());
          overlay.Frame = clock.Wanted();
          overlay.Frames = clock.FrameCount();
          overlay.Detail = song.Details[clock.Wanted()];
          overlay.Playing = clock.Playing();
          overlay.Looping = clock.Looping();
          overlay.LoopIn.reset();
          overlay.LoopOut.reset();
          if (clock.LoopIn()) overlay.LoopIn = clock.PositionOf(*clock.LoopIn());
          if (clock.LoopOut()) overlay.LoopOut = clock.PositionOf(*clock.LoopOut());
          window.Overlay.Draw(window.Renderer, ket::DrawOverlay(overlay, font, scale), 0, 0);
        }
        if (panelShown) {
          const ket::OverlayImage image =
              ket::DrawTrackPanel(PanelView(tracks, here()), font, scale);
          window.Panel.Draw(window.Renderer, image, 0, roomHeight - image.Height);
        }
        SDL_RenderPresent(window.Renderer);
        lead.Presented(std::chrono::steady_clock::now());
        if (shown) frameLog.Presented(*shown);
        // Vsync paces the loop where the display has it; elsewhere (a virtual X server) a
        // short wait keeps it from spinning between frames.
        SDL_WaitEventTimeout(nullptr, clock.Playing() ? 2 : 15);
      }
      SDL_StopTextInput();
      if (building.valid()) building.wait();
      guarded([&] { show.ReleaseShow(); });
    }
  }
  SDL_Quit();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ket::SdlPlatform::AttachToParentConsole();
  ket::ParsedCommandLine line;
  if (const auto status = ket::ReadCommandLine(
          argc, argv,
          {.Program = kProgram, .Help = kHelp, .Options = kOptions, .Positionals = {"SHOW-DIR"}},
          line)) {
    return *status;
  }
  Options options;
  if (const auto error = ReadOptions(line, options)) return ket::UsageError(kProgram, *error);
  Playing playing;
  if (options.ShowDir.empty()) {
    playing.Show = ket::KetShow();
    const std::filesystem::path module = ket::FindDataFile(ket::kModuleFileName);
    if (module.empty()) {
      return ket::RuntimeError(kProgram, "cannot find the music " +
                                             ket::Quoted(ket::kModuleFileName) + " (looked in " +
                                             ket::DataFoldersShown() + ")");
    }
    playing.Music = module.string();
  } else {
    auto project = ket::ReadShowProject(options.ShowDir);
    if (auto* error = std::get_if<std::string>(&project))
      return ket::RuntimeError(kProgram, *error);
    playing.Project = std::get<ket::ShowProject>(project);
    auto loaded = ket::ShowModule::Load(playing.Project->Module);
    if (auto* error = std::get_if<std::string>(&loaded)) return ket::RuntimeError(kProgram, *error);
    playing.Module = std::move(std::get<std::unique_ptr<ket::ShowModule>>(loaded));
    playing.Show = playing.Module->Operations();
    playing.Music = playing.Project->Music;
  }
  return Run(options, playing);
}
