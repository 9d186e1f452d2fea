// Showing and hiding the tracing image behind the picture.
#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/mouse.h"
#include "screen/vgapcx.h"

namespace editor {

void back_tog_proc() {
    if (!state.view.tracing) return;
    state.view.backEnabled = !state.view.backEnabled;
    screen::restorePal(*state.view.tracing);
    screen::hideCursor();
    updateScreen();
    screen::showCursor();
}

}  // namespace editor
