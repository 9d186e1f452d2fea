// The scripted back end: no window, input from a script, the screens kept in
// memory. Screenshots are taken, and the script's end ends the editor, at
// the settled point (or where the editor blocks for a key), wherever it
// waits.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace headless {

struct Command {
    enum class Kind { key, type, mouse, screenshot, close, setClipboard, saveClipboard, wait };
    Kind kind = Kind::key;
    int line = 0;
    platform::KeyEvent key{false, 0};  // Kind::key
    bool moves = false;                // Kind::mouse: pointer to (x, y) in screen pixels
    int x = 0, y = 0;                  // Kind::wait: x is the milliseconds that pass
    bool setsButtons = false;          // Kind::mouse: button bits become `buttons`
    int buttons = 0;
    int clicks = 1;                    // Kind::mouse: a press's count of quick presses (2: a double click)
    int wheel = 0;                     // Kind::mouse: wheel steps (positive: towards the user)
    // Kind::screenshot, Kind::saveClipboard: the file; Kind::type: the text,
    // one key a byte; Kind::setClipboard: the clipboard's new text.
    std::string file;
};

// The longest script line, in bytes: a longer one is refused.
constexpr std::size_t maxLineLength = 64 * 1024;
// The most of a bad line an error message quotes.
constexpr std::size_t quotedLength = 80;

// A line's text for a message: at most quotedLength bytes, every byte
// outside printable ASCII written as \xHH, "..." when cut.
std::string quoteLine(const std::string& line);

struct ParseResult {
    std::vector<Command> commands;
    std::string error;  // empty when the script is well formed
};

// The keys that choose entry `entry` of menu `title` from the editor's
// event loop, or false with *error saying why there are none. The editor
// gives it: the back end knows no menus.
using MenuKeys = std::function<bool(const std::string& title, const std::string& entry,
                                    std::vector<platform::KeyEvent>* keys, std::string* error)>;

// Parses a script; relative screenshot paths are made absolute against the
// working directory at the time of parsing. A `type` line stays one command
// and is typed a key at a time. A `menu TITLE ENTRY` line becomes the keys
// that `menuKeys` gives (without it such a line is refused).
ParseResult parseScript(const std::string& text, const MenuKeys& menuKeys = nullptr);

class Backend : public platform::Backend {
public:
    explicit Backend(std::vector<Command> commands, std::string finalScreenshot = "");
    void pollKeyboard(bool wait, platform::MayWait) override;
    void pollMouse(platform::MayWait) override;
    // Screenshots and the clipboard commands run here, at the settled
    // point, or while the editor waits for a key.
    void idle(platform::MayWait) override;
    void tone(int frequency, int milliseconds) override;
    void displayWillChange() override;
    void setTitle(const std::string& title) override { titleLog.push_back(title); }
    // The script's own time: it starts at 0 and passes only by its `wait`
    // lines, so that what the editor shows for a while shows the same in
    // every run.
    std::uint64_t milliseconds() override { return clock; }

    // After the editor has ended: the line of the first command it never
    // read (0 when it read them all or none), and the final screenshot written if
    // the script did not run out first, with the last screen the editor
    // showed.
    int unrunLine() const;
    void endRun();

    // The next command is a screenshot or a clipboard command: it waits for
    // the settled point.
    bool outputNext() const;

    int beeps() const { return beepCount; }
    // Every title the editor gave its window, in order.
    const std::vector<std::string>& titles() const { return titleLog; }
    // The first error met while writing a screenshot, or empty.
    const std::string& screenshotError() const { return shotError; }

private:
    [[noreturn]] void finish();
    void screenshot(const std::string& file);
    // Runs a screenshot or clipboard command, which waits for no input.
    void runOutput(const Command& c);
    void writeShot(const std::string& file, const platform::ScreenImage& image);
    void applyMouse(const Command& c);
    void pushKey();  // the next key of the script into the keyboard buffer

    std::vector<Command> script;
    std::size_t next = 0;
    std::size_t typed = 0;  // keys of script[next] typed so far (Kind::type)
    // Lines and codes of the keys put into the keyboard buffer, the oldest
    // that may still be unread first.
    std::deque<std::pair<int, int>> pushed;
    std::optional<platform::ScreenImage> lastScreen;  // before the last display change
    std::string finalShot;
    bool finished = false;
    int beepCount = 0;
    std::string shotError;
    std::vector<std::string> titleLog;
    std::uint64_t clock = 0;
};

}  // namespace headless
