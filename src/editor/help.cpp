// The about box and the two help pages.
#include "editor/editor.h"
#include "picture/agicode.h"
#include "platform/platform.h"
#include "screen/graphics.h"
#include "screen/mouse.h"
#include "screen/vgapcx.h"

namespace editor {

namespace {

// helpHandler prints these strings back to back and adds no line breaks, so each string carries
// its own and a doubled one leaves a blank row. The last has none, which ends the page on row 23.
const char* const pageOne[] = {
    "                                TANDREL v1.2\n\n",
    " ESC     Brings up the menu system. Use arrow keys or the mouse to select.\n",
    " TAB     Switch between visualpriority screens.\n\n",
    " PALETTE\n\n",
    " Left click: choose colour for visual screen.\n",
    " Right click: choose colour for priority screen.\n",
    " Off: Disable visual/priority drawing.\n\n",
    " FEATURES\n\n",
    " - Click on buffer position field to enter a specific position.\n",
    " - Use navigation buttons to navigate through picture code buffer.\n",
    " - Drawing actions can be inserted anywhere inside the picture.\n",
    " - The delete button removes the drawing action that is currently being\n",
    "   shown in the data box (bottom right corner).\n",
    " - The brush tool is set up using the buttons immediately to the right of\n",
    "   the off button.\n",
    " - Right clicking on the picture surface turns the current tool off.\n",
    " - Toggle the background option to trace an image (PNG, JPEG, BMP, GIF, PCX)\n",
    "   named on the command line or loaded with Special, Load Background.",
};

// The line breaks add up to exactly 25 rows, with the F6 line on row 25 and no break after it. On
// a 25-row text screen, one more row or a closing line break would scroll the title off the top.
const char* const pageTwo[] = {
    "                                TANDREL v1.2\n\n\n",
    " SHORTCUT KEYS\n\n",
    " L, l, F1: Activates line tool\n",
    " P, p, F2: Activates pen tool\n",
    " S, s, F3: Activates step tool\n",
    " F, f, F4: Activates fill tool\n",
    " B, b, F5: Activates brush tool\n\n",
    " F10: Toggles background picture\n\n",
    " Home: Start of picture code buffer\n",
    " Left arrow: Back one drawing action\n",
    " Right arrow: Forward one drawing action\n",
    " End: End of picture code buffer\n\n",
    " Del: Remove drawing action at current buffer position (or the selection)\n\n",
    " E: Edit mode, drag points   Shift+Left/Right: Select actions\n",
    " Ctrl+X/C/V: Cut/copy/paste  Ctrl+arrows: Move selection one pixel\n",
    " F9: Priority band lines   F12: 4:3 aspect   F11, Alt+Enter: Fullscreen\n",
    " Ctrl+Z: Undo   Ctrl+Y: Redo   Ctrl+S: Save to the current picture file\n",
    " F6: Test object (v/o/c/r/w/i, arrows)   F7: Lens: visual, priority, walk",
};

}  // namespace

// Blocks until a key is pressed and discards which one it was.
void waitForKey() {
    // An extended key, such as an arrow, arrives as 0 followed by its code, the same pair that
    // keyboard() reads. Left unread, the code would count as the next key: it would dismiss the
    // second help page at once, or reach the event loop as an ordinary key.
    if (platform::readKey() == 0) platform::readKey();
}

void textScreen() { platform::textMode(); }

void hideTextCursor() { platform::textHideCursor(); }

// Rebuilds the whole editor display after text mode. The graphics mode has to be set before the
// palette and the drawing that depend on it.
void returnToEditorScreen() {
    screen::graphicsScreen();
    // The tracing image's palette; with no image the entries it would take
    // are black.
    screen::SetRGBPal(state.view.tracing ? state.view.tracing->Pal : screen::Palette_Info{});
    screen::drawFilledBox(0, 8, 319, 8, 1);  // the separator under the status line
    drawInterface();
    updateBrushPanel();
    updateScreen();
}

// The text starts 8 pixels inside the box and its rows are 8 apart. The longest line, 28
// characters of 8 pixels, runs from 48 to 271 and leaves the same margin before the right edge at
// 279, so longer wording needs a wider box.
void aboutHandler() {
    screen::hideCursor();
    messageBox(40, 69, 279, 116);
    screen::drawString("Tandrel was designed to", 48, 77, 0, 15);
    screen::drawString("edit pictures used in Sierra", 48, 85, 0, 15);
    screen::drawString("On-Lines AGI adventure game", 48, 93, 0, 15);
    screen::drawString("system.", 48, 101, 0, 15);
    waitForKey();
    // Repaints the screen over the box before the cursor comes back.
    updateScreen();
    screen::showCursor();
}

// The mouse cursor stays hidden from before the switch to text mode until the editor screen has
// been redrawn.
void helpHandler() {
    screen::hideCursor();
    textScreen();
    hideTextCursor();
    for (const char* line : pageOne) platform::textPrint(line);
    waitForKey();
    // Clears the first page so that the second, which needs all 25 rows, does not continue below
    // it.
    platform::textClear();
    for (const char* line : pageTwo) platform::textPrint(line);
    waitForKey();
    returnToEditorScreen();
    screen::showCursor();
}

}  // namespace editor
