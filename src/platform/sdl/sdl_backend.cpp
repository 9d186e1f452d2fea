#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/keymap.h"

namespace sdl {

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

// While one lives, whatever is written to stderr (file descriptor 2, where
// the libraries under SDL write) goes to /dev/null.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved = dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved = -1;
};

class Window : public platform::EventBackend {
public:
    ~Window() override {
        if (timing && presents > 0)
            std::fprintf(stderr, "tandrel: %ld frames presented, %.3f ms each on average\n", presents,
                         presentSeconds * 1000.0 / double(presents));
        if (audio) {
            const QuietStderr quiet;
            SDL_CloseAudioDevice(audio);
        }
        if (pointer) SDL_DestroyTexture(pointer);
        if (texture) SDL_DestroyTexture(texture);
        if (upscaled) SDL_DestroyTexture(upscaled);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        // Errors about a window destroyed from outside come back for these
        // requests; they are collected while our handler is still in place.
        if (xDisplay) XSync(xDisplay, False);
        // SDL_Quit puts back the handler that exits and only then closes
        // its X connections, which may still hold requests naming the
        // destroyed window (SDL's wake-up events): a BadWindow then ended
        // the program with status 1 after a plain Quit now and then. On X11
        // the window is the program's last act, so it ends without
        // SDL_Quit and the system closes the connections.
        if (!xDisplay && !xWindowGone) SDL_Quit();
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
        // Closing the window is a request that the editor may answer with
        // a question; SDL_QUIT then comes only from a signal.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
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
        const int scale = initialScale();
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                                  200 * scale, SDL_WINDOW_RESIZABLE);
        if (window) renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) {
            platform::consoleMessage(std::string("Cannot open the window: ") + SDL_GetError() + "\n");
            throw platform::ExitRequest{1};
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
            xDisplay = info.info.x11.display;
            xWindow = info.info.x11.window;
        }
        showTitle();
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StartTextInput();
        makePointer();
        present();
    }

    // The largest whole scale of 320x200 that fits the desktop's usable area
    // (without panels and docks) with the window's frame around it; 2 when
    // the desktop cannot be asked.
    static int initialScale() {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
        // The frame a window manager puts round a window: borders and a
        // title bar. It is known only once the window is shown.
        constexpr int frameWidth = 16, frameHeight = 40;
        return std::max(1, std::min((usable.w - frameWidth) / 320, (usable.h - frameHeight) / 200));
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

    void setTitle(const std::string& text) override {
        title = text;
        if (window) showTitle();
    }

private:
    // The title in UTF-8. Without a locale set, SDL's X11 driver cannot
    // convert a title that is not ASCII for _NET_WM_NAME, the name that
    // window managers show: it is set here as it stands.
    void showTitle() {
        SDL_SetWindowTitle(window, title.c_str());
        if (!xDisplay) return;
        XChangeProperty(xDisplay, xWindow, XInternAtom(xDisplay, "_NET_WM_NAME", False),
                        XInternAtom(xDisplay, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
        XFlush(xDisplay);
    }

    // Handles every pending event (the window opens at the first); true
    // when there was one. Presents the screen when it changed.
    bool pump(platform::MayWait) override {
        ensureWindow();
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

    void waitForEvent(platform::MayWait) override {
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
                if (viewKey(event.key.keysym.sym, event.key.keysym.mod)) break;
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
                if (event.type == SDL_MOUSEBUTTONDOWN) {
                    if (bit & ~st.mouseButtons) st.mouseClicks = std::max(1, int(event.button.clicks));
                    st.mouseButtons |= bit;
                } else
                    st.mouseButtons &= ~bit;
                unseenButtonChange = true;
                break;
            }
            case SDL_MOUSEWHEEL: {
                // SDL counts away from the user as positive; the driver's
                // steps run down a list.
                const int away = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
                st.mouseWheel -= away;
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    if (platform::state.closeAsks)
                        platform::state.closeRequested = true;
                    else
                        quitPending = true;
                }
                if (event.window.event == SDL_WINDOWEVENT_LEAVE) pointerInside = false;
                if (event.window.event == SDL_WINDOWEVENT_ENTER) pointerInside = true;
                lastShown.clear();
                break;
            default: break;
        }
    }

    // The keys of the view, which the window handles itself: F11 and
    // Alt+Enter fullscreen, F12 the 4:3 aspect, F9 the priority bands.
    bool viewKey(SDL_Keycode sym, Uint16 mod) {
        const bool altEnter = (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT);
        if (sym == SDLK_F11 || altEnter) {
            const bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN;
            SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else if (sym == SDLK_F12) {
            aspect43 = !aspect43;
        } else if (sym == SDLK_F9) {
            bands = !bands;
        } else {
            return false;
        }
        lastShown.clear();
        return true;
    }

    // Where the screen lies in the window: scaled by the largest whole
    // factor that fits and centred, so that every pixel is a block of the
    // same size. The graphics screen is laid out at 320x200, the text
    // screen at 640x400 (its cells 8x16). With the 4:3 aspect each row is
    // 1.2 times as tall: the whole factor is the largest that fits the
    // taller screen, and the rows are then stretched by the rest. A window
    // smaller than the screen shows it fitted.
    SDL_Rect screenRect() const {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        const bool text = platform::state.mode == platform::DisplayMode::text;
        const int baseW = text ? 640 : 320, baseH = text ? 400 : 200;
        const int shownH = aspect43 ? baseH * 6 / 5 : baseH;
        const int scale = std::min(w / baseW, h / shownH);
        if (scale < 1) {
            const double f = std::min(double(w) / baseW, double(h) / shownH);
            const int rw = std::max(1, int(baseW * f)), rh = std::max(1, int(shownH * f));
            return {(w - rw) / 2, (h - rh) / 2, rw, rh};
        }
        return {(w - baseW * scale) / 2, (h - shownH * scale) / 2, baseW * scale, shownH * scale};
    }

    // The whole factor of the screen in `r`: its width over the texture's.
    int wholeScale(const SDL_Rect& r) const { return std::max(1, r.w / std::max(1, textureW)); }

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

    // What the window shows, to tell when it must be presented again: the
    // screen, the pointer over it and the view's options.
    std::vector<std::uint8_t> snapshot() const {
        const auto& st = platform::state;
        std::vector<std::uint8_t> s = platform::screenSignature();
        const bool showPointer = platform::mouseVisible() && pointerInside;
        s.push_back(showPointer);
        s.push_back(std::uint8_t(aspect43 << 1 | bands));
        if (showPointer) {
            s.push_back(std::uint8_t(st.mouseX >> 2));
            s.push_back(std::uint8_t(st.mouseX & 3));
            s.push_back(std::uint8_t(st.mouseY));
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
        if (texture && aspect43) {
            // Whole factor first, crisp; the rest of the way smoothly.
            const int scale = wholeScale(r);
            if (!upscaled || upscaledW != textureW * scale || upscaledH != textureH * scale) {
                if (upscaled) SDL_DestroyTexture(upscaled);
                upscaledW = textureW * scale;
                upscaledH = textureH * scale;
                upscaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, upscaledW,
                                             upscaledH);
                if (upscaled) SDL_SetTextureScaleMode(upscaled, SDL_ScaleModeLinear);
            }
            if (upscaled && SDL_SetRenderTarget(renderer, upscaled) == 0) {
                SDL_RenderCopy(renderer, texture, nullptr, nullptr);
                SDL_SetRenderTarget(renderer, nullptr);
                SDL_RenderCopy(renderer, upscaled, nullptr, &r);
            } else {
                SDL_RenderCopy(renderer, texture, nullptr, &r);
            }
        } else if (texture) {
            SDL_RenderCopy(renderer, texture, nullptr, &r);
        }
        const auto& st = platform::state;
        if (bands && st.mode == platform::DisplayMode::graphics) {
            // Thin lines over the screen, one window pixel high: the screen
            // under them is unchanged.
            SDL_SetRenderDrawColor(renderer, 255, 255, 85, 255);
            for (int row : st.guideRows) {
                const int y = r.y + row * r.h / 200;
                SDL_RenderDrawLine(renderer, r.x, y, r.x + r.w - 1, y);
            }
        }
        if (st.mode == platform::DisplayMode::text && st.textCursorVisible) {
            SDL_Rect cursor{r.x + st.cursorColumn * r.w / 80, r.y + (st.cursorRow * 16 + 14) * r.h / 400,
                            std::max(1, r.w / 80), std::max(1, 2 * r.h / 400)};
            SDL_SetRenderDrawColor(renderer, 170, 170, 170, 255);
            SDL_RenderFillRect(renderer, &cursor);
        }
        if (pointer && platform::mouseVisible() && pointerInside) {
            // The arrow is drawn on the 640x400 grid the screen is laid out on.
            const double unit = r.w / 640.0;
            SDL_Rect dest{r.x + int(st.mouseX * unit), r.y + int(st.mouseY * r.h / 200.0),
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

    // The speaker opens when it first sounds. The sound libraries under SDL
    // write their complaints about a machine without sound (no card, no
    // server) to stderr themselves; they go nowhere, and such a machine gets
    // silence. With TANDREL_SOUND_DEBUG set, one line says why.
    void openAudio() {
        std::string why;
        {
            const QuietStderr quiet;
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                why = SDL_GetError();
            } else {
                SDL_AudioSpec want{};
                want.freq = 44100;
                want.format = AUDIO_S16SYS;
                want.channels = 1;
                want.samples = 1024;
                audio = SDL_OpenAudioDevice(nullptr, 0, &want, &audioSpec, 0);
                if (!audio) why = SDL_GetError();
            }
        }
        if (audio) return;
        audioFailed = true;
        if (std::getenv("TANDREL_SOUND_DEBUG"))
            std::fprintf(stderr, "tandrel: no sound: %s\n", why.empty() ? "no audio device" : why.c_str());
    }

    SDL_Window* window = nullptr;
    std::string title = "Tandrel";
    Display* xDisplay = nullptr;  // the X connection when SDL uses X11
    ::Window xWindow = 0;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* pointer = nullptr;
    int textureW = 0, textureH = 0;
    SDL_Texture* upscaled = nullptr;  // the screen at a whole factor, for the 4:3 aspect
    int upscaledW = 0, upscaledH = 0;
    bool aspect43 = false;  // rows 1.2 times as tall, as on a 4:3 monitor
    bool bands = false;     // the priority bands' boundaries drawn over the screen
    std::vector<std::uint8_t> lastShown;
    Uint32 lastCheck = 0;
    bool quitPending = false;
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

}  // namespace sdl
