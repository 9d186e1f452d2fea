// Commands whose work is still to come: each does nothing yet.
#include "editor/editor.h"

namespace editor {

void home_proc() {}
void left_proc() {}
void right_proc() {}
void end_proc() {}
void del_proc() {}
void posEntry() {}
void adjustStatusLine() {}
void showPos() {}

void toolPreview(int, int) {}
void toolClick(int, int) {}
void toolRightClick() {}

void tool_proc(const std::string&) {}
void paletteClick(int, int, int) {}
void offClick(int) {}
void brushSizeSmaller() {}
void brushSizeLarger() {}
void brushShapeClick(int) {}
void brushTextureClick(int) {}

std::uint8_t menuSystem() { return 0xFF; }
void savePicHandler() {}
void loadPicHandler() {}

}  // namespace editor
