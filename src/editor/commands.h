// The user's commands, each once: its name, its place in the menus, its keys
// and its buttons, when it may run and what it does. The keys, the control
// panel's buttons and the menus all dispatch through this table, and the
// menus are built from it.
#pragma once

#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/platform.h"

namespace editor {

// What a command is run with: where the pointer is (for a button, where it
// was clicked), the mouse button (1 left, 2 right; 0 for a key or a menu
// entry), and what the command tells the event loop.
struct Invocation {
    int x = 0, y = 0;
    int button = 0;
    bool quit = false;  // the editor ends after this command
};

// A button of the control panel (or the picture area, or the status line)
// that a command answers to: the hit rectangle, its name in the dispatch
// trace, and the mouse button (1 left, 2 right).
struct Button {
    rect Rects::*area;
    const char* name;
    int mouseButton = 1;
};

struct Command {
    const char* name;    // "savePicture": how code and tests name it
    const char* menu;    // the menu's title ("File"), or nullptr: in no menu
    const char* entry;   // the entry's label without its key ("Save Picture")
    std::vector<platform::KeyEvent> keys;  // every key that runs it, the first shown in the menu
    std::vector<Button> buttons;
    bool showKey = false;                  // the menu entry shows its first key ("Undo  Ctrl+Z")
    bool (*enabled)() = nullptr;           // nullptr: always
    bool (*checked)() = nullptr;           // the menu shows a bullet in front of the entry while true
    // May wait for input: see platform::MayWait.
    void (*run)(Invocation&, platform::MayWait) = nullptr;
};

// The table, in the menus' order within each menu.
const std::vector<Command>& commands();

// A menu of the bar, where it stands on the screen: its title's column, its
// entries' column, and the pull-down box (its bottom and right edge grow
// with the entries when they would not fit).
struct MenuPlace {
    const char* title;
    int titleX, entryX;
    int fillLeft, fillTop, fillRight, fillBottom;
};
// The menus of the bar, left to right.
const std::vector<MenuPlace>& menuPlaces();
// The commands of menu `menu` (an index of menuPlaces), top to bottom.
std::vector<const Command*> menuEntries(int menu);
// The entry's text in its menu: the label, and its first key when shown.
std::string entryLabel(const Command& command);
// The key's name as the menus show it ("F6", "Ctrl+Z").
std::string keyName(platform::KeyEvent key);
// The menu (index) and entry (row) of a command, or {-1, -1} when it is in
// no menu.
std::pair<int, int> menuPosition(const Command& command);

// The command of a name, or nullptr.
const Command* findCommand(const std::string& name);
// The command whose menu and entry these are, or nullptr.
const Command* menuCommand(const std::string& title, const std::string& entry);
// The command a key runs, or nullptr.
const Command* keyCommand(platform::KeyEvent key);
// The command whose button holds screen point (x, y) for the mouse button,
// with the button, or nullptr.
const Command* buttonCommand(int x, int y, int mouseButton, const Button** button = nullptr);

// The keys a user types at the editor's event loop to choose that entry:
// Esc opens the bar at its first menu, Right or Left (whichever is fewer)
// to the title, Down or Up to the entry, Enter. False with *error naming
// the unknown title or entry.
bool menuKeys(const std::string& title, const std::string& entry, std::vector<platform::KeyEvent>* keys,
              std::string* error);

// Runs the command when it is enabled; false when it is not.
bool runCommand(const Command& command, Invocation& invocation);

}  // namespace editor
