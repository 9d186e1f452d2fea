// Random editing sessions played through the whole editor in the headless
// back end: clicks with every tool and both buttons, the colour and brush
// panels, Home, End, Left, Right, Del, typed positions, TAB, F10, New
// Picture, undo and redo, and the changes to what is drawn: selections,
// cut, copy and paste (also of text on the desktop's clipboard), shifting,
// edit mode and drags. Whatever the user does, the code list stays a
// well-formed picture, the rasters equal a fresh rendering of the codes in
// front of the cursor, and the picture saved at the end loads again and
// shows what the screen showed. An undo followed by a redo gives back the
// same codes, cursor and screen, and undoing every change at the end gives
// back the picture the session started with, byte for byte.
//
// The sessions are seeded. TANDREL_PROPERTY_SEED sets the first session's
// seed (the next sessions take the following numbers) and
// TANDREL_PROPERTY_STEPS the number of steps in all, played in sessions of
// at most 400 steps. A failure names the session's seed, which replays it,
// and writes its script to property-failure.play in the working directory
// (`tandrel --play property-failure.play` plays it in the editor).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/layout.h"
#include "picture/linklist.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "test_util.h"

namespace {

using Codes = std::vector<std::uint8_t>;

// Why `codes` are not a well-formed picture, or empty when they are: every
// byte below 0xF0 is an argument of the action in front of it, and every
// action has the arguments it takes, its points within the picture.
std::string malformed(const Codes& codes) {
    std::size_t i = 0;
    auto describe = [&](const std::string& what) {
        std::ostringstream s;
        s << what << " at position " << i << " (code " << std::hex << int(codes[i]) << ")";
        return s.str();
    };
    while (i < codes.size()) {
        const std::uint8_t action = codes[i];
        if (action < 0xF0) return describe("an argument where an action code belongs");
        if (action > 0xFA) return describe("an unknown action code");
        std::size_t end = i + 1;
        while (end < codes.size() && codes[end] < 0xF0) ++end;
        const Codes args(codes.begin() + std::ptrdiff_t(i + 1), codes.begin() + std::ptrdiff_t(end));
        const std::size_t n = args.size();
        // Points (x, y) from argument `from` on, `stride` bytes apart.
        auto pointsInside = [&](std::size_t from, std::size_t stride) {
            for (std::size_t k = from; k + 1 < n; k += stride)
                if (args[k] >= picture::picWidth || args[k + 1] >= picture::picHeight) return false;
            return true;
        };
        bool ok = true;
        switch (action) {
            case 0xF0:
            case 0xF2: ok = n == 1 && args[0] < 16; break;
            case 0xF1:
            case 0xF3: ok = n == 0; break;
            case 0xF4:
            case 0xF5:
            case 0xF7: ok = n >= 3 && pointsInside(0, n); break;
            case 0xF6:
            case 0xF8: ok = n >= 2 && n % 2 == 0 && pointsInside(0, 2); break;
            case 0xF9: ok = n == 1; break;
            case 0xFA:
                // Del may remove the pattern code in front of a brush action,
                // which then reads its bytes under the pattern in front of
                // that; they all stay its own, but what they mean may change,
                // so only a whole point's bytes are asked for.
                ok = n >= 2;
                break;
            default: break;
        }
        if (!ok) return describe(std::to_string(n) + " arguments that do not fit the action");
        i = end;
    }
    return "";
}

TEST(PropertyCheckTest, TellsWellFormedPicturesFromDamagedOnes) {
    const std::pair<Codes, bool> cases[] = {
        {{}, true},
        {{0xF0, 1, 0xF2, 5, 0xF1, 0xF3}, true},
        {{0xF6, 1, 2, 3, 4, 0xF8, 5, 5, 6, 6, 0xF7, 10, 10, 0x11, 0xF4, 1, 1, 9, 0xF5, 2, 2, 8, 9}, true},
        {{0xF9, 0x20, 0xFA, 0xCA, 0x32, 0x5B, 0xF9, 0x07, 0xFA, 1, 2, 3, 4}, true},
        {{0xFA, 1, 2}, true},  // before any pattern: solid
        {{0xF9, 0x20, 0xFA, 0xCA, 0x32, 0x5B, 0xF0, 0x01, 0x48, 0x1E, 0x33}, false},  // loose arguments
        {{0x10}, false},
        {{0xFB}, false},
        {{0xF0}, false},
        {{0xF0, 1, 2}, false},
        {{0xF0, 16}, false},
        {{0xF1, 0}, false},
        {{0xF6, 1, 2, 3}, false},
        {{0xF6, 1}, false},
        {{0xF6, 1, 200, 3, 4}, false},  // off the picture
        {{0xF8}, false},
        {{0xF7, 1, 2}, false},
        {{0xFA}, false},
    };
    for (const auto& [codes, ok] : cases) EXPECT_EQ(malformed(codes).empty(), ok) << testing::PrintToString(codes);
}

// ---- random sessions -----------------------------------------------------------

struct Weighted {
    int weight;
    std::string (*make)(std::mt19937& rnd);
};

int uniform(std::mt19937& rnd, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rnd); }

