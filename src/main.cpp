// tandrel: the picture editor in a window, or scripted without one.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/game_commands.h"
#include "cli/options.h"
#include "cli/play_command.h"
#include "cli/render_command.h"
#include "cli/trace_command.h"
#include "editor/editor.h"
#include "history/recovery.h"
#include "platform/platform.h"

namespace {

// Decides from the first argument what the program does: print the help or the version, run one of
// the commands that need no window, or open the editor. main rewrites a mode given with '=' into
// two arguments, compares the first with the mode names and passes the rest to the matching cli
// function, whose result becomes the exit status. With no mode the arguments are parsed here, put
// into a fixed order and given to window, which loads the back end through openWindow and runs the
// editor on it. Failures found here go through fail, to stderr.
const char* usage =
    "usage: tandrel [--stretch] [--dither] [FILE...]\n"
    "       tandrel --play SCRIPT [--stretch] [--dither] [FILE...] [--screenshot FILE.png] [--state-dir DIR]\n"
    "       tandrel --render PICFILE --output OUT.png [--priority]\n"
    "       tandrel --render GAMEDIR|PICDIR --output DIR [--priority] [-j N|--jobs=N] [--quiet]\n"
    "       tandrel --render GAMEDIR --picture N --output OUT.png [--priority]\n"
    "               [--view V [--loop L] [--cel C] --at X,Y [--priority P]] [--lens walk]\n"
    "       tandrel --render PICFILE | GAMEDIR --picture N --animate OUT.gif [--priority] [--fps N]\n"
    "       tandrel --list GAMEDIR | --extract GAMEDIR --output DIR | --insert GAMEDIR PICTURE.n... | --compact GAMEDIR\n"
    "       tandrel --trace IMAGE [--priority-image IMAGE] [--budget BYTES] [--effort 1|2|3] [--stretch] [--dither]\n"
    "                       --output PICTURE.n | --output GAMEDIR --picture N\n"
    "       tandrel --help | --version\n";

// Printed straight after `usage`, hence the empty line at its start. The limits in it, such as 240
// colours and 100 million pixels, are plain text repeating freeColours and maxPixels from image.h,
// so a change there has to be made here too. The exit statuses at its end are a promise to
// scripts, which fail keeps with its `status`.
const char* help =
    "\n"
    "Modes:\n"
    "  tandrel [FILE...]      the editor in a window (needs a display)\n"
    "  --play SCRIPT          the editor without a window, its input read from SCRIPT\n"
    "  --render PICFILE       a picture file drawn into a PNG, without the editor\n"
    "  --render GAMEDIR       every picture of a game (or a folder of PICTURE.n) as DIR/PICTURE.n.png;\n"
    "                         with --picture N picture n alone as OUT.png\n"
    "  --list GAMEDIR         the pictures of a game folder, one line each\n"
    "  --extract GAMEDIR      every picture of a game written as DIR/PICTURE.n (with --output DIR)\n"
    "  --insert GAMEDIR FILE  picture files PICTURE.n put into a game as picture n\n"
    "  --compact GAMEDIR      a game's volumes rewritten without unused bytes\n"
    "  --trace IMAGE          an image traced into picture codes: the size, the pixels equal and the time printed\n"
    "  --help                 this text\n"
    "  --version              the version\n"
    "\n"
    "Options:\n"
    "  --screenshot FILE.png  with --play: the last screen written as a PNG\n"
    "  --state-dir DIR        with --play: keep recovery copies in DIR and offer those left there\n"
    "                         (the window keeps them in $XDG_STATE_HOME/tandrel; --play, --render none)\n"
    "  --output OUT.png       with --render: the PNG written (required), the folder for a folder; with --extract: the folder\n"
    "  --animate OUT.gif      with --render of a picture: an animated GIF of it drawing itself, a frame an action\n"
    "  --fps N                with --animate: frames a second, 1 to 100 (default 10); the last frame stays 3 s\n"
    "  --priority             with --render: the priority screen instead of the visual one\n"
    "  --picture N            with --render of a game: picture n alone\n"
    "  --view V, --loop L, --cel C, --at X,Y\n"
    "                         with --picture: cel C of loop L (0 unless given) of view V drawn over the\n"
    "                         picture as the game draws an object, its bottom-left pixel at X,Y\n"
    "  --priority P           with --view: the object's fixed priority (4-15) instead of its band\n"
    "  --lens walk            with --picture: the priority screen's control colours over the visual one\n"
    "  -j N, --jobs=N         with --render of a folder: N pictures at once (0: one a processor)\n"
    "  --quiet                with --render of a folder: no progress line\n"
    "  --priority-image IMAGE with --trace: an image of the priority screen (colour n is priority n)\n"
    "  --budget BYTES         with --trace: the largest picture file; the closest picture within it\n"
    "  --effort 1|2|3         with --trace: fast, the default, thorough\n"
    "  --picture N            with --trace into a game folder: the picture's number\n"
    "  --stretch              a tracing image stretched over the picture area, not fitted into it\n"
    "  --dither               a tracing image of more than 240 colours reduced with dithering\n"
    "\n"
    "Options are read as the system's tools read theirs:\n"
    "  -j2, -j 2              a value attached to its option or after it\n"
    "  --output=DIR           the same for a long option, also shortened to a unique prefix\n"
    "  --                     the end of the options: the rest are files, whatever their names\n"
    "  options and files come in any order; a mode takes its first argument after = (--render=FILE)\n"
    "\n"
    "Files, told apart by their content (at most one of each kind):\n"
    "  a picture file         opened for editing; its directory becomes the dialogs' one\n"
    "  an image               the tracing image: PNG, JPEG, BMP, GIF (first frame), PCX (256 colours\n"
    "                         or 24-bit); up to 100 million pixels\n"
    "  a directory            the directory the dialogs start in\n"
    "\n"
    "Keys in the editor:\n"
    "  L or F1                the Line tool\n"
    "  P or F2                the Pen tool\n"
    "  S or F3                the Step tool\n"
    "  F or F4                the Fill tool\n"
    "  B or F5                the Brush tool\n"
    "  TAB                    show the visual or the priority screen\n"
    "  F10                    show or hide the tracing image\n"
    "  F6                     the test object of a game's view on or off (View, Test Object)\n"
    "  v/V, o/O, c/C          with the test object: next/previous view, loop, cel\n"
    "  r/R                    with the test object: fixed priority off, 4 ... 15\n"
    "  arrows                 with the test object: move it a pixel (w: walk it, i: ignore barriers)\n"
    "  F7                     lenses: visual, priority, walk (control colours over the picture)\n"
    "  Home, End              start or end of the code buffer\n"
    "  Left, Right            back or forward one drawing action\n"
    "  Del                    remove the drawing action at the buffer position, or the selection\n"
    "  E                      edit mode: drag the points of the action at the buffer position\n"
    "  Shift+Left/Right       select whole actions from the buffer position\n"
    "  Ctrl+X/C/V             cut, copy, paste whole actions (also as text on the clipboard)\n"
    "  Ctrl+arrows            move the selection one pixel; in edit mode drag it\n"
    "  Ctrl+Z, Ctrl+Y         undo the last change, redo it\n"
    "  Ctrl+S                 save to the current picture file (no file: Save Picture)\n"
    "  Ctrl+O                 the picture browser (View, Pictures): every picture of the game\n"
    "                         or folder as a thumbnail; arrows, PgUp/PgDn, Home/End, a typed\n"
    "                         number or the mouse choose, Enter or a double click opens,\n"
    "                         TAB shows the priority screens, Esc goes back\n"
    "  Esc                    the menus: arrows choose, Enter runs, Esc leaves (or the mouse:\n"
    "                         click a title, an entry, or outside to leave)\n"
    "  PgUp, PgDn, arrows     in View Data: move through the codes; Esc leaves\n"
    "\n"
    "Keys of the window (the screen itself stays as it is):\n"
    "  F9                     show or hide the boundaries of the priority bands\n"
    "  F12                    the 4:3 aspect: rows 1.2 times as tall, as on a 4:3 monitor\n"
    "  F11, Alt+Enter         fullscreen\n"
    "\n"
    "Exit status: 0 done, 1 a file or the display failed, 2 wrong arguments or script.\n";

// Returns the status it is given, so a caller can report and leave in one statement. The default 2
// stands for wrong arguments; a caller whose file, display or memory failed passes 1.
int fail(const std::string& message, int status = 2) {
    std::fprintf(stderr, "tandrel: %s\n", message.c_str());
    return status;
}

// Status 1, not the default 2: the arguments were not at fault.
int notEnoughMemory() { return fail("not enough memory", 1); }

// A variable that is there but empty counts as not set, so DISPLAY="" is treated like no DISPLAY.
bool set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Used alone when no display is named, and with the loader's or back end's reason in brackets when
// opening the window failed.
const char* noDisplay =
    "no display: the editor needs a window on an X11 or Wayland display (DISPLAY or WAYLAND_DISPLAY); "
    "--play and --render work without one";

// The window's back end lives in a module of its own, loaded here and only
// here: beside the program in the build tree, or where it is installed
// relative to the program's directory. It stays loaded to the end.
std::unique_ptr<platform::Backend> openWindow(std::string& error) {
    std::string self(4096, '\0');
    // readlink writes no terminating zero and returns the number of bytes placed, so the string is
    // cut to that length before it is searched. On failure it returns -1 and `dir` stays ".",
    // which makes both paths below relative to the current directory.
    const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    std::string dir = ".";
    if (length > 0) {
        self.resize(std::size_t(length));
        // Everything before the last slash: /opt/t/bin/tandrel gives /opt/t/bin. For a program in
        // the root directory this is empty, and the paths built below still begin with a slash.
        dir = self.substr(0, self.rfind('/'));
    }
    std::string why;
    // The build tree's place comes first, so a module beside the program wins over an installed
    // one. Both paths contain a slash, which makes dlopen take them as they are instead of
    // searching the system's library directories. TANDREL_MODULE_FROM_BIN has to be a string
    // literal, as it is joined to its neighbours at compile time.
    for (const std::string& path : {dir + "/tandrel-sdl.so", dir + "/" TANDREL_MODULE_FROM_BIN "/tandrel-sdl.so"}) {
        // RTLD_NOW resolves the module's functions at once, so a missing library or symbol is
        // reported here and not in the middle of editing. RTLD_LOCAL keeps its symbols from
        // serving libraries loaded later.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // Keeps the more useful of two reasons. The first failure is always noted; a later one
            // replaces it only if its file exists. With nothing beside the program and a module in
            // the installed place that lacks a library, the message names that library, not the
            // file that was never there.
            if (why.empty() || access(path.c_str(), F_OK) == 0) why = dlerror();
            continue;
        }
        using Open = platform::Backend* (*)(std::string*);
        auto open = reinterpret_cast<Open>(dlsym(module, "tandrel_sdl_open"));
        // A module that loads but lacks the function ends the search; the second path is not
        // tried.
        if (!open) {
            error = "the window module " + path + " has no entry point";
            return nullptr;
        }
        // The caller owns the back end from here on. A null result is passed on as it is, with
        // whatever the entry point wrote into `error`, and window treats it as a failure. The
        // module is not closed here, because the back end still runs its code.
        return std::unique_ptr<platform::Backend>(open(&error));
    }
    error = "cannot load the window module: " + why;
    return nullptr;
}

