// The menu bar with its pull-down menus, driven by the keyboard and the mouse.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

namespace {

using screen::colour::black, screen::colour::blue, screen::colour::red, screen::colour::white;

// The pull-down of a menu: the box from its place, grown to hold every entry
// with its key.
struct PullDown {
    MenuPlace place;
    std::vector<const Command*> entries;
};

PullDown pullDown(int menu) {
    PullDown p{menuPlaces()[std::size_t(menu)], menuEntries(menu)};
    for (const Command* c : p.entries)
        p.place.fillRight = std::max(p.place.fillRight, p.place.entryX + 8 * int(entryLabel(*c).size()) + 7);
    p.place.fillBottom = std::max(p.place.fillBottom, 16 + 8 * int(p.entries.size()) + 7);
    return p;
}

int menuCount() { return int(menuPlaces().size()); }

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
    const PullDown p = pullDown(openMenu);
    const MenuPlace& m = p.place;
    if (x < m.fillLeft || x > m.fillRight || y < m.fillTop || y > m.fillBottom) return {Hit::outside, -1};
    for (int i = 0; i < int(p.entries.size()); ++i)
        if (16 + 8 * i <= y && y < 16 + 8 * i + 8) return {Hit::entry, i};
    return {Hit::menuItself, -1};
}

}  // namespace

int menuTitleAt(int x, int y) {
    if (y < 0 || y > 7) return -1;
    for (int i = 0; i < menuCount(); ++i) {
        const MenuPlace& m = menuPlaces()[std::size_t(i)];
        const int width = 8 * int(std::strlen(m.title));
        if (m.titleX <= x && x < m.titleX + width) return i;
    }
    return -1;
}

void drawMenuBar(int barOption, int itemOption) {
    if (state.menus.justEntered) {
        state.menus.oldBar = -1;
        state.menus.justEntered = false;
    }
    const PullDown p = pullDown(barOption);
    const MenuPlace& m = p.place;
    const bool newBar = barOption != state.menus.oldBar;
    if (newBar) {
        // The titles in a row of 40 cells.
        std::string bar(40, ' ');
        for (const MenuPlace& title : menuPlaces())
            bar.replace(std::size_t(title.titleX / 8), std::strlen(title.title), title.title);
        screen::drawString(bar, 0, 0, black, white);
    }
    screen::drawString(m.title, m.titleX, 0, white, black);
    if (newBar) {
        // Both frames share their top and bottom rows: two pixels thick at
        // the sides, one at the top and the bottom.
        screen::drawFilledBox(m.fillLeft, m.fillTop, m.fillRight, m.fillBottom, white);
        screen::drawBox(m.fillLeft + 2, m.fillTop + 1, m.fillRight - 2, m.fillBottom - 1, black);
        screen::drawBox(m.fillLeft + 3, m.fillTop + 1, m.fillRight - 3, m.fillBottom - 1, black);
    }
    for (int i = 0; i < int(p.entries.size()); ++i)
        screen::drawString(entryLabel(*p.entries[std::size_t(i)]), m.entryX, 16 + 8 * i, black, white);
    screen::drawString(entryLabel(*p.entries[std::size_t(itemOption)]), m.entryX, 16 + 8 * itemOption, white,
                         black);
    // A bullet in front of an entry that is on ("Background" while the
    // background is shown, "Edit Mode").
    for (int i = 0; i < int(p.entries.size()); ++i)
        if (p.entries[std::size_t(i)]->checked && p.entries[std::size_t(i)]->checked())
            screen::drawChar(7, m.entryX - 17, 16 + 8 * i, red, white);
    state.menus.oldBar = barOption;
}

const Command* menuSystem(int firstMenu) {
    const int menuCount = editor::menuCount();
    int menuBarOption = (firstMenu >= 0 && firstMenu < menuCount) ? firstMenu : 0, menuItemOption = 0;
    auto chosen = [&] { return menuEntries(menuBarOption)[std::size_t(menuItemOption)]; };
    int maxItem = int(menuEntries(menuBarOption).size());
    state.menus.justEntered = true;
    // A click counts from its press inside the menu: a button held when the
    // menu opens (the click on the bar that opened it) must be let go first.
    bool leftHeld = screen::lastButtons() & 1;

    drawMenuBar(menuBarOption, menuItemOption);
    // The pointer shows while the menu waits, so that the user can aim; it
    // is hidden again for every drawing and when the menu closes.
    screen::showCursor();
    for (;;) {
        int menuStep = 0, newMenu = -1;
        if (platform::keyWaiting()) {
            const int ch = platform::readKey();
            if (ch == platform::key::enter) {
                screen::hideCursor();
                return chosen();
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
            screen::getPosition(&buttons, &x, &y);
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
                    screen::hideCursor();
                    drawMenuBar(menuBarOption, menuItemOption);
                    screen::showCursor();
                }
                waitForRelease();
                screen::hideCursor();
                if (hit.kind == Hit::outside) return nullptr;
                return chosen();
            }
        }
        screen::hideCursor();
        if (menuStep) newMenu = (menuBarOption + menuStep) % menuCount;
        if (newMenu >= 0) {
            menuBarOption = newMenu;
            menuItemOption = 0;
            maxItem = int(menuEntries(menuBarOption).size());
            // Take the old pull-down off the picture area and the separator.
            updateScreen();
            screen::drawFilledBox(0, 8, 319, 8, blue);
        }
        drawMenuBar(menuBarOption, menuItemOption);
        screen::showCursor();
    }
    screen::hideCursor();
    return nullptr;
}

}  // namespace editor
