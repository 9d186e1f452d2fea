// The Save Picture and Load Picture dialogs: the disk and directory, the list
// of picture files, the name field, and the picture file naming rule.
//
// A picture replaces the one being edited only once its file has been read
// and every code in it renders; a file that cannot be read or written is
// reported in a message box and nothing of the current picture is lost.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "editor/editor.h"
#include "game/pictures.h"
#include "picture/agicode.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/mouse.h"
#include "screen/vgapcx.h"

namespace editor {

namespace {

using screen::colour::black, screen::colour::lightGrey, screen::colour::white;

constexpr int fieldX = 40;
constexpr int fieldCells = 30;
constexpr int pathFieldY = 125;
constexpr std::size_t maxPathLength = 298;  // characters a path may have
constexpr std::size_t maxNameLength = 198;  // characters a file name may have
constexpr int listSlots = 10;
constexpr std::size_t shownNameLength = 19;  // a longer name is cut in the list

constexpr char arrowGlyph = 26;
constexpr char dashGlyph = '-';

void text(const std::string& s, int x, int y) { screen::drawString(s, x, y, black, white); }

// The rows of `line` in a box `width` characters wide: broken at the last
// blank that lets a row fit (the blank goes), a word longer than a row cut
// into pieces.
std::vector<std::string> wrapLine(std::string line, std::size_t width) {
    std::vector<std::string> rows;
    while (line.size() > width) {
        const std::size_t blank = line.rfind(' ', width);
        if (blank == std::string::npos || blank == 0) {
            rows.push_back(line.substr(0, width));
            line.erase(0, width);
        } else {
            rows.push_back(line.substr(0, blank));
            line.erase(0, blank + 1);
        }
    }
    rows.push_back(line);
    return rows;
}

}  // namespace

// Each line is broken between words into rows of at most 38 characters, at
// most eight rows.
void reportBox(const std::vector<std::string>& lines) {
    constexpr std::size_t width = 38;
    constexpr std::size_t maxRows = 8;
    std::vector<std::string> rows;
    for (const std::string& line : lines)
        for (std::string& row : wrapLine(line, width)) rows.push_back(std::move(row));
    if (rows.size() > maxRows) rows.resize(maxRows);
    const int top = 65, first = top + 8;
    const int press = first + 8 * int(rows.size()) + 8;
    messageBox(0, top, 319, press + 15);
    for (std::size_t i = 0; i < rows.size(); ++i) text(rows[i], 8, first + 8 * int(i));
    text("Press ENTER to continue.", 8, press);
    waitForKey();
}

namespace {

// The input field at column 40 of row y: the text and the cursor mark, or
// the last 29 characters and the mark when the text is longer.
void showField(const std::string& value, int y) {
    std::string shown = value.size() <= fieldCells - 1 ? value : value.substr(value.size() - (fieldCells - 1));
    shown += '_';
    shown.resize(fieldCells, ' ');
    screen::drawString(shown, fieldX, y, lightGrey, black);
}

void emptyField(int y) { screen::drawString(std::string(fieldCells, ' '), fieldX, y, lightGrey, black); }

// The text field shared by the path and the name entry; false when the user
// left it with ESC (the text is then empty).
bool editField(std::string& value, int y, std::size_t maxLength) {
    for (;;) {
        showField(value, y);
        const int ch = platform::readKey();
        switch (ch) {
            case platform::key::enter: return true;
            case platform::key::backspace:
                if (value.empty())
                    platform::beep();
                else
                    value.pop_back();
                break;
            case platform::key::esc: value.clear(); return false;
            case platform::key::tab: break;
            case 0: platform::readKey(); break;  // extended keys do nothing here
            default:
                if (value.size() >= maxLength)
                    platform::beep();
                else
                    value += char(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
                break;
        }
    }
}

struct ListColumns {
    int arrow, dash, name;  // the left column of each cell
};
constexpr ListColumns loadColumns{24, 32, 40};
constexpr ListColumns saveColumns{40, 48, 56};

int slotRow(int top, int slot) { return top + 48 + 8 * slot; }

void drawArrow(const ListColumns& cols, int top, int slot, int colour) {
    screen::drawChar(arrowGlyph, cols.arrow - 8, slotRow(top, slot), colour, white);
}

void drawDashes(const ListColumns& cols, int top, int slots) {
    for (int s = 0; s < slots; ++s) screen::drawChar(dashGlyph, cols.dash - 8, slotRow(top, s), black, white);
}

enum class ListEnd { chosen, escaped, tabbed };

// The slot of the list under the screen point (x, y), or -1: the arrow's
// cell, the dash and the name, on one of the `slots` rows.
int slotAt(const ListColumns& cols, int top, int slots, int x, int y) {
    if (x < cols.arrow - 8 || x >= cols.name + 8 * int(shownNameLength + 2)) return -1;
    for (int s = 0; s < slots; ++s)
        if (y >= slotRow(top, s) && y < slotRow(top, s) + 8) return s;
    return -1;
}

// Runs the list of `names` with the arrow on entry `current`: Up and Down
// move it, wrapping at both ends, and scroll the list so that the current
// entry stays in the last slot; the wheel moves it a step a notch (no
// further than the ends) and scrolls the same way. A click on an entry
// moves the arrow there, the list standing still; a second press of a
// double click on that entry chooses it, as Enter does. TAB ends it only
// when `tabLeaves`. The pointer shows while the list waits.
ListEnd runList(const ListColumns& cols, const std::vector<std::string>& names, int top, bool tabLeaves,
                int& current) {
    const int count = int(names.size());
    const int slots = std::min(count, listSlots);
    int arrowSlot = 0;
    if (current < 0 || current >= count) current = 0;
    int firstShown = 0;
    auto scrollToCurrent = [&] { firstShown = current > listSlots - 1 ? current - (listSlots - 1) : 0; };
    scrollToCurrent();
    bool leftHeld = screen::lastButtons() & 1;
    int pressedEntry = -1;  // the entry the last press in this list chose
    bool redraw = true;
    struct Pointer {
        Pointer() { screen::showCursor(); }
        ~Pointer() { screen::hideCursor(); }
        void draw(const std::function<void()>& drawing) {
            screen::hideCursor();
            drawing();
            screen::showCursor();
        }
    } pointer;
    for (;;) {
        if (redraw) {
            pointer.draw([&] {
                for (int s = 0; s < slots; ++s) {
                    // Every name takes the whole width of its slot, so that
                    // nothing of a longer name shown there before stays.
                    std::string name = names[std::size_t(firstShown + s)].substr(0, shownNameLength);
                    name.resize(shownNameLength + 2, ' ');
                    text(name, cols.name, slotRow(top, s));
                }
                drawArrow(cols, top, arrowSlot, white);
                arrowSlot = current - firstShown;
                drawArrow(cols, top, arrowSlot, black);
            });
            redraw = false;
        }

        if (platform::keyWaiting()) {
            const int ch = platform::readKey();
            if (ch == platform::key::enter) return ListEnd::chosen;
            if (ch == platform::key::esc) return ListEnd::escaped;
            if (ch == platform::key::tab && tabLeaves) {
                pointer.draw([&] { drawArrow(cols, top, arrowSlot, white); });
                return ListEnd::tabbed;
            }
            if (ch == 0) {
                const int scan = platform::readKey();
                if (scan == platform::key::up) current = current == 0 ? count - 1 : current - 1;
                if (scan == platform::key::down) current = current == count - 1 ? 0 : current + 1;
                scrollToCurrent();
                redraw = true;
            }
            continue;
        }

        const auto [x, y, wheel, pressed] = pollPointer(leftHeld);
        if (wheel != 0) {
            current = std::clamp(current + wheel, 0, count - 1);
            scrollToCurrent();
            redraw = true;
            pressedEntry = -1;
            continue;
        }
        if (pressed) {
            const int slot = slotAt(cols, top, slots, x, y);
            if (slot < 0) {
                pressedEntry = -1;
                continue;
            }
            const int entry = firstShown + slot;
            const bool opens = entry == pressedEntry && platform::mouseClickCount() >= 2;
            pressedEntry = opens ? -1 : entry;
            if (entry != current) {
                current = entry;
                redraw = true;
                pointer.draw([&] {
                    drawArrow(cols, top, arrowSlot, white);
                    arrowSlot = slot;
                    drawArrow(cols, top, arrowSlot, black);
                });
                redraw = false;
            }
            if (opens) {
                // The button goes up before anything else sees it.
                waitForRelease();
                return ListEnd::chosen;
            }
            continue;
        }
        // Nothing to do: the list is on the screen and waits.
        platform::idle();
    }
}

// Where the lists start: on the picture being edited when it is listed,
// otherwise on the first name.
int currentFileEntry() {
    const std::string& file = state.files.listStart;
    for (std::size_t i = 0; i < state.files.picFileNames.size(); ++i) {
        const std::string& name = state.files.picFileNames[i];
        if (name.size() == file.size() &&
            std::equal(name.begin(), name.end(), file.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
            }))
            return int(i);
    }
    return 0;
}

// The list box's top row for a box of `winHeight` rows, centred in the
// picture area.
int centredTop(int winHeight) { return (picture::picHeight - winHeight) / 2 + screen::pictureTop; }

// The box of a list of `count` names that also takes a typed name, with its
// four lines of instructions and the arrow on the first name; its top row.
int drawNameListBox(int count, const char* const (&lines)[4]) {
    const int winHeight = count <= listSlots ? 8 * count + 72 : 152;
    const int top = centredTop(winHeight);
    messageBox(32, top, 287, top + winHeight);
    for (int i = 0; i < 4; ++i) text(lines[i], 40, top + 8 + 8 * i);
    drawArrow(saveColumns, top, 0, black);
    return top;
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> shownPicNames(const std::vector<std::string>& real);

// The folders the lists show after the pictures: ".." whenever the current
// directory has a parent, so that there is always a way up, then its
// subfolders (links to folders too) in the order of their names without
// regard to case; hidden ones, whose names begin with a dot, are left out.
// A folder reads as one by the backslash after its name, as DOS shows a
// directory.
struct Folders {
    std::vector<std::string> real, shown;
};

Folders listFolders() {
    Folders folders;
    char buf[4096];
    const char* cwd = getcwd(buf, sizeof buf);
    if (!cwd) return folders;  // the directory is gone: nothing to walk to
    std::vector<std::string> subfolders;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_directory(typeError)) continue;
        subfolders.push_back(name);
    }
    std::sort(subfolders.begin(), subfolders.end(), [](const std::string& a, const std::string& b) {
        return std::make_pair(upper(a), a) < std::make_pair(upper(b), b);
    });
    if (std::string(cwd) != "/") {
        folders.real.push_back("..");
        folders.shown.push_back("..\\");
    }
    for (std::string& name : shownPicNames(subfolders))
        folders.shown.push_back(name.substr(0, shownNameLength - 1) + "\\");
    folders.real.insert(folders.real.end(), subfolders.begin(), subfolders.end());
    return folders;
}

// The entries of a list: the first `numPics` names shown for the pictures
// (or images), then the folders.
std::vector<std::string> listEntries(int numPics, const Folders& folders) {
    std::vector<std::string> names(state.files.picFileNames.begin(), state.files.picFileNames.begin() + numPics);
    names.insert(names.end(), folders.shown.begin(), folders.shown.end());
    return names;
}

// The current drive and directory as the path field shows them.
std::string shownDirectory() {
    const int drive = platform::currentDrive();
    return std::string(1, char('A' + drive)) + ":\\" + platform::currentDirectory(drive).value_or("");
}

void noDirectoryBox(const std::string& path) {
    messageBox(40, 65, 279, 120);
    text("There is no directory named", 48, 73);
    text(path.substr(0, 24), 48, 89);
    text("Press ENTER to continue.", 48, 105);
    waitForKey();
}

bool enterDirectory(const std::string& path);

// The first box of the dialogs: the user confirms or edits the drive and
// directory, which then become current, and their pictures are listed
// (with `pictures`). False when they cannot be entered or the user left
// with ESC.
bool diskAndDirectory(const char* title, const char* line2, const char* line3, std::string& path,
                      int& numPicFiles, bool pictures = true) {
    const int drive = platform::currentDrive();
    auto directory = platform::currentDirectory(drive);
    if (directory) {
        path = std::string(1, char('A' + drive)) + ":\\" + *directory;
    } else {
        // The directory was removed while the editor ran: say so, and offer
        // the home directory (or the root when there is none).
        const auto home = platform::homeDirectory();
        path = home.value_or("C:\\");
        reportBox({"The current directory is gone.",
                   home ? "The home directory is offered instead." : "The root directory is offered instead."});
        updateScreen();
    }
    messageBox(32, 45, 287, 141);
    text(title, 114, 53);
    text("On which disk or in which", 40, 69);
    text(line2, 40, 77);
    text(line3, 40, 85);
    text("(For example, \"B:\" or", 40, 101);
    text("\"C:\\pictures\")", 40, 109);
    emptyField(pathFieldY);

    const bool entered = getPath(path);
    updateScreen();
    if (!entered) return false;

    numPicFiles = 0;
    if (pictures)
        loadPicNames(path, numPicFiles);
    else
        enterDirectory(path);
    return !state.files.badPath;
}

void endDialog() {
    updateScreen();
    screen::showCursor();
    state.files.badPath = false;
}

// The names as the list shows them: upper case, as DOS has them, but as
// they are when another name differs from them only in case, so that each
// can be told apart.
std::vector<std::string> shownPicNames(const std::vector<std::string>& real) {
    std::vector<std::string> shown;
    for (const std::string& name : real) {
        const std::string up = upper(name);
        const auto twins =
            std::count_if(real.begin(), real.end(), [&](const std::string& n) { return upper(n) == up; });
        shown.push_back(twins > 1 ? name : up);
    }
    return shown;
}

std::string hexCode(std::uint8_t code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", code);
    return buf;
}

// Makes `codes`, read from the file `name`, the picture being edited once
// every code renders; otherwise tells the user and changes nothing.
void loadCodes(const std::string& name, const std::vector<std::uint8_t>& codes) {
    if (auto unknown = picture::checkPicture(codes)) {
        reportBox({"Unknown picture code : " + hexCode(unknown->code), "The picture was not loaded."});
        return;
    }
    std::string error;
    if (!picture::storePicture(codes, &error)) {
        reportBox({"Error loading picture : " + name + ".", "(" + error + ")", "The picture was not loaded."});
        return;
    }
    // The lists start on their first name again, as they always have.
    state.files.listStart.clear();
    pictureLoaded(name);
    auto& pic = canvas;
    state.view.priorityScreen = false;
    // The drawing state afterwards is the one the loaded codes leave.
    pic.picDrawEnabled = pic.priDrawEnabled = false;
    drawPicture();
}

// Reads and checks the picture file of the real name `name` (as listed) and
// only then makes it the picture being edited. Running out of memory on the
// way is reported like any other failure: the picture stays.
void loadChosenPicture(const std::string& name) {
    try {
        std::string error;
        auto codes = state.files.game ? readGamePicture(name, &error) : picture::readPicture(name, &error, true);
        if (!codes) {
            reportBox({"Error loading picture : " + name + ".", "(" + error + ")", "The picture was not loaded."});
            return;
        }
        loadCodes(name, *codes);
    } catch (const std::bad_alloc&) {
        reportBox({"Error loading picture : " + name + ".", "(not enough memory)", "The picture was not loaded."});
    }
}

// The image files of the current directory, in the order of their names
// without regard to case, into the lists' names.
void listImageFiles() {
    auto& real = state.files.picFileRealNames;
    real.clear();
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.bmp", "*.gif", "*.pcx"})
        for (std::string& name : platform::findFiles(".", pattern)) real.push_back(std::move(name));
    std::sort(real.begin(), real.end(), [](const std::string& a, const std::string& b) {
        return std::make_pair(upper(a), a) < std::make_pair(upper(b), b);
    });
    state.files.picFileNames = shownPicNames(real);
}

// Makes the image file `name` the tracing image and shows it; a file that
// is no usable image is reported and the image before stays as it was.
void loadBackground(const std::string& name) {
    std::string error = "not enough memory";
    bool loaded = false;
    screen::Background image;
    try {
        loaded = screen::loadImage(image, name, state.files.imageOptions, &error);
    } catch (const std::bad_alloc&) {
        loaded = false;
    }
    if (!loaded) {
        reportBox({"Error loading background : " + name + ".", "(" + error + ")", "The background was not changed."});
        if (state.view.tracing) screen::restorePal(*state.view.tracing);
        return;
    }
    state.view.tracing = std::move(image);
    state.view.backEnabled = true;
    screen::restorePal(*state.view.tracing);
}

}  // namespace

