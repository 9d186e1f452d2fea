// Showing and hiding the tracing image behind the picture.
#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/mouse.h"
#include "screen/vgapcx.h"

namespace editor {

void back_tog_proc() {
    if (!state.view.tracing) return;
    state.view.backEnabled = !state.view.backEnabled;
    vgapcx::restorePal(*state.view.tracing);
    mouse::hideCursor();
    updateScreen();
    mouse::showCursor();
}

}  // namespace editor