// Tests the environment before anything is loaded, so a session without a display gets its message
// at once. The back end is held in this function and so outlives the whole runEditor call, which
// only borrows it by reference. The editor's result becomes the exit status.
int window(const std::vector<std::string>& args) {
    // Without a display SDL would fail after a while, or choose a driver
    // that shows nothing; a driver named in SDL_VIDEODRIVER is used as asked.
    if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) return fail(noDisplay, 1);
    std::string error;
    auto backend = openWindow(error);
    if (!backend) return fail(std::string(noDisplay) + " (" + error + ")", 1);
    return editor::runEditor(*backend, args, history::defaultDirectory());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Help and version are looked for first and only as the first argument. They go to stdout
        // with status 0, while the usage shown for a wrong option goes to stderr.
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
            std::fputs(usage, stdout);
            std::fputs(help, stdout);
            return 0;
        }
        if (!args.empty() && args[0] == "--version") {
            std::puts("tandrel " TANDREL_VERSION);
            return 0;
        }
        // A mode with its first operand after '=' (--render=PICFILE).
        for (const char* mode : {"--play=", "--render=", "--list=", "--extract=", "--insert=", "--compact="}) {
            // Splits the argument so that the tests below see one form only. For "--render=a.pic"
            // the mode is 9 characters long: the value "a.pic" is copied out first, args[0] is cut
            // to 8, "--render", and the value goes in at index 1. Nothing after the '=' gives an
            // empty operand, not a missing one.
            if (!args.empty() && args[0].rfind(mode, 0) == 0) {
                const std::string value = args[0].substr(std::string(mode).size());
                args[0].resize(std::string(mode).size() - 1);
                args.insert(args.begin() + 1, value);
                break;
            }
        }
        // A mode counts only as the first argument. Each command gets the arguments after the mode
        // word and reads its own options from them. Anything else falls through to the editor
        // below, whose parser is given just stretch and dither.
        if (!args.empty() && args[0] == "--play") return cli::playCommand({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "--render") return cli::renderCommand({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "--list") return cli::listCommand({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "--extract") return cli::extractCommand({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "--insert") return cli::insertCommand({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "--trace") return cli::traceCommand({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "--compact") return cli::compactCommand({args.begin() + 1, args.end()});
        const auto parsed = cli::parseOptions(args, {{"stretch"}, {"dither"}});
        if (!parsed.error.empty()) {
            // The usage comes before the reason, which leaves the reason as the last line on the
            // terminal; the status is 2.
            std::fputs(usage, stderr);
            return fail(parsed.error);
        }
        std::vector<std::string> editorArgs;
        // Rebuilds the list with options first and files last, wherever they stood: "a.pic
        // --stretch" becomes "--stretch -- a.pic". Only the option's name is carried over, which
        // is enough as both are plain switches.
        for (const auto& option : parsed.options) editorArgs.push_back("--" + option.first);
        editorArgs.push_back("--");  // the files, whatever their names
        editorArgs.insert(editorArgs.end(), parsed.operands.begin(), parsed.operands.end());
        return window(editorArgs);
    } catch (const std::bad_alloc&) {
        // Reached from any mode run above, and from the editor. The vectors and images held inside
        // the try block have been released by then, so there is room again to print the message.
        return notEnoughMemory();
    }
}
