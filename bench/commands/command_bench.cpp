// Every kind of command on the largest picture: a session scripted over a
// picture of 65,535 bytes of codes (outlines, fills, pen strokes, brush
// plots), each command fed to the editor's own event loop by a back end of
// this program and timed from the moment its input is there to the next
// settled point (the loop finding nothing more to do), so that a command's
// time holds all it costs: the dispatch, the command, the undo history, the
// recovery copy, the status line and the screen. The drag of edit mode is
// timed frame by frame (from one read of the pointer to the next). The
// session runs several times; for each kind of command the table gives the
// median, the 90th and 99th percentiles and the longest of its commands,
// each the least of the runs (the machine is shared: the best run is the one
// least disturbed), in wall time and in the thread's CPU time.
//
//   tandrel_command_bench [--runs N] [--keep-going]
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/edit.h"
#include "picture/linklist.h"
#include "pictures.h"
#include "platform/platform.h"
#include "screen/layout.h"

namespace {

namespace key = platform::key;

double wallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One step of the session.
struct Step {
    enum class Kind { key, move, click, drag } kind = Kind::key;
    std::string label;             // the kind of command it is timed as
    platform::KeyEvent key{false, 0};
    int x = 0, y = 0;              // screen pixels (move, click)
    int frames = 0;                // drag: pointer moves while the button is held
};

struct Times {
    std::vector<double> wall, cpu;
};

// Feeds the steps to the editor one at a time, each at the settled point
// after the one before, and times them.
class Session : public platform::Backend {
public:
    explicit Session(std::vector<Step> steps) : steps(std::move(steps)) {}

    std::map<std::string, Times> times;

    void pollKeyboard(bool wait, platform::MayWait) override {
        // A command waiting for a key (a question, a dialog) is no part of
        // the session: it ends the editor.
        if (wait && platform::state.keys.empty()) throw platform::QuitRequest{};
    }

    void pollMouse(platform::MayWait) override {
        if (phase == Phase::pressed) {
            // The loop has read the press; the command now runs and the
            // next read lets go.
            phase = Phase::releasing;
        } else if (phase == Phase::releasing) {
            platform::state.mouseButtons = 0;
            phase = Phase::none;
        } else if (phase == Phase::dragging) {
            // The event loop reads the press; then each read of the pointer
            // in the drag is the end of a frame, the first the end of the
            // press.
            if (!pressRead) {
                pressRead = true;
                return;
            }
            stop(framesDone == 0 ? "edit press" : "edit drag frame");
            if (framesDone == steps[next - 1].frames) {
                platform::state.mouseButtons = 0;
                phase = Phase::none;
                start("edit drop");
                return;
            }
            ++framesDone;
            // To and fro by a few pixels, a new place every frame, and
            // somewhat further right and down at the end.
            platform::state.mouseX += 2 * (framesDone % 3 == 0 ? -2 : 2);
            platform::state.mouseY += framesDone % 2;
            start("");
        }
    }

    void idle(platform::MayWait) override {
        if (!label.empty()) stop(label);
        label.clear();
        if (phase != Phase::none) return;  // a button held: its command goes on
        if (next == steps.size()) throw platform::QuitRequest{};
        const Step& s = steps[next++];
        switch (s.kind) {
            case Step::Kind::key:
                if (s.key.extended) platform::state.keys.push_back(0);
                platform::state.keys.push_back(s.key.code);
                break;
            case Step::Kind::move:
                platform::state.mouseX = 2 * s.x;
                platform::state.mouseY = s.y;
                break;
            case Step::Kind::click:
                platform::state.mouseX = 2 * s.x;
                platform::state.mouseY = s.y;
                platform::state.mouseButtons = 1;
                phase = Phase::pressed;
                break;
            case Step::Kind::drag: {
                // Pressed on the first handle of the action at the cursor
                // (found before the clock starts).
                const picture::Codes codes = picture::codes();
                const std::size_t cursor = std::size_t(picture::state.bufPos);
                std::size_t end = cursor + 1;
                while (end < codes.size() && !picture::isAction(codes[end])) ++end;
                const picture::Codes action(codes.begin() + std::ptrdiff_t(cursor), codes.begin() + std::ptrdiff_t(end));
                const auto points = picture::actionPoints(action, picture::patternInForce(codes, cursor));
                if (points.empty()) {
                    // Nothing to grab there: a step back first, then again.
                    platform::state.keys.push_back(0);
                    platform::state.keys.push_back(key::left);
                    --next;
                    start("Left");
                    return;
                }
                platform::state.mouseX = 2 * (2 * points[0].x);
                platform::state.mouseY = screen::screenY(points[0].y);
                platform::state.mouseButtons = 1;
                phase = Phase::dragging;
                framesDone = 0;
                pressRead = false;
                start("");
                return;
            }
        }
        start(s.label);
    }

    void tone(int, int) override {}

private:
    void start(const std::string& what) {
        label = what;
        wall = wallNow();
        cpu = cpuNow();
    }
    void stop(const std::string& what) {
        const double w = wallNow() - wall, c = cpuNow() - cpu;
        if (what.empty()) return;
        times[what].wall.push_back(w);
        times[what].cpu.push_back(c);
    }

