// Special, Trace Image: the tracing image traced into picture codes, put in
// at the buffer position as one change that undo takes back whole.
#include <algorithm>
#include <chrono>
#include <string>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/edit.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/mouse.h"
#include "screen/vgapcx.h"
#include "trace/trace.h"

namespace editor {

int traceNoteAfterMs = 500;

namespace {

// A field of up to nine digits at row y; false when left with Esc.
bool numberField(std::string& value, int y) {
    for (;;) {
        std::string shown = value + '_';
        shown.resize(10, ' ');
        screen::drawString(shown, 40, y, screen::colour::lightGrey, screen::colour::black);
        const int ch = platform::readKey();
        if (ch == platform::key::enter) return true;
        if (ch == platform::key::esc) return false;
        if (ch == 0) {
            platform::readKey();  // extended keys do nothing here
        } else if (ch == platform::key::backspace && !value.empty()) {
            value.pop_back();
        } else if (ch >= '0' && ch <= '9' && value.size() < 9) {
            value += char(ch);
        } else {
            platform::beep();
        }
    }
}

}  // namespace

void traceImageHandler() {
    screen::hideCursor();
    if (!state.view.tracing) {
        reportBox({"There is no tracing image to trace.", "Load one with Special, Load Background."});
        updateScreen();
        screen::showCursor();
        return;
    }
    // The budget: bytes of codes, nothing typed for no limit.
    messageBox(0, 65, 319, 112);
    screen::drawString("Trace the tracing image into codes.", 8, 73, screen::colour::black, screen::colour::white);
    screen::drawString("Budget in bytes (none: exact):", 8, 81, screen::colour::black, screen::colour::white);
    std::string typed;
    if (!numberField(typed, 97)) {
        updateScreen();
        screen::showCursor();
        return;
    }
    trace::Options options;
    const std::int64_t budget = readBufPos(typed);
    options.budget = budget > 0 ? long(std::min<std::int64_t>(budget, 100'000'000)) : -1;
    options.inserted = true;

    // The image as the screen shows it: numbers 16 on, the palette's
    // entries from 16.
    const screen::Background& tracing = *state.view.tracing;
    std::vector<std::uint8_t> area(static_cast<std::size_t>(picture::rasterBytes));
    for (std::size_t i = 0; i < area.size(); ++i) area[i] = std::uint8_t(std::max(0, tracing.pixels[i] - 16));
    std::vector<image::Rgb> palette;
    for (int c = 0; c < image::freeColours; ++c) {
        const screen::RGB_Rec& rgb = tracing.Pal.Pall[c];
        auto eight = [](std::uint8_t six) { return std::uint8_t((six << 2) | (six >> 4)); };
        palette.push_back({eight(rgb.Red), eight(rgb.Green), eight(rgb.Blue)});
    }
    const trace::Screen target = trace::reduceArea(area.data(), palette, state.files.imageOptions.dither);

    // A note once the trace takes longer than half a second; from then on
    // Esc stops it (other keys pressed while the note shows are dropped;
    // before it, keys wait for the editor).
    const auto start = std::chrono::steady_clock::now();
    const auto noteAfter = std::chrono::milliseconds(traceNoteAfterMs);
    bool noted = false;
    options.progress = [&](double) {
        if (!noted && std::chrono::steady_clock::now() - start > noteAfter) {
            noted = true;
            messageBox(0, 65, 319, 96);
            screen::drawString("Tracing... Esc stops.", 8, 73, screen::colour::black, screen::colour::white);
        }
        while (noted && platform::keyWaiting()) {
            const int key = platform::readKey();
            if (key == platform::key::esc) return false;
            if (key == 0) platform::readKey();
        }
        return true;
    };
    std::string error;
    bool stopped = false;
    const auto result = trace::traceScreens(target, nullptr, options, &error, &stopped);
    updateScreen();
    if (!result) {
        if (!stopped) reportBox({"The image cannot be traced: " + error + "."});
        updateScreen();
        screen::showCursor();
        return;
    }
    // On an action boundary, with the brush the plots need.
    const std::vector<std::uint8_t>& codes = picture::flatCodes();
    const std::size_t at = picture::actionBoundary(codes, std::size_t(std::max<std::int64_t>(picture::state.bufPos, 0)));
    const std::vector<std::uint8_t> inserted = picture::withBrushContext(codes, at, result->codes, 0);
    screen::showCursor();
    if (!inserted.empty()) replaceActions(std::int64_t(at), 0, inserted, std::int64_t(at + inserted.size()));
}

}  // namespace editor
