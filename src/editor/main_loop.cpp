// Start-up, the event loop and shutdown.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "editor/editor.h"
#include "editor/room.h"
#include "editor/start_files.h"
#include "picture/agicode.h"
#include "picture/bands.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/graphics.h"
#include "screen/mouse.h"
#include "screen/vgapcx.h"

namespace editor {

State state;
std::function<void(const std::string&)> dispatchTrace;

namespace {

void trace(const std::string& what) {
    if (dispatchTrace) dispatchTrace(what);
}

// Ctrl with Z, Y and S.
constexpr int ctrlZ = 26, ctrlY = 25, ctrlS = 19;

struct Loop {
    bool stillEditing = true;
    int newX = 0, newY = 0, oldX = 0, oldY = 0;
    int buttonStatus = 0;
};

void setUpRects(Rects& r) {
    setRect(&r.statusRect, 0, 0, 319, 7);
    setRect(&r.lineButton, 2, 179, 33, 188);
    setRect(&r.penButton, 35, 179, 58, 188);
    setRect(&r.stepButton, 60, 179, 92, 188);
    setRect(&r.fillButton, 94, 179, 124, 188);
    setRect(&r.brushButton, 126, 179, 166, 188);
    setRect(&r.paletteRect, 2, 190, 146, 197);
    setRect(&r.offButton, 148, 190, 166, 197);
    setRect(&r.circleRect, 168, 179, 175, 187);
    setRect(&r.squareRect, 168, 189, 175, 197);
    setRect(&r.sprayRect, 177, 179, 187, 187);
    setRect(&r.solidRect, 177, 189, 187, 197);
    setRect(&r.upButton, 201, 179, 208, 187);
    setRect(&r.downButton, 201, 189, 208, 197);
    setRect(&r.homeButton, 210, 179, 219, 187);
    setRect(&r.leftButton, 221, 179, 228, 187);
    setRect(&r.posRect, 230, 179, 273, 187);
    setRect(&r.rightButton, 275, 179, 282, 187);
    setRect(&r.endButton, 284, 179, 293, 187);
    setRect(&r.delRect, 295, 179, 317, 187);
}

void newPicture() {
    clearSelection();
    picturePutAway();
    linklist::freeList();
    // A new picture belongs to no file, and has nothing unsaved.
    state.currentFile.clear();
    state.currentDirectory.clear();
    agicode::drawPicture();
    agicode::state.priorityScreen = false;
    agicode::state.picDrawEnabled = agicode::state.priDrawEnabled = false;
    drawStatusLine("", 'o', 'o', 0, 0);
    state.firstClick = true;  // no tool: the action in progress ends
    state.numClicks = state.stepClicks = 0;
    mouse::hideCursor();
    agicode::showPicture();
    showPos();
    mouse::showCursor();
}

// The menus, opened at menu firstMenu.
void runMenu(Loop& loop, int firstMenu = 0) {
    mouse::hideCursor();
    const std::uint8_t menuCmd = menuSystem(firstMenu);
    updateScreen();
    graphics::drawFilledBox(0, 8, 319, 8, 1);
    drawStatusLine(state.tool, state.vColour, state.pColour, loop.newX, loop.newY);
    mouse::showCursor();
    char name[16];
    std::snprintf(name, sizeof name, "menu 0x%02X", menuCmd);
    trace(name);
    switch (menuCmd) {
        case menuCommand::about: aboutHandler(); break;
        case menuCommand::help:
            helpHandler();
            drawStatusLine(state.tool, state.vColour, state.pColour, loop.newX, loop.newY);
            break;
        case menuCommand::newPicture:
            if (mayDiscard()) newPicture();
            break;
        case menuCommand::savePicture: savePicHandler(); break;
        case menuCommand::loadPicture:
            if (!mayDiscard()) break;
            clearSelection();
            loadPicHandler();
            adjustStatusLine();
            showPos();
            state.firstClick = true;
            state.numClicks = state.stepClicks = 0;
            break;
        case menuCommand::quit:
            if (mayDiscard()) loop.stillEditing = false;
            break;
        case menuCommand::viewData:
            viewData();
            drawStatusLine(state.tool, state.vColour, state.pColour, loop.newX, loop.newY);
            break;
        case menuCommand::testObject: room::toggleTestObject(); break;
        case menuCommand::background: back_tog_proc(); break;
        case menuCommand::loadBackground: loadBackHandler(); break;
        case menuCommand::traceImage: traceImageHandler(); break;
        case menuCommand::undo: undo_proc(); break;
        case menuCommand::redo: redo_proc(); break;
        case menuCommand::editMode: editModeToggle(); break;
        case menuCommand::cut: cutSelection(); break;
        case menuCommand::copy: copySelection(); break;
        case menuCommand::paste: pasteClipboard(); break;
        case menuCommand::deleteSelection: deleteSelection(); break;
        default: break;  // menuCommand::none: the menu was left with ESC or a click outside
    }
}

void ordinaryKey(Loop& loop, int ch) {
    if (room::objectKey(ch)) return;
    switch (ch) {
        case 'L': case 'l': tool_proc("Line"); break;
        case 'P': case 'p': tool_proc("Pen"); break;
        case 'S': case 's': tool_proc("Step"); break;
        case 'F': case 'f': tool_proc("Fill"); break;
        case 'B': case 'b': tool_proc("Brush"); break;
        case 'E': case 'e': editModeToggle(); break;
        case platform::key::ctrlX: cutSelection(); break;
        case platform::key::ctrlC: copySelection(); break;
        case platform::key::ctrlV: pasteClipboard(); break;
        case platform::key::tab: room::tabPressed(); break;
        case platform::key::esc: runMenu(loop); break;
        case ctrlZ: undo_proc(); break;
        case ctrlY: redo_proc(); break;
        case ctrlS: quickSave(); break;
        default: return;
    }
}

void extendedKey(int ch) {
    namespace key = platform::key;
    if (room::arrowKey(ch)) return;
    switch (ch) {
        case key::f1: tool_proc("Line"); break;
        case key::f2: tool_proc("Pen"); break;
        case key::f3: tool_proc("Step"); break;
        case key::f4: tool_proc("Fill"); break;
        case key::f5: tool_proc("Brush"); break;
        case key::f6: room::toggleTestObject(); break;
        case key::f7: room::cycleLens(); break;
        case key::f10: back_tog_proc(); break;
        case key::home: home_proc(); break;
        case key::left: left_proc(); break;
        case key::right: right_proc(); break;
        case key::end: end_proc(); break;
        case key::del: del_proc(); break;
        case key::shiftLeft: selectLeft(); break;
        case key::shiftRight: selectRight(); break;
        case key::ctrlLeft: nudgeSelection(-1, 0); break;
        case key::ctrlRight: nudgeSelection(1, 0); break;
        case key::ctrlUp: nudgeSelection(0, -1); break;
        case key::ctrlDown: nudgeSelection(0, 1); break;
        default: break;
    }
}

// A key, when one is waiting; false when none was.
bool keyboard(Loop& loop) {
    if (!platform::keyWaiting()) return false;
    int ch = platform::readKey();
    if (ch == 0) {
        ch = platform::readKey();
        trace("ext " + std::to_string(ch));
        extendedKey(ch);
    } else {
        trace("key " + std::to_string(ch));
        ordinaryKey(loop, ch);
    }
    return true;
}

void pointerMoved(const Loop& loop) {
    if (ptInRect(loop.newX, loop.newY, state.rects.picRect)) {
        mouse::hideCursor();
        drawStatusLine(state.tool, state.vColour, state.pColour, loop.newX, loop.newY);
        updateScreen();
        toolPreview(loop.newX, loop.newY);
        mouse::showCursor();
    } else {
        if (loop.newY > 9) updateScreen();
        mouse::showCursor();
    }
}

void leftButton(Loop& loop) {
    const Rects& r = state.rects;
    const int x = loop.newX, y = loop.newY;
    struct Area {
        const rect& area;
        const char* name;
        void (*action)(Loop&, int, int);
    };
    const Area areas[] = {
        {r.picRect, "picRect",
         [](Loop&, int x, int y) {
             if (state.editMode) {
                 editPress(x, y);
             } else if (!room::placeAt(x, y)) {
                 const std::uint64_t version = linklist::state.version;
                 toolClick(x, y);
                 room::afterDrawing(version);
             }
         }},
        {r.paletteRect, "paletteRect", [](Loop&, int x, int y) { paletteClick(1, x, y); }},
        {r.offButton, "offButton", [](Loop&, int, int) { offClick(1); }},
        {r.lineButton, "lineButton", [](Loop&, int, int) { tool_proc("Line"); }},
        {r.penButton, "penButton", [](Loop&, int, int) { tool_proc("Pen"); }},
        {r.stepButton, "stepButton", [](Loop&, int, int) { tool_proc("Step"); }},
        {r.fillButton, "fillButton", [](Loop&, int, int) { tool_proc("Fill"); }},
        {r.brushButton, "brushButton", [](Loop&, int, int) { tool_proc("Brush"); }},
        {r.upButton, "upButton", [](Loop&, int, int) { brushSizeSmaller(); }},
        {r.downButton, "downButton", [](Loop&, int, int) { brushSizeLarger(); }},
        {r.circleRect, "circleRect", [](Loop&, int, int) { brushShapeClick(0); }},
        {r.squareRect, "squareRect", [](Loop&, int, int) { brushShapeClick(1); }},
        {r.sprayRect, "sprayRect", [](Loop&, int, int) { brushTextureClick(0); }},
        {r.solidRect, "solidRect", [](Loop&, int, int) { brushTextureClick(1); }},
        {r.homeButton, "homeButton", [](Loop&, int, int) { home_proc(); }},
        {r.endButton, "endButton", [](Loop&, int, int) { end_proc(); }},
        {r.rightButton, "rightButton", [](Loop&, int, int) { right_proc(); }},
        {r.leftButton, "leftButton", [](Loop&, int, int) { left_proc(); }},
        {r.delRect, "delRect", [](Loop&, int, int) { del_proc(); }},
        {r.posRect, "posRect", [](Loop&, int, int) { posEntry(); }},
        // The status line opens the menus: the menu of the title under the
        // pointer, Info elsewhere.
        {r.statusRect, "statusRect", [](Loop& loop, int x, int y) { runMenu(loop, menuTitleAt(x, y)); }},
    };
    for (const Area& a : areas) {
        if (ptInRect(x, y, a.area)) {
            trace(std::string("left ") + a.name);
            a.action(loop, x, y);
            return;
        }
    }
}

void rightButton(const Loop& loop) {
    const Rects& r = state.rects;
    if (ptInRect(loop.newX, loop.newY, r.picRect)) {
        trace("right picRect");
        toolRightClick();
    } else if (ptInRect(loop.newX, loop.newY, r.paletteRect)) {
        trace("right paletteRect");
        paletteClick(2, loop.newX, loop.newY);
    } else if (ptInRect(loop.newX, loop.newY, r.offButton)) {
        trace("right offButton");
        offClick(2);
    }
}

// Runs one command; a change of the codes it makes becomes a step of the
// undo history.
template <class Command>
void recorded(Command command) {
    const Marks before = currentMarks();
    const std::int64_t cursor = linklist::state.bufPos;
    try {
        command();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory("Not enough memory for that.");
    }
    recordChange(before, cursor);
}

void turn(Loop& loop) {
    if (platform::state.closeRequested) {
        // The window was closed with unsaved changes: ask first.
        platform::state.closeRequested = false;
        trace("close");
        if (mayDiscard()) {
            loop.stillEditing = false;
            return;
        }
    }
    bool keyed = false;
    recorded([&] { keyed = keyboard(loop); });
    mouse::getPosition(&loop.buttonStatus, &loop.newX, &loop.newY);
    const bool moved = loop.newX != loop.oldX || loop.newY != loop.oldY;
    if (moved) pointerMoved(loop);
    if (loop.buttonStatus != 0) {
        recorded([&] {
            if (loop.buttonStatus == 1)
                leftButton(loop);
            else if (loop.buttonStatus == 2)
                rightButton(loop);
        });
        waitForRelease();
    }
    loop.oldX = loop.newX;
    loop.oldY = loop.newY;
    // A turn that found nothing to do: the screen shows all there is.
    if (!keyed && !moved && loop.buttonStatus == 0 && loop.stillEditing) platform::idle();
}

}  // namespace

void addCode(std::uint8_t code) {
    picCodeNode* node = linklist::newNode(code);
    if (!node) {
        platform::textMode();
        platform::consoleMessage("Memory allocation problem.");
        throw platform::ExitRequest{1};
    }
    linklist::dlstore(node);
    clearSelection();  // its positions no longer hold
}

int editorMain(const std::vector<std::string>& arguments) {
    Loop loop;
    auto& pic = agicode::state;

    std::vector<std::string> args;
    bool optionsEnded = false;  // after "--" everything is a file
    for (const std::string& arg : arguments) {
        if (optionsEnded)
            args.push_back(arg);
        else if (arg == "--")
            optionsEnded = true;
        else if (arg == "--stretch")
            state.imageOptions.stretch = true;
        else if (arg == "--dither")
            state.imageOptions.dither = true;
        else
            args.push_back(arg);
    }
    startfiles::Files files;
    std::string error;
    if (!startfiles::classify(args, files, error)) {
        platform::consoleMessage("tandrel: " + error + "\n");
        return 1;
    }
    if (!files.image.empty()) {
        pic.vgaScreen = new (std::nothrow) std::uint8_t[agicode::rasterSize];
        if (!pic.vgaScreen) {
            platform::textMode();
            platform::consoleMessage("Error allocating memory for background picture.\n");
            return 1;
        }
        if (!vgapcx::loadImage(files.image, state.imageOptions, &error)) {
            platform::consoleMessage("An error occured loading the background picture:\n" + files.image + "\n(" +
                                     error + ")\n");
            delete[] pic.vgaScreen;
            pic.vgaScreen = nullptr;
            return 1;
        }
        pic.backAvail = true;
    }
    if (files.hasPicture && !agicode::storePicture(files.codes, &error)) {
        platform::consoleMessage("tandrel: " + files.picture + ": " + error + "\n");
        delete[] pic.vgaScreen;
        pic.vgaScreen = nullptr;
        pic.backAvail = false;
        return 1;
    }

    linklist::state.addMode = 0;
    state.firstClick = true;

    state.oldDrive = platform::currentDrive();
    state.oldDir = platform::currentDirectory(state.oldDrive).value_or("");
    // The picture's directory, or the one named, is where the dialogs start.
    if (!files.directory.empty() && chdir(files.directory.c_str()) != 0) {
        platform::consoleMessage("tandrel: " + files.directory + ": " + std::strerror(errno) + "\n");
        linklist::freeList();
        delete[] pic.vgaScreen;
        pic.vgaScreen = nullptr;
        pic.backAvail = false;
        return 1;
    }
    // A game folder named is the game worked on: a damaged one cannot be.
    std::vector<std::string> gameNotes;
    if (files.game && !openGameFolder(".", &gameNotes, &error)) {
        platform::consoleMessage("tandrel: " + files.directory + ": " + error + "\n");
        platform::setCurrentDrive(state.oldDrive);
        platform::changeDirectory("\\" + state.oldDir);
        linklist::freeList();
        delete[] pic.vgaScreen;
        pic.vgaScreen = nullptr;
        pic.backAvail = false;
        return 1;
    }
    state.currentFile.clear();
    state.currentDirectory.clear();
    if (files.hasPicture) {
        const std::size_t slash = files.picture.find_last_of('/');
        state.currentFile = files.picture.substr(slash == std::string::npos ? 0 : slash + 1);
        state.listStart = state.currentFile;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) state.currentDirectory = cwd;
        // The drawing state is the one the picture's codes leave.
        pic.picDrawEnabled = pic.priDrawEnabled = false;
    }

