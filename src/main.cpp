// tandrel: the picture editor in a window, or scripted without one.
#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "game/game_commands.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_backend.h"
#include "render_command.h"

namespace {

const char* usage =
    "usage: tandrel [BACKGROUND.pcx]\n"
    "       tandrel --play SCRIPT [BACKGROUND.pcx] [--screenshot FILE.png]\n"
    "       tandrel --render PICFILE --output OUT.png [--priority]\n"
    "       tandrel --list GAMEDIR | --extract GAMEDIR --output DIR | --insert GAMEDIR PICTURE.n... | --compact GAMEDIR\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "tandrel: %s\n", message.c_str());
    return 2;
}

// Runs the editor on a back end; the exit status of the program.
int runEditor(platform::Backend& backend, const std::vector<std::string>& args) {
    platform::setBackend(&backend);
    int status = 0;
    try {
        status = editor::editorMain(args);
    } catch (const platform::ExitRequest& exit) {
        status = exit.status;
    }
    platform::setBackend(nullptr);
    return status;
}

int play(const std::vector<std::string>& args) {
    std::string script, screenshot;
    std::vector<std::string> editorArgs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--screenshot") {
            if (++i == args.size()) return fail("--screenshot needs a file name");
            screenshot = args[i];
        } else if (args[i].rfind("--", 0) == 0) {
            return fail("unknown option " + args[i]);
        } else if (script.empty()) {
            script = args[i];
        } else {
            editorArgs.push_back(args[i]);
        }
    }
    if (script.empty()) return fail("--play needs a script file");
    std::string error;
    auto text = platform::readFile(script, &error);
    if (!text) return fail(script + ": " + error);
    auto parsed = headless::parseScript(std::string(text->begin(), text->end()));
    if (!parsed.error.empty()) return fail(script + ": " + parsed.error);
    headless::Backend backend(std::move(parsed.commands), screenshot);
    const int status = runEditor(backend, editorArgs);
    if (!backend.screenshotError().empty()) {
        std::fprintf(stderr, "tandrel: cannot write screenshot %s\n", backend.screenshotError().c_str());
        return status ? status : 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "--play") return play({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "--render") return render::renderCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "--list") return game::listCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "--extract") return game::extractCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "--insert") return game::insertCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "--compact") return game::compactCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0].rfind("--", 0) == 0) {
        std::fputs(usage, stderr);
        return fail("unknown option " + args[0]);
    }
    std::string error;
    auto window = sdlback::open(error);
    if (!window) return fail("cannot open the window: " + error);
    return runEditor(*window, args);
}
