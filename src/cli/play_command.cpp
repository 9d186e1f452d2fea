#include "cli/play_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace cli {

namespace {

int fail(const std::string& message, int status = 2) {
    std::fprintf(stderr, "tandrel: %s\n", message.c_str());
    return status;
}

}  // namespace

int playCommand(const std::vector<std::string>& args) {
    std::string script, screenshot, stateDirectory;
    std::vector<std::string> editorArgs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--screenshot") {
            if (++i == args.size()) return fail("--screenshot needs a file name");
            screenshot = args[i];
        } else if (args[i] == "--stretch" || args[i] == "--dither") {
            editorArgs.push_back(args[i]);  // how a tracing image is placed and reduced
        } else if (args[i] == "--state-dir") {
            if (++i == args.size() || args[i].empty()) return fail("--state-dir needs a directory");
            stateDirectory = args[i];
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
    if (!text) {
        // A file that cannot be opened is reported in the system's words.
        const std::string why = platform::openFailure(script);
        return fail(script + ": " + (why.empty() ? error : why), 1);
    }
    auto parsed = headless::parseScript(std::string(text->begin(), text->end()));
    text.reset();
    if (!parsed.error.empty()) return fail(script + ": " + parsed.error);
    headless::Backend backend(std::move(parsed.commands), screenshot);
    const int status = editor::runEditor(backend, editorArgs, stateDirectory);
    if (const int line = backend.unrunLine())
        std::fprintf(stderr, "tandrel: %s: the editor ended before line %d; the rest of the script was not run\n",
                     script.c_str(), line);
    backend.endRun();
    if (!backend.screenshotError().empty()) {
        std::fprintf(stderr, "tandrel: cannot write screenshot %s\n", backend.screenshotError().c_str());
        return status ? status : 1;
    }
    return status;
}

}  // namespace cli