    agicode::initAGIScreen();
    // Where the game's priority bands change (the first row of bands 5 to
    // 14), below the 9 rows of the status line and separator.
    platform::state.guideRows.clear();
    for (int band = agicode::firstBand + 1; band <= agicode::lastBand; ++band)
        platform::state.guideRows.push_back(9 + agicode::bandTopRow(band));
    drawEditorScreen();
    setRect(&state.rects.picRect, 0, 9, 319, 176);
    agicode::drawPicture();
    agicode::showPicture();
    if (files.hasPicture) {
        adjustStatusLine();
        showPos();
    } else {
        pic.picDrawEnabled = pic.priDrawEnabled = false;
    }
    mouse::initMouse();
    mouse::showCursor();
    setUpRects(state.rects);

    // The history starts from the picture as it opened, saved.
    state.undo = history::UndoHistory<Marks>();
    linklist::changeSeen();
    std::vector<recovery::Copy> leftCopies;
    if (!state.stateDirectory.empty()) {
        leftCopies = recovery::leftCopies(state.stateDirectory);
        if (!recovery::open(state.recoveryCopy, state.stateDirectory, &error)) {
            std::fprintf(stderr, "tandrel: no recovery copies are kept: %s\n", error.c_str());
            state.recoveryTrouble = error;
        }
    }
    afterChange();

