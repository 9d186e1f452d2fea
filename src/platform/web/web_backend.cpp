#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pngio.h"

// The page side (src/web/page.js) keeps a queue of input events, already in
// the terms of the PC: key codes, and mouse positions in driver units worked
// out from where the screen lies in the view. An event is up to four ints:
//   1 key:    extended, code
//   2 move:   x 0..639, y 0..199
//   3 button: button bit, presses (0 released; 1 pressed; 2 the second press of a double click), x, y
//   4 wheel:  steps (positive towards the user)
// A page cannot be kept from closing: the page asks the browser to confirm
// while there is unsaved work, and the recovery copy keeps it in any case.

EM_JS(int, web_peek_event, (), { return Module.tandrelPage.peekEvent(); });
EM_JS(int, web_take_event, (int* out), {
    var event = Module.tandrelPage.takeEvent();
    if (!event) return 0;
    for (var i = 1; i < event.length; ++i) HEAP32[(out >> 2) + i - 1] = event[i];
    return event[0];
});
// Waits until an event is queued or `ms` have passed; the page hands back
// saved files and keeps its storage while the editor waits. `unsaved`: the
// editor holds work that closing the page would lose.
EM_ASYNC_JS(void, web_wait, (int ms, int unsaved), { await Module.tandrelPage.wait(ms, unsaved); });
EM_JS(void, web_present,
      (const std::uint8_t* rgba, int width, int height, int pointerShown, int mouseX, int mouseY, int cursorShown,
       int cursorRow, int cursorColumn, const int* guideRows, int guideCount),
      {
          Module.tandrelPage.present(HEAPU8.slice(rgba, rgba + width * height * 4), width, height, pointerShown,
                                     mouseX, mouseY, cursorShown, cursorRow, cursorColumn,
                                     Array.from(HEAP32.subarray(guideRows >> 2, (guideRows >> 2) + guideCount)));
      });
EM_JS(double, web_now, (), { return Module.tandrelPage.now(); });
EM_JS(void, web_set_title, (const char* title), { Module.tandrelPage.setTitle(UTF8ToString(title)); });
EM_JS(void, web_tone, (int frequency, int milliseconds), { Module.tandrelPage.tone(frequency, milliseconds); });
EM_JS(void, web_set_clipboard, (const char* text), { Module.tandrelPage.setClipboard(UTF8ToString(text)); });
EM_JS(int, web_clipboard_length, (), { return lengthBytesUTF8(Module.tandrelPage.clipboard()); });
EM_JS(void, web_clipboard_copy, (char* out, int size),
      { stringToUTF8(Module.tandrelPage.clipboard(), out, size); });
EM_JS(void, web_ended, (int status), { Module.tandrelPage.ended(status); });

namespace web {

namespace {

enum EventKind { none = 0, keyEvent = 1, moveEvent = 2, buttonEvent = 3, wheelEvent = 4 };

class Page : public platform::EventBackend {
public:
    void tone(int frequency, int milliseconds) override { web_tone(frequency, milliseconds); }

    // The page's clock, which a script may move on (tandrel.passTime).
    std::uint64_t milliseconds() override { return std::uint64_t(web_now()); }

    void displayChanged() override { lastShown.clear(); }

    void setTitle(const std::string& title) override { web_set_title(title.c_str()); }

    void setClipboardText(const std::string& text) override { web_set_clipboard(text.c_str()); }

    std::string clipboardText() override {
        const int size = web_clipboard_length() + 1;
        std::string text(static_cast<std::size_t>(size), '\0');
        web_clipboard_copy(text.data(), size);
        text.resize(static_cast<std::size_t>(size - 1));
        return text;
    }

private:
    // Handles every queued event; true when there was one. An editor that
    // asks for input without waiting for it still gives the page its turn
    // now and then, so the page never freezes.
    bool pump(platform::MayWait) override {
        bool any = false;
        int event[4];
        for (int kind; (kind = web_peek_event()) != none;) {
            if (kind == buttonEvent && unseenButtonChange) break;
            web_take_event(event);
            any = true;
            handle(kind, event);
        }
        const double now = emscripten_get_now();
        if (now - lastTurn >= 16) {
            presentIfChanged();
            web_wait(0, platform::state.closeAsks);
            lastTurn = emscripten_get_now();
        }
        return any;
    }

    void waitForEvent(platform::MayWait) override {
        presentIfChanged();
        web_wait(100, platform::state.closeAsks);
        lastTurn = emscripten_get_now();
        int event[4];
        if (const int kind = web_take_event(event)) handle(kind, event);
    }

    void handle(int kind, const int* event) {
        auto& st = platform::state;
        switch (kind) {
            case keyEvent:
                if (event[0]) st.keys.push_back(0);
                st.keys.push_back(event[1]);
                break;
            case moveEvent:
                st.mouseX = event[0];
                st.mouseY = event[1];
                break;
            case buttonEvent:
                st.mouseX = event[2];
                st.mouseY = event[3];
                if (event[1]) {
                    if (event[0] & ~st.mouseButtons) st.mouseClicks = event[1];
                    st.mouseButtons |= event[0];
                } else
                    st.mouseButtons &= ~event[0];
                unseenButtonChange = true;
                break;
            case wheelEvent: st.mouseWheel += event[0]; break;
            default: break;
        }
    }

    // What the page shows, to tell when it must be drawn again: the screen,
    // the pointer and the band lines over it.
    std::vector<std::uint8_t> snapshot() const {
        const auto& st = platform::state;
        std::vector<std::uint8_t> s = platform::screenSignature();
        const bool showPointer = platform::mouseVisible();
        s.push_back(showPointer);
        if (showPointer) {
            s.push_back(std::uint8_t(st.mouseX >> 2));
            s.push_back(std::uint8_t(st.mouseX & 3));
            s.push_back(std::uint8_t(st.mouseY));
        }
        s.push_back(std::uint8_t(st.guideRows.size()));
        for (int row : st.guideRows) s.push_back(std::uint8_t(row));
        return s;
    }

    void presentIfChanged() {
        std::vector<std::uint8_t> now = snapshot();
        if (now == lastShown) return;
        lastShown = std::move(now);
        present();
    }

    // The screen as RGBA, each 6-bit component widened as a VGA DAC shows it
    // (the same bytes as a screenshot); the page scales it into the view and
    // draws the pointer, the text cursor and the band lines over it.
    void present() {
        const platform::ScreenImage image = platform::composeScreen();
        std::uint32_t colours[256];
        for (std::size_t i = 0; i < 256; ++i)
            colours[i] = platform::rgbaPixel(i < image.palette.size() ? image.palette[i] : platform::Rgb6{0, 0, 0});
        rgba.resize(image.pixels.size());
        for (std::size_t i = 0; i < image.pixels.size(); ++i) rgba[i] = colours[image.pixels[i]];
        const auto& st = platform::state;
        const bool text = st.mode == platform::DisplayMode::text;
        web_present(reinterpret_cast<const std::uint8_t*>(rgba.data()), image.width, image.height,
                    platform::mouseVisible(), st.mouseX, st.mouseY, text && st.textCursorVisible, st.cursorRow,
                    st.cursorColumn, st.guideRows.data(), int(st.guideRows.size()));
    }

    std::vector<std::uint8_t> lastShown;
    std::vector<std::uint32_t> rgba;
    double lastTurn = 0;
};

}  // namespace

std::unique_ptr<platform::Backend> open() { return std::make_unique<Page>(); }

void ended(int status) { web_ended(status); }

}  // namespace web
