// The machine the editor runs on: a 320x200 screen with a 256-entry palette,
// an 80x25 text screen, the keyboard with DOS key codes, a mouse driver, a
// speaker and DOS-style drives and directories. Everything above this layer
// is portable; a back end (SDL window or scripted headless) feeds its input
// and presents its output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace platform {

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int textColumns = 80;
constexpr int textRows = 25;

// Extended key scan codes (read after a 0).
namespace key {
constexpr int backspace = 8, tab = 9, enter = 13, esc = 27;
constexpr int f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65,
              f8 = 66, f9 = 67, f10 = 68;
constexpr int home = 71, up = 72, pgUp = 73, left = 75, right = 77, end = 79,
              down = 80, pgDn = 81, del = 83;
// Ctrl with the arrows, as the PC's keyboard gives them.
constexpr int ctrlLeft = 115, ctrlRight = 116, ctrlUp = 141, ctrlDown = 145;
// Ctrl with PgUp and PgDn, as the PC's keyboard gives them.
constexpr int ctrlPgUp = 132, ctrlPgDn = 118;
// Shift with Left and Right: the PC gives the plain arrows; these codes,
// past every code it gives, tell them apart.
constexpr int shiftLeft = 200, shiftRight = 201;
// Ctrl with X, C and V: ordinary codes.
constexpr int ctrlC = 3, ctrlN = 14, ctrlQ = 17, ctrlV = 22, ctrlX = 24;
}  // namespace key

enum class DisplayMode { text, graphics };

struct Rgb6 {
    std::uint8_t r, g, b;  // 0..63 each
    bool operator==(const Rgb6&) const = default;
};

// Thrown by the input calls when the user closes the window, the process is
// asked to terminate, or the input script has run out: the editor unwinds to
// its main loop and shuts down as after Quit.
struct QuitRequest {};

// Thrown to end the program at once with an exit status (fatal failures).
struct ExitRequest {
    int status;
};

// One keyboard event of the back end: an ordinary code, or an extended key
// (read as 0 followed by its scan code).
struct KeyEvent {
    bool extended;
    int code;
};

struct State {
    DisplayMode mode = DisplayMode::text;
    std::array<std::uint8_t, screenWidth * screenHeight> frame{};
    std::array<Rgb6, 256> palette{};

    // Text screen: 80x25 cells, character and attribute.
    std::array<std::uint8_t, textColumns * textRows> textChars{};
    std::array<std::uint8_t, textColumns * textRows> textAttrs{};
    int cursorRow = 0, cursorColumn = 0;
    bool textCursorVisible = true;

    // Keyboard: codes ready to be read (an extended key is a 0, then its code).
    std::deque<int> keys;

    // Mouse driver: position in driver units (x 0..639, y 0..199), buttons,
    // and the pointer's show/hide counter (visible only at 0).
    bool mousePresent = true;
    int mouseX = 0, mouseY = 0;
    int mouseButtons = 0;
    int mouseCounter = -1;
    // The wheel's steps since the editor last read them (positive: towards
    // the user, down a list), and how many presses in quick succession the
    // last press makes (2 for the second press of a double click).
    int mouseWheel = 0;
    int mouseClicks = 1;

    // Drives: only C: exists; its directory is the process's working directory.
    int drive = 2;

    // Rows of the graphics screen at whose top edge a window may draw thin
    // guide lines across the screen when the user asks for them (the
    // boundaries of the priority bands); the screen itself never changes.
    std::vector<int> guideRows;
    // Closing the window: while `closeAsks` is set (the editor has unsaved
    // work to ask about) a close only sets `closeRequested`, which the
    // editor reads between commands; otherwise it ends the editor as Quit.
    bool closeAsks = false;
    bool closeRequested = false;
};

extern State state;

// The glyph tables of code page 437: 8 bytes a glyph for the graphics screen,
// 16 bytes a glyph for the text screen; top row first, leftmost pixel in bit 7.
extern const std::uint8_t font8x8[256 * 8];
extern const std::uint8_t font8x16[256 * 16];

// The standard palette of the graphics mode (VGA defaults; 0..15 are the 16
// colours of the rasters).
const std::array<Rgb6, 256>& defaultPalette();

