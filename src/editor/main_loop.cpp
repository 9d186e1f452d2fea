// Start-up, the event loop and shutdown.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "editor/commands.h"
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
picture::Canvas canvas;
std::function<void(const std::string&)> dispatchTrace;

namespace {

void trace(const std::string& what) {
    if (dispatchTrace) dispatchTrace(what);
}

struct Loop {
    bool stillEditing = true;
    int newX = 0, newY = 0, oldX = 0, oldY = 0;
    int buttonStatus = 0;
};

// Runs a command of the table for the loop.
void run(Loop& loop, const Command& command, int button = 0) {
    Invocation at{loop.newX, loop.newY, button, false};
    runCommand(command, at);
    if (at.quit) loop.stillEditing = false;
}

// A key: the test object's keys while it is shown, else the command of the
// key.
void keyPressed(Loop& loop, platform::KeyEvent key) {
    if (key.extended ? arrowKey(key.code) : objectKey(key.code)) return;
    if (const Command* command = keyCommand(key)) run(loop, *command);
}

// A key, when one is waiting; false when none was.
bool keyboard(Loop& loop) {
    if (!platform::keyWaiting()) return false;
    int ch = platform::readKey();
    if (ch == 0) {
        ch = platform::readKey();
        trace("ext " + std::to_string(ch));
        keyPressed(loop, {true, ch});
    } else {
        trace("key " + std::to_string(ch));
        keyPressed(loop, {false, ch});
    }
    return true;
}

void pointerMoved(const Loop& loop) {
    if (ptInRect(loop.newX, loop.newY, panelRects.picRect)) {
        screen::hideCursor();
        drawStatusLine(state.marks.tool, state.marks.vColour, state.marks.pColour, loop.newX, loop.newY);
        updateScreen(toolPreview(loop.newX, loop.newY));
        screen::showCursor();
    } else {
        if (loop.newY > screen::pictureTop) updateScreen();
        screen::showCursor();
    }
}

// A click of a button (1 left, 2 right): the command whose button is there.
void clicked(Loop& loop, int button) {
    const Button* hit = nullptr;
    const Command* command = buttonCommand(loop.newX, loop.newY, button, &hit);
    if (!command) return;
    trace(std::string(button == 1 ? "left " : "right ") + hit->name);
    run(loop, *command, button);
}

// Runs one command; a change of the codes it makes becomes a step of the
// undo history.
template <class Command>
void recorded(Command command) {
    const Marks before = currentMarks();
    const std::int64_t cursor = picture::state.bufPos;
    try {
        command();
    } catch (const std::bad_alloc&) {
        reportOutOfMemory("Not enough memory for that.");
    }
    recordChange(before, cursor);
}

void turn(Loop& loop) {
    tendSaveNote();  // a note whose time is up goes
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
    screen::getPosition(&loop.buttonStatus, &loop.newX, &loop.newY);
    const bool moved = loop.newX != loop.oldX || loop.newY != loop.oldY;
    if (moved) pointerMoved(loop);
    if (loop.buttonStatus != 0) {
        recorded([&] {
            if (loop.buttonStatus == 1 || loop.buttonStatus == 2) clicked(loop, loop.buttonStatus);
        });
        waitForRelease();
    }
    loop.oldX = loop.newX;
    loop.oldY = loop.newY;
    tendSaveNote();  // a save of this turn shows its note
    // A turn that found nothing to do: the screen shows all there is.
    if (!keyed && !moved && loop.buttonStatus == 0 && loop.stillEditing) platform::idle();
}

}  // namespace

void addCode(std::uint8_t code) {
    picCodeNode* node = picture::newNode(code);
    if (!node) {
        platform::textMode();
        platform::consoleMessage("Memory allocation problem.");
        throw platform::ExitRequest{1};
    }
    picture::dlstore(node);
    clearSelection();  // its positions no longer hold
}