std::string pictureClick(std::mt19937& rnd, const char* button) {
    return "click " + std::to_string(uniform(rnd, 0, 319)) + " " + std::to_string(uniform(rnd, 9, 176)) + " " +
           button + "\n";
}

std::string oneOf(std::mt19937& rnd, const std::vector<std::string>& lines) {
    return lines[std::size_t(uniform(rnd, 0, int(lines.size()) - 1))];
}

const Weighted stepKinds[] = {
    {40, [](std::mt19937& rnd) { return pictureClick(rnd, "left"); }},
    {3, [](std::mt19937& rnd) { return pictureClick(rnd, "right"); }},
    {4,
     [](std::mt19937& rnd) {
         return "move " + std::to_string(uniform(rnd, 0, 319)) + " " + std::to_string(uniform(rnd, 9, 176)) + "\n";
     }},
    {8,
     [](std::mt19937& rnd) {
         return oneOf(rnd, {"key L\n", "key P\n", "key S\n", "key F\n", "key B\n", "key l\n", "key f\n", "key F1\n",
                            "key F2\n", "key F3\n", "key F4\n", "key F5\n"});
     }},
    {3,
     [](std::mt19937& rnd) {
         return oneOf(rnd, {"click 17 183\n", "click 46 183\n", "click 76 183\n", "click 109 183\n",
                            "click 146 183\n"});
     }},
    {6,
     [](std::mt19937& rnd) {
         return "click " + std::to_string(9 * uniform(rnd, 0, 15) + 6) + " 193" +
                (uniform(rnd, 0, 1) ? " right\n" : "\n");
     }},
    {2, [](std::mt19937& rnd) { return oneOf(rnd, {"click 157 193\n", "click 157 193 right\n"}); }},
    {5,
     [](std::mt19937& rnd) {
         return oneOf(rnd, {"click 204 183\n", "click 204 193\n", "click 171 183\n", "click 171 193\n",
                            "click 181 183\n", "click 181 193\n"});
     }},
    {10,
     [](std::mt19937& rnd) {
         return oneOf(rnd, {"key Home\n", "key End\n", "key Left\n", "key Left\n", "key Right\n", "key Right\n"});
     }},
    {3,
     [](std::mt19937& rnd) {
         return oneOf(rnd, {"click 214 183\n", "click 224 183\n", "click 278 183\n", "click 288 183\n"});
     }},
    {4, [](std::mt19937&) { return std::string("key Del\n"); }},
    {2, [](std::mt19937&) { return std::string("click 306 183\n"); }},
    {3,
     [](std::mt19937& rnd) {
         // A typed position: a number (now and then past the end), nothing,
         // or a number given up with Esc.
         const std::string number = std::to_string(uniform(rnd, 0, uniform(rnd, 0, 1) ? 60 : 1500));
         switch (uniform(rnd, 0, 5)) {
             case 0: return std::string("click 250 183\nkey Enter\n");
             case 1: return "click 250 183\ntype " + number + "\nkey Esc\n";
             default: return "click 250 183\ntype " + number + "\nkey Enter\n";
         }
     }},
    {2, [](std::mt19937&) { return std::string("key Tab\n"); }},
    {2, [](std::mt19937&) { return std::string("key F10\n"); }},
    // Undo then redo (the pair is checked before the key after it, which
    // does nothing), or undo alone, or redo alone.
    {8, [](std::mt19937&) { return std::string("code 26\ncode 25\ncode 1\n"); }},
    {3, [](std::mt19937& rnd) { return oneOf(rnd, {"code 26\n", "code 26\ncode 26\n", "code 25\n"}); }},
    // New Picture, its changes discarded when it asks.
    {1, [](std::mt19937&) { return std::string("menu File \"New Picture\"\nkey n\n"); }},
    // Changing what is drawn: selections, the clipboard, shifting, edit
    // mode and its drags (onto handles and selections, and anywhere).
    {6, [](std::mt19937& rnd) { return oneOf(rnd, {"key Shift+Left\n", "key Shift+Right\n"}); }},
    {4,
     [](std::mt19937& rnd) {
         return oneOf(rnd, {"key Ctrl+C\n", "key Ctrl+X\n", "key Ctrl+V\n", "key Ctrl+V\n", "key Del\n"});
     }},
    {4,
     [](std::mt19937& rnd) {
         return oneOf(rnd, {"key Ctrl+Left\n", "key Ctrl+Right\n", "key Ctrl+Up\n", "key Ctrl+Down\n"});
     }},
    {2, [](std::mt19937&) { return std::string("key E\n"); }},
    {1,
     [](std::mt19937& rnd) {
         // The Edit menu's entries.
         std::string s = "key Esc\nkey Left\n";
         for (int i = uniform(rnd, 2, 6); i > 0; --i) s += "key Down\n";
         return s + "key Enter\n";
     }},
    {1,
     [](std::mt19937& rnd) {
         // Hexadecimal text on the desktop's clipboard, good or not.
         return oneOf(rnd, {"clipboard F0 05 F6 10 10 30 40\n", "clipboard F7 50 50 11 E7 77\n",
                            "clipboard F9 25 FA 20 5 5\n", "clipboard 12 34\n", "clipboard hello\n"}) +
                "key Ctrl+V\nkey Enter\n";
     }},
    {6,
     [](std::mt19937& rnd) {
         // A drag: the pointer pressed, moved and let go over the picture.
         auto point = [&] {
             return std::to_string(uniform(rnd, 0, 319)) + " " + std::to_string(uniform(rnd, 9, 176));
         };
         std::string s = "move " + point() + "\npress\n";
         for (int i = uniform(rnd, 1, 3); i > 0; --i) s += "move " + point() + "\n";
         return s + "release\n";
     }},
};

