// Special > Export Animation: the picture being edited drawing itself, as
// `--render --animate` writes it (the visual screen, the default frames a
// second), into a file chosen as the Save dialog chooses one: the folder,
// then the name (the picture's, with .GIF), an existing file replaced only
// when the user says so, and never a half-written one.
#include <sys/stat.h>

#include <new>

#include "animation/animation.h"
#include "editor/editor.h"
#include "picture/linklist.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

namespace {

void text(const std::string& s, int x, int y) { screen::drawString(s, x, y, screen::colour::black, screen::colour::white); }

// The name offered: the picture's with .GIF ("PICTURE.3.GIF").
std::string suggestedName() {
    std::string name = state.marks.currentFile.empty() ? "PICTURE" : state.marks.currentFile;
    for (char& c : name) c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name + ".GIF";
}

void exportAnimation() {
    if (!chooseFolder("EXPORT ANIMATION", "directory do you wish to save", "the animation?")) return;
    messageBox(32, 75, 287, 125);
    text("Type the name of the GIF file.", 40, 83);
    text("ESC to not export it.", 40, 91);
    std::string name = suggestedName();
    getFileName(name, 110);
    if (name.empty()) return;
    updateScreen();
    auto failed = [&](const std::string& why) {
        reportBox({"Error writing " + name + ".", "(" + why + ")", "The animation was not written."});
    };
    // An existing file is replaced only when the user says so; a directory
    // of that name cannot be (the write fails and says why).
    struct stat st{};
    if (const auto existing = platform::resolvePath(name);
        existing && stat(existing->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (!askYesNo({name.substr(0, 19) + " exists.", "Overwrite it?"})) return;
        updateScreen();
    }
    std::string error = "not enough memory";
    std::optional<std::vector<std::uint8_t>> gif;
    try {
        gif = animation::encodeAnimation(picture::codes(), false, animation::defaultFps, &error);
    } catch (const std::bad_alloc&) {
        gif.reset();
    }
    if (!gif) return failed(error);
    if (!platform::writeFileReplacing(name, *gif, &error)) return failed(error);
}

}  // namespace

void exportAnimationHandler() {
    screen::hideCursor();
    exportAnimation();
    updateScreen();
    screen::showCursor();
    state.files.badPath = false;
}

}  // namespace editor
