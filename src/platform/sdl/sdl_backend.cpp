#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/keymap.h"

namespace sdlback {

namespace {

// The pointer: an arrow, '#' black outline, '.' white fill, in screen pixels
// of the 640x400 grid the window is laid out on.
constexpr const char* arrow[] = {
    "#           ", "##          ", "#.#         ", "#..#        ", "#...#       ",
    "#....#      ", "#.....#     ", "#......#    ", "#.......#   ", "#........#  ",
    "#.....##### ", "#..#..#     ", "#.# #..#    ", "##  #..#    ", "#    #..#   ",
    "     #..#   ", "      ##    ",
};
constexpr int arrowHeight = sizeof arrow / sizeof arrow[0];

std::u32string decodeUtf8(const char* s) {
    std::u32string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
        char32_t c = *p;
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        c &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) c = (c << 6) | (*p & 0x3F);
        out.push_back(c);
    }
    return out;
}

// The window can be destroyed from outside (a window manager, xdotool
// windowclose) at any moment; X then answers the requests that still name
// it with BadWindow, which Xlib's default handler turns into exit(1). Such
// an error means the window is closed: the editor quits as after Quit.
// Other errors go to the handler that was there before.
XErrorHandler previousXErrorHandler = nullptr;
bool xWindowGone = false;

int xErrorHandler(Display* display, XErrorEvent* event) {
    if (event->error_code == BadWindow || event->error_code == BadDrawable) {
        xWindowGone = true;
        return 0;
    }
    return previousXErrorHandler ? previousXErrorHandler(display, event) : 0;
}

class Window : public platform::Backend {
public:
    ~Window() override {
        if (timing && presents > 0)
            std::fprintf(stderr, "tandrel: %ld frames presented, %.3f ms each on average\n", presents,
                         presentSeconds * 1000.0 / double(presents));
        if (audio) SDL_CloseAudioDevice(audio);
        if (pointer) SDL_DestroyTexture(pointer);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        // Errors about a window destroyed from outside come back for these
        // requests; they are collected while our handler is still in place.
        if (xDisplay) XSync(xDisplay, False);
        // SDL_Quit puts back the handler that exits and only then closes
        // its X connections, which still hold requests naming the window
        // (SDL's wake-up events): when the window is gone the process ends
        // without it, and the system closes the connections.
        if (!xWindowGone) SDL_Quit();
    }