bool getPath(std::string& path) { return editField(path, pathFieldY, maxPathLength); }

bool chooseFolder(const char* title, const char* line2, const char* line3) {
    std::string path;
    int none = 0;
    return diskAndDirectory(title, line2, line3, path, none, false);
}

void getFileName(std::string& path, int y) { editField(path, y, maxNameLength); }

namespace {

// Enters the drive and directory of `path`; tells the user and sets badPath
// when it cannot.
bool enterDirectory(const std::string& path) {
    std::string directory = path;
    bool entered = true;
    // "~" and "~/..." (or "~\...") start in the home directory; with none,
    // there is no such directory.
    if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/' || path[1] == '\\')) {
        const auto home = platform::homeDirectory();
        entered = home.has_value();
        directory = home.value_or("") + path.substr(1);
    } else if (path.size() >= 2 && path[1] == ':') {
        // Drive A is 0. A drive that does not exist cannot be entered: the
        // current one is not listed in its place.
        const int drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
        platform::setCurrentDrive(drive);
        entered = drive >= 0 && platform::currentDrive() == drive;
        directory = path.substr(2);
    }
    if (entered && !directory.empty()) entered = platform::changeDirectory(directory);
    if (!entered) {
        state.files.badPath = true;
        noDirectoryBox(path);
        return false;
    }
    return true;
}

}  // namespace

