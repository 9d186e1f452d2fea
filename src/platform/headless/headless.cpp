/*
 * Turns a script into a flat list of commands and plays that list back as the keyboard, mouse and
 * clock of the platform layer. parseScript checks the whole text before anything runs, and breaks
 * clicks and menu choices into plain key and mouse steps. Backend then walks the list with one
 * index, `next`, which pollKeyboard, pollMouse and idle share: each runs the commands that suit
 * its moment and leaves the others in place. When the list is used up, finish() leaves by throwing
 * QuitRequest; endRun() covers a program that stopped earlier.
 */
#include "platform/headless/headless.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <sstream>

#include "platform/pngio.h"

namespace headless {

namespace {

// A key that scripts give by name. An extended key reaches the keyboard buffer as two codes, 0 and
// then `code`; pushKey does this.
struct NamedKey {
    const char* name;
    bool extended;
    int code;
};

// Searched from the top by the `key` command, which compares whole names without regard to case.
// One-character names are handled before the search, so an entry of that length would not be
// found.
constexpr NamedKey namedKeys[] = {
    {"Esc", false, platform::key::esc},     {"Enter", false, platform::key::enter},
    {"Tab", false, platform::key::tab},     {"Backspace", false, platform::key::backspace},
    {"Space", false, ' '},                  {"F1", true, platform::key::f1},
    {"F2", true, platform::key::f2},        {"F3", true, platform::key::f3},
    {"F4", true, platform::key::f4},        {"F5", true, platform::key::f5},
    {"F6", true, platform::key::f6},        {"F7", true, platform::key::f7},
    {"F8", true, platform::key::f8},        {"F9", true, platform::key::f9},
    {"F10", true, platform::key::f10},      {"Home", true, platform::key::home},
    {"End", true, platform::key::end},      {"PgUp", true, platform::key::pgUp},
    {"PgDn", true, platform::key::pgDn},    {"Up", true, platform::key::up},
    {"Down", true, platform::key::down},    {"Left", true, platform::key::left},
    {"Right", true, platform::key::right},  {"Del", true, platform::key::del},
    {"Shift+Left", true, platform::key::shiftLeft},  {"Shift+Right", true, platform::key::shiftRight},
    {"Ctrl+Left", true, platform::key::ctrlLeft},    {"Ctrl+Right", true, platform::key::ctrlRight},
    {"Ctrl+Up", true, platform::key::ctrlUp},        {"Ctrl+Down", true, platform::key::ctrlDown},
    {"Ctrl+C", false, platform::key::ctrlC},         {"Ctrl+V", false, platform::key::ctrlV},
    {"Ctrl+X", false, platform::key::ctrlX},
    {"Ctrl+PgUp", true, platform::key::ctrlPgUp},    {"Ctrl+PgDn", true, platform::key::ctrlPgDn},
};

// Compares whole strings, ignoring case. The casts to unsigned char are needed because tolower is
// undefined for a negative char.
bool equalNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both must end together: without this "F1" would match "F10".
    return i == a.size() && !b[i];
}

// Reads an unsigned decimal number within low..high. Signs and blanks are refused, and `out` is
// left as it was on failure.
bool parseInt(const std::string& word, int low, int high, int& out) {
    // Six digits at most keep std::stoi from overflowing and throwing; 600000, the highest limit
    // passed in here, just fits. Leading zeros count, so "0000005" is refused.
    if (word.empty() || word.size() > 6) return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const int value = std::stoi(word);
    if (value < low || value > high) return false;
    out = value;
    return true;
}

// Reads the optional button word at index `at`, which must be the last word. Left is bit 1 and
// right is bit 2, so "both" is 3.
bool parseButtons(const std::vector<std::string>& words, std::size_t at, int& buttons) {
    // No word at that place means the left button: "click 10 20" has two words and `at` is 2.
    if (words.size() == at) {
        buttons = 1;
        return true;
    }
    if (words.size() != at + 1) return false;
    if (equalNoCase(words[at], "left")) buttons = 1;
    else if (equalNoCase(words[at], "right")) buttons = 2;
    else if (equalNoCase(words[at], "both")) buttons = 3;
    else return false;
    return true;
}

// Fixes a file name to the present directory, so that a later change of directory does not move
// the file. The parts are only joined, and ".." stays in the name.
std::string absolute(const std::string& file) {
    if (!file.empty() && file[0] == '/') return file;
    char buf[PATH_MAX];
    // When the directory can't be found, the name stays relative.
    if (!getcwd(buf, sizeof buf)) return file;
    return std::string(buf) + "/" + file;
}

// Builds one mouse step. `moves` and `setsButtons` tell applyMouse which of the other values
// count; the click count stays 1 and the wheel 0 unless the caller changes them afterwards.
Command mouseCommand(int line, bool moves, int x, int y, bool setsButtons, int buttons) {
    Command c;
    c.kind = Command::Kind::mouse;
    c.line = line;
    c.moves = moves;
    c.x = x;
    c.y = y;
    c.setsButtons = setsButtons;
    c.buttons = buttons;
    return c;
}

Command keyCommand(int line, bool extended, int code) {
    Command c;
    c.kind = Command::Kind::key;
    c.line = line;
    c.key = {extended, code};
    return c;
}

// The words of `rest`: separated by blanks, a word in double quotes may
// hold blanks. False when a quote is not closed.
bool quotedWords(const std::string& rest, std::vector<std::string>& words) {
    for (std::size_t at = 0;;) {
        // Also ends the loop after a closing quote at the very end: a search from the string's
        // size finds nothing.
        at = rest.find_first_not_of(" \t", at);
        if (at == std::string::npos) return true;
        // A quote counts only at the start of a word: ab"c d" gives the two words ab"c and d".
        if (rest[at] == '"') {
            const std::size_t close = rest.find('"', at + 1);
            if (close == std::string::npos) return false;
            // The quotes are left out, and "" gives an empty word, which still counts as a word.
            words.push_back(rest.substr(at + 1, close - at - 1));
            // The next word may start right behind the closing quote, with no blank between.
            at = close + 1;
        } else {
            const std::size_t end = rest.find_first_of(" \t", at);
            words.push_back(rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) return true;
            at = end;
        }
    }
}

}  // namespace