    bool open(std::string& error) {
        timing = std::getenv("TANDREL_TIMING") != nullptr;
        // The screen is a few hundred pixels scaled by a whole number:
        // SDL's software renderer draws it into the window's framebuffer.
        // An OpenGL renderer first loads the GL driver, and a GL without a
        // graphics card (a virtual or remote X display) compiles its shaders
        // too: a start-up some 150 ms slower and frames that cost twice as
        // much there. SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in
        // the environment still choose another renderer.
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            error = SDL_GetError();
            return false;
        }
        // Never an invisible window: SDL's drivers that show nothing are
        // used only when named in SDL_VIDEODRIVER.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (driver && (!asked || !*asked) &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
            error = std::string("only SDL's ") + driver + " video driver is available";
            SDL_Quit();
            return false;
        }
        if (driver && std::strcmp(driver, "x11") == 0) {
            xWindowGone = false;
            previousXErrorHandler = XSetErrorHandler(xErrorHandler);
        }
        return true;
    }

    // The window opens when the display is first switched, so that messages
    // printed before (a background image that cannot be read) need none.
    void ensureWindow() {
        if (window) return;
        int scale = 2;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
            while (320 * (scale + 2) <= desktop.w * 85 / 100 && 200 * (scale + 2) <= desktop.h * 85 / 100)
                scale += 2;
        window = SDL_CreateWindow("Tandrel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                  200 * scale, SDL_WINDOW_RESIZABLE);
        if (window) renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) {
            platform::consoleMessage(std::string("Cannot open the window: ") + SDL_GetError() + "\n");
            throw platform::ExitRequest{1};
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) xDisplay = info.info.x11.display;
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StartTextInput();
        makePointer();
        present();
    }

    void pollKeyboard(bool wait) override {
        ensureWindow();
        // Waiting for a key, the editor reads no buttons: their changes need
        // not wait for it.
        if (wait) unseenButtonChange = false;
        pump();
        while (wait && platform::state.keys.empty()) {
            unseenButtonChange = false;
            waitForEvent();
        }
    }

    void pollMouse() override {
        ensureWindow();
        if (!pump() && !unseenButtonChange) waitForEvent();
        unseenButtonChange = false;  // the caller reads the buttons now
    }

    void setClipboardText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }

    std::string clipboardText() override {
        char* text = SDL_GetClipboardText();
        if (!text) return "";
        std::string out = text;
        SDL_free(text);
        return out;
    }

    void tone(int frequency, int milliseconds) override {
        if (!audio && !audioFailed) openAudio();
        if (!audio) return;
        const int samples = audioSpec.freq * milliseconds / 1000;
        std::vector<Sint16> wave(static_cast<std::size_t>(samples));
        for (int i = 0; i < samples; ++i)
            wave[i] = ((i * 2 * frequency / audioSpec.freq) % 2) ? 6000 : -6000;
        SDL_ClearQueuedAudio(audio);
        SDL_QueueAudio(audio, wave.data(), Uint32(wave.size() * sizeof(Sint16)));
        SDL_PauseAudioDevice(audio, 0);
    }

    void displayChanged() override {
        ensureWindow();
        lastShown.clear();
    }

