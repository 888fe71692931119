// platform/web/page_bridge.h — every call the browser platform makes into its page
// (web/page.js and the modules it imports) and the two calls the page makes back. The page
// owns the DOM: the dialog's form controls, the message box, the canvas, the keyboard and the
// Web Audio output.
//
// Contract:
//  * Every number the page must read the same way (a control's kind, kCommandCancel, the
//    kPageEvent* kinds, the virtual keys, the dialog unit) reaches its script through
//    page_constants.mjs, which web/page_constants.cpp prints from these headers at build time.
//  * Calls marked "waits" suspend the program (the whole call stack is kept) and return to
//    the browser until the page answers; nothing else ever waits.
//  * Strings are UTF-8 and only read during the call; pixel pointers likewise.
//  * Events reach the program by polling: ket_page_poll_event returns 0 when none is queued,
//    else fills the kind (kPageEvent*) and, for a key, its virtual key.
//  * The audio output runs at the rate ket_page_audio_open returns (0: no Web Audio). As its
//    output needs more, the page calls ket_web_audio_render(frames) on the program's thread,
//    between the program's own steps; it returns the address of `frames` left then `frames`
//    right float samples (null: play silence). ket_page_audio_played_frames is how many of all
//    the frames rendered so far are heard at the moment the frame being drawn reaches the
//    screen: one answer for every query of a frame.
//  * The screen is placed by the program's own fit rule (common/fit.h), the desktop's: with
//    the screen, ket_page_screen_open hands the page a function of the room in device pixels
//    that answers { left, top, width, height, smooth } through ket_web_fit.
#pragma once

#include <emscripten/em_macros.h>

#include <cstdint>

namespace ket::web {

inline constexpr int kPageEventKey = 1;
inline constexpr int kPageEventClose = 2;

}  // namespace ket::web

extern "C" {

// Message box with an OK button. Waits until it is dismissed.
// (A call that waits is imported under the name the runtime gives its asynchronous form;
// every file that calls it must see that name.)
void ket_page_message_box(const char* caption, const char* text)
    EM_IMPORT(__asyncjs__ket_page_message_box);
void ket_page_debug_line(const char* text);
void ket_page_cursor(int visible);

// The modal dialog: opened with its size in dialog units, one call per control (kind as
// ControlKind's value, group as DialogButtons numbers it), a picture per bitmap control,
// then the running checks.
void ket_page_dialog_open(const char* caption, int widthUnits, int heightUnits);
void ket_page_dialog_control(int kind, int id, int group, const char* text, int x, int y, int width,
                             int height);
void ket_page_dialog_picture(int x, int y, int width, int height, const uint8_t* rgba,
                             int pictureWidth, int pictureHeight);
void ket_page_dialog_check(int id, int checked);
// Waits for the next command: a control's id, the default button's for Enter, or
// kCommandCancel for Escape.
int ket_page_dialog_next(int defaultId) EM_IMPORT(__asyncjs__ket_page_dialog_next);
void ket_page_dialog_close();

int ket_page_poll_event(int* kind, int* key);

// The show's screen: a canvas of the mode's size, fitted to the window by ket_web_fit.
void ket_page_screen_open(int width, int height, int bitsPerPixel);
void ket_page_screen_close();
void ket_page_present(const uint8_t* rgba, int width, int height);
// Waits for the browser's next frame.
void ket_page_wait_frame() EM_IMPORT(__asyncjs__ket_page_wait_frame);

// The program has ended with this exit code.
void ket_page_finished(int exitCode);

int ket_page_audio_open(int rateHz);
double ket_page_audio_played_frames();
void ket_page_audio_close();

// Called by the page from its audio callback.
float* ket_web_audio_render(int frames);
// Called by the page whenever its room changes: FitPicture(width, height, roomWidth,
// roomHeight) as five words, left, top, width, height and smooth (0 or 1), valid until the
// next call.
const int32_t* ket_web_fit(int width, int height, int roomWidth, int roomHeight);

}  // extern "C"
