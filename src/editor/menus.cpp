// The menu bar with its pull-down menus, driven by the keyboard and the mouse.
#include <cstring>
#include <iterator>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

namespace {

using colour::black, colour::blue, colour::red, colour::white;

struct Item {
    const char* label;
    int x, y;
};

struct Menu {
    const char* title;
    int titleX;
    Item items[8];
    int itemCount;
    int fillLeft, fillTop, fillRight, fillBottom;  // the pull-down; the frames sit inside it
};

const Menu menus[] = {
    {"Info", 8, {{"About", 8, 16}, {"Help", 8, 24}}, 2, 0, 8, 55, 39},
    {"File",
     48,
     {{"New Picture", 48, 16}, {"Save Picture", 48, 24}, {"Load Picture", 48, 32}, {"Quit", 48, 40}},
     4,
     40, 8, 151, 55},
    {"View", 88, {{"View Data", 88, 16}, {"Test Object  F6", 88, 24}}, 2, 80, 8, 223, 40},
    {"Special",
     128,
     {{"Background", 136, 16}, {"Load Background", 136, 24}, {"Trace Image", 136, 32}},
     3,
     120, 8, 263, 48},
    // Edit: undo and redo, then the entries of editing what is drawn; a
    // bullet in front of "Edit Mode" while it is on.
    {"Edit",
     192,
     {{"Undo  Ctrl+Z", 200, 16}, {"Redo  Ctrl+Y", 200, 24}, {"Edit Mode", 200, 32}, {"Cut", 200, 40},
      {"Copy", 200, 48}, {"Paste", 200, 56}, {"Delete", 200, 64}},
     7,
     184, 8, 311, 79},
};

constexpr int specialMenu = 3;
constexpr int editMenu = 4;
constexpr int menuCount = int(std::size(menus));

// A click's place in the open menu bar.
struct Hit {
    enum Kind { outside, title, entry, menuItself } kind;
    int index;  // the title's menu, or the entry
};

// The titles and the open menu's entries are the hit areas: a title is its
// text in the bar's row, an entry its row across the pull-down. The rest of
// the open pull-down belongs to the menu; everything else is outside.
Hit hitAt(int openMenu, int x, int y) {
    const int title = menuTitleAt(x, y);
    if (title >= 0) return {title == openMenu ? Hit::menuItself : Hit::title, title};
    const Menu& m = menus[openMenu];
    if (x < m.fillLeft || x > m.fillRight || y < m.fillTop || y > m.fillBottom) return {Hit::outside, -1};
    for (int i = 0; i < m.itemCount; ++i)
        if (m.items[i].y <= y && y < m.items[i].y + 8) return {Hit::entry, i};
    return {Hit::menuItself, -1};
}

}  // namespace

int menuTitleAt(int x, int y) {
    if (y < 0 || y > 7) return -1;
    for (int i = 0; i < menuCount; ++i) {
        const int width = 8 * int(std::strlen(menus[i].title));
        if (menus[i].titleX <= x && x < menus[i].titleX + width) return i;
    }
    return -1;
}

void drawMenuBar(int barOption, int itemOption) {
    if (state.justEntered) {
        state.oldBar = -1;
        state.justEntered = false;
    }
    const Menu& m = menus[barOption];
    const bool newBar = barOption != state.oldBar;
    if (newBar) graphics::drawString(" Info File View Special Edit            ", 0, 0, black, white);
    graphics::drawString(m.title, m.titleX, 0, white, black);
    if (newBar) {
        // Both frames share their top and bottom rows: two pixels thick at
        // the sides, one at the top and the bottom.
        graphics::drawFilledBox(m.fillLeft, m.fillTop, m.fillRight, m.fillBottom, white);
        graphics::drawBox(m.fillLeft + 2, m.fillTop + 1, m.fillRight - 2, m.fillBottom - 1, black);
        graphics::drawBox(m.fillLeft + 3, m.fillTop + 1, m.fillRight - 3, m.fillBottom - 1, black);
    }
    for (int i = 0; i < m.itemCount; ++i)
        graphics::drawString(m.items[i].label, m.items[i].x, m.items[i].y, black, white);
    const Item& current = m.items[itemOption];
    graphics::drawString(current.label, current.x, current.y, white, black);
    // The bullet in front of "Background" while the background is shown.
    if (barOption == specialMenu && state.backEnabled) graphics::drawChar(7, 119, 16, red, white);
    if (barOption == editMenu && state.editMode) graphics::drawChar(7, 183, 16 + 8 * menuCommand::editOwnFirst, red, white);
    state.oldBar = barOption;
}