std::string quoteLine(const std::string& line) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The limit counts bytes of the input, not of the result: 80 unprintable bytes become 320
    // characters.
    for (std::size_t i = 0; i < line.size() && i < quotedLength; ++i) {
        const unsigned char ch = static_cast<unsigned char>(line[i]);
        if (ch >= 0x20 && ch < 0x7F) {
            out += char(ch);
        } else {
            out += "\\x";
            // High half first: byte 0xE9 gives 14 and 9, written as \xE9.
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    if (line.size() > quotedLength) out += "...";
    return out;
}

// Goes through the text line by line and stops at the first bad one. The result holds either
// commands or an error, not both.
ParseResult parseScript(const std::string& text, const MenuKeys& menuKeys) {
    ParseResult result;
    std::string raw;
    int lineNumber = 0;
    // Uses the line number and text current at the time of the call. The commands gathered so far
    // are dropped, so that no half script can be run.
    auto fail = [&](const std::string& why) {
        result.error = "line " + std::to_string(lineNumber) + ": " + why + ": " + quoteLine(raw);
        result.commands.clear();
        return result;
    };
    // A last line without a line break is read too, while a break at the very end adds no empty
    // line. Blank and comment lines are counted, so the numbers match those of a text editor.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        ++lineNumber;
        const std::size_t length = end - at;
        // One byte more than allowed is enough to see that a line is too long, without copying all
        // of a huge one.
        raw = text.substr(at, std::min(length, maxLineLength + 1));
        at = end + 1;
        // Removes the \r of a CR LF ending, which does not count towards the limit: 65536 bytes
        // and a \r pass. The length test makes sure that `raw` holds the whole line; in a cut line
        // the last byte could be a \r from the middle, and dropping it would let the line through.
        if (!raw.empty() && raw.back() == '\r' && length <= maxLineLength + 1) raw.pop_back();
        if (raw.size() > maxLineLength)
            return fail("longer than " + std::to_string(maxLineLength) + " bytes");
        std::size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos || raw[start] == '#') continue;
        std::string line = raw.substr(start);
        std::size_t space = line.find_first_of(" \t");
        const std::string verb = line.substr(0, space);
        // Exactly one blank is taken off after the verb. Further blanks belong to the text, so
        // `type` followed by two blanks and "a" types a space and then "a".
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::vector<std::string> words;
        // Splits the arguments at white space for the verbs that take plain words; `type`,
        // `clipboard` and `menu` work on `rest` instead.
        std::istringstream ws(rest);
        for (std::string w; ws >> w;) words.push_back(w);

        if (verb == "key") {
            if (words.size() != 1) return fail("key takes one key name");
            const std::string& name = words[0];
            // A single character stands for itself, so "key a" and "key A" differ, while longer
            // names ignore case.
            if (name.size() == 1) {
                const unsigned char ch = static_cast<unsigned char>(name[0]);
                // A space can't arrive here, because the words were split at blanks: it is written
                // as "Space".
                if (ch < 33 || ch > 126) return fail("not a printable key");
                result.commands.push_back(keyCommand(lineNumber, false, ch));
                continue;
            }
            bool found = false;
            for (const NamedKey& k : namedKeys) {
                if (equalNoCase(name, k.name)) {
                    result.commands.push_back(keyCommand(lineNumber, k.extended, k.code));
                    found = true;
                    break;
                }
            }
            if (!found) return fail("unknown key name");
        } else if (verb == "code" || verb == "ext") {
            int n = 0;
            // 0 is refused; in the keyboard buffer it is the mark that comes before an extended
            // key's code.
            if (words.size() != 1 || !parseInt(words[0], 1, 255, n)) return fail("expected a key code 1-255");
            // `ext` and `code` differ only in the extended flag: "ext 59" puts 0 and 59 into the
            // buffer, "code 59" just 59.
            result.commands.push_back(keyCommand(lineNumber, verb == "ext", n));
        } else if (verb == "type") {
            // An empty text must not become a command: pushKey reads a byte before it tests for
            // the end, and would never find the end of an empty one.
            if (rest.empty()) continue;
            Command c;
            c.kind = Command::Kind::type;
            c.line = lineNumber;
            c.file = std::move(rest);
            result.commands.push_back(std::move(c));
        } else if (verb == "move" || verb == "click") {
            int x = 0, y = 0, buttons = 1;
            // X is in 320-wide screen pixels; applyMouse turns it into the driver's units.
            if (words.size() < 2 || !parseInt(words[0], 0, 319, x) || !parseInt(words[1], 0, 199, y))
                return fail("expected X 0-319 and Y 0-199");
            if (verb == "move") {
                if (words.size() != 2) return fail("move takes X and Y");
                result.commands.push_back(mouseCommand(lineNumber, true, x, y, false, 0));
                continue;
            }
            if (!parseButtons(words, 2, buttons)) return fail("expected left, right or both");
            // Move, press and release are three commands because pollMouse applies one mouse
            // change per call. The program can thus see the pointer arrive and the button down
            // before it is up again.
            result.commands.push_back(mouseCommand(lineNumber, true, x, y, false, 0));
            result.commands.push_back(mouseCommand(lineNumber, false, 0, 0, true, buttons));
            result.commands.push_back(mouseCommand(lineNumber, false, 0, 0, true, 0));
        } else if (verb == "double-click") {
            int x = 0, y = 0, buttons = 1;
            if (words.size() < 2 || !parseInt(words[0], 0, 319, x) || !parseInt(words[1], 0, 199, y))
                return fail("expected X 0-319 and Y 0-199");
            if (!parseButtons(words, 2, buttons)) return fail("expected left, right or both");
            result.commands.push_back(mouseCommand(lineNumber, true, x, y, false, 0));
            // After the move come press, release, press, release. The first press carries a click
            // count of 1 and the second a count of 2.
            for (int press = 1; press <= 2; ++press) {
                Command down = mouseCommand(lineNumber, false, 0, 0, true, buttons);
                down.clicks = press;
                result.commands.push_back(down);
                result.commands.push_back(mouseCommand(lineNumber, false, 0, 0, true, 0));
            }
        } else if (verb == "wheel") {
            int steps = 0;
            // The minus sign is taken off here because parseInt accepts digits only: "-3" is read
            // as 3 and then negated. "+3" and "0" are refused.
            const bool up = words.size() == 1 && !words[0].empty() && words[0][0] == '-';
            if (words.size() != 1 || !parseInt(words[0].substr(up ? 1 : 0), 1, 100, steps))
                return fail("expected wheel steps 1 to 100 (down) or -1 to -100 (up)");
            if (up) steps = -steps;
            Command c = mouseCommand(lineNumber, false, 0, 0, false, 0);
            c.wheel = steps;
            result.commands.push_back(c);
        } else if (verb == "press") {
            int buttons = 1;
            // The button word is the first argument here, so a bare "press" holds the left button
            // down. It stays down until a later command changes the buttons.
            if (!parseButtons(words, 0, buttons)) return fail("expected left, right or both");
            result.commands.push_back(mouseCommand(lineNumber, false, 0, 0, true, buttons));
        } else if (verb == "release") {
            if (!words.empty()) return fail("release takes no arguments");
            result.commands.push_back(mouseCommand(lineNumber, false, 0, 0, true, 0));
        } else if (verb == "close") {
            if (!words.empty()) return fail("close takes no arguments");
            Command c;
            c.kind = Command::Kind::close;
            c.line = lineNumber;
            result.commands.push_back(std::move(c));
        } else if (verb == "clipboard") {
            // The rest of the line, as it stands, is the clipboard's text;
            // "\n" in it is a line break.
            Command c;
            c.kind = Command::Kind::setClipboard;
            c.line = lineNumber;
            // Other backslashes are kept as they are, and a doubled one is no escape: \\n gives a
            // backslash and a line break. An empty rest makes the clipboard's text empty.
            for (std::size_t k = 0; k < rest.size(); ++k) {
                if (rest[k] == '\\' && k + 1 < rest.size() && rest[k + 1] == 'n') {
                    c.file += '\n';
                    ++k;
                } else {
                    c.file += rest[k];
                }
            }
            result.commands.push_back(std::move(c));
        } else if (verb == "save-clipboard") {
            if (words.size() != 1) return fail("save-clipboard takes one file name");
            Command c;
            c.kind = Command::Kind::saveClipboard;
            c.line = lineNumber;
            // The name comes from the split words, so it can't hold blanks.
            c.file = absolute(words[0]);
            result.commands.push_back(c);
        } else if (verb == "menu") {
            // The entry chosen as a user does with the keys, so that the
            // menus themselves run.
            std::vector<std::string> names;
            // Splits `rest` anew, since `words` would break a quoted title at its blanks.
            if (!quotedWords(rest, names)) return fail("a quote is not closed");
            if (names.size() != 2) return fail("menu takes a title and an entry (in quotes when it has a space)");
            // Calling an empty std::function would throw, so the line is refused instead.
            if (!menuKeys) return fail("menu is not known here");
            std::vector<platform::KeyEvent> keys;
            std::string why;
            if (!menuKeys(names[0], names[1], &keys, &why)) return fail(why);
            // Each key carries the number of the menu line, so unrunLine names that line when one
            // of them is left unread.
            for (const platform::KeyEvent& k : keys) result.commands.push_back(keyCommand(lineNumber, k.extended, k.code));
        } else if (verb == "wait") {
            int ms = 0;
            if (words.size() != 1 || !parseInt(words[0], 0, 600000, ms))
                return fail("wait takes milliseconds 0-600000");
            Command c;
            c.kind = Command::Kind::wait;
            c.line = lineNumber;
            // A wait has no field of its own: runOutput reads the milliseconds from `x`.
            c.x = ms;
            result.commands.push_back(c);
        } else if (verb == "screenshot") {
            if (words.size() != 1) return fail("screenshot takes one file name");
            Command c;
            c.kind = Command::Kind::screenshot;
            c.line = lineNumber;
            c.file = absolute(words[0]);
            result.commands.push_back(c);
        } else {
            return fail("unknown command");
        }
    }
    return result;
}