int editorMain(const std::vector<std::string>& arguments) {
    Loop loop;
    auto& pic = canvas;

    std::vector<std::string> args;
    bool optionsEnded = false;  // after "--" everything is a file
    for (const std::string& arg : arguments) {
        if (optionsEnded)
            args.push_back(arg);
        else if (arg == "--")
            optionsEnded = true;
        else if (arg == "--stretch")
            state.files.imageOptions.stretch = true;
        else if (arg == "--dither")
            state.files.imageOptions.dither = true;
        else
            args.push_back(arg);
    }
    editor::StartFiles files;
    std::string error;
    if (!editor::classify(args, files, error)) {
        platform::consoleMessage("tandrel: " + error + "\n");
        return 1;
    }
    if (!files.image.empty()) {
        screen::Background image;
        bool loaded = false;
        try {
            loaded = screen::loadImage(image, files.image, state.files.imageOptions, &error);
        } catch (const std::bad_alloc&) {
            platform::textMode();
            platform::consoleMessage("Error allocating memory for background picture.\n");
            return 1;
        }
        if (!loaded) {
            platform::consoleMessage("An error occured loading the background picture:\n" + files.image + "\n(" +
                                     error + ")\n");
            return 1;
        }
        state.view.tracing = std::move(image);
    }
    if (files.hasPicture && !picture::storePicture(files.codes, &error)) {
        platform::consoleMessage("tandrel: " + files.picture + ": " + error + "\n");
        state.view.tracing.reset();
        return 1;
    }

    picture::state.addMode = 0;
    state.marks.firstClick = true;

    state.files.oldDrive = platform::currentDrive();
    state.files.oldDir = platform::currentDirectory(state.files.oldDrive).value_or("");
    // The picture's directory, or the one named, is where the dialogs start.
    if (!files.directory.empty() && chdir(files.directory.c_str()) != 0) {
        platform::consoleMessage("tandrel: " + files.directory + ": " + std::strerror(errno) + "\n");
        picture::freeList();
        state.view.tracing.reset();
        return 1;
    }
    // A game folder named is the game worked on: a damaged one cannot be.
    std::vector<std::string> gameNotes;
    if (files.game && !openGameFolder(".", &gameNotes, &error)) {
        platform::consoleMessage("tandrel: " + files.directory + ": " + error + "\n");
        platform::setCurrentDrive(state.files.oldDrive);
        platform::changeDirectory("\\" + state.files.oldDir);
        picture::freeList();
        state.view.tracing.reset();
        return 1;
    }
    state.marks.currentFile.clear();
    state.marks.currentDirectory.clear();
    if (files.hasPicture) {
        const std::size_t slash = files.picture.find_last_of('/');
        state.marks.currentFile = files.picture.substr(slash == std::string::npos ? 0 : slash + 1);
        state.files.listStart = state.marks.currentFile;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) state.marks.currentDirectory = cwd;
        // The drawing state is the one the picture's codes leave.
        pic.picDrawEnabled = pic.priDrawEnabled = false;
    }

    initAGIScreen();
    // Where the game's priority bands change (the first row of bands 5 to
    // 14), below the 9 rows of the status line and separator.
    platform::state.guideRows.clear();
    for (int band = picture::firstBand + 1; band <= picture::lastBand; ++band)
        platform::state.guideRows.push_back(screen::screenY(picture::bandTopRow(band)));
    drawEditorScreen();
    drawPicture();
    showPicture();
    if (files.hasPicture) {
        adjustStatusLine();
        showPos();
    } else {
        pic.picDrawEnabled = pic.priDrawEnabled = false;
    }
    screen::initMouse();
    screen::showCursor();

    // The history starts from the picture as it opened, saved.
    state.changes.undo = history::UndoHistory<Marks>();
    picture::changeSeen();
    std::vector<history::Copy> leftCopies;
    if (!state.changes.stateDirectory.empty()) {
        leftCopies = history::leftCopies(state.changes.stateDirectory);
        if (!history::open(state.changes.recoveryCopy, state.changes.stateDirectory, &error)) {
            std::fprintf(stderr, "tandrel: no recovery copies are kept: %s\n", error.c_str());
            state.changes.recoveryTrouble = error;
        }
    }
    afterChange();

    bool normalEnd = false;
    try {
        if (!gameNotes.empty()) {
            // Opening finished an interrupted compaction: say so first.
            screen::hideCursor();
            reportBox(gameNotes);
            updateScreen();
            screen::showCursor();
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

    platform::setCurrentDrive(state.files.oldDrive);
    platform::changeDirectory("\\" + state.files.oldDir);
    picture::freeList();
    state.view.tracing.reset();
    state.view.backEnabled = false;
    closeAGIScreen();
    return 0;
}

int runEditor(platform::Backend& backend, const std::vector<std::string>& args, const std::string& stateDirectory) {
    platform::setBackend(&backend);
    // A relative state directory is taken from where the editor started,
    // before it goes into the folder of a picture or game.
    state.changes.stateDirectory = stateDirectory;
    if (!stateDirectory.empty() && stateDirectory[0] != '/') {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(stateDirectory, ec);
        if (!ec) state.changes.stateDirectory = absolute.lexically_normal().string();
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