void loadPicNames(const std::string& path, int& numPicFiles) {
    state.files.picFileNames.clear();
    if (!enterDirectory(path)) return;
    // A game folder lists the game's pictures.
    if (isGameFolder(".")) {
        listGamePictures(numPicFiles);
        return;
    }
    state.files.game.reset();
    // Every picture file is listed, however many the directory holds; then
    // the files named PICTURE.<anything else>. (A folder that cannot be
    // read lists nothing.)
    const game::FolderPictures listed = game::listPictures(".");
    state.files.picFileRealNames.clear();
    for (const game::PictureFile& p : listed.pictures) state.files.picFileRealNames.push_back(p.name);
    state.files.picFileRealNames.insert(state.files.picFileRealNames.end(), listed.others.begin(), listed.others.end());
    state.files.picFileNames = shownPicNames(state.files.picFileRealNames);
    numPicFiles = int(state.files.picFileNames.size());
}

namespace {

enum class SaveEnd { saved, notSaved, folder };

// The save list (the `entries`: the first `numPics` pictures, then the
// folders) and the name field; saves under an acceptable name, after asking
// before an existing file is overwritten. `folder` answers the folder
// chosen, as an index into the folders.
SaveEnd getSaveName(std::string& choice, const std::vector<std::string>& entries, int numPics, int top, int& folder) {
    const int slots = std::min(int(entries.size()), listSlots);
    const int nameRow = top + 56 + 8 * slots;
    choice.clear();
    if (slots > 0) drawDashes(saveColumns, top, slots);
    emptyField(nameRow);

    bool typeName = slots == 0;
    // A listed file is written under its real name; a typed name is a bare
    // picture name that may find a file of another case.
    bool listed = false;
    std::string shown;
    if (!typeName) {
        int current = currentFileEntry();
        switch (runList(saveColumns, entries, top, true, current)) {
            case ListEnd::escaped: return SaveEnd::notSaved;
            case ListEnd::chosen:
                if (current >= numPics) {
                    folder = current - numPics;
                    return SaveEnd::folder;
                }
                choice = state.files.picFileRealNames[std::size_t(current)];
                shown = state.files.picFileNames[std::size_t(current)];
                listed = true;
                break;
            case ListEnd::tabbed: typeName = true; break;
        }
    }
    if (typeName) {
        choice = "PICTURE.";
        getFileName(choice, nameRow);
        if (choice.empty()) return SaveEnd::notSaved;
        shown = choice;
    }

    if (!validPicName(shown)) {
        updateScreen();
        messageBox(40, 69, 279, 116);
        text("Sorry, the picture name you ", 48, 77);
        text("specified is not acceptable.", 48, 85);
        text("The name must be PICTURE and", 48, 93);
        text("the extension from 0 - 999.", 48, 101);
        waitForKey();
        return SaveEnd::notSaved;
    }
    // An existing file, listed or typed (in any case), is overwritten only
    // when the user says so. (A directory of that name cannot be: the save
    // fails and says why.)
    // In a game, a picture of that number is the existing one.
    const auto existing = listed ? std::optional<std::string>(choice) : platform::resolvePath(choice);
    struct stat st{};
    if (state.files.game ? gamePictureExists(choice)
                   : existing && stat(existing->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        updateScreen();
        if (!askYesNo({shown.substr(0, 19) + " exists.", "Overwrite it?"})) return SaveEnd::notSaved;
    }
    // On failure the file, when there was one, is as it was before.
    if (!savePictureTelling(state.files.game ? state.files.game->folder : ".", choice, listed,
                            [](const std::vector<std::string>& lines, platform::MayWait) {
                                updateScreen();
                                reportBox(lines);
                            }))
        return SaveEnd::notSaved;
    state.files.listStart.clear();
    // A typed name that found a file of another case saved to that file.
    std::string saved = choice;
    if (!listed)
        if (const auto real = platform::resolvePath(choice, true)) saved = real->substr(real->find_last_of('/') + 1);
    pictureSaved(saved);
    return SaveEnd::saved;
}

// Enters the listed folder `name` (a real name of the current directory)
// and, with `pictures`, lists its pictures as a typed directory would be;
// the path field's text follows. A folder that cannot be entered gets the
// message of a typed one and the dialog stays where it was. False when the
// dialog ends (a game there cannot be opened).
bool enterListedFolder(const std::string& name, std::string& path, int& numPicFiles, bool pictures) {
    updateScreen();
    if (chdir(name.c_str()) != 0) {
        noDirectoryBox(name);
        updateScreen();
        return true;
    }
    path = shownDirectory();
    numPicFiles = 0;
    if (pictures) {
        loadPicNames(".", numPicFiles);
        if (state.files.badPath) return false;
    }
    return true;
}

}  // namespace

int validPicName(const std::string& fileName) {
    // Only what the list shows: no drive, no directory, nothing in front.
    return game::pictureNumber(fileName) ? 1 : 0;
}

void loadPicHandler() {
    screen::hideCursor();
    std::string path;
    int numPicFiles = 0;
    if (!diskAndDirectory("LOAD PICTURE", "directory is the picture that", "you want to load?", path, numPicFiles)) {
        endDialog();
        return;
    }
    // A folder chosen in the list is entered and listed in its turn. Only a
    // root without pictures or subfolders has nothing to list.
    for (;;) {
        const Folders folders = listFolders();
        if (numPicFiles == 0 && folders.real.empty()) {
            messageBox(48, 61, 271, 125);
            text("There are no pictures to", 56, 69);
            text("load in", 56, 77);
            text(path.substr(0, 24), 56, 93);
            text("Press ENTER to continue.", 56, 109);
            waitForKey();
            break;
        }
        const std::vector<std::string> entries = listEntries(numPicFiles, folders);
        const int count = int(entries.size());
        const int winHeight = count <= listSlots ? 8 * count + 56 : 136;
        const int top = centredTop(winHeight);
        messageBox(16, top, 303, top + winHeight);
        text("Use the arrow keys to select the", 24, top + 8);
        text("picture which you wish to load.", 24, top + 16);
        text("Press ENTER to load the picture,", 24, top + 24);
        text("ESC to not load the picture.", 24, top + 32);
        showGameStatus(24, top + 40, 34);
        drawArrow(loadColumns, top, 0, black);
        drawDashes(loadColumns, top, std::min(count, listSlots));
        int current = currentFileEntry();
        if (runList(loadColumns, entries, top, false, current) != ListEnd::chosen) break;
        if (current >= numPicFiles) {
            if (!enterListedFolder(folders.real[std::size_t(current - numPicFiles)], path, numPicFiles, true)) break;
            continue;
        }
        updateScreen();  // the list goes before any message about the file
        loadChosenPicture(state.files.picFileRealNames[std::size_t(current)]);
        break;
    }
    endDialog();
}

bool neighbourPicture(int step, std::string& folder, std::string& name) {
    if (state.marks.currentFile.empty()) return false;
    folder = state.marks.currentDirectory;
    if (folder.empty()) folder = state.files.game ? state.files.game->folder : ".";
    game::FolderPictures listed;
    try {
        listed = game::listPictures(folder);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto& pictures = listed.pictures;
    const int count = int(pictures.size());
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (pictures[std::size_t(i)].name == state.marks.currentFile) at = i;
    int to = -1;
    if (at >= 0) {
        to = at + step;
    } else if (const auto number = game::pictureNumberFromName(state.marks.currentFile)) {
        // The file is gone from its home: the pictures on either side of
        // its number.
        for (int i = 0; i < count; ++i) {
            const int n = pictures[std::size_t(i)].number;
            if (step > 0 && n > *number) {
                to = i;
                break;
            }
            if (step < 0 && n < *number) to = i;
        }
    }
    if (to < 0 || to >= count) return false;
    name = pictures[std::size_t(to)].name;
    return true;
}

void loadNeighbourPicture(const std::string& folder, const std::string& name) {
    screen::hideCursor();
    if (chdir(folder.c_str()) != 0) {
        reportBox({"Error loading picture : " + name + ".", "(its folder cannot be entered)",
                   "The picture was not loaded."});
        endDialog();
        return;
    }
    // The dialogs are now in that folder: a game there is the game being
    // worked on.
    if (isGameFolder(".")) {
        std::string error;
        if (!openGameFolder(".", nullptr, &error)) {
            reportBox({"Error loading picture : " + name + ".", "(" + error + ")", "The picture was not loaded."});
            endDialog();
            return;
        }
    } else {
        state.files.game.reset();
    }
    loadChosenPicture(name);
    endDialog();
}

namespace {

std::string workingFolder() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

void imageDialog() {
    screen::hideCursor();
    std::string path;
    int numPicFiles = 0;
    if (!diskAndDirectory("LOAD BACKGROUND", "directory is the image that", "you want to trace?", path, numPicFiles,
                          false)) {
        endDialog();
        return;
    }
    std::string choice;
    for (;;) {
        listImageFiles();
        const int numImages = int(state.files.picFileNames.size());
        const Folders folders = listFolders();
        const std::vector<std::string> entries = listEntries(numImages, folders);
        const int count = int(entries.size());
        const int slots = std::min(count, listSlots);
        int top = 54;
        if (count > 0) {
            top = drawNameListBox(count, {"Use the arrow keys and ENTER", "to load an image, or press TAB",
                                          "to type the name of one.", "ESC to not load an image."});
            drawDashes(saveColumns, top, slots);
        } else {
            messageBox(32, 75, 287, 125);
            text("Type the name of the image.", 40, 83);
            text("ESC to not load an image.", 40, 91);
        }
        const int nameRow = top + 56 + 8 * slots;
        emptyField(nameRow);
        bool typeName = count == 0;
        if (!typeName) {
            int current = 0;
            switch (runList(saveColumns, entries, top, true, current)) {
                case ListEnd::escaped: break;
                case ListEnd::chosen:
                    if (current >= numImages) {
                        enterListedFolder(folders.real[std::size_t(current - numImages)], path, numPicFiles, false);
                        continue;
                    }
                    choice = state.files.picFileRealNames[std::size_t(current)];
                    break;
                case ListEnd::tabbed: typeName = true; break;
            }
        }
        if (typeName) getFileName(choice, nameRow);
        break;
    }
    if (!choice.empty()) {
        updateScreen();  // the list goes before any message about the file
        loadBackground(choice);
    }
    endDialog();
}

}  // namespace

void loadBackHandler() {
    // The image dialog starts in its own folder and leaves the picture
    // dialogs' folder as it found it.
    const std::string pictureFolder = workingFolder();
    if (!state.files.imageDirectory.empty() && chdir(state.files.imageDirectory.c_str()) != 0) state.files.imageDirectory.clear();
    imageDialog();
    if (const std::string now = workingFolder(); !now.empty()) state.files.imageDirectory = now;
    // Back to the picture dialogs' folder; when it went meanwhile, to the
    // picture's home, or else the dialogs say it is gone when they open.
    bool back = !pictureFolder.empty() && chdir(pictureFolder.c_str()) == 0;
    if (!back && !state.marks.currentDirectory.empty()) back = chdir(state.marks.currentDirectory.c_str()) == 0;
}

void savePicHandler() { savePicDialog(); }

bool savePicDialog() {
    screen::hideCursor();
    std::string path;
    int numPicFiles = 0;
    if (!diskAndDirectory("SAVE PICTURE", "directory do you wish to save", "this picture?", path, numPicFiles)) {
        endDialog();
        return false;
    }
    SaveEnd end = SaveEnd::notSaved;
    for (bool walked = false;; walked = true) {
        // A folder without pictures takes a new name at once, as it always
        // has (the first save of a picture), unless it was reached through
        // a list: there ".." leads back.
        const Folders folders = numPicFiles > 0 || walked ? listFolders() : Folders{};
        const std::vector<std::string> entries = listEntries(numPicFiles, folders);
        int top = 54;
        if (!entries.empty()) {
            top = drawNameListBox(int(entries.size()), {"Use the arrow keys and ENTER", "to overwrite, or press TAB to",
                                                        "specify a new picture name.", "ESC to not save the picture."});
            showGameStatus(40, top + 40, 30);
        } else {
            messageBox(32, 75, 287, 125);
            text("Specify a new picture name.", 40, 83);
            text("ESC to not save the picture.", 40, 91);
            showGameStatus(40, 99, 30);
        }
        std::string choice;
        int folder = 0;
        end = getSaveName(choice, entries, numPicFiles, top, folder);
        if (end != SaveEnd::folder) break;
        if (!enterListedFolder(folders.real[std::size_t(folder)], path, numPicFiles, true)) break;
    }
    endDialog();
    return end == SaveEnd::saved;
}

}  // namespace editor
