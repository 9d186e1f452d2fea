#include "cli/play_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "editor/commands.h"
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
    const auto options = parseOptions(args, {{"screenshot", 0, "--screenshot needs a file name"},
                                            {"state-dir", 0, "--state-dir needs a directory"},
                                            {"stretch"},
                                            {"dither"}});
    if (!options.error.empty()) return fail(options.error);
    for (const auto& [name, value] : options.options) {
        if (name == "screenshot") {
            screenshot = value;
        } else if (name == "state-dir") {
            if (value.empty()) return fail("--state-dir needs a directory");
            stateDirectory = value;
        } else {
            editorArgs.push_back("--" + name);  // how a tracing image is placed and reduced
        }
    }
    // The script, then the files, which the editor takes as files whatever
    // their names.
    if (!options.operands.empty()) {
        script = options.operands.front();
        editorArgs.push_back("--");
        editorArgs.insert(editorArgs.end(), options.operands.begin() + 1, options.operands.end());
    }
    if (script.empty()) return fail("--play needs a script file");
    std::string error;
    auto text = platform::readFile(script, &error);
    if (!text) {
        // A file that cannot be opened is reported in the system's words.
        const std::string why = platform::openFailure(script);
        return fail(script + ": " + (why.empty() ? error : why), 1);
    }
    auto parsed = headless::parseScript(std::string(text->begin(), text->end()), editor::menuKeys);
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
