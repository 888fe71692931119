// The modal dialog on SDL with Dear ImGui: the template's controls laid out at their
// dialog-unit positions, buttons reported to the dialog procedure as commands.
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/dialog_units.h"
#include "platform/sdl/sdl_parts.h"

namespace ket::sdl {

namespace {

constexpr Uint32 kFrameMs = 16;

// Dialog units to pixels at the display's scale (1 at 96 dots per inch).
float UnitsToPixelsX(int32_t units, float scale) {
  return std::round(static_cast<float>(units) * kPixelsPerDialogUnitX * scale);
}
float UnitsToPixelsY(int32_t units, float scale) {
  return std::round(static_cast<float>(units) * kPixelsPerDialogUnitY * scale);
}

// Draws ImGui's lists with the renderer's own triangle call.
void RenderDrawData(SDL_Renderer* renderer, const ImDrawData* data) {
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    for (const ImDrawCmd& command : list->CmdBuffer) {
      if (command.UserCallback != nullptr) continue;
      const ImVec2 origin = data->DisplayPos;
      const SDL_Rect clip = {static_cast<int>(command.ClipRect.x - origin.x),
                             static_cast<int>(command.ClipRect.y - origin.y),
                             static_cast<int>(command.ClipRect.z - command.ClipRect.x),
                             static_cast<int>(command.ClipRect.w - command.ClipRect.y)};
      if (clip.w <= 0 || clip.h <= 0) continue;
      SDL_RenderSetClipRect(renderer, &clip);
      const ImDrawVert* first = vertices + command.VtxOffset;
      SDL_RenderGeometryRaw(
          renderer, static_cast<SDL_Texture*>(command.TextureId), &first->pos.x, sizeof(ImDrawVert),
          reinterpret_cast<const SDL_Color*>(&first->col), sizeof(ImDrawVert), &first->uv.x,
          sizeof(ImDrawVert), list->VtxBuffer.Size - static_cast<int>(command.VtxOffset),
          indices + command.IdxOffset, static_cast<int>(command.ElemCount), sizeof(ImDrawIdx));
    }
  }
  SDL_RenderSetClipRect(renderer, nullptr);
}

// Every control's edge and the checked mark: dark enough to stand out against the dialog's
// light grey (and the disc's white) by well over the 3:1 that non-text contrast asks for,
// so a viewer sees an unchecked radio button as a choice and not as a white blot.
constexpr ImU32 kOutline = IM_COL32(80, 80, 80, 255);
constexpr ImU32 kCheckMark = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kFocusMark = IM_COL32(0, 0, 0, 255);

// Lines as thick as the scale, in whole pixels, so they keep their weight at 200%.
float LinePixels(float scale) {
  return std::max(1.0f, std::round(scale));
}

// The keyboard focus as a dialog shows it: a dotted rectangle just around the control, its
// dots and gaps as large as a line at this scale.
void DrawFocusRectangle(ImVec2 min, ImVec2 max, float scale) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float dot = LinePixels(scale);
  min = ImVec2(std::floor(min.x) - 2 * dot, std::floor(min.y) - 2 * dot);
  max = ImVec2(std::floor(max.x) + dot, std::floor(max.y) + dot);
  for (float x = min.x; x <= max.x; x += 2 * dot) {
    draw->AddRectFilled(ImVec2(x, min.y), ImVec2(x + dot, min.y + dot), kFocusMark);
    draw->AddRectFilled(ImVec2(x, max.y), ImVec2(x + dot, max.y + dot), kFocusMark);
  }
  for (float y = min.y; y <= max.y; y += 2 * dot) {
    draw->AddRectFilled(ImVec2(min.x, y), ImVec2(min.x + dot, y + dot), kFocusMark);
    draw->AddRectFilled(ImVec2(max.x, y), ImVec2(max.x + dot, y + dot), kFocusMark);
  }
}

SDL_Texture* MakeFontTexture(SDL_Renderer* renderer) {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width, height);
  if (texture == nullptr) return nullptr;
  SDL_UpdateTexture(texture, nullptr, pixels, width * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  io.Fonts->SetTexID(texture);
  return texture;
}

SDL_Texture* MakeBitmapTexture(SDL_Renderer* renderer, const BitmapResource& bitmap) {
  const std::vector<uint32_t> colours = BitmapColours(bitmap);
  if (colours.empty()) return nullptr;
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_STATIC, bitmap.Width, bitmap.Height);
  if (texture != nullptr) SDL_UpdateTexture(texture, nullptr, colours.data(), bitmap.Width * 4);
  return texture;
}

// The dialog's window with everything drawn in it; what was made is released in reverse.
struct DialogWindow {
  SDL_Window* Window = nullptr;
  SDL_Renderer* Renderer = nullptr;
  ImGuiContext* Context = nullptr;
  bool BackendReady = false;
  SDL_Texture* Font = nullptr;
  std::vector<std::pair<const DialogControl*, SDL_Texture*>> Bitmaps;
  float Scale = 1.0f;