// The picture every session starts from.
const Codes startPicture{0xF0, 14, 0xF6, 0, 0, 159, 167, 0xF2, 3, 0xF6, 10, 150, 150, 10, 0xF0, 2, 0xF8, 80, 100};

// What an undo and the redo after it must give back: the codes, the cursor,
// the screen outside the picture area (status line, panels, position, data
// box) and the rasters that the picture area shows. (The rubber band, drawn
// over the picture area when the pointer moves, comes back with the next
// move, as the pointer does.)
struct Shown {
    Codes codes;
    std::int64_t cursor = 0;
    std::vector<std::uint8_t> outside;
    std::vector<std::uint8_t> rasters;
    bool operator==(const Shown&) const = default;
};

Shown shownNow() {
    const auto& frame = platform::state.frame;
    const auto& pic = editor::canvas;
    Shown s{testutil::listCodes(), picture::state.bufPos, {}, {}};
    s.outside.assign(frame.begin(), frame.begin() + 9 * 320);
    s.outside.insert(s.outside.end(), frame.begin() + 177 * 320, frame.end());
    s.rasters.assign(pic.picture.begin(), pic.picture.begin() + picture::rasterBytes);
    s.rasters.insert(s.rasters.end(), pic.priority.begin(), pic.priority.begin() + picture::rasterBytes);
    return s;
}