// An empty name must stay empty, as it means that no final screenshot is wanted; absolute() would
// turn it into the directory's path.
Backend::Backend(std::vector<Command> commands, std::string finalScreenshot)
    : script(std::move(commands)), finalShot(finalScreenshot.empty() ? "" : absolute(finalScreenshot)) {}

void Backend::screenshot(const std::string& file) { writeShot(file, platform::composeScreen()); }

// Writes an image and keeps only the first error. The write comes first in the condition, so later
// pictures are still tried after one has failed.
void Backend::writeShot(const std::string& file, const platform::ScreenImage& image) {
    std::string error;
    if (!platform::writeIndexed(file, image.width, image.height, image.pixels.data(), image.palette.data(),
                             int(image.palette.size()), &error) &&
        shotError.empty())
        shotError = file + ": " + error;
}

// Runs one command that isOutput accepts. The last branch takes everything else to be
// saveClipboard, so callers must test first.
void Backend::runOutput(const Command& c) {
    if (c.kind == Command::Kind::wait) {
        // Nothing sleeps here: a wait only moves the script's own clock on.
        clock += std::uint64_t(c.x);
    } else if (c.kind == Command::Kind::screenshot) {
        screenshot(c.file);
    } else if (c.kind == Command::Kind::setClipboard) {
        setClipboardText(c.file);
    } else {
        const std::string text = clipboardText();
        std::string error;
        // Shares shotError with the screenshots, so screenshotError() can also report a clipboard
        // file that was not written.
        if (!platform::writeFileExact(c.file, {text.begin(), text.end()}, &error) && shotError.empty())
            shotError = c.file + ": " + error;
    }
}