    bool normalEnd = false;
    try {
        if (!gameNotes.empty()) {
            // Opening finished an interrupted compaction: say so first.
            mouse::hideCursor();
            reportBox(gameNotes);
            updateScreen();
            mouse::showCursor();
        }
        offerRecovery(std::move(leftCopies));
        while (loop.stillEditing) {
            showRecoveryTrouble();
            // Memory running out in the editor's own work (the screen, a
            // dialog, the history) is told, and the picture stays.
            try {
                turn(loop);
            } catch (const std::bad_alloc&) {
                reportOutOfMemory("Not enough memory for that.");
            }
        }
        normalEnd = true;
    } catch (const platform::QuitRequest&) {
        trace("quit");
    }
    // A normal end leaves no copy; an end that nobody chose (the script ran
    // out, the window was destroyed) keeps the unsaved work for the next
    // start.
    // (A script may run out in the turn that ran Quit: that end is normal.)
    endRecovery(!normalEnd && loop.stillEditing && hasUnsavedChanges());
    platform::state.closeAsks = platform::state.closeRequested = false;

    platform::setCurrentDrive(state.oldDrive);
    platform::changeDirectory("\\" + state.oldDir);
    linklist::freeList();
    delete[] pic.vgaScreen;
    pic.vgaScreen = nullptr;
    pic.backAvail = pic.backEnabled = false;
    agicode::closeAGIScreen();
    return 0;
}

int runEditor(platform::Backend& backend, const std::vector<std::string>& args, const std::string& stateDirectory) {
    platform::setBackend(&backend);
    // A relative state directory is taken from where the editor started,
    // before it goes into the folder of a picture or game.
    state.stateDirectory = stateDirectory;
    if (!stateDirectory.empty() && stateDirectory[0] != '/') {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(stateDirectory, ec);
        if (!ec) state.stateDirectory = absolute.lexically_normal().string();
    }
    int status = 0;
    try {
        status = editorMain(args);
    } catch (const platform::ExitRequest& exit) {
        status = exit.status;
    } catch (...) {
        platform::setBackend(nullptr);
        throw;
    }
    platform::setBackend(nullptr);
    return status;
}

}  // namespace editor
