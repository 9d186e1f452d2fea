// The scripted back end: no window, input from a script, the screens kept in
// memory. When the script has run out the editor is asked to quit, wherever
// it waits.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace headless {

struct Command {
    enum class Kind { key, mouse, screenshot };
    Kind kind = Kind::key;
    int line = 0;
    platform::KeyEvent key{false, 0};  // Kind::key
    bool moves = false;                // Kind::mouse: pointer to (x, y) in screen pixels
    int x = 0, y = 0;
    bool setsButtons = false;          // Kind::mouse: button bits become `buttons`
    int buttons = 0;
    std::string file;                  // Kind::screenshot
};

struct ParseResult {
    std::vector<Command> commands;
    std::string error;  // empty when the script is well formed
};

// Parses a script; relative screenshot paths are made absolute against the
// working directory at the time of parsing.
ParseResult parseScript(const std::string& text);

class Backend : public platform::Backend {
public:
    explicit Backend(std::vector<Command> commands, std::string finalScreenshot = "");
    void pollKeyboard(bool wait) override;
    void pollMouse() override;
    void tone(int frequency, int milliseconds) override;

    int beeps() const { return beepCount; }
    // The first error met while writing a screenshot, or empty.
    const std::string& screenshotError() const { return shotError; }

private:
    [[noreturn]] void finish();
    void screenshot(const std::string& file);
    void applyMouse(const Command& c);

    std::vector<Command> script;
    std::size_t next = 0;
    std::string finalShot;
    bool finished = false;
    int beepCount = 0;
    std::string shotError;
};

}  // namespace headless
