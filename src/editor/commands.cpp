// The table of the user's commands and the dispatch through it.
#include "editor/commands.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "editor/browser.h"
#include "editor/room.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

namespace {

namespace key = platform::key;

constexpr platform::KeyEvent plain(int code) { return {false, code}; }
constexpr platform::KeyEvent extended(int code) { return {true, code}; }
// Ctrl with a letter: its ordinary code.
constexpr platform::KeyEvent ctrl(char letter) { return {false, letter - 'A' + 1}; }

void trace(const std::string& what) {
    if (dispatchTrace) dispatchTrace(what);
}

// The status line again, with the pointer at the invocation's place.
void statusLine(const Invocation& at) { drawStatusLine(state.marks.tool, state.marks.vColour, state.marks.pColour, at.x, at.y); }

}  // namespace

void newPicture() {
    clearSelection();
    picturePutAway();
    picture::freeList();
    // A new picture belongs to no file, and has nothing unsaved.
    state.marks.currentFile.clear();
    state.marks.currentDirectory.clear();
    drawPicture();
    state.view.priorityScreen = false;
    canvas.picDrawEnabled = canvas.priDrawEnabled = false;
    drawStatusLine("", 'o', 'o', 0, 0);
    state.marks.firstClick = true;  // no tool: the action in progress ends
    state.marks.numClicks = state.marks.stepClicks = 0;
    screen::hideCursor();
    showPicture();
    showPos();
    screen::showCursor();
}

