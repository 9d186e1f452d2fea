// Never losing work: every change of the codes becomes a step of the undo
// history; the picture knows whether it has unsaved changes, the window
// title shows it, Quit, New Picture, Load Picture and closing the window ask
// before discarding them; Ctrl+S saves to the current file; and while there
// are unsaved changes a recovery copy waits in the state directory.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <new>

#include "editor/editor.h"
#include "picture/agicode.h"
#include "picture/linklist.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/graphics.h"
#include "screen/mouse.h"

namespace editor {

namespace {

void text(const std::string& s, int x, int y) { screen::drawString(s, x, y, screen::colour::black, screen::colour::white); }

std::string workingDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string fullPath(const std::string& directory, const std::string& file) {
    if (file.empty()) return "";
    return directory.empty() ? file : directory + "/" + file;
}

// The marks of a step back on the screen, with the codes as they now stand.
// A step across a Load or New brings back the other picture whole: its
// file, its home and what of it was saved; nothing of the selection or the
// note of the picture left stays over it.
void showMarks(const Marks& m) {
    if (m.picture != state.marks.picture) {
        state.changes.undo.setSavedState(m.saved);
        clearSelection();
        state.editing.editNote.clear();
    }
    state.marks = m;
    canvas.picDrawEnabled = canvas.priDrawEnabled = false;
    drawPicture();
    screen::hideCursor();
    updateBrushPanel();
    drawStatusLine(state.marks.tool, state.marks.vColour, state.marks.pColour, state.view.mouseX, state.view.mouseY);
    // A Line, Pen or Step in progress shows its rubber band again at once,
    // to where the pointer was last seen over the picture.
    updateScreen(ptInRect(state.view.mouseX, state.view.mouseY, panelRects.picRect) ? toolPreview(state.view.mouseX, state.view.mouseY)
                                                                          : screen::Overlays{});
    showPos();
    screen::showCursor();
}

enum class Answer { yes, no, back };

// A question in a box over the picture area: the lines, a blank row, the
// keys. Waits for Y, N or (when `escape`) ESC; other keys do nothing. The
// picture area is whole again afterwards.
Answer ask(const std::vector<std::string>& lines, const std::string& keys, bool escape) {
    screen::hideCursor();
    const int top = 65, first = top + 8;
    const int keysRow = first + 8 * int(lines.size()) + 8;
    messageBox(40, top, 279, keysRow + 15);
    for (std::size_t i = 0; i < lines.size(); ++i) text(lines[i].substr(0, 28), 48, first + 8 * int(i));
    text(keys, 48, keysRow);
    Answer answer = Answer::back;
    for (bool waiting = true; waiting;) {
        const int ch = platform::readKey();
        waiting = false;
        if (ch == 'y' || ch == 'Y')
            answer = Answer::yes;
        else if (ch == 'n' || ch == 'N')
            answer = Answer::no;
        else if (ch == platform::key::esc && escape)
            answer = Answer::back;
        else {
            if (ch == 0) platform::readKey();
            waiting = true;
        }
    }
    updateScreen();
    screen::showCursor();
    return answer;
}

// The current file now holds the picture: `name` in `directory`. The steps
// that belonged to the file the picture had before belong to it now, so
// that undo and redo keep the name under which it was saved.
void savedAs(const std::string& name, const std::string& directory) {
    const std::string oldFile = state.marks.currentFile, oldDirectory = state.marks.currentDirectory;
    auto rename = [&](Marks& m) {
        if (m.currentFile != oldFile || m.currentDirectory != oldDirectory) return false;
        m.currentFile = name;
        m.currentDirectory = directory;
        return true;
    };
    auto& steps = state.changes.undo.all();
    for (std::size_t i = state.changes.undo.position(); i-- > 0;) {
        if (!rename(steps[i].after)) break;
        if (!rename(steps[i].before)) break;
    }
    for (std::size_t i = state.changes.undo.position(); i < steps.size(); ++i) {
        if (!rename(steps[i].before)) break;
        if (!rename(steps[i].after)) break;
    }
    state.marks.currentFile = name;
    state.marks.currentDirectory = directory;
    state.changes.undo.markSaved();
    afterChange();
}

// The recovery copy follows the picture: written after every change while
// there are unsaved changes, removed when there are none.
void keepRecoveryCopy() {
    history::Keeper& keeper = state.changes.recoveryCopy;
    if (!history::isOpen(keeper)) return;
    if (!hasUnsavedChanges()) {
        history::discard(keeper);
        return;
    }
    const std::string file = fullPath(state.marks.currentDirectory, state.marks.currentFile);
    if (keeper.kept && state.changes.copyOf == state.changes.undo.current() && state.changes.copyFile == file) return;
    std::string error;
    if (history::write(keeper, file, picture::flatCodes(), &error)) {
        state.changes.copyOf = state.changes.undo.current();
        state.changes.copyFile = file;
    } else if (state.changes.recoveryTrouble.empty()) {
        std::fprintf(stderr, "tandrel: the recovery copy cannot be written: %s\n", error.c_str());
        state.changes.recoveryTrouble = "the copy cannot be written: " + error;
    }
}

}  // namespace

Marks currentMarks() {
    Marks m = state.marks;
    m.saved = state.changes.undo.savedState();
    return m;
}

namespace {

// The change the list recorded as a step of the history; throws bad_alloc
// when memory runs out, with the history and the list's record as they
// were.
void recordStep(const Marks& before, std::int64_t cursorBefore) {
    history::Edit edit = history::pendingEdit();
    Marks left = before;
    if (state.changes.savedOnRecord) {
        left.currentFile = state.changes.putAway.currentFile;
        left.currentDirectory = state.changes.putAway.currentDirectory;
        left.saved = state.changes.putAway.saved;
        left.picture = state.changes.putAway.picture;
    }
    if (!edit.empty()) state.changes.undo.record(std::move(edit), cursorBefore, picture::state.bufPos, left, currentMarks());
    picture::changeSeen();
}

// Out of memory for the history: its oldest steps go until the change
// fits; when none is left, the change cannot be undone and the history
// starts again from the picture as it stands.
void recordTight(const Marks& before, std::int64_t cursorBefore) {
    for (;;) {
        try {
            recordStep(before, cursorBefore);
            return;
        } catch (const std::bad_alloc&) {
            state.changes.historyTrimmed = true;
            if (state.changes.undo.dropOldest()) continue;
            state.changes.undo.forget();
            picture::changeSeen();
            return;
        }
    }
}

}  // namespace

void recordChange(const Marks& before, std::int64_t cursorBefore) {
    if (picture::changed()) {
        const bool trimmedBefore = state.changes.historyTrimmed;
        if (picture::state.change.lost) {
            // Memory ran out for the list's record of the change: it cannot
            // be undone, and the history starts again from the picture.
            state.changes.historyTrimmed = true;
            state.changes.undo.forget();
            picture::changeSeen();
        } else {
            recordTight(before, cursorBefore);
        }
        if (state.changes.historyTrimmed && !trimmedBefore)
            reportOutOfMemory("Not enough memory for the undo history: its oldest steps were dropped.");
    }
    if (state.changes.savedOnRecord) {
        state.changes.undo.markSaved();
        state.changes.savedOnRecord = false;
    }
    afterChange();
}

void reportOutOfMemory(const std::string& what) {
    try {
        screen::hideCursor();
        reportBox({what, "The picture is kept as it was."});
        updateScreen();
    } catch (const std::bad_alloc&) {
        // Too little even to draw the view of edit mode: the plain picture.
        showPicture();
    }
    // Back in the event loop the pointer shows, whatever the command left.
    while (platform::state.mouseCounter < 0) screen::showCursor();
}

void undo_proc() {
    const auto* step = state.changes.undo.undo(currentMarks(), picture::state.bufPos);
    if (!step) {
        platform::beep();
        return;
    }
    showMarks(step->before);
    afterChange();
}

void redo_proc() {
    const auto* step = state.changes.undo.redo();
    if (!step) {
        platform::beep();
        return;
    }
    showMarks(step->after);
    afterChange();
}

bool hasUnsavedChanges() { return state.changes.undo.unsaved(); }

std::string windowTitle() {
    const std::string dash = " \xE2\x80\x94 ";
    const std::string game = gameStatus();
    return "Tandrel" + dash + (state.marks.currentFile.empty() ? "untitled" : state.marks.currentFile) +
           (hasUnsavedChanges() ? " *" : "") + (game.empty() ? "" : dash + game);
}

void afterChange() {
    platform::state.closeAsks = hasUnsavedChanges();
    const std::string title = windowTitle();
    if (title != state.view.shownTitle) {
        if (platform::Backend* b = platform::backend()) b->setTitle(title);
        state.view.shownTitle = title;
    }
    keepRecoveryCopy();
}

void picturePutAway() {
    state.changes.putAway = currentMarks();
    ++state.marks.picture;
    state.changes.savedOnRecord = true;
}

void pictureLoaded(const std::string& name) {
    picturePutAway();
    state.marks.currentFile = name;
    state.marks.currentDirectory = workingDirectory();
}

void pictureSaved(const std::string& name) { savedAs(name, workingDirectory()); }

bool saveCurrentPicture() {
    if (state.marks.currentFile.empty()) return false;
    // Through the one path of every save: a picture of a game goes into the
    // game, any other into its file. On failure the file, when there was
    // one, is as it was before.
    if (!savePictureTelling(state.marks.currentDirectory, state.marks.currentFile, true,
                            [](const std::vector<std::string>& lines, platform::MayWait) {
                                screen::hideCursor();
                                reportBox(lines);
                                updateScreen();
                                screen::showCursor();
                            }))
        return false;
    savedAs(state.marks.currentFile, state.marks.currentDirectory);
    return true;
}

void quickSave() {
    if (state.marks.currentFile.empty())
        savePicDialog();
    else
        saveCurrentPicture();
}

bool mayDiscard() {
    if (!hasUnsavedChanges()) return true;
    switch (ask({"This picture has changes", "that are not saved."}, "Y save  N discard  ESC back", true)) {
        case Answer::yes: return state.marks.currentFile.empty() ? savePicDialog() : saveCurrentPicture();
        case Answer::no: return true;
        case Answer::back: return false;
    }
    return false;
}

bool askYesNo(const std::vector<std::string>& lines) {
    return ask(lines, "Y yes  N no", true) == Answer::yes;
}

void offerRecovery(std::vector<history::Copy> copies) {
    // Damaged copies first: set aside (their bytes kept for whoever wants
    // them) and said in one box.
    std::vector<std::string> damaged;
    for (history::Copy& copy : copies) {
        if (copy.damage.empty() && copy.newerThanFile && picture::checkPicture(copy.codes))
            copy.damage = "holds codes that do not draw";
        if (copy.damage.empty()) continue;
        const std::string aside = history::setAside(copy);
        const std::string name = copy.path.substr(copy.path.find_last_of('/') + 1);
        damaged.push_back(name + " " + copy.damage + (aside.empty() ? " and cannot be moved aside."
                                                                     : "; kept as " + aside.substr(aside.find_last_of('/') + 1)));
    }
    if (!damaged.empty()) {
        damaged.insert(damaged.begin(), "A recovery copy is damaged and is not offered:");
        screen::hideCursor();
        reportBox(damaged);
        updateScreen();
        screen::showCursor();
    }
    for (const history::Copy& copy : copies) {
        if (!copy.damage.empty()) continue;
        if (!copy.newerThanFile) {
            // Saved since: nothing to offer.
            history::remove(copy);
            continue;
        }
        const std::size_t slash = copy.file.find_last_of('/');
        const std::string name = copy.file.empty() ? "untitled" : copy.file.substr(slash == std::string::npos ? 0 : slash + 1);
        if (ask({"Unsaved work was kept when", "the editor last ended:", "  " + name, "", "Restore it?"},
                "Y restore  N discard", false) == Answer::no) {
            history::remove(copy);
            continue;
        }
        const Marks before = currentMarks();
        const std::int64_t cursor = picture::state.bufPos;
        if (!picture::storePicture(copy.codes)) return;  // out of memory: the copy stays
        history::remove(copy);
        state.marks.currentFile = copy.file.empty() ? "" : name;
        state.marks.currentDirectory = copy.file.empty() ? "" : copy.file.substr(0, slash == std::string::npos ? 0 : slash);
        state.files.listStart.clear();
        auto& pic = canvas;
        pic.picDrawEnabled = pic.priDrawEnabled = false;
        drawPicture();
        screen::hideCursor();
        updateScreen();
        screen::showCursor();
        adjustStatusLine();
        showPos();
        state.marks.firstClick = true;
        state.marks.numClicks = state.marks.stepClicks = 0;
        recordChange(before, cursor);
        return;
    }
}

void endRecovery(bool keep) { history::close(state.changes.recoveryCopy, keep); }

void showRecoveryTrouble() {
    if (state.changes.recoveryTrouble.empty() || state.changes.recoveryTroubleShown) return;
    state.changes.recoveryTroubleShown = true;
    screen::hideCursor();
    reportBox({"Recovery copies cannot be kept:", state.changes.recoveryTrouble,
               "A crash would lose unsaved work; save often."});
    updateScreen();
    screen::showCursor();
}

}  // namespace editor