// The commands that both poll functions hold back while the program is still busy. A new kind
// added here needs its own branch in runOutput.
static bool isOutput(const Command& c) {
    return c.kind == Command::Kind::screenshot || c.kind == Command::Kind::setClipboard ||
           c.kind == Command::Kind::saveClipboard || c.kind == Command::Kind::wait;
}

// Never returns. The flag is set before the picture is taken, so a second call throws again
// without taking another, and endRun() then has nothing to do.
void Backend::finish() {
    if (!finished) {
        finished = true;
        if (!finalShot.empty()) screenshot(finalShot);
    }
    throw platform::QuitRequest{};
}

void Backend::applyMouse(const Command& c) {
    if (c.moves) {
        // The driver counts X in half pixels, as mouseReset's centre of 320, 100 shows: script X
        // 160 becomes 320. Y is not scaled.
        platform::state.mouseX = c.x * 2;
        platform::state.mouseY = c.y;
    }
    // Steps add up until mouseReadWheel takes them.
    platform::state.mouseWheel += c.wheel;
    if (c.setsButtons) {
        // The click count changes only when a button goes down that was up. From 1 to 3, 3 & ~1 is
        // 2, a new press; a release to 0 leaves the count alone.
        if (c.buttons & ~platform::state.mouseButtons) platform::state.mouseClicks = c.clicks;
        platform::state.mouseButtons = c.buttons;
    }
}

