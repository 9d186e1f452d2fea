// The picture data view: the raw codes page by page on the text screen.
#include <array>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/mouse.h"

namespace editor {

namespace {

constexpr int groupsPerRow = 20;
constexpr int pageRows = 22;
constexpr int pageGroups = groupsPerRow * pageRows;  // 440
constexpr int firstRow = 2;

struct Cell {
    std::uint8_t ch = 0, attr = 0;
};
using Page = std::array<Cell, pageRows * platform::textColumns>;

void putGroup(Page& page, int group, const char text[4], std::uint8_t digitAttr, std::uint8_t dotAttr) {
    Cell* cells = &page[(group / groupsPerRow) * platform::textColumns + 4 * (group % groupsPerRow)];
    for (int i = 0; i < 4; ++i)
        cells[i] = {std::uint8_t(text[i]), i < 2 ? digitAttr : dotAttr};
}

void fillPage(Page& page, std::int64_t startPos) {
    picCodeNode* n = picture::state.picStart;
    for (std::int64_t i = 0; i < startPos && n; ++i) n = n->next;
    const auto [selFirst, selEnd] = selectionRange();
    for (int group = 0; group < pageGroups; ++group) {
        if (!n) {
            putGroup(page, group, "FF  ", 0x0C, 0x00);
            return;
        }
        const char text[4] = {hexNumbers[n->node >> 4], hexNumbers[n->node & 15], '.', '.'};
        const bool action = picture::isAction(n->node);
        std::uint8_t attr = !action ? 0x07 : n == picture::state.picPos ? 0x0D : 0x04;
        // Selected codes show on blue.
        const std::int64_t at = startPos + group;
        const bool selected = at >= selFirst && at < selEnd;
        if (selected) attr |= 0x10;
        putGroup(page, group, text, attr, selected ? 0x18 : 0x08);
        n = n->next;
    }
}

}  // namespace

void viewData() {
    if (!picture::state.picStart) return;
    screen::hideCursor();
    textScreen();
    hideTextCursor();
    Page page{};
    platform::textClear();
    platform::textPrint(std::string(33, ' ') + "PICTURE DATA");
    // The view opens at the page that holds the cursor, clamped as every
    // move is, so that the cursor's code is on the screen.
    std::int64_t startPos = picture::state.bufPos / pageGroups * pageGroups;
    if (startPos + pageGroups > picture::state.bufLen + 1) startPos = picture::state.bufLen - (pageGroups - 1);
    if (startPos < 0) startPos = 0;
    for (;;) {
        fillPage(page, startPos);
        for (int row = 0; row < pageRows; ++row)
            for (int column = 0; column < platform::textColumns; ++column) {
                const Cell& c = page[row * platform::textColumns + column];
                platform::textPutCell(firstRow + row, column, c.ch, c.attr);
            }
        int ch = platform::readKey();
        if (ch == platform::key::esc) break;
        if (ch == 0) {
            switch (platform::readKey()) {
                case platform::key::up: startPos -= groupsPerRow; break;
                case platform::key::down: startPos += groupsPerRow; break;
                case platform::key::pgUp: startPos -= pageGroups; break;
                case platform::key::pgDn: startPos += pageGroups; break;
                case platform::key::left: startPos -= 1; break;
                case platform::key::right: startPos += 1; break;
                default: break;
            }
        }
        if (startPos + pageGroups > picture::state.bufLen + 1) startPos = picture::state.bufLen - (pageGroups - 1);
        if (startPos < 0) startPos = 0;
    }
    returnToEditorScreen();
    screen::showCursor();
}

}  // namespace editor