// ---- back ends ----------------------------------------------------------
// Passed to every function that the program calls through a pointer and
// that may wait for input: the back ends' input calls here, the editor's
// command handlers. It carries nothing; its double gives those functions a
// signature that no other function has in the web page, where the build
// finds the waiting paths by the signatures of the indirect calls
// (src/web/waits.mjs): without it they share one with every destructor.
struct MayWait {
    double unused = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    // Bring pending keyboard input into state.keys. With `wait` set the
    // caller needs a key and blocks until one is there. May throw QuitRequest.
    virtual void pollKeyboard(bool wait, MayWait) = 0;
    // Bring pending mouse input into the driver state without waiting for
    // any. May throw QuitRequest.
    virtual void pollMouse(MayWait) = 0;
    // The settled point: the editor has drawn everything its state calls
    // for and waits for input (a loop of the editor that found nothing to
    // do). The back end shows the screen and waits a while for input; a
    // script's screenshots and the page's idle report are taken here, and
    // at a blocking wait for a key. May throw QuitRequest.
    virtual void idle(MayWait) {}
    virtual void tone(int frequency, int milliseconds) = 0;
    // The display mode changed or was reset.
    virtual void displayChanged() {}
    // The display mode is about to be set: the screen still shows what it
    // showed before.
    virtual void displayWillChange() {}
    // The window's title.
    virtual void setTitle(const std::string&) {}
    // The desktop's clipboard as text: what the editor copies is put there,
    // and what is there can be pasted. Without a desktop it is kept here.
    virtual void setClipboardText(const std::string& text) { clipboard = text; }
    virtual std::string clipboardText() { return clipboard; }
    // The back end's clock in milliseconds, for what the editor shows for a
    // while (the note of a save): the machine's steady clock, or a script's
    // own time, which passes only when the script says so.
    virtual std::uint64_t milliseconds();

private:
    std::string clipboard;
};

// A back end fed by a queue of desktop or page events (the window, the web
// page). A button change waits in the queue until the editor has read the
// one before it, so that a press and its release arriving together still
// make a click; waiting for a key, the editor reads no buttons, so their
// changes need not wait for it.
class EventBackend : public Backend {
public:
    void pollKeyboard(bool wait, MayWait) override;
    void pollMouse(MayWait) override;
    void idle(MayWait) override;

protected:
    // Handles the queued events, up to a button change while
    // `unseenButtonChange` is set; true when there was one.
    virtual bool pump(MayWait) = 0;
    // Shows the screen, then waits a while for an event and handles it.
    virtual void waitForEvent(MayWait) = 0;

    bool unseenButtonChange = false;  // a button event the editor has not read yet
};

void setBackend(Backend* backend);  // nullptr: no input, silent speaker
// The user closes the window: sets state.closeRequested when the editor
// asks first, else throws QuitRequest.
void requestClose();
Backend* backend();
void reset();  // fresh machine state (tests)

// ---- screen -----------------------------------------------------------
void graphicsMode();  // 320x200, palette reset to the defaults, screen cleared
void textMode();      // 80x25 colour text, cleared, cursor home and shown
void setPalette(int first, int count, const Rgb6* entries);
std::uint8_t* frameBuffer();

// ---- text screen ---------------------------------------------------------
void textClear();
void textPrint(const std::string& text);  // at the cursor, "\n" breaks lines
void textPutCell(int row, int column, std::uint8_t ch, std::uint8_t attr);
void textHideCursor();
// A fatal message: printed on the text screen and on stderr.
void consoleMessage(const std::string& text);

// ---- keyboard -------------------------------------------------------------
bool keyWaiting();  // never blocks
int readKey();      // blocks, no echo; an extended key reads as 0, then its code

// ---- mouse driver -----------------------------------------------------------
int mouseReset();  // -1 with a driver, 0 without; pointer hidden (counter -1)
void mouseShow();
void mouseHide();
bool mouseVisible();
void mouseRead(int& buttons, int& driverX, int& driverY);
// The wheel's steps since the last read (positive: towards the user), as the
// last mouseRead brought them in; clears them.
int mouseReadWheel();
int mouseClickCount();  // presses in quick succession ending with the last press: 1, 2 for a double click

// ---- the settled point --------------------------------------------------------
// The editor's loops call this when a pass found no input and drew nothing:
// everything is on the screen, and the back end may wait for input.
void idle();

// ---- the clock ----------------------------------------------------------------
// Milliseconds of the back end's clock (the steady clock without one); only
// differences mean anything.
std::uint64_t milliseconds();

// ---- speaker ---------------------------------------------------------------
void beep();  // 1000 Hz for 50 ms