// Needs `next` to be at a key or type command. A type command gives one byte a call, and `next`
// moves on only after its last byte.
void Backend::pushKey() {
    // The reference stays good after `next` has moved, as the list itself does not change.
    const Command& c = script[next];
    platform::KeyEvent key = c.key;
    if (c.kind == Command::Kind::type) {
        // The cast keeps bytes above 127 from becoming negative codes.
        key = {false, static_cast<unsigned char>(c.file[typed])};
        if (++typed == c.file.size()) {
            typed = 0;
            ++next;
        }
    } else {
        ++next;
    }
    auto& keys = platform::state.keys;
    if (key.extended) keys.push_back(0);
    keys.push_back(key.code);
    // Notes how many codes this key put into the buffer, so that unrunLine can trace unread codes
    // back to their line.
    pushed.emplace_back(c.line, key.extended ? 2 : 1);
    // Forget the keys that have been read.
    std::size_t held = 0;
    for (const auto& p : pushed) held += std::size_t(p.second);
    // Keys are read from the front, so the surplus belongs to the oldest entries. With entries of
    // 2, 1 and 1 codes and 2 codes left in the buffer, the first entry goes and the other two
    // stay.
    while (held > keys.size()) {
        held -= std::size_t(pushed.front().second);
        pushed.pop_front();
    }
}

