// The menu bar with its pull-down menus, driven by the keyboard.
#include <iterator>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/graphics.h"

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
    {"View", 88, {{"View Data", 88, 16}}, 1, 80, 8, 167, 32},
    {"Special", 128, {{"Background", 136, 16}, {"Load Background", 136, 24}}, 2, 120, 8, 263, 40},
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

}  // namespace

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
    if (barOption == specialMenu && agicode::state.backEnabled) graphics::drawChar(7, 119, 16, red, white);
    if (barOption == editMenu && state.editMode) graphics::drawChar(7, 183, 16 + 8 * menuCommand::editOwnFirst, red, white);
    state.oldBar = barOption;
}

std::uint8_t menuSystem() {
    int menuBarOption = 0, menuItemOption = 0;
    int maxItems[menuCount];
    for (int i = 0; i < menuCount; ++i) maxItems[i] = menus[i].itemCount;
    int maxItem = maxItems[0];
    bool stillInMenu = true;
    state.justEntered = true;

    drawMenuBar(menuBarOption, menuItemOption);
    while (stillInMenu) {
        const int ch = platform::readKey();
        if (ch == platform::key::enter) return std::uint8_t(menuBarOption * 16 + menuItemOption);
        if (ch == platform::key::esc) {
            stillInMenu = false;
        } else if (ch == 0) {
            const int scan = platform::readKey();
            int menuStep = 0;
            switch (scan) {
                case platform::key::up: menuItemOption = (menuItemOption + maxItem - 1) % maxItem; break;
                case platform::key::down: menuItemOption = (menuItemOption + 1) % maxItem; break;
                case platform::key::left: menuStep = menuCount - 1; break;  // one back, from Info round to Edit
                case platform::key::right: menuStep = 1; break;
                default: break;
            }
            if (menuStep) {
                menuBarOption = (menuBarOption + menuStep) % menuCount;
                menuItemOption = 0;
                maxItem = maxItems[menuBarOption];
                // Take the old pull-down off the picture area and the separator.
                updateScreen();
                graphics::drawFilledBox(0, 8, 319, 8, blue);
            }
        }
        drawMenuBar(menuBarOption, menuItemOption);
    }
    return menuCommand::none;
}

}  // namespace editor
