#include "test_util.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "agicode_helpers.h"
#include "editor/commands.h"
#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "platform/pngio.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace testutil {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tandrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> withEnd(std::vector<std::uint8_t> codes) {
    codes.push_back(0xFF);
    return codes;
}

Run run(const std::string& command) {
    Run r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string tandrel() { return TANDREL_BINARY; }

std::string pcxImage(int width, int height, std::uint8_t colour) {
    std::string f(128, '\0');
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    f[8] = char((width - 1) & 0xFF), f[9] = char((width - 1) >> 8);
    f[10] = char((height - 1) & 0xFF), f[11] = char((height - 1) >> 8);
    f[65] = 1;
    f[66] = char(width & 0xFF), f[67] = char(width >> 8);
    f.append(std::size_t(width) * std::size_t(height), char(colour));
    f += char(0x0C);
    f.append(768, '\0');
    return f;
}

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

headless::ParseResult parseScript(const std::string& text) { return headless::parseScript(text, editor::menuKeys); }

void resetAll() {
    editor::resetEditor();
    agitest::canvas() = {};
}

void expectGolden(const std::string& shot, const std::string& name) {
    const std::string golden = std::string(TANDREL_SOURCE_DIR) + "/tests/golden/" + name;
    if (std::getenv("GOLDEN_UPDATE")) writeText(golden, readText(shot));
    auto want = platform::readRgb(golden);
    auto got = platform::readRgb(shot);
    ASSERT_TRUE(want) << golden;
    ASSERT_TRUE(got) << shot;
    ASSERT_EQ(got->width, want->width) << name;
    ASSERT_EQ(got->height, want->height) << name;
    int differing = 0, first = -1;
    for (std::size_t i = 0; i < got->rgb.size(); i += 3)
        if (!std::equal(&got->rgb[i], &got->rgb[i] + 3, &want->rgb[i]) && differing++ == 0) first = int(i / 3);
    EXPECT_EQ(differing, 0) << name << " differs from the golden screen, first at (" << first % got->width << ", "
                            << first / got->width << ")";
}

std::vector<std::uint8_t> listCodes() {
    return picture::codes();
}

std::vector<std::uint8_t> storedSince(const std::vector<std::uint8_t>& before) {
    const std::vector<std::uint8_t> now = listCodes();
    return {now.begin() + std::ptrdiff_t(std::min(before.size(), now.size())), now.end()};
}

Rendered renderAlone(const std::vector<std::uint8_t>& codes) {
    std::vector<picCodeNode> nodes(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        nodes[i].node = codes[i];
        nodes[i].prior = i ? &nodes[i - 1] : nullptr;
        nodes[i].next = i + 1 < codes.size() ? &nodes[i + 1] : nullptr;
    }
    picture::State list;
    if (!codes.empty()) {
        list.picStart = &nodes.front();
        list.picLast = &nodes.back();
    }
    list.bufLen = list.bufPos = std::int64_t(codes.size());

    auto& pic = editor::canvas;
    const auto saved = std::make_unique<picture::Canvas>(pic);
    std::swap(list, picture::state);
    pic.picDrawEnabled = pic.priDrawEnabled = false;
    Rendered r;
    r.unknownCode = editor::drawPicture().has_value();
    std::swap(list, picture::state);
    r.picture.assign(pic.picture.begin(), pic.picture.begin() + picture::rasterBytes);
    r.priority.assign(pic.priority.begin(), pic.priority.begin() + picture::rasterBytes);
    r.picColour = pic.picColour;
    r.priColour = pic.priColour;
    r.picDrawEnabled = pic.picDrawEnabled;
    r.priDrawEnabled = pic.priDrawEnabled;
    pic = *saved;
    return r;
}

std::string tracingImage() {
    std::string f(128, '\0');
    f[0] = 10, f[1] = 5, f[2] = 1, f[3] = 8;
    f[8] = char(319 & 0xFF), f[9] = char(319 >> 8), f[10] = char(167);
    f[65] = 1;
    f[66] = char(320 & 0xFF), f[67] = char(320 >> 8);
    for (int y = 0; y < 168; ++y)
        for (int x = 0; x < 320; ++x) {
            const int colour = (x / 8 + (y / 8) * 7) % 240;
            if (colour >= 0xC0) f += char(0xC1);  // a run of one
            f += char(colour);
        }
    f += char(0x0C);
    for (int k = 0; k < 256; ++k) {
        f += char((k * 4) % 256);
        f += char((k * 12) % 256);
        f += char((k * 28) % 256);
    }
    return f;
}

void startEditorScreen() {
    editor::initAGIScreen();
    editor::drawEditorScreen();
    editor::showPicture();
    screen::initMouse();
    screen::showCursor();
}

bool cellShows(std::uint8_t ch, int x, int y, int fore, int back, int columns) {
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < columns; ++c) {
            const int want = (platform::font8x8[8 * ch + r] & (0x80 >> c)) ? fore : back;
            if (platform::state.frame[std::size_t(x + c + 320 * (y + r))] != want) return false;
        }
    return true;
}

std::string statusText(int count, char unknown) {
    const std::string plain = textAt(0, 0, count, 0, 15, unknown), lit = textAt(0, 0, count, 15, 4, unknown);
    std::string text = plain;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == unknown) text[i] = lit[i];
    return text;
}

std::string textAt(int x, int y, int count, int fore, int back, char unknown) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char found = unknown;
        for (int ch = 32; ch < 127; ++ch)
            if (cellShows(std::uint8_t(ch), x + 8 * i, y, fore, back)) {
                found = char(ch);
                break;
            }
        text += found;
    }
    return text;
}

bool shows(const decltype(platform::state.frame)& frame, int x, int y, const std::string& text, int fore, int back) {
    const auto saved = platform::state.frame;
    platform::state.frame = frame;
    screen::drawString(text, x, y, fore, back);
    const bool same = platform::state.frame == frame;
    platform::state.frame = saved;
    return same;
}

void Recorder::pollKeyboard(bool wait, platform::MayWait) {
    // A look in front of a screenshot is no wait: the screenshot waits for
    // the settled point, and the look after it counts.
    if ((wait || (polling && !outputNext())) && platform::state.keys.empty()) {
        frames.push_back(platform::state.frame);
        if (onWait) onWait(int(frames.size()) - 1);
    }
    headless::Backend::pollKeyboard(wait, {});
}

}  // namespace testutil