  ~DialogWindow() {
    for (auto& [control, texture] : Bitmaps) SDL_DestroyTexture(texture);
    if (Font != nullptr) SDL_DestroyTexture(Font);
    if (BackendReady) ImGui_ImplSDL2_Shutdown();
    if (Context != nullptr) ImGui::DestroyContext(Context);
    if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
    if (Window != nullptr) SDL_DestroyWindow(Window);
  }
};

// A fresh ImGui in the light style; at a scaled display a font rasterised at its size and
// controls measured to match, so the dialog is larger and as sharp as at 100%, not a
// stretched 100% picture.
void SetUpImGui(float scale) {
  ImGui::GetIO().IniFilename = nullptr;  // nothing is written to disk
  ImGui::GetIO().LogFilename = nullptr;
  ImGui::StyleColorsLight();
  if (scale != 1.0f) {
    ImFontConfig font;
    font.SizePixels = std::round(static_cast<float>(kDialogFontHeightPixels) * scale);
    ImGui::GetIO().Fonts->AddFontDefault(&font);
    ImGui::GetStyle().ScaleAllSizes(scale);
  }
  // Controls only: the window's own frame keeps the light style's faint border.
  ImGuiStyle& style = ImGui::GetStyle();
  style.FrameBorderSize = LinePixels(scale);
  style.Colors[ImGuiCol_CheckMark] = ImGui::ColorConvertU32ToFloat4(kCheckMark);
}

// The outline every control is drawn with, pushed around the controls alone.
void PushControlOutline() {
  ImGui::PushStyleColor(ImGuiCol_Border, kOutline);
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, IM_COL32(0, 0, 0, 0));
}

// The window at the template's size and caption, its renderer, ImGui, the font and the
// template's pictures; false when any of them cannot be made.
bool OpenDialogWindow(DialogWindow& ui, const DialogTemplate& dialog,
                      const ResourceTable& resources) {
  ui.Scale = VideoAvailable() ? DisplayScale() : 1.0f;
  ui.Window = SDL_CreateWindow(dialog.Caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(UnitsToPixelsX(dialog.Width, ui.Scale)),
                               static_cast<int>(UnitsToPixelsY(dialog.Height, ui.Scale)), 0);
  if (ui.Window == nullptr) return false;
  ui.Renderer = SDL_CreateRenderer(ui.Window, -1, SDL_RENDERER_SOFTWARE);
  if (ui.Renderer == nullptr) return false;
  ui.Context = ImGui::CreateContext();
  SetUpImGui(ui.Scale);
  ui.BackendReady = ImGui_ImplSDL2_InitForSDLRenderer(ui.Window);
  ui.Font = MakeFontTexture(ui.Renderer);
  if (!ui.BackendReady || ui.Font == nullptr) return false;
  for (const DialogControl& control : dialog.Controls) {
    if (control.Kind != ControlKind::Bitmap) continue;
    if (const BitmapResource* bitmap = resources.FindBitmap(control.BitmapId)) {
      ui.Bitmaps.emplace_back(&control, MakeBitmapTexture(ui.Renderer, *bitmap));
    }
  }
  return true;
}

// The keys of a dialog: Tab and Shift+Tab move the focus, the arrows move it within a group
// of radio buttons and check the one it reaches, Space presses the focused control, Enter
// the default button, Escape cancels.
void HandleKey(const SDL_KeyboardEvent& event, DialogSession& session) {
  DialogButtons& buttons = session.Buttons();
  const SDL_Keycode key = event.keysym.sym;
  const bool backwards = (event.keysym.mod & KMOD_SHIFT) != 0;
  int32_t pressedId = -1;
  if (key == SDLK_ESCAPE) session.Command(kCommandCancel);
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) session.Command(buttons.DefaultButton());
  if (key == SDLK_TAB) buttons.FocusNext(backwards);
  if (key == SDLK_DOWN || key == SDLK_RIGHT) pressedId = buttons.FocusInGroup(false);
  if (key == SDLK_UP || key == SDLK_LEFT) pressedId = buttons.FocusInGroup(true);
  if (key == SDLK_SPACE && event.repeat == 0) pressedId = buttons.PressFocused();
  if (pressedId >= 0) session.Command(pressedId);
}

// Everything SDL has queued: to ImGui, and the dialog's keys and close box as commands.
void HandleEvents(const DialogWindow& ui, DialogSession& session) {
  const Uint32 dialogId = SDL_GetWindowID(ui.Window);
  SDL_Event event;
  while (!session.Ended() && SDL_PollEvent(&event) != 0) {
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == dialogId &&
        event.window.event == SDL_WINDOWEVENT_CLOSE) {
      session.Command(kCommandCancel);  // the close box asks to cancel
    } else if (event.type == SDL_KEYDOWN && event.key.windowID == dialogId) {
      HandleKey(event.key, session);
    }
  }
}