namespace {

// Esc, or a click on the status line: the menus, opened at the title
// clicked (Info for Esc, or a click beside the titles); the entry chosen
// runs.
void openMenu(Invocation& at, platform::MayWait) {
    screen::hideCursor();
    const Command* chosen = menuSystem(at.button ? menuTitleAt(at.x, at.y) : 0);
    updateScreen();
    screen::drawFilledBox(0, 8, 319, 8, 1);
    statusLine(at);
    screen::showCursor();
    // The trace names the entry by its place: menu x 16 + entry, 0xFF for none.
    const auto [menu, row] = chosen ? menuPosition(*chosen) : std::pair{-1, -1};
    char name[16];
    std::snprintf(name, sizeof name, "menu 0x%02X", chosen ? unsigned(menu * 16 + row) : 0xFFu);
    trace(name);
    if (!chosen) return;  // left with ESC or a click outside
    Invocation entry{at.x, at.y, 0, false};
    runCommand(*chosen, entry);
    at.quit = at.quit || entry.quit;
}

void loadPicture(Invocation&, platform::MayWait) {
    if (!mayDiscard()) return;
    clearSelection();
    loadPicHandler();
    adjustStatusLine();
    showPos();
    state.marks.firstClick = true;
    state.marks.numClicks = state.marks.stepClicks = 0;
}

// The picture `step` places on from the current one in its home's listing
// (the next, or with -1 the previous), opened as Load opens a picture; at
// either end of the listing, or with no home, a beep.
void openNeighbour(int step) {
    std::string folder, name;
    if (!neighbourPicture(step, folder, name)) {
        platform::beep();
        return;
    }
    if (!mayDiscard()) return;
    clearSelection();
    loadNeighbourPicture(folder, name);
    adjustStatusLine();
    showPos();
    state.marks.firstClick = true;
    state.marks.numClicks = state.marks.stepClicks = 0;
}

void pictureClick(Invocation& at, platform::MayWait) {
    if (at.button == 2) {
        toolRightClick();
    } else if (state.editing.editMode) {
        editPress(at.x, at.y);
    } else if (!placeAt(at.x, at.y)) {
        const std::uint64_t version = picture::state.version;
        toolClick(at.x, at.y);
        afterDrawing(version);
    }
}

std::vector<Command> buildTable() {
    using I = Invocation;
    using W = platform::MayWait;
    return {
        // ---- Info
        {"about", "Info", "About", {}, {}, false, nullptr, nullptr, [](I&, W) { aboutHandler(); }},
        {"help", "Info", "Help", {}, {}, false, nullptr, nullptr,
         [](I& at, W) {
             helpHandler();
             statusLine(at);
         }},
        // ---- File
        {"newPicture", "File", "New Picture", {plain(key::ctrlN)}, {}, true, nullptr, nullptr,
         [](I&, W) {
             if (mayDiscard()) newPicture();
         }},
        {"savePicture", "File", "Save Picture", {}, {}, false, nullptr, nullptr, [](I&, W) { savePicHandler(); }},
        {"loadPicture", "File", "Load Picture", {}, {}, false, nullptr, nullptr, loadPicture},
        {"quit", "File", "Quit", {plain(key::ctrlQ)}, {}, true, nullptr, nullptr,
         [](I& at, W) {
             if (mayDiscard()) at.quit = true;
         }},
        {"nextPicture", "File", "Next Picture", {extended(key::ctrlPgDn)}, {}, true, nullptr, nullptr,
         [](I&, W) { openNeighbour(1); }},
        {"previousPicture", "File", "Previous Picture", {extended(key::ctrlPgUp)}, {}, true, nullptr, nullptr,
         [](I&, W) { openNeighbour(-1); }},
        // ---- View
        {"viewData", "View", "View Data", {}, {}, false, nullptr, nullptr,
         [](I& at, W) {
             viewData();
             statusLine(at);
         }},
        {"testObject", "View", "Test Object", {extended(key::f6)}, {}, true, nullptr, nullptr,
         [](I&, W) { toggleTestObject(); }},
        {"pictures", "View", "Pictures", {ctrl('O')}, {}, true, nullptr, nullptr, [](I&, W) { pictureBrowser(); }},
        // ---- Special
        {"background", "Special", "Background", {extended(key::f10)}, {}, true, nullptr,
         [] { return state.view.backEnabled; }, [](I&, W) { back_tog_proc(); }},
        {"loadBackground", "Special", "Load Background", {}, {}, false, nullptr, nullptr,
         [](I&, W) { loadBackHandler(); }},
        {"traceImage", "Special", "Trace Image", {}, {}, false, nullptr, nullptr, [](I&, W) { traceImageHandler(); }},
        {"exportAnimation", "Special", "Export Animation", {}, {}, false, nullptr, nullptr,
         [](I&, W) { exportAnimationHandler(); }},
        // ---- Edit: undo and redo, then the entries of editing what is drawn.
        {"undo", "Edit", "Undo", {ctrl('Z')}, {}, true, nullptr, nullptr, [](I&, W) { undo_proc(); }},
        {"redo", "Edit", "Redo", {ctrl('Y')}, {}, true, nullptr, nullptr, [](I&, W) { redo_proc(); }},
        {"editMode", "Edit", "Edit Mode", {plain('E'), plain('e')}, {}, true, nullptr,
         [] { return state.editing.editMode; }, [](I&, W) { editModeToggle(); }},
        {"cut", "Edit", "Cut", {plain(key::ctrlX)}, {}, true, nullptr, nullptr, [](I&, W) { cutSelection(); }},
        {"copy", "Edit", "Copy", {plain(key::ctrlC)}, {}, true, nullptr, nullptr, [](I&, W) { copySelection(); }},
        {"paste", "Edit", "Paste", {plain(key::ctrlV)}, {}, true, nullptr, nullptr, [](I&, W) { pasteClipboard(); }},
        {"deleteSelection", "Edit", "Delete", {}, {}, false, nullptr, nullptr, [](I&, W) { deleteSelection(); }},

        // ---- Commands of keys and buttons only.
        {"menu", nullptr, nullptr, {plain(key::esc)}, {{&Rects::statusRect, "statusRect"}}, false, nullptr, nullptr,
         openMenu},
        {"picture", nullptr, nullptr, {}, {{&Rects::picRect, "picRect", 1}, {&Rects::picRect, "picRect", 2}}, false,
         nullptr, nullptr, pictureClick},
        {"palette", nullptr, nullptr, {}, {{&Rects::paletteRect, "paletteRect", 1}, {&Rects::paletteRect, "paletteRect", 2}},
         false, nullptr, nullptr, [](I& at, W) { paletteClick(at.button, at.x, at.y); }},
        {"drawingOff", nullptr, nullptr, {}, {{&Rects::offButton, "offButton", 1}, {&Rects::offButton, "offButton", 2}},
         false, nullptr, nullptr, [](I& at, W) { offClick(at.button); }},
        {"line", nullptr, nullptr, {plain('L'), plain('l'), extended(key::f1)}, {{&Rects::lineButton, "lineButton"}},
         false, nullptr, nullptr, [](I&, W) { tool_proc("Line"); }},
        {"pen", nullptr, nullptr, {plain('P'), plain('p'), extended(key::f2)}, {{&Rects::penButton, "penButton"}},
         false, nullptr, nullptr, [](I&, W) { tool_proc("Pen"); }},
        {"step", nullptr, nullptr, {plain('S'), plain('s'), extended(key::f3)}, {{&Rects::stepButton, "stepButton"}},
         false, nullptr, nullptr, [](I&, W) { tool_proc("Step"); }},
        {"fill", nullptr, nullptr, {plain('F'), plain('f'), extended(key::f4)}, {{&Rects::fillButton, "fillButton"}},
         false, nullptr, nullptr, [](I&, W) { tool_proc("Fill"); }},
        {"brush", nullptr, nullptr, {plain('B'), plain('b'), extended(key::f5)}, {{&Rects::brushButton, "brushButton"}},
         false, nullptr, nullptr, [](I&, W) { tool_proc("Brush"); }},
        {"brushSmaller", nullptr, nullptr, {}, {{&Rects::upButton, "upButton"}}, false, nullptr, nullptr,
         [](I&, W) { brushSizeSmaller(); }},
        {"brushLarger", nullptr, nullptr, {}, {{&Rects::downButton, "downButton"}}, false, nullptr, nullptr,
         [](I&, W) { brushSizeLarger(); }},
        {"brushCircle", nullptr, nullptr, {}, {{&Rects::circleRect, "circleRect"}}, false, nullptr, nullptr,
         [](I&, W) { brushShapeClick(0); }},
        {"brushSquare", nullptr, nullptr, {}, {{&Rects::squareRect, "squareRect"}}, false, nullptr, nullptr,
         [](I&, W) { brushShapeClick(1); }},
        {"brushSpray", nullptr, nullptr, {}, {{&Rects::sprayRect, "sprayRect"}}, false, nullptr, nullptr,
         [](I&, W) { brushTextureClick(0); }},
        {"brushSolid", nullptr, nullptr, {}, {{&Rects::solidRect, "solidRect"}}, false, nullptr, nullptr,
         [](I&, W) { brushTextureClick(1); }},
        {"home", nullptr, nullptr, {extended(key::home)}, {{&Rects::homeButton, "homeButton"}}, false, nullptr,
         nullptr, [](I&, W) { home_proc(); }},
        {"end", nullptr, nullptr, {extended(key::end)}, {{&Rects::endButton, "endButton"}}, false, nullptr, nullptr,
         [](I&, W) { end_proc(); }},
        {"right", nullptr, nullptr, {extended(key::right)}, {{&Rects::rightButton, "rightButton"}}, false, nullptr,
         nullptr, [](I&, W) { right_proc(); }},
        {"left", nullptr, nullptr, {extended(key::left)}, {{&Rects::leftButton, "leftButton"}}, false, nullptr,
         nullptr, [](I&, W) { left_proc(); }},
        {"del", nullptr, nullptr, {extended(key::del)}, {{&Rects::delRect, "delRect"}}, false, nullptr, nullptr,
         [](I&, W) { del_proc(); }},
        {"position", nullptr, nullptr, {}, {{&Rects::posRect, "posRect"}}, false, nullptr, nullptr,
         [](I&, W) { posEntry(); }},
        {"selectLeft", nullptr, nullptr, {extended(key::shiftLeft)}, {}, false, nullptr, nullptr,
         [](I&, W) { selectLeft(); }},
        {"selectRight", nullptr, nullptr, {extended(key::shiftRight)}, {}, false, nullptr, nullptr,
         [](I&, W) { selectRight(); }},
        {"nudgeLeft", nullptr, nullptr, {extended(key::ctrlLeft)}, {}, false, nullptr, nullptr,
         [](I&, W) { nudgeSelection(-1, 0); }},
        {"nudgeRight", nullptr, nullptr, {extended(key::ctrlRight)}, {}, false, nullptr, nullptr,
         [](I&, W) { nudgeSelection(1, 0); }},
        {"nudgeUp", nullptr, nullptr, {extended(key::ctrlUp)}, {}, false, nullptr, nullptr,
         [](I&, W) { nudgeSelection(0, -1); }},
        {"nudgeDown", nullptr, nullptr, {extended(key::ctrlDown)}, {}, false, nullptr, nullptr,
         [](I&, W) { nudgeSelection(0, 1); }},
        {"swapScreens", nullptr, nullptr, {plain(key::tab)}, {}, false, nullptr, nullptr,
         [](I&, W) { tabPressed(); }},
        {"lens", nullptr, nullptr, {extended(key::f7)}, {}, false, nullptr, nullptr, [](I&, W) { cycleLens(); }},
        {"quickSave", nullptr, nullptr, {ctrl('S')}, {}, false, nullptr, nullptr, [](I&, W) { quickSave(); }},
    };
}

bool equalNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

const std::vector<Command>& commands() {
    static const std::vector<Command> table = buildTable();
    return table;
}

const std::vector<MenuPlace>& menuPlaces() {
    static const std::vector<MenuPlace> places = {
        {"Info", 8, 8, 0, 8, 55, 39},          {"File", 48, 48, 40, 8, 151, 55},
        {"View", 88, 88, 80, 8, 223, 40},      {"Special", 128, 136, 120, 8, 263, 48},
        {"Edit", 192, 200, 184, 8, 311, 79},
    };
    return places;
}

std::vector<const Command*> menuEntries(int menu) {
    std::vector<const Command*> entries;
    if (menu < 0 || menu >= int(menuPlaces().size())) return entries;
    for (const Command& c : commands())
        if (c.menu && std::strcmp(c.menu, menuPlaces()[std::size_t(menu)].title) == 0) entries.push_back(&c);
    return entries;
}

std::string keyName(platform::KeyEvent k) {
    if (k.extended) {
        if (k.code >= key::f1 && k.code <= key::f10) return "F" + std::to_string(k.code - key::f1 + 1);
        struct Named {
            int code;
            const char* name;
        };
        static const Named names[] = {
            {key::home, "Home"},           {key::end, "End"},          {key::pgUp, "PgUp"},
            {key::pgDn, "PgDn"},           {key::up, "Up"},            {key::down, "Down"},
            {key::left, "Left"},           {key::right, "Right"},      {key::del, "Del"},
            {key::shiftLeft, "Shift+Left"}, {key::shiftRight, "Shift+Right"}, {key::ctrlLeft, "Ctrl+Left"},
            {key::ctrlRight, "Ctrl+Right"}, {key::ctrlUp, "Ctrl+Up"},   {key::ctrlDown, "Ctrl+Down"},
            {key::ctrlPgUp, "Ctrl+PgUp"},  {key::ctrlPgDn, "Ctrl+PgDn"},
        };
        for (const Named& n : names)
            if (n.code == k.code) return n.name;
        return "Ext " + std::to_string(k.code);
    }
    switch (k.code) {
        case key::esc: return "Esc";
        case key::enter: return "Enter";
        case key::tab: return "Tab";
        case key::backspace: return "Backspace";
        case ' ': return "Space";
        default: break;
    }
    if (k.code >= 1 && k.code <= 26) return std::string("Ctrl+") + char('A' + k.code - 1);
    if (k.code > 32 && k.code < 127) return std::string(1, char(k.code));
    return "Code " + std::to_string(k.code);
}

std::string entryLabel(const Command& command) {
    std::string label = command.entry ? command.entry : "";
    if (!command.showKey || command.keys.empty()) return label;
    // The keys end on one column: that of the widest entry of the menu, a
    // key two spaces after its label.
    auto width = [](const Command& c) {
        const std::size_t text = std::strlen(c.entry ? c.entry : "");
        return c.showKey && !c.keys.empty() ? text + 2 + keyName(c.keys.front()).size() : text;
    };
    std::size_t widest = width(command);
    const auto [menu, row] = menuPosition(command);
    if (menu >= 0)
        for (const Command* c : menuEntries(menu)) widest = std::max(widest, width(*c));
    const std::string key = keyName(command.keys.front());
    return label + std::string(widest - label.size() - key.size(), ' ') + key;
}

std::pair<int, int> menuPosition(const Command& command) {
    for (int menu = 0; menu < int(menuPlaces().size()); ++menu) {
        const auto entries = menuEntries(menu);
        for (int row = 0; row < int(entries.size()); ++row)
            if (entries[std::size_t(row)] == &command) return {menu, row};
    }
    return {-1, -1};
}

const Command* findCommand(const std::string& name) {
    for (const Command& c : commands())
        if (name == c.name) return &c;
    return nullptr;
}

const Command* menuCommand(const std::string& title, const std::string& entry) {
    for (const Command& c : commands())
        if (c.menu && equalNoCase(title, c.menu) && equalNoCase(entry, c.entry)) return &c;
    return nullptr;
}

const Command* keyCommand(platform::KeyEvent k) {
    for (const Command& c : commands())
        for (const platform::KeyEvent& mine : c.keys)
            if (mine.extended == k.extended && mine.code == k.code) return &c;
    return nullptr;
}

const Command* buttonCommand(int x, int y, int mouseButton, const Button** button) {
    for (const Command& c : commands())
        for (const Button& b : c.buttons)
            if (b.mouseButton == mouseButton && ptInRect(x, y, panelRects.*b.area)) {
                if (button) *button = &b;
                return &c;
            }
    return nullptr;
}

bool menuKeys(const std::string& title, const std::string& entry, std::vector<platform::KeyEvent>* keys,
              std::string* error) {
    const auto& places = menuPlaces();
    int menu = -1;
    for (int i = 0; i < int(places.size()); ++i)
        if (equalNoCase(title, places[std::size_t(i)].title)) menu = i;
    if (menu < 0) {
        std::string titles;
        for (const MenuPlace& p : places) titles += std::string(titles.empty() ? "" : ", ") + p.title;
        *error = "no menu \"" + title + "\" (the menus are " + titles + ")";
        return false;
    }
    const auto entries = menuEntries(menu);
    int row = -1;
    for (int i = 0; i < int(entries.size()); ++i)
        if (equalNoCase(entry, entries[std::size_t(i)]->entry)) row = i;
    if (row < 0) {
        std::string names;
        for (const Command* c : entries) names += std::string(names.empty() ? "" : ", ") + c->entry;
        *error = "no entry \"" + entry + "\" in menu " + places[std::size_t(menu)].title + " (it has " + names + ")";
        return false;
    }
    keys->clear();
    keys->push_back(plain(key::esc));
    const int menus = int(places.size()), rows = int(entries.size());
    const bool back = menus - menu < menu;  // Left round from Info is the shorter way
    for (int i = 0, n = back ? menus - menu : menu; i < n; ++i) keys->push_back(extended(back ? key::left : key::right));
    const bool up = rows - row < row;
    for (int i = 0, n = up ? rows - row : row; i < n; ++i) keys->push_back(extended(up ? key::up : key::down));
    keys->push_back(plain(key::enter));
    return true;
}

bool runCommand(const Command& command, Invocation& invocation) {
    if (command.enabled && !command.enabled()) return false;
    command.run(invocation, {});
    return true;
}

}  // namespace editor