    enum class Phase { none, pressed, releasing, dragging };
    std::vector<Step> steps;
    std::size_t next = 0;
    Phase phase = Phase::none;
    int framesDone = 0;
    bool pressRead = false;
    std::string label;
    double wall = 0, cpu = 0;
};

// The session: every tool clicked over the picture with the cursor at its
// end, navigation through it, Del, undo and redo, and in edit mode copies
// pasted, selections copied and cut, and handles dragged.
std::vector<Step> session() {
    std::vector<Step> s;
    benchpic::Random rnd(2929);
    auto keyStep = [&](const std::string& label, platform::KeyEvent k) { s.push_back({Step::Kind::key, label, k}); };
    auto plain = [](int code) { return platform::KeyEvent{false, code}; };
    auto extended = [](int code) { return platform::KeyEvent{true, code}; };
    auto spot = [&](int& x, int& y) { x = rnd.between(4, 315), y = rnd.between(screen::pictureTop + 2, screen::pictureBottom - 2); };

    // The tools, twice round, 60 clicks each time, the pointer moving to
    // each place before the click.
    const std::pair<char, const char*> tools[] = {
        {'l', "click: Line"}, {'p', "click: Pen"}, {'s', "click: Step"}, {'f', "click: Fill"}, {'b', "click: Brush"}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& [k, label] : tools) {
            keyStep("tool choice", plain(k));
            for (int i = 0; i < 60; ++i) {
                int x, y;
                spot(x, y);
                s.push_back({Step::Kind::move, "pointer move", {}, x, y});
                s.push_back({Step::Kind::click, label, {}, x, y});
            }
        }
    }
    // Navigation: back from the end, forward again, to the start and the end.
    for (int i = 0; i < 300; ++i) keyStep("Left", extended(key::left));
    for (int i = 0; i < 200; ++i) keyStep("Right", extended(key::right));
    for (int i = 0; i < 30; ++i) keyStep("Home", extended(key::home)), keyStep("End", extended(key::end));
    // Del in the last part of the picture, then all of it undone and redone.
    for (int i = 0; i < 200; ++i) keyStep("Left", extended(key::left));
    for (int i = 0; i < 200; ++i) keyStep("Del", extended(key::del));
    for (int i = 0; i < 400; ++i) keyStep("Undo", plain('Z' - 'A' + 1));
    for (int i = 0; i < 300; ++i) keyStep("Redo", plain('Y' - 'A' + 1));
    // Edit mode: three actions copied and pasted again and again.
    keyStep("edit mode", plain('e'));
    for (int i = 0; i < 3; ++i) keyStep("select", extended(key::shiftLeft));
    keyStep("copy", plain(key::ctrlC));
    for (int i = 0; i < 150; ++i) keyStep("Paste", plain(key::ctrlV));
    for (int i = 0; i < 100; ++i) keyStep("Undo", plain('Z' - 'A' + 1));
    // Selections grown back through the picture and shrunk, copied and cut,
    // fifty times over: a select, a copy and a cut enough times each to
    // give their tails.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 5; ++i) keyStep("select", extended(key::shiftLeft));
        for (int i = 0; i < 2; ++i) keyStep("select", extended(key::shiftRight));
        keyStep("copy", plain(key::ctrlC));
        keyStep("cut", plain(key::ctrlX));
        keyStep("Left", extended(key::left));
    }
    for (int i = 0; i < 50; ++i) keyStep("Undo", plain('Z' - 'A' + 1));
    // Handles dragged: the cursor on an action further back each time.
    for (int i = 0; i < 12; ++i) {
        keyStep("Left", extended(key::left));
        s.push_back({Step::Kind::drag, "", {}, 0, 0, 30});
    }
    keyStep("edit mode", plain('e'));
    return s;
}

double at(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }
    // The picture in a file of its own, the recovery copies in a state
    // directory of their own, both in a fresh temporary folder.
    char folder[] = "/tmp/tandrel-command-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder, file = dir + "/LARGEST.PIC";
    picture::Codes codes = benchpic::largestPicture();
    codes.push_back(0xFF);
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(codes.data(), 1, codes.size(), f);
        std::fclose(f);
    }

    // For each kind and statistic, the least of the runs.
    std::map<std::string, std::vector<double>> best;  // wall median, p90, p99, max; cpu median, p99; count
    for (int run = 0; run < runs; ++run) {
        editor::resetEditor();
        Session backend(session());
        const int status = editor::runEditor(backend, {file}, dir + "/state");
        if (status != 0) {
            std::fprintf(stderr, "the editor ended with status %d\n", status);
            return 1;
        }
        for (const auto& [label, t] : backend.times) {
            const std::vector<double> stats = {at(t.wall, 0.5), at(t.wall, 0.9), at(t.wall, 0.99), at(t.wall, 1.0),
                                               at(t.cpu, 0.5),  at(t.cpu, 0.99), double(t.wall.size())};
            auto [it, fresh] = best.emplace(label, stats);
            if (!fresh)
                for (std::size_t k = 0; k + 1 < stats.size(); ++k) it->second[k] = std::min(it->second[k], stats[k]);
        }
    }
    std::filesystem::remove_all(dir);

    std::printf("Commands on a picture of %zu bytes of codes, the best of %d runs, in ms\n", codes.size() - 1, runs);
    std::printf("%-18s %6s | %8s %8s %8s %8s | %8s %8s\n", "command", "count", "median", "p90", "p99", "max",
                "cpu med", "cpu p99");
    for (const auto& [label, s] : best)
        std::printf("%-18s %6.0f | %8.3f %8.3f %8.3f %8.3f | %8.3f %8.3f\n", label.c_str(), s[6], s[0] * 1e3,
                    s[1] * 1e3, s[2] * 1e3, s[3] * 1e3, s[4] * 1e3, s[5] * 1e3);
    return 0;
}
