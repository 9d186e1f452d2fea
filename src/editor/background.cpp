// Showing and hiding the tracing image behind the picture.
#include "editor/editor.h"
#include "picture/agicode.h"
#include "screen/mouse.h"
#include "screen/vgapcx.h"

namespace editor {

void back_tog_proc() {
    auto& pic = agicode::state;
    if (!pic.backAvail) return;
    pic.backEnabled = !pic.backEnabled;
    vgapcx::restorePal();
    mouse::hideCursor();
    updateScreen();
    mouse::showCursor();
}

}  // namespace editor