// Starts an ImGui frame filling the window, with the pointer where SDL saw it inside: the
// backend only looks while the window has the keyboard focus, which a click may arrive
// just ahead of.
void BeginFrame(const DialogWindow& ui) {
  ImGui_ImplSDL2_NewFrame();
  int pointerX = 0;
  int pointerY = 0;
  SDL_GetMouseState(&pointerX, &pointerY);
  if (SDL_GetMouseFocus() == ui.Window) {
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(pointerX), static_cast<float>(pointerY));
  }
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("dialog", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
}

// A bitmap control's picture, centred in the control's frame.
void DrawPicture(const DialogWindow& ui, const DialogControl& control,
                 const ResourceTable& resources, ImVec2 at, ImVec2 size) {
  for (const auto& [owner, texture] : ui.Bitmaps) {
    const BitmapResource* bitmap = resources.FindBitmap(control.BitmapId);
    if (owner != &control || texture == nullptr || bitmap == nullptr) continue;
    const ImVec2 image(std::round(static_cast<float>(bitmap->Width) * ui.Scale),
                       std::round(static_cast<float>(bitmap->Height) * ui.Scale));
    ImGui::SetCursorPos(ImVec2(at.x + std::floor((size.x - image.x) / 2),
                               at.y + std::floor((size.y - image.y) / 2)));
    ImGui::Image(texture, image);
  }
}

// One control at its place; true when the viewer pressed it this frame (a radio button is
// checked and a button focused at once).
bool DrawControl(const DialogWindow& ui, const DialogControl& control, DialogSession& session) {
  DialogButtons& buttons = session.Buttons();
  const ImVec2 at(UnitsToPixelsX(control.X, ui.Scale), UnitsToPixelsY(control.Y, ui.Scale));
  const ImVec2 size(UnitsToPixelsX(control.Width, ui.Scale),
                    UnitsToPixelsY(control.Height, ui.Scale));
  switch (control.Kind) {
    case ControlKind::Bitmap:
      DrawPicture(ui, control, session.Resources, at, size);
      return false;
    case ControlKind::AutoRadioButton:
      ImGui::SetCursorPos(at);
      if (!ImGui::RadioButton(control.Text, buttons.IsChecked(control.Id) == kButtonChecked)) {
        return false;
      }
      buttons.Click(control.Id);
      buttons.FocusOn(control.Id);
      return true;
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      ImGui::SetCursorPos(at);
      const bool isDefault = control.Kind == ControlKind::DefaultPushButton;
      // The default button's edge is twice as heavy, as a dialog marks the one Enter presses.
      if (isDefault) ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2 * LinePixels(ui.Scale));
      const bool pressed = ImGui::Button(control.Text, size);
      if (pressed) buttons.FocusOn(control.Id);
      if (isDefault) ImGui::PopStyleVar();
      return pressed;
    }
  }
  return false;
}

// Lays out and draws every control with the focus rectangle; the ids pressed this frame.
std::vector<int32_t> DrawControls(const DialogWindow& ui, DialogSession& session) {
  const DialogTemplate& dialog = session.Template;
  std::vector<int32_t> pressed;
  BeginFrame(ui);
  PushControlOutline();
  for (const DialogControl& control : dialog.Controls) {
    const auto index = static_cast<int32_t>(&control - dialog.Controls.data());
    ImGui::PushID(index);
    if (DrawControl(ui, control, session)) pressed.push_back(control.Id);
    if (session.Buttons().Focus() == index) {
      DrawFocusRectangle(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ui.Scale);
    }
    ImGui::PopID();
  }
  ImGui::PopStyleColor(2);
  ImGui::End();
  ImGui::Render();
  return pressed;
}

void PresentFrame(const DialogWindow& ui) {
  SDL_SetRenderDrawColor(ui.Renderer, 212, 208, 200, 255);
  SDL_RenderClear(ui.Renderer);
  RenderDrawData(ui.Renderer, ImGui::GetDrawData());
  SDL_RenderPresent(ui.Renderer);
}

}  // namespace

bool SdlBackend::RunDialog(DialogSession& session) {
  if (!VideoAvailable()) return false;
  DialogWindow ui;
  if (!OpenDialogWindow(ui, session.Template, session.Resources)) return false;
  session.Open();
  while (!session.Ended()) {
    HandleEvents(ui, session);
    if (session.Ended()) break;
    const std::vector<int32_t> pressed = DrawControls(ui, session);
    // The procedure runs after the frame so that it may end the dialog mid-list safely.
    for (int32_t id : pressed) {
      if (!session.Ended()) session.Command(id);
    }
    PresentFrame(ui);
    SDL_Delay(kFrameMs);
  }
  return true;
}

}  // namespace ket::sdl