std::string makeSession(std::uint32_t seed, int steps) {
    std::mt19937 rnd(seed);
    int total = 0;
    for (const Weighted& w : stepKinds) total += w.weight;
    // The pointer first, so that its first move is no part of a later step.
    std::string script = "move 100 190\n";
    for (int s = 0; s < steps; ++s) {
        int pick = uniform(rnd, 0, total - 1);
        for (const Weighted& w : stepKinds) {
            if (pick < w.weight) {
                script += w.make(rnd);
                break;
            }
            pick -= w.weight;
        }
    }
    // The whole picture on the screen, the pointer off the picture area.
    return script + "key End\nmove 100 190\n";
}

Codes codesInFrontOfCursor() {
    Codes codes;
    for (const picCodeNode* n = picture::state.picStart; n && n != picture::state.picPos; n = n->next)
        codes.push_back(n->node);
    return codes;
}

// Plays one session, checking the invariants before every command the
// editor dispatches (the step before it is complete then) and at the end.
// Returns the first failure, or empty.
std::string playSession(std::uint32_t seed, int steps, const std::string& pcx, const std::string& saved,
                        const std::string& start) {
    testutil::resetAll();
    const std::string script = makeSession(seed, steps);
    auto parsed = testutil::parseScript(script);
    if (!parsed.error.empty()) return "script: " + parsed.error;
    headless::Backend backend(std::move(parsed.commands));
    platform::setBackend(&backend);

    std::string failure;
    int dispatched = 0;
    std::vector<std::uint8_t> screen, expected;
    auto check = [&](const std::string& what) {
        const Codes codes = testutil::listCodes();
        std::string problem = malformed(codes);
        if (problem.empty()) {
            const auto fresh = testutil::renderAlone(codesInFrontOfCursor());
            const auto& pic = editor::canvas;
            if (fresh.unknownCode)
                problem = "the codes in front of the cursor do not render";
            else if (!std::equal(fresh.picture.begin(), fresh.picture.end(), pic.picture.begin()))
                problem = "the visual raster differs from a fresh rendering";
            else if (!std::equal(fresh.priority.begin(), fresh.priority.end(), pic.priority.begin()))
                problem = "the priority raster differs from a fresh rendering";
            else if (fresh.picColour != pic.picColour || fresh.priColour != pic.priColour ||
                     fresh.picDrawEnabled != pic.picDrawEnabled || fresh.priDrawEnabled != pic.priDrawEnabled)
                problem = "the drawing state differs from a fresh rendering";
        }
        if (!problem.empty() && failure.empty()) {
            std::ostringstream hex;
            for (std::uint8_t c : codes) hex << ' ' << std::hex << int(c);
            failure = problem + ", before dispatch " + std::to_string(dispatched) + " (" + what + "), cursor at " +
                      std::to_string(picture::state.bufPos) + ", codes" + hex.str();
        }
    };
    // Before an undo the screen as it stands; the redo that follows it must
    // give it back, seen before the command after the redo.
    Shown beforeUndo;
    int undoPointerX = 0, undoPointerY = 0;
    bool undoable = false;
    enum { idle, undone, redone } pair = idle;
    editor::dispatchTrace = [&](const std::string& what) {
        check(what);
        ++dispatched;
        // (When the pointer moved between them, its position in the status
        // line changed with it: nothing to compare.)
        const bool pointerStill = editor::state.view.mouseX == undoPointerX && editor::state.view.mouseY == undoPointerY;
        if (pair == redone && undoable && pointerStill && failure.empty() && shownNow() != beforeUndo) {
            const Shown now = shownNow();
            failure = std::string("undo and redo did not give back the ") +
                      (now.codes != beforeUndo.codes ? "codes" : now.cursor != beforeUndo.cursor ? "cursor" : "screen") +
                      ", before dispatch " + std::to_string(dispatched - 1) + " (" + what + ")";
            // Where the screen differs first (rows 0-8, then 177-199).
            for (std::size_t i = 0; i < now.outside.size() && i < beforeUndo.outside.size(); ++i)
                if (now.outside[i] != beforeUndo.outside[i]) {
                    const std::size_t row = i / 320 < 9 ? i / 320 : i / 320 - 9 + 177;
                    failure += ", first at (" + std::to_string(i % 320) + ", " + std::to_string(row) + ")";
                    break;
                }
        }
        pair = what == "key 26" ? undone : pair == undone && what == "key 25" ? redone : idle;
        if (pair == undone) {
            beforeUndo = shownNow();
            undoable = editor::state.changes.undo.canUndo();  // else the redo may redo an older undo
            undoPointerX = editor::state.view.mouseX;
            undoPointerY = editor::state.view.mouseY;
        }
        if (what != "quit") return;
        // The end: the screen as it stands, the picture saved as the editor
        // saves it, and what the saved file shows, composed by the editor's
        // own display routine in place of its rasters.
        auto& pic = editor::canvas;
        const auto* area = platform::state.frame.data() + screen::pictureAreaOffset;
        screen.assign(area, area + picture::rasterBytes);
        std::string error;
        if (!picture::savePicture(saved, &error)) {
            failure = "saving: " + error;
            return;
        }
        const auto reread = picture::readPicture(saved, &error);
        if (!reread || *reread != testutil::listCodes()) {
            failure = "the saved file does not read back: " + error;
            return;
        }
        if (picture::checkPicture(*reread)) {
            failure = "the saved file does not load";
            return;
        }
        const auto fresh = testutil::renderAlone(*reread);
        const auto frame = platform::state.frame;
        const auto picture = pic.picture, priority = pic.priority;
        std::copy(fresh.picture.begin(), fresh.picture.end(), pic.picture.begin());
        std::copy(fresh.priority.begin(), fresh.priority.end(), pic.priority.begin());
        editor::updateScreen();
        expected.assign(area, area + picture::rasterBytes);
        pic.picture = picture;
        pic.priority = priority;
        platform::state.frame = frame;
        // Every change undone: the picture the session started with.
        while (editor::state.changes.undo.canUndo()) editor::undo_proc();
        if (failure.empty() && testutil::listCodes() != startPicture)
            failure = "undoing every change does not give back the starting picture";
    };
    const int status = editor::editorMain({pcx, start});
    platform::setBackend(nullptr);
    editor::dispatchTrace = nullptr;
    if (failure.empty() && status != 0) failure = "exit status " + std::to_string(status);
    if (failure.empty() && screen.empty()) failure = "the session did not end";
    if (failure.empty() && screen != expected) failure = "the saved picture does not show what the screen showed";
    if (failure.empty() && dispatched < steps / 2) failure = "only " + std::to_string(dispatched) + " dispatches";
    if (!failure.empty()) testutil::writeText("property-failure.play", script);
    testutil::resetAll();
    return failure;
}

long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value >= 0 ? value : fallback;
}

TEST(PropertyTest, RandomSessionsKeepAWellFormedPictureThatRendersAsShown) {
    const auto seed = std::uint32_t(envNumber("TANDREL_PROPERTY_SEED", 1));
    const long steps = envNumber("TANDREL_PROPERTY_STEPS", 8000);
    constexpr long sessionSteps = 400;
    testutil::TempDir dir;
    const std::string pcx = dir.file("trace.pcx");
    testutil::writeText(pcx, testutil::tracingImage());
    const std::string start = dir.file("PICTURE.0");
    testutil::writeText(start, std::string(startPicture.begin(), startPicture.end()) + "\xFF");
    std::uint32_t sessionSeed = seed;
    for (long done = 0; done < steps; done += sessionSteps, ++sessionSeed) {
        const int n = int(std::min(sessionSteps, steps - done));
        const std::string failure = playSession(sessionSeed, n, pcx, dir.file("PICTURE.1"), start);
        ASSERT_EQ(failure, "") << "replay with TANDREL_PROPERTY_SEED=" << sessionSeed
                               << " TANDREL_PROPERTY_STEPS=" << n;
    }
}

}  // namespace
