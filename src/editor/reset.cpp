#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/platform.h"

namespace editor {

void resetEditor() {
    picture::freeList();
    picture::changeSeen();  // a list kept for the change's record goes too
    picture::state = {};
    canvas = {};
    forgetRenders();
    history::close(state.changes.recoveryCopy, true);
    state = {};
    dispatchTrace = nullptr;
    traceNoteAfterMs = 500;
    platform::setBackend(nullptr);
    platform::reset();
}

}  // namespace editor