void Backend::pollKeyboard(bool wait, platform::MayWait) {
    auto& keys = platform::state.keys;
    // Stops as soon as one key is in the buffer, so without a held button the script's keys are
    // handed over one at a time.
    while (keys.empty()) {
        // The script has run out: the editor ends where it waits (here, or
        // at its settled point).
        if (next == script.size()) {
            if (!wait) return;
            finish();
        }
        const Command& c = script[next];
        if (isOutput(c)) {
            // Only once the editor has settled: blocked here, or in idle().
            if (!wait) return;
            runOutput(c);
            ++next;
        } else if (c.kind == Command::Kind::close) {
            // The editor sees the request between commands; while it waits
            // for a key (a dialog) the request waits for it.
            ++next;
            // `next` has moved already because this may throw QuitRequest; the close line then
            // counts as run.
            platform::requestClose();
            if (!wait) return;
        } else if (c.kind == Command::Kind::key || c.kind == Command::Kind::type) {
            // Fills the buffer, which ends the loop.
            pushKey();
        } else if (wait) {
            applyMouse(c);  // the mouse moves while the editor waits for a key
            ++next;
        } else {
            return;
        }
    }
}

// A key in front of a mouse change makes the change wait until the key has
// been read; but while a button is held, keys go into the keyboard buffer
// as they come (the editor reads them once the button is released), so
// that a release behind them is seen.
void Backend::pollMouse(platform::MayWait) {
    // Goes round again only after pushing a key with a button held. For press, type ab, release,
    // the call after the press pushes a and b, applies the release and returns.
    for (;;) {
        if (next == script.size()) return;  // the editor ends at its settled point
        const Command& c = script[next];
        const bool held = platform::state.mouseButtons != 0;
        if (isOutput(c)) {
            return;  // waits for the settled point (idle)
        } else if (c.kind == Command::Kind::close) {
            // Keys that came before the close are read first, unless a held button keeps them from
            // being read.
            if (!platform::state.keys.empty() && !held) return;
            ++next;
            platform::requestClose();
            return;
        } else if (c.kind == Command::Kind::mouse) {
            if (!platform::state.keys.empty() && !held) return;
            applyMouse(c);
            ++next;
            return;
        } else if (held) {
            pushKey();
        } else {
            return;  // a key comes first
        }
    }
}

// True for a `wait` as well, since isOutput covers it.
bool Backend::outputNext() const { return next < script.size() && isOutput(script[next]); }

// Runs the output commands that are next in line. For screenshot, wait, screenshot, the first call
// takes one picture and lets the time pass; the second picture waits for the next call, after the
// program could redraw.
void Backend::idle(platform::MayWait) {
    while (next < script.size() && isOutput(script[next])) {
        // Looked up before `next` moves on to another command.
        const bool waited = script[next].kind == Command::Kind::wait;
        runOutput(script[next]);
        ++next;
        // The time has passed: the editor takes its turn before what follows.
        if (waited) return;
    }
    // Out of script with nothing left to do (keys waiting unread here are
    // behind a button that no command will let go).
    if (next == script.size()) finish();
}

// Called by graphicsMode and textMode before they touch the state, so the old screen can still be
// composed. Each switch replaces the picture kept before; endRun uses the latest.
void Backend::displayWillChange() {
    if (!finalShot.empty() && !finished) lastScreen = platform::composeScreen();
}

int Backend::unrunLine() const {
    if (finished || (next == 0 && typed == 0)) return 0;  // ran out, or never started
    const std::size_t unread = platform::state.keys.size();
    if (unread > 0) {
        std::size_t counted = 0;
        for (auto p = pushed.rbegin(); p != pushed.rend(); ++p) {
            counted += std::size_t(p->second);
            if (counted >= unread) return p->first;
        }
    }
    // A type command that is only partly typed is still script[next], so its own line is given.
    return next < script.size() ? script[next].line : 0;
}

// Unlike finish() it returns normally. Setting the flag makes a second call do nothing.
void Backend::endRun() {
    if (finished) return;
    finished = true;
    if (finalShot.empty()) return;
    // The picture from before the latest mode switch comes first; the present screen is used when
    // none was kept.
    const platform::ScreenImage image = lastScreen ? *lastScreen : platform::composeScreen();
    writeShot(finalShot, image);
}

// Only counts: no sound is made and the script's clock does not move.
void Backend::tone(int, int) { ++beepCount; }

}  // namespace headless