private:
    // Handles every pending event; true when there was one. Presents the
    // screen when it changed. A button change waits in the queue until the
    // editor has read the one before it, so that a press and its release
    // arriving together still make a click.
    bool pump() {
        bool any = false;
        SDL_Event event;
        SDL_PumpEvents();
        while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            const bool button = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
            if (button && unseenButtonChange) break;
            SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            any = true;
            handle(event);
        }
        if (xWindowGone) quitPending = true;
        if (quitPending) throw platform::QuitRequest{};
        if (SDL_GetTicks() - lastCheck >= 16) presentIfChanged();
        return any;
    }

    void waitForEvent() {
        presentIfChanged();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100)) handle(event);
        if (xWindowGone) quitPending = true;
        if (quitPending) throw platform::QuitRequest{};
    }

    void handle(const SDL_Event& event) {
        auto& st = platform::state;
        switch (event.type) {
            case SDL_QUIT: quitPending = true; break;
            case SDL_KEYDOWN:
                if (auto k = mapKey(event.key.keysym.sym, event.key.keysym.mod)) {
                    if (k->extended) st.keys.push_back(0);
                    st.keys.push_back(k->code);
                }
                break;
            case SDL_TEXTINPUT:
                for (char32_t c : decodeUtf8(event.text.text))
                    if (auto code = mapText(c)) st.keys.push_back(*code);
                break;
            case SDL_MOUSEMOTION: movePointer(event.motion.x, event.motion.y); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                movePointer(event.button.x, event.button.y);
                int bit = event.button.button == SDL_BUTTON_LEFT    ? 1
                          : event.button.button == SDL_BUTTON_RIGHT ? 2
                          : event.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                     : 0;
                if (event.type == SDL_MOUSEBUTTONDOWN)
                    st.mouseButtons |= bit;
                else
                    st.mouseButtons &= ~bit;
                unseenButtonChange = true;
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_LEAVE) pointerInside = false;
                if (event.window.event == SDL_WINDOWEVENT_ENTER) pointerInside = true;
                lastShown.clear();
                break;
            default: break;
        }
    }

    // Where the screen lies in the window: the largest integer scale of
    // 320x200 that fits, centred (640x400 text is laid out on the same grid).
    SDL_Rect screenRect() const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        int scale = std::max(1, std::min(w / 320, h / 200));
        if (320 * scale > w || 200 * scale > h) {
            // A window smaller than the screen: fit it.
            double f = std::min(w / 320.0, h / 200.0);
            return {(w - int(320 * f)) / 2, (h - int(200 * f)) / 2, int(320 * f), int(200 * f)};
        }
        return {(w - 320 * scale) / 2, (h - 200 * scale) / 2, 320 * scale, 200 * scale};
    }

    void movePointer(int wx, int wy) {
        pointerInside = true;
        int winW = 0, winH = 0, outW = 0, outH = 0;
        SDL_GetWindowSize(window, &winW, &winH);
        SDL_GetRendererOutputSize(renderer, &outW, &outH);
        const double px = winW ? wx * double(outW) / winW : wx;
        const double py = winH ? wy * double(outH) / winH : wy;
        const SDL_Rect r = screenRect();
        auto& st = platform::state;
        st.mouseX = std::clamp(int(std::floor((px - r.x) * 640.0 / r.w)), 0, 639);
        st.mouseY = std::clamp(int(std::floor((py - r.y) * 200.0 / r.h)), 0, 199);
    }

    void makePointer() {
        const int w = int(std::strlen(arrow[0]));
        std::vector<Uint32> pixels(static_cast<std::size_t>(w * arrowHeight), 0);
        for (int y = 0; y < arrowHeight; ++y)
            for (int x = 0; x < w; ++x)
                pixels[y * w + x] = arrow[y][x] == '#' ? 0xFF000000u : arrow[y][x] == '.' ? 0xFFFFFFFFu : 0;
        pointer = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, arrowHeight);
        if (!pointer) return;
        SDL_SetTextureBlendMode(pointer, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(pointer, nullptr, pixels.data(), w * 4);
    }

    // What the window shows, to tell when it must be presented again.
    std::vector<std::uint8_t> snapshot() const {
        const auto& st = platform::state;
        std::vector<std::uint8_t> s;
        s.reserve(st.frame.size() + 4200);
        s.push_back(st.mode == platform::DisplayMode::graphics);
        const bool showPointer = platform::mouseVisible() && pointerInside;
        s.push_back(showPointer);
        if (showPointer) {
            s.push_back(std::uint8_t(st.mouseX >> 2));
            s.push_back(std::uint8_t(st.mouseX & 3));
            s.push_back(std::uint8_t(st.mouseY));
        }
        if (st.mode == platform::DisplayMode::graphics) {
            s.insert(s.end(), st.frame.begin(), st.frame.end());
            for (const auto& c : st.palette) s.insert(s.end(), {c.r, c.g, c.b});
        } else {
            s.insert(s.end(), st.textChars.begin(), st.textChars.end());
            s.insert(s.end(), st.textAttrs.begin(), st.textAttrs.end());
            s.insert(s.end(), {std::uint8_t(st.cursorRow), std::uint8_t(st.cursorColumn),
                               std::uint8_t(st.textCursorVisible)});
        }
        return s;
    }

    void presentIfChanged() {
        lastCheck = SDL_GetTicks();
        std::vector<std::uint8_t> now = snapshot();
        if (now == lastShown) return;
        lastShown = std::move(now);
        present();
    }

    void present() {
        const Uint64 start = SDL_GetPerformanceCounter();
        const platform::ScreenImage image = platform::composeScreen();
        if (!texture || textureW != image.width || textureH != image.height) {
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        image.width, image.height);
            textureW = image.width;
            textureH = image.height;
        }
        Uint32 colours[256];
        for (std::size_t i = 0; i < 256; ++i) {
            const platform::Rgb6 c = i < image.palette.size() ? image.palette[i] : platform::Rgb6{0, 0, 0};
            auto to8 = [](std::uint8_t v) { return Uint32((v << 2) | (v >> 4)); };
            colours[i] = 0xFF000000u | to8(c.r) << 16 | to8(c.g) << 8 | to8(c.b);
        }
        void* raw = nullptr;
        int pitch = 0;
        if (texture && SDL_LockTexture(texture, nullptr, &raw, &pitch) == 0) {
            for (int y = 0; y < image.height; ++y) {
                auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(raw) + y * pitch);
                const std::uint8_t* in = &image.pixels[std::size_t(y) * std::size_t(image.width)];
                for (int x = 0; x < image.width; ++x) row[x] = colours[in[x]];
            }
            SDL_UnlockTexture(texture);
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        const SDL_Rect r = screenRect();
        if (texture) SDL_RenderCopy(renderer, texture, nullptr, &r);
        const auto& st = platform::state;
        if (st.mode == platform::DisplayMode::text && st.textCursorVisible) {
            SDL_Rect cursor{r.x + st.cursorColumn * r.w / 80, r.y + (st.cursorRow * 16 + 14) * r.h / 400,
                            std::max(1, r.w / 80), std::max(1, 2 * r.h / 400)};
            SDL_SetRenderDrawColor(renderer, 170, 170, 170, 255);
            SDL_RenderFillRect(renderer, &cursor);
        }
        if (pointer && platform::mouseVisible() && pointerInside) {
            // The arrow is drawn on the 640x400 grid the screen is laid out on.
            const double unit = r.w / 640.0;
            SDL_Rect dest{r.x + int(st.mouseX * unit), r.y + int(st.mouseY * 2 * unit),
                          std::max(1, int(std::strlen(arrow[0]) * unit * 1.5)),
                          std::max(1, int(arrowHeight * unit * 1.5))};
            SDL_RenderCopy(renderer, pointer, nullptr, &dest);
        }
        SDL_RenderPresent(renderer);
        if (timing) {
            ++presents;
            presentSeconds += double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
            logTiming();
        }
    }

    // With TANDREL_TIMING set in the environment, the wall-clock time of the
    // first frame presented (the window's, as the graphics mode is entered)
    // and of the first one with the editor ready for input (its pointer
    // shown) go to stderr, in seconds since the epoch: scripts/measure
    // subtracts the time at which it started the program. At the end the
    // number of frames presented and their mean cost follow.
    void logTiming() {
        const bool ready = platform::mouseVisible();
        if (loggedFirst && (loggedReady || !ready)) return;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const long long us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        if (!loggedFirst)
            std::fprintf(stderr, "tandrel: first frame presented at %lld.%06lld s\n", us / 1000000, us % 1000000);
        if (ready)
            std::fprintf(stderr, "tandrel: editor ready, frame presented at %lld.%06lld s\n", us / 1000000,
                         us % 1000000);
        std::fflush(stderr);
        loggedFirst = true;
        loggedReady = ready;
    }

    void openAudio() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            audioFailed = true;
            return;
        }
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 1024;
        audio = SDL_OpenAudioDevice(nullptr, 0, &want, &audioSpec, 0);
        if (!audio) audioFailed = true;
    }

    SDL_Window* window = nullptr;
    Display* xDisplay = nullptr;  // the X connection when SDL uses X11
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* pointer = nullptr;
    int textureW = 0, textureH = 0;
    std::vector<std::uint8_t> lastShown;
    Uint32 lastCheck = 0;
    bool quitPending = false;
    bool unseenButtonChange = false;  // a button event the editor has not read yet
    bool pointerInside = false;
    SDL_AudioDeviceID audio = 0;
    SDL_AudioSpec audioSpec{};
    bool audioFailed = false;
    bool timing = false, loggedFirst = false, loggedReady = false;
    long presents = 0;
    double presentSeconds = 0;
};

}  // namespace

std::unique_ptr<platform::Backend> open(std::string& error) {
    auto window = std::make_unique<Window>();
    if (!window->open(error)) return nullptr;
    return window;
}

}  // namespace sdlback