// ---- drives, directories and files -----------------------------------------
int currentDrive();            // 0 is A:
void setCurrentDrive(int drive);
// The current directory of a drive, without drive letter and leading
// backslash, components separated by backslashes; nullopt for a drive that
// does not exist, or when the directory has been removed.
std::optional<std::string> currentDirectory(int drive);
// A real absolute path as DOS shows it, in the case it has: "/home/me" is
// "C:\home\me", "/" is "C:\".
std::string dosPath(const std::string& absolute);
// Change drive and directory as DOS does ("C:\PICS", "..", "pics"); false
// when the directory cannot be entered.
bool changeDirectory(const std::string& path);
// Map a DOS-style or POSIX path to the real file: "\" or "/" separators,
// an optional "C:" (the file-system root), every component matched without
// regard to case. With `mayCreate` the last component need not exist (an
// existing file of another case is still found). nullopt for another drive,
// a missing component, or a relative path when the working directory has
// been removed.
std::optional<std::string> resolvePath(const std::string& path, bool mayCreate = false);
// The user's home directory as a DOS path ("C:\HOME\ME"); nullopt when
// there is none.
std::optional<std::string> homeDirectory();
// Ordinary files in a directory that match a DOS wildcard pattern without
// regard to case, by their real names, in directory order. The temporary
// files of saves are never among them.
std::vector<std::string> findFiles(const std::string& directory, const std::string& pattern);

// Writes every byte to an open file, again after an interrupted write; 0
// when all were written, else the reason (errno; ENOSPC when the file takes
// no more).
int writeAll(int fd, const std::uint8_t* data, std::size_t size);

// The process's file mode mask (umask), read without changing it, even for
// a moment: reading it by setting it races with other threads creating
// files, and some C libraries answer 0777 the first time.
unsigned fileModeMask();

// Whole-file helpers. readFile and writeFileReplacing take DOS-style paths
// (resolvePath); the Exact forms take a real path used as it stands.
//
// Only a regular file is read ("not a regular file" at once for a FIFO, a
// device or a socket; opening never waits). With `maxBytes` a larger file is
// refused before it is read ("larger than 1 MiB"), and one that turns out
// longer while it is read is cut there and refused the same way. Running out
// of memory is an error ("not enough memory"), not an exception.
constexpr std::size_t noLimit = std::size_t(-1);
std::optional<std::vector<std::uint8_t>> readFile(const std::string& path, std::string* error = nullptr,
                                                  std::size_t maxBytes = noLimit);
std::optional<std::vector<std::uint8_t>> readFileExact(const std::string& path, std::string* error = nullptr,
                                                       std::size_t maxBytes = noLimit);
// A size for messages: "1 MiB", "64 KiB", "100 bytes".
std::string sizeText(std::size_t bytes);
// Writes to a temporary file in the same directory and renames it over the
// target only when every byte was written and flushed; an existing file is
// never damaged. A write beyond the file size limit fails ("File too large")
// instead of ending the program. A signal that ends the program during the
// save removes the temporary file first; one left by a kill or a power cut
// is removed by a later save in that directory once it is older than a
// minute. After the rename the directory is flushed too. A symbolic link is
// written through to the file it names.
bool writeFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        std::string* error = nullptr);
bool writeFileReplacingExact(const std::string& path, const std::vector<std::uint8_t>& bytes,
                             std::string* error = nullptr);
// Tests: called while a save holds its complete temporary file, just before
// it takes the target's place.
extern void (*saveHook)();

// The same for a path used exactly as given (names on the command line):
// no drive letter, no matching without regard to case. A symbolic link is
// written through to the file it names.
bool writeFileExact(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string* error = nullptr);
// A batch of writeFileExact calls made durable together (a batch render):
// while it is open each file is written completely under a temporary name
// beside its target without waiting for the disk; every 500 files, and when
// the batch ends, each file system written to is flushed once, every
// temporary renamed over its target and the folders flushed. So each target
// is whole, under its final name, or absent, as with single writes, for one
// flush instead of one a file. Threads may write into one batch. The end
// answers the files that could not be put in place ("path: reason"); until
// then a write reports only its own failures.
void beginWriteBatch();
std::vector<std::string> endWriteBatch();
// Why the file at exactly this path cannot be opened for reading, in the
// system's words ("No such file or directory", "Permission denied"...);
// empty when it can.
std::string openFailure(const std::string& path);

}  // namespace platform

namespace platform {

// The screen as it is shown: the 320x200 graphics screen with the current
// palette, or the text screen drawn with its 8x16 font (640x400, the 16
// text colours). Never with the mouse pointer.
struct ScreenImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // palette indices
    std::vector<Rgb6> palette;
};
ScreenImage composeScreen();

// What the screen shows, as bytes to compare with an earlier call: the mode,
// then the frame and the palette, or the text cells and the text cursor. A
// back end appends what it draws over the screen (the pointer...) and
// presents again only when the bytes change.
std::vector<std::uint8_t> screenSignature();

}  // namespace platform