std::uint8_t menuSystem(int firstMenu) {
    int menuBarOption = (firstMenu >= 0 && firstMenu < menuCount) ? firstMenu : 0, menuItemOption = 0;
    int maxItems[menuCount];
    for (int i = 0; i < menuCount; ++i) maxItems[i] = menus[i].itemCount;
    int maxItem = maxItems[menuBarOption];
    state.justEntered = true;
    // A click counts from its press inside the menu: a button held when the
    // menu opens (the click on the bar that opened it) must be let go first.
    bool leftHeld = mouse::lastButtons() & 1;

    drawMenuBar(menuBarOption, menuItemOption);
    // The pointer shows while the menu waits, so that the user can aim; it
    // is hidden again for every drawing and when the menu closes.
    mouse::showCursor();
    for (;;) {
        int menuStep = 0, newMenu = -1;
        if (platform::keyWaiting()) {
            const int ch = platform::readKey();
            if (ch == platform::key::enter) {
                mouse::hideCursor();
                return std::uint8_t(menuBarOption * 16 + menuItemOption);
            }
            if (ch == platform::key::esc) break;
            if (ch == 0) {
                switch (platform::readKey()) {
                    case platform::key::up: menuItemOption = (menuItemOption + maxItem - 1) % maxItem; break;
                    case platform::key::down: menuItemOption = (menuItemOption + 1) % maxItem; break;
                    case platform::key::left: menuStep = menuCount - 1; break;  // one back, from Info round to Edit
                    case platform::key::right: menuStep = 1; break;
                    default: break;
                }
            }
        } else {
            int buttons = 0, x = 0, y = 0;
            mouse::getPosition(&buttons, &x, &y);
            const bool pressed = (buttons & 1) && !leftHeld;
            leftHeld = buttons & 1;
            if (!pressed) {
                platform::idle();
                continue;
            }
            const Hit hit = hitAt(menuBarOption, x, y);
            if (hit.kind == Hit::menuItself) continue;
            if (hit.kind == Hit::title) {
                newMenu = hit.index;
            } else {
                // An entry runs, a click outside closes the menu as ESC does;
                // either way the click ends here, and nothing under the menu
                // sees it.
                if (hit.kind == Hit::entry) {
                    menuItemOption = hit.index;
                    mouse::hideCursor();
                    drawMenuBar(menuBarOption, menuItemOption);
                    mouse::showCursor();
                }
                waitForRelease();
                mouse::hideCursor();
                if (hit.kind == Hit::outside) return menuCommand::none;
                return std::uint8_t(menuBarOption * 16 + menuItemOption);
            }
        }
        mouse::hideCursor();
        if (menuStep) newMenu = (menuBarOption + menuStep) % menuCount;
        if (newMenu >= 0) {
            menuBarOption = newMenu;
            menuItemOption = 0;
            maxItem = maxItems[menuBarOption];
            // Take the old pull-down off the picture area and the separator.
            updateScreen();
            graphics::drawFilledBox(0, 8, 319, 8, blue);
        }
        drawMenuBar(menuBarOption, menuItemOption);
        mouse::showCursor();
    }
    mouse::hideCursor();
    return menuCommand::none;
}

}  // namespace editor
