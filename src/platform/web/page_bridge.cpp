// The program's side of the page bridge: each call hands its arguments to the page object
// (Module.ketPage, set up by web/page.js before the program starts) and nothing more, so
// every decision about the DOM is made in one place, the page.
#include "platform/web/page_bridge.h"

#include <emscripten.h>

// clang-format off
EM_ASYNC_JS(void, ket_page_message_box, (const char* caption, const char* text), {
  await Module.ketPage.messageBox(UTF8ToString(caption), UTF8ToString(text));
});

EM_JS(void, ket_page_debug_line, (const char* text), {
  Module.ketPage.debugLine(UTF8ToString(text));
});

EM_JS(void, ket_page_cursor, (int visible), {
  Module.ketPage.cursor(visible !== 0);
});

EM_JS(void, ket_page_dialog_open, (const char* caption, int widthUnits, int heightUnits), {
  Module.ketPage.dialogOpen(UTF8ToString(caption), widthUnits, heightUnits);
});

EM_JS(void, ket_page_dialog_control,
      (int kind, int id, int group, const char* text, int x, int y, int width, int height), {
  Module.ketPage.dialogControl(kind, id, group, UTF8ToString(text), x, y, width, height);
});

// The slice copies the pixels out of the program's memory, so the page may keep them after the
// caller frees its vector. The length is in bytes: a 32x32 picture takes 4096.
EM_JS(void, ket_page_dialog_picture,
      (int x, int y, int width, int height, const uint8_t* rgba, int pictureWidth,
       int pictureHeight), {
  const bytes = HEAPU8.slice(rgba, rgba + pictureWidth * pictureHeight * 4);
  Module.ketPage.dialogPicture(x, y, width, height, bytes, pictureWidth, pictureHeight);
});

// RunDialog sends this for every radio button after each command, so unchecked ones are cleared
// too.
EM_JS(void, ket_page_dialog_check, (int id, int checked), {
  Module.ketPage.dialogCheck(id, checked !== 0);
});

EM_ASYNC_JS(int, ket_page_dialog_next, (int defaultId), {
  return await Module.ketPage.dialogNext(defaultId);
});

EM_JS(void, ket_page_dialog_close, (), {
  Module.ketPage.dialogClose();
});

// The pointers are byte addresses and HEAP32 counts 32-bit words, hence the shift: address 4096 is
// index 1024. An event without a key stores 0; with no event, neither output is written.
EM_JS(int, ket_page_poll_event, (int* kind, int* key), {
  const event = Module.ketPage.pollEvent();
  if (!event) return 0;
  HEAP32[kind >> 2] = event.kind;
  HEAP32[key >> 2] = event.key || 0;
  return 1;
});

// The page keeps fit and calls it after this function has returned, so the closure holds the
// mode's width and height. It copies the five words into a fresh object because the next call
// overwrites them.
EM_JS(void, ket_page_screen_open, (int width, int height, int bitsPerPixel), {
  const fit = (roomWidth, roomHeight) => {
    const at = Module._ket_web_fit(width, height, roomWidth, roomHeight) >> 2;
    return { left: HEAP32[at], top: HEAP32[at + 1], width: HEAP32[at + 2],
             height: HEAP32[at + 3], smooth: HEAP32[at + 4] !== 0 };
  };
  Module.ketPage.screenOpen(width, height, bitsPerPixel, fit);
});

EM_JS(void, ket_page_screen_close, (), {
  Module.ketPage.screenClose();
});

// A view of the program's memory, not a copy: the page must use the pixels before returning, since
// the next frame is drawn over them.
EM_JS(void, ket_page_present, (const uint8_t* rgba, int width, int height), {
  Module.ketPage.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4),
                         width, height);
});

EM_ASYNC_JS(void, ket_page_wait_frame, (), {
  await Module.ketPage.waitFrame();
});

EM_JS(void, ket_page_finished, (int exitCode), {
  Module.ketPage.finished(exitCode);
});

// The page gets a closure over the exported render function; what it returns is a byte address in
// the program's memory, 0 for silence.
EM_JS(int, ket_page_audio_open, (int rateHz), {
  return Module.ketPage.audioOpen(rateHz, (frames) => Module._ket_web_audio_render(frames));
});

// A double counts whole frames exactly far beyond 32 bits. HeardStream drops any fraction and
// takes a negative or NaN answer as no heard point.
EM_JS(double, ket_page_audio_played_frames, (), {
  return Module.ketPage.audioPlayedFrames();
});

EM_JS(void, ket_page_audio_close, (), {
  Module.ketPage.audioClose();
});
// clang-format on
