// The platform's screen, text screen, keyboard, mouse driver and speaker
// state, independent of the back end that presents it.
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace platform {

// Shared by the functions here and by the back ends: a back end puts in keys and mouse changes,
// and the functions below read them out. It has no locking of its own.
State state;

namespace {

// Null until setBackend is called, and the functions here test for that. It is not owned: nothing
// here deletes it. It lies outside `state`, so reset() keeps it.
Backend* currentBackend = nullptr;

// Builds the 256 start colours, with components from 0 to 63: 0-15 the EGA colours, 16-31 greys,
// 32-247 the nine wheels (9 * 24 = 216).
std::array<Rgb6, 256> makeDefaultPalette() {
    // The braces set every entry to black, which the last eight rely on.
    std::array<Rgb6, 256> p{};
    const Rgb6 ega[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::copy(std::begin(ega), std::end(ega), p.begin());
    const std::uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) p[16 + i] = {greys[i], greys[i], greys[i]};
    // Nine hue wheels of 24 colours: three intensities, three saturations each.
    // Each wheel walks blue, magenta, red, yellow, green, cyan back to blue,
    // a component rising or falling through five levels.
    const std::uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    for (int w = 0; w < 9; ++w) {
        const std::uint8_t* l = levels[w];
        for (int step = 0; step < 24; ++step) {
            // Each segment takes four of the five levels; the fifth is the first step of the next
            // segment, so no colour comes twice in a row.
            const int seg = step / 4, s = step % 4;  // s: 0..3 along a segment
            int r = 0, g = 0, b = 0;
            switch (seg) {
                case 0: r = s; g = 0; b = 4; break;       // blue -> magenta
                case 1: r = 4; g = 0; b = 4 - s; break;   // magenta -> red
                case 2: r = 4; g = s; b = 0; break;       // red -> yellow
                case 3: r = 4 - s; g = 4; b = 0; break;   // yellow -> green
                case 4: r = 0; g = 4; b = s; break;       // green -> cyan
                default: r = 0; g = 4 - s; b = 4; break;  // cyan -> blue
            }
            // r, g and b are indexes into the wheel's levels. Wheel 1, step 5 has seg 1 and s 1,
            // so r, g, b are 4, 0, 3: entry 32 + 24 + 5 = 61 becomes {63, 31, 55}.
            p[32 + w * 24 + step] = {l[r], l[g], l[b]};
        }
    }
    return p;  // 248..255 stay black
}

// Does not check its range: textPutCell tests the position first, and textPrint scrolls before it
// writes.
void putGlyphCell(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    state.textChars[row * textColumns + column] = ch;
    state.textAttrs[row * textColumns + column] = attr;
}

// Moves all rows up by one and blanks the last. Copying forwards is right for this overlap, as the
// target lies before the source. The cursor is left to the caller.
void scrollText() {
    std::copy(state.textChars.begin() + textColumns, state.textChars.end(), state.textChars.begin());
    std::copy(state.textAttrs.begin() + textColumns, state.textAttrs.end(), state.textAttrs.begin());
    for (int c = 0; c < textColumns; ++c) putGlyphCell(textRows - 1, c, ' ', 0x07);
}

}  // namespace

// Built at the first call and then shared. Mode switches copy it into state.palette, so setPalette
// does not change it.
const std::array<Rgb6, 256>& defaultPalette() {
    static const std::array<Rgb6, 256> palette = makeDefaultPalette();
    return palette;
}

void setBackend(Backend* b) { currentBackend = b; }
Backend* backend() { return currentBackend; }

// Without closeAsks this does not return: QuitRequest passes up through the caller, which must
// have its own state in order before the call. Otherwise only a flag is set, for the program to
// look at.
void requestClose() {
    if (!state.closeAsks) throw QuitRequest{};
    state.closeRequested = true;
}

void reset() {
    state = State{};
    // Gives the text cells blanks in attribute 0x07, whatever a fresh State holds.
    textClear();
}

// ---- screen -----------------------------------------------------------------

void graphicsMode() {
    // Must come before the state changes, as a back end may still want the old screen;
    // displayChanged follows once the new mode is complete.
    if (currentBackend) currentBackend->displayWillChange();
    state.mode = DisplayMode::graphics;
    state.palette = defaultPalette();
    state.frame.fill(0);
    if (currentBackend) currentBackend->displayChanged();
}

void textMode() {
    if (currentBackend) currentBackend->displayWillChange();
    state.mode = DisplayMode::text;
    state.palette = defaultPalette();
    textClear();
    // Undoes an earlier textHideCursor.
    state.textCursorVisible = true;
    if (currentBackend) currentBackend->displayChanged();
}

void setPalette(int first, int count, const Rgb6* entries) {
    // Entries that would land past colour 255 are dropped.
    for (int i = 0; i < count && first + i < 256; ++i) {
        // Negative places are skipped but still use up their entries: with first = -2, entries[2]
        // becomes colour 0.
        if (first + i < 0) continue;
        const Rgb6& e = entries[i];
        // Only the low six bits are kept, so 64 wraps to 0.
        state.palette[first + i] = {std::uint8_t(e.r & 63), std::uint8_t(e.g & 63), std::uint8_t(e.b & 63)};
    }
}

// Writes through this pointer go straight into the frame that composeScreen copies in graphics
// mode.
std::uint8_t* frameBuffer() { return state.frame.data(); }

// ---- text screen --------------------------------------------------------------

void textClear() {
    state.textChars.fill(' ');
    state.textAttrs.fill(0x07);
    state.cursorRow = state.cursorColumn = 0;
}

void textPrint(const std::string& text) {
    for (unsigned char ch : text) {
        if (ch == '\n') {
            state.cursorColumn = 0;
            ++state.cursorRow;
        } else if (ch == '\r') {
            state.cursorColumn = 0;
        } else {
            // The wrap waits for the next character. A row filled to its last column leaves the
            // cursor just past it, so a line break that follows moves down one row, not two.
            if (state.cursorColumn >= textColumns) {
                state.cursorColumn = 0;
                ++state.cursorRow;
            }
            // The wrap above may have gone below the last row; without this scroll the cell would
            // be written outside the screen.
            if (state.cursorRow >= textRows) {
                scrollText();
                state.cursorRow = textRows - 1;
            }
            putGlyphCell(state.cursorRow, state.cursorColumn++, ch, 0x07);
        }
        // A line break on the last row scrolls at once, not at the next character.
        if (state.cursorRow >= textRows) {
            scrollText();
            state.cursorRow = textRows - 1;
        }
    }
}

void textPutCell(int row, int column, std::uint8_t ch, std::uint8_t attr) {
    // Cells outside the screen are ignored, and the cursor does not move.
    if (row < 0 || row >= textRows || column < 0 || column >= textColumns) return;
    putGlyphCell(row, column, ch, attr);
}

void textHideCursor() { state.textCursorVisible = false; }

void consoleMessage(const std::string& text) {
    textPrint(text);
    std::fputs(text.c_str(), stderr);
    // The closing line break goes to stderr only; on the text screen the next print carries on
    // behind the message.
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

// ---- keyboard ---------------------------------------------------------------------

void EventBackend::pollKeyboard(bool wait, MayWait) {
    // A program that blocks for a key is not about to read the buttons, so a noted change must not
    // linger.
    if (wait) unseenButtonChange = false;
    pump({});
    while (wait && state.keys.empty()) {
        unseenButtonChange = false;
        waitForEvent({});
    }
}

void EventBackend::pollMouse(MayWait) {
    pump({});
    // Cleared after the pump, so that a change noted during it is covered too: mouseRead takes the
    // buttons straight afterwards.
    unseenButtonChange = false;  // the caller reads the buttons now
}

void EventBackend::idle(MayWait) {
    // The pump runs in every case. Sleeping is allowed only when it reports nothing and no button
    // change is still unread; otherwise the program would sleep on a click it has not seen.
    if (!pump({}) && !unseenButtonChange) waitForEvent({});
}

void idle() {
    if (currentBackend) currentBackend->idle({});
}

namespace {
std::uint64_t steadyMilliseconds() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set. Its start is arbitrary, so only
    // differences between two readings mean anything.
    return std::uint64_t(duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

std::uint64_t Backend::milliseconds() { return steadyMilliseconds(); }

std::uint64_t milliseconds() { return currentBackend ? currentBackend->milliseconds() : steadyMilliseconds(); }

bool keyWaiting() {
    // The back end is asked only when the buffer is empty, and told not to block.
    if (state.keys.empty() && currentBackend) currentBackend->pollKeyboard(false, {});
    return !state.keys.empty();
}

// Gives one code a call, so an extended key stored as 0 and its code takes two calls.
int readKey() {
    while (state.keys.empty()) {
        // Without a back end no key could ever come, and the loop would not end.
        if (!currentBackend) throw QuitRequest{};
        currentBackend->pollKeyboard(true, {});
    }
    int code = state.keys.front();
    state.keys.pop_front();
    return code;
}

// ---- mouse driver -------------------------------------------------------------------

int mouseReset() {
    // -1 means hidden: one mouseShow brings it to 0, the only value at which the pointer is
    // visible.
    state.mouseCounter = -1;
    state.mouseWheel = 0;
    // Without a mouse the answer is 0 and the pointer stays where it was; with one it is -1.
    if (!state.mousePresent) return 0;
    state.mouseX = 320;
    state.mouseY = 100;
    return -1;
}

void mouseShow() {
    // Never rises above 0, so extra shows are not saved up. Hides do add up: after two of them,
    // two shows are needed.
    if (state.mouseCounter < 0) ++state.mouseCounter;
}

void mouseHide() { --state.mouseCounter; }

bool mouseVisible() { return state.mousePresent && state.mouseCounter == 0; }

void mouseRead(int& buttons, int& driverX, int& driverY) {
    // Polls first, so that the values below are up to date.
    if (currentBackend) currentBackend->pollMouse({});
    buttons = state.mousePresent ? state.mouseButtons : 0;
    driverX = state.mouseX;
    driverY = state.mouseY;
}

int mouseReadWheel() {
    const int steps = state.mousePresent ? state.mouseWheel : 0;
    // Reading uses the steps up, so a second call gives 0 until the wheel turns again. Without a
    // mouse they are dropped.
    state.mouseWheel = 0;
    return steps;
}

int mouseClickCount() { return state.mouseClicks; }

// ---- the screen as shown -------------------------------------------------------------

ScreenImage composeScreen() {
    ScreenImage image;
    if (state.mode == DisplayMode::graphics) {
        image.width = screenWidth;
        image.height = screenHeight;
        // Pixels and palette are copied, so the image stays as it is when the screen changes
        // later.
        image.pixels.assign(state.frame.begin(), state.frame.end());
        image.palette.assign(state.palette.begin(), state.palette.end());
        return image;
    }
    image.width = textColumns * 8;
    image.height = textRows * 16;
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
    // Text is shown in the first 16 default colours, whatever setPalette has changed. The cursor
    // is not drawn.
    image.palette.assign(defaultPalette().begin(), defaultPalette().begin() + 16);
    for (int row = 0; row < textRows; ++row) {
        for (int column = 0; column < textColumns; ++column) {
            const std::uint8_t ch = state.textChars[row * textColumns + column];
            const std::uint8_t attr = state.textAttrs[row * textColumns + column];
            for (int y = 0; y < 16; ++y) {
                // A glyph is 16 bytes, one for each pixel row from the top.
                const std::uint8_t bits = font8x16[ch * 16 + y];
                std::uint8_t* out = &image.pixels[std::size_t(row * 16 + y) * std::size_t(image.width) + column * 8];
                // The highest bit is the leftmost pixel. The attribute's low half is the text
                // colour and its high half the background: 0x1E gives colour 14 on colour 1.
                for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? (attr & 0x0F) : (attr >> 4);
            }
        }
    }
    return image;
}

// Packs what the screen shows into bytes, so that two moments can be compared with a plain ==.
std::vector<std::uint8_t> screenSignature() {
    std::vector<std::uint8_t> s;
    s.reserve(state.frame.size() + 4200);
    // The mode comes first, so a text screen never equals a graphics one.
    s.push_back(state.mode == DisplayMode::graphics);
    if (state.mode == DisplayMode::graphics) {
        s.insert(s.end(), state.frame.begin(), state.frame.end());
        // A palette change alone alters the signature, even when no pixel does.
        for (const auto& c : state.palette) s.insert(s.end(), {c.r, c.g, c.b});
    } else {
        s.insert(s.end(), state.textChars.begin(), state.textChars.end());
        s.insert(s.end(), state.textAttrs.begin(), state.textAttrs.end());
        // A moved or hidden cursor counts as a change here, although composeScreen does not draw
        // it.
        s.insert(s.end(), {std::uint8_t(state.cursorRow), std::uint8_t(state.cursorColumn),
                           std::uint8_t(state.textCursorVisible)});
    }
    return s;
}

// ---- speaker --------------------------------------------------------------------------

void beep() {
    // Silent when no back end is set.
    if (currentBackend) currentBackend->tone(1000, 50);
}

}  // namespace platform
