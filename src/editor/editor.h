// The editor: start-up, the event loop and shutdown, the tools, the editor
// screen, navigation, menus, dialogs and information screens.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor/panel.h"
#include "editor/room.h"
#include "game/game.h"
#include "image/image.h"
#include "history/history.h"
#include "history/recovery.h"
#include "picture/agicode.h"
#include "platform/platform.h"
#include "screen/compose.h"
#include "screen/vgapcx.h"

namespace editor {

// The editor's state, by concern: each part is a plain struct, written by
// the file named above it (src/README.md, "Who owns what").

// The marks (tools.cpp; undo and redo in safety.cpp keep them with every
// change): what the editor shows beside the codes, given back whole: the
// status line, the brush panel, the state of the action in progress, and the
// file the picture belongs to.
struct Marks {
    // Status line (written only by drawStatusLine).
    std::string tool;       // "Line", "Pen", "Step", "Fill", "Brush", or empty
    char vColour = 'o';     // hexadecimal digit of the colour, 'o' when drawing is off
    char pColour = 'o';
    // Brush settings.
    int brushShape = 0, brushSize = 0, brushTexture = 0;
    // Tools' click state.
    bool firstClick = true;
    int numClicks = 0, stepClicks = 0;
    int clickX = 0, clickY = 0, dX = 0, dY = 0, disp = 0;
    // The picture file being edited, as its name stands in its directory,
    // and that directory (absolute): the picture opened from the command
    // line, then the file last loaded or saved. Empty after New Picture.
    std::string currentFile, currentDirectory;
    // Which picture it is (a Load or New makes another), and the history's
    // state that counted as saved: undo or redo to another picture brings
    // back that picture's. The history keeps the saved state of the picture
    // being edited; `saved` holds it in the marks of a step (currentMarks).
    std::uint64_t picture = 0;
    std::uint64_t saved = 0;
};

// The view (screen.cpp): where the pointer was last seen, which screen of
// the canvas is shown and whether the tracing image shows through it, the
// tracing image itself, and the title last given to the window.
struct View {
    int mouseX = 0, mouseY = 0;
    bool priorityScreen = false;  // the priority screen is the one shown
    bool backEnabled = false;     // the tracing image shows through unpainted pixels
    std::optional<screen::Background> tracing;  // the tracing image, when one is loaded
    std::string shownTitle;
    // The note of a save at the foot of the picture area: shown by the
    // loop's turn that saved (`fresh` until then), gone once the back end's
    // clock passes `until`.
    struct SaveNote {
        std::string text;
        std::uint64_t until = 0;
        bool fresh = false;
    } saveNote;
};

// How long the note of a save shows, in milliseconds of the back end's clock.
constexpr std::uint64_t saveNoteMilliseconds = 2000;

// Drawing (tools.cpp): the source of the spray brush's texture numbers;
// tests seed it.
struct Drawing {
    std::mt19937 random;
};

// The files and dialogs (dialogs.cpp).
struct Files {
    // The start-up drive and directory, made current again at shutdown.
    int oldDrive = 2;
    std::string oldDir;
    // Picture file dialogs: the picture files found in the chosen directory,
    // in numeric order, as the list shows them and by their real names, and
    // the flag set when that directory cannot be entered.
    std::vector<std::string> picFileNames;
    std::vector<std::string> picFileRealNames;
    bool badPath = false;
    // The folder the image dialog (Load Background) was last in, absolute;
    // empty before it first ran. The picture dialogs keep theirs: choosing
    // an image never moves the picture's home or their folder.
    std::string imageDirectory;
    // The file dialogs' lists start on this name: the picture opened from
    // the command line. Empty once another picture is loaded or saved, and
    // the lists start on their first name.
    std::string listStart;
    // The game being worked on: the game folder the dialogs were last in, as
    // read (or written) last, its folder an absolute path. None when the
    // dialogs are in a plain folder.
    std::optional<game::Game> game;
    // How tracing images other than 256-colour PCX are placed and reduced
    // (--stretch, --dither on the command line).
    image::Options imageOptions;
};

// The menus (menus.cpp): the menu whose pull-down is on the screen (-1:
// none), and the flag that makes the first drawing after the menu opens
// forget it.
struct Menus {
    int oldBar = -1;
    bool justEntered = false;
};

// The changes (safety.cpp): undo and redo, the saved state, recovery copies.
struct Changes {
    // Undo and redo (the code list records each change until the history
    // takes it).
    history::UndoHistory<Marks> undo;
    // The state the history reaches next counts as saved (a load, New
    // Picture); `putAway` holds the file, home and saved state of the
    // picture that the load or New put away, as they stood just before
    // (a save in the question before it may have named it).
    bool savedOnRecord = false;
    Marks putAway;
    // Memory ran out for the history: its oldest steps were dropped, or the
    // change could not be recorded (the user is told once).
    bool historyTrimmed = false;
    // Recovery copies, where they are kept (empty: none are kept), and the
    // copy of this editor.
    std::string stateDirectory;
    history::Keeper recoveryCopy;
    std::uint64_t copyOf = 0;  // the history state the copy holds
    std::string copyFile;      // and the file it names
    // Why recovery copies cannot be kept, until it is shown (once).
    std::string recoveryTrouble;
    bool recoveryTroubleShown = false;
};

// Editing what is drawn (edit.cpp). Edit mode shows the points of the
// action at the buffer position as handles over the picture area.
struct Editing {
    bool editMode = false;
    // The selection of whole actions: the end that stays (anchor) and the
    // end that Shift+Left and Shift+Right move (active), buffer positions on
    // action boundaries; the cursor stands at the nearer of the two. -1:
    // no selection.
    std::int64_t selectionAnchor = -1, selectionActive = -1;
    // The actions cut or copied last; they last while the editor runs.
    // `clipboardText` is the text that put them on the desktop's clipboard:
    // other text found there was put by someone else, and is what a paste
    // takes.
    std::vector<std::uint8_t> clipboard;
    std::string clipboardText;
    // A line shown at the foot of the picture area in edit mode until the
    // next change or move ("Pen stroke rewritten as lines").
    std::string editNote;
};

struct State {
    View view;
    Marks marks;
    Drawing drawing;
    Files files;
    Menus menus;
    Changes changes;
    Editing editing;
    Room room;  // room.cpp
};

extern State state;

// The picture as the editor draws it: the codes in front of the cursor
// rendered, and what the tools add to it as they store their codes.
extern picture::Canvas canvas;

// Called with the name of each command the event loop dispatches ("key F1",
// "click lineButton", "menu 0x10"...); tests follow the dispatch with it.
extern std::function<void(const std::string&)> dispatchTrace;

inline constexpr char hexNumbers[] = "0123456789ABCDEF";

// The status line's digit for a colour: its hexadecimal digit, or '?' for a
// value that is no colour (16 or more, or no value at all: -1).
inline char colourDigit(int colour) { return colour >= 0 && colour < 16 ? hexNumbers[colour] : '?'; }

// Everything the editor holds, back to how a fresh process finds it: an
// empty picture, no background image, no back end, a fresh machine. Tests
// and benchmarks start from it.
void resetEditor();

// Runs the editor: start-up with the files named (a picture, a tracing
// image, a directory, told apart by their content; --stretch and --dither
// among them set imageOptions, and after "--" every argument is a file),
// the event loop until Quit, shutdown.
// Returns the exit status: 1 when a file cannot be used.
int editorMain(const std::vector<std::string>& args);

// Runs the editor on a back end (installed for the run); the exit status,
// also of an ExitRequest. Recovery copies are kept in `stateDirectory`; none
// when it is empty.
int runEditor(platform::Backend& backend, const std::vector<std::string>& args,
              const std::string& stateDirectory = "");

// Stores one code in front of the buffer position.
void addCode(std::uint8_t code);

// ---- changes, undo and redo, unsaved work ----
// The marks the screen shows now.
Marks currentMarks();
// After a command: a change of the codes since the last one becomes a step
// of the history, with the marks and the cursor from before the command.
void recordChange(const Marks& before, std::int64_t cursorBefore);
// Runs out of memory inside a command of the editor (the picture's codes
// are whole: every change of them is made in full or not at all): tells the
// user that `what` failed and shows the screen again.
void reportOutOfMemory(const std::string& what);
// Ctrl+Z and Ctrl+Y: the last change taken back, or made again, with the
// buffer position, status line, brush panel and data box it had.
void undo_proc();
void redo_proc();
// Whether the picture has changes that are not saved.
bool hasUnsavedChanges();
// The window title: the program, the file's name or "untitled", and a mark
// while there are unsaved changes.
std::string windowTitle();
// After anything that may change the title or the unsaved state: the
// window's title, the close question and the recovery copy follow.
void afterChange();
// The picture was loaded from, or saved to, `name` in the current
// directory: it becomes the current file.
void pictureLoaded(const std::string& name);
// A Load or New replaces the picture: the one there now is put away, and
// the state the history reaches next counts as saved.
void picturePutAway();
void pictureSaved(const std::string& name);
// Saves to the current file without a dialog; a failure is reported in the
// failed-save box. False when nothing was saved (or there is no current
// file).
bool saveCurrentPicture();
// Ctrl+S: saveCurrentPicture, or the Save dialog when there is no current
// file.
void quickSave();
// Before unsaved work would be discarded: asks Y save, N discard, Esc go
// back. True when the caller may go on (nothing unsaved, saved, or
// discarded).
bool mayDiscard();
// Y or N in a box over the picture area with the given lines; true for Y.
bool askYesNo(const std::vector<std::string>& lines);
// At start: offers the recovery copies that editors which ended without
// saving left behind. At the end: the copy goes, or stays when unsaved work
// is left (`keep`).
// Damaged copies are not offered: they are set aside and reported.
void offerRecovery(std::vector<history::Copy> copies);
void endRecovery(bool keep);
// When recovery copies cannot be kept (the state directory cannot be made
// or written), a message box says so, once in the editor's run, between
// events.
void showRecoveryTrouble();

// Screen layout and shared routines.
void setRect(rect* aRect, int left, int top, int right, int bottom);
int ptInRect(int x, int y, rect testRect);
void waitForRelease();
// The pointer as a list or the browser polls it: its place, the wheel's
// steps since the last poll, and whether the left button went down since
// the last poll (`leftHeld` carries the button from one poll to the next).
struct PointerPoll {
    int x = 0, y = 0;
    int wheel = 0;
    bool pressed = false;
};
PointerPoll pollPointer(bool& leftHeld);
void drawStatusLine(const std::string& t, char vC, char pC, int x, int y);
void drawEditorScreen();
// An empty message box: white, with a red frame two pixels thick at the sides
// and one at the top and bottom, inside a white margin. The caller writes its
// text into it and restores the screen afterwards.
void messageBox(int left, int top, int right, int bottom);
// The control panel: tool buttons, palette, navigation bar, Del button, data
// box and buffer position field.
void drawInterface();
// The brush panel from brushShape, brushTexture and brushSize; hides the
// pointer while it draws.
void updateBrushPanel();
// The picture area as it stands: the picture (in edit mode, or while
// actions are selected, the edit view), the tracing image when it is on, the
// room's overlays and then `extra`.
void updateScreen(const screen::Overlays& extra = {});
// The note of a save ("Saved PICTURE.3 in C:\PICS"): shown from the end of
// the loop's turn, for saveNoteMilliseconds. tendSaveNote, at the top and
// the end of every turn, shows a fresh note and takes away one whose time
// is up.
void showSaveNote(const std::string& text);
void tendSaveNote();
// The picture area from `shown` (the editor's canvas or a preview of it):
// the screen picked, the tracing image when it is on, then `overlays`.
void showCanvas(const picture::Canvas& shown, const screen::Overlays& overlays = {});
// The editor's canvas on the picture area, its visual or its priority screen.
void showPicture();
void showPriority();
// Renders the codes in front of the cursor into the editor's canvas; stops
// at an unknown code and reports it. The brush is left as it was.
std::optional<picture::UnknownCode> drawPicture();
// Renders `codes` into `canvas` as picture::renderCodes does, starting from
// the canvases kept along the codes rendered before (the picture's and the
// edit view's renderings share them); forgetRenders lets them go.
std::optional<picture::UnknownCode> renderKept(picture::Canvas& canvas, std::span<const std::uint8_t> codes);
void forgetRenders();
// The graphics screen with the canvas cleared; back to the text screen.
void initAGIScreen();
void closeAGIScreen();

// Buffer navigation.
void home_proc();
void left_proc();
void right_proc();
void end_proc();
void del_proc();
// A left click on the buffer position field: setBufPos, then the picture
// rendered up to the new position.
void posEntry();
// Lets the user type a buffer position (Enter ends it) and moves the cursor
// there, onto the action code when the number falls on an argument. Esc, or
// Enter with nothing typed, leaves the field without a move: false.
bool setBufPos();
// The buffer position as the 5-character field shows it: the number itself
// below 100,000, whole thousands with a K below 10,000,000 ("123K"), whole
// millions with an M above; rounded down, so never more than the position.
std::string positionText(std::int64_t pos);
// The decimal number at the start of a typed text, fraction dropped; 0 when
// the text starts with no number. Values beyond the 64-bit range saturate.
std::int64_t readBufPos(const std::string& text);
void adjustStatusLine();
void showPos();

// Editing what is drawn (edit.cpp).
// A change that editing makes to the code list: the list's replace
// (`removedCount` codes at buffer position `position` replaced by `inserted`,
// the cursor then at `cursorAfter`), and the picture, the status line and
// the position field follow. False, with a message to the user and nothing
// changed, when memory runs out.
bool replaceActions(std::int64_t position, std::size_t removedCount, const std::vector<std::uint8_t>& inserted,
                    std::int64_t cursorAfter);
// The selected codes as [first, end) buffer positions; first == end when
// nothing is selected.
std::pair<std::int64_t, std::int64_t> selectionRange();
void clearSelection();
void editModeToggle();
// Shift+Left, Shift+Right: the selection's moving end by one action.
void selectLeft();
void selectRight();
void cutSelection();
void copySelection();
void pasteClipboard();
// Removes every selected action as one change.
void deleteSelection();
// Moves every point of the selected actions (in edit mode with nothing
// selected: of the action at the cursor) by (dx, dy) picture pixels.
void nudgeSelection(int dx, int dy);
// A left press on the picture area in edit mode: drags a handle, or the
// selection, until the button is released.
void editPress(int x, int y);
// The picture area in edit mode: the picture up to the end of the action at
// the cursor (or of the selection), drawn into a preview canvas, and the
// selection and the handles to go over it, added to `overlays`.
const picture::Canvas& editView(screen::Overlays& overlays);
// Back to how the picture and panels stand after a change or a move.
void refreshAfterChange();

// Drawing tools on the picture area.
// The rubber band of a line waiting for its next point, to the pointer at
// (x, y); nothing when no line waits.
screen::Overlays toolPreview(int x, int y);
void toolClick(int x, int y);
void toolRightClick();
// Limits a pen displacement to -6..6 across and -7..7 down.
void adjustDisp(int* dX, int* dY);
// Stores the pattern code of the brush settings.
void addPatCode();

// Colour, drawing-enable and brush selection.
void tool_proc(const std::string& toolName);
void back_tog_proc();
void paletteClick(int button, int x, int y);
void offClick(int button);
void brushSizeSmaller();
void brushSizeLarger();
void brushShapeClick(int shape);
void brushTextureClick(int texture);

// New Picture without its question: the picture put away, an empty one
// belonging to no file.
void newPicture();

// Menus, dialogs and information screens.
struct Command;  // commands.h
// The menu bar, driven by the keyboard and the mouse, opened at menu
// firstMenu (Info when out of range): the command of the entry chosen, or
// nullptr when the user leaves with ESC or a click outside the menu. The
// caller hides the pointer and restores the status line and the picture
// area afterwards; the pointer shows while the menu waits.
const Command* menuSystem(int firstMenu = 0);
// The menu whose title in the bar's row is at screen point (x, y), or -1.
int menuTitleAt(int x, int y);
// The bar with menu barOption and its item itemOption shown as current.
void drawMenuBar(int barOption, int itemOption);
void aboutHandler();
void helpHandler();
void textScreen();
void hideTextCursor();
// Waits for any key; an extended key is read whole.
void waitForKey();
// Back from a text screen: graphics mode, the image's palette, the control
// and brush panels and the picture area drawn again.
void returnToEditorScreen();
void savePicHandler();
// The Save dialog; true when the picture was saved.
bool savePicDialog();
void loadPicHandler();
// The picture `step` places on from the current one (-1: the one before) in
// the listing of its home (its folder, or the game being worked on), as a
// folder and a name as listed; false with no home, no picture file, or at
// that end of the listing.
bool neighbourPicture(int step, std::string& folder, std::string& name);
// Opens picture `name` of `folder` as the Load dialog opens a chosen one
// (the dialogs then are in that folder); a failure is reported and the
// picture stays.
void loadNeighbourPicture(const std::string& folder, const std::string& name);
// Special, Load Background: asks for the directory, lists the image files
// found there (or takes a typed name) and makes the image chosen the
// tracing image, shown at once. A file that is no usable image is reported
// in a message box and the image before stays.
void loadBackHandler();
// Special, Trace Image: asks for a budget (nothing typed: exact) and puts
// the codes that trace the tracing image in at the buffer position, as one
// change; a note while it takes longer than half a second, Esc stops it.
void traceImageHandler();
// How long a trace runs before its note is shown and Esc can stop it. Tests
// of sessions that type on during a trace set it long, so that a slow
// machine never turns their next keys into a stop.
extern int traceNoteAfterMs;
// A message box over the width of the picture area with the lines, then
// "Press ENTER to continue."; stays until a key is pressed.
void reportBox(const std::vector<std::string>& lines);
// The disk and directory field; false when the user left it with ESC.
bool getPath(std::string& path);
// The first step of the Save dialog for other files: the box titled `title`
// asking on which disk or in which directory (`line2`, `line3`), then that
// directory entered; false after ESC or when it cannot be entered (the
// user was told, badPath is set).
bool chooseFolder(const char* title, const char* line2, const char* line3);
// Special > Export Animation: the animated GIF of the picture being edited
// (as --render --animate writes it) into a file chosen as a save is.
void exportAnimationHandler();
// A file name field at row y; an empty result means the user cancelled.
void getFileName(std::string& path, int y);
// Enters the drive and directory of `path` and lists its picture files in
// picFileNames; sets badPath (after telling the user) when it cannot.
void loadPicNames(const std::string& path, int& numPicFiles);
// 1 when the name is "PICTURE." and one to three decimal digits, in any
// case and with nothing before it, else 0.
int validPicName(const std::string& fileName);
void viewData();
// A message box over the width of the picture area with the given lines,
// broken between words, then "Press ENTER to continue."; stays until a key
// is pressed. The caller restores the screen.
void reportBox(const std::vector<std::string>& lines);

// Game folders (game_dialogs.cpp).
// A folder as an absolute, normal path without a trailing slash (as given
// when it cannot be made one), and the last name of a path ("/" for the root).
std::string absoluteFolder(const std::string& folder);
std::string folderName(std::string folder);
// A folder the dialogs treat as a game: one with a game's directory files,
// or a compaction journal that opening will finish.
bool isGameFolder(const std::string& folder);
// Opens the game in `folder` and makes it the game being worked on; what
// opening did besides reading (finishing a compaction) goes to *notes. On
// failure no game is being worked on and *error names what is wrong.
bool openGameFolder(const std::string& folder, std::vector<std::string>* notes, std::string* error);
// The status of the game being worked on, "AGI v3 game XY in KQ1" (version,
// initials, the folder's name), or empty when there is none.
std::string gameStatus();
// Whether the game being worked on holds a picture of the number in `name`.
bool gamePictureExists(const std::string& name);
// Every save of the current picture goes through here: its codes and the
// closing 0xFF written as `name` ("PICTURE.<n>") into `dirOrGame`. In a game
// folder (or the game being worked on) it becomes picture n of the game,
// written safely by the game library, which then is the game being worked
// on; in a plain folder ("." or empty: the current one) it is the file
// `name`, replaced only when all of it was written (`exactName` as for
// picture::savePicture). False with the reason in *error; then *written
// says what the game holds (nothing, or the picture with its durability not
// confirmed, or nothing as another program changed the game meanwhile).
bool writePictureFile(const std::string& dirOrGame, const std::string& name, std::string* error,
                      bool exactName = false, game::WriteState* written = nullptr);
// writePictureFile, telling the user what went wrong through `show` (a
// message box's lines): a game another program changed meanwhile is offered
// to be read again and the picture saved into it anew. True when the picture
// is in place (also when its durability could not be confirmed). A save
// that went well leaves the note of the save (showSaveNote). `show` tells a
// failure and may wait for input (platform::MayWait).
bool savePictureTelling(const std::string& dirOrGame, const std::string& name, bool exactName,
                        void (*show)(const std::vector<std::string>&, platform::MayWait));
// The dialogs' hooks. listGamePictures: the current directory is a game
// folder; opens it and lists its pictures, or tells the user why it cannot
// and sets badPath. readGamePicture: the bytes of the
// listed picture `name` of the game being worked on, read afresh.
void listGamePictures(int& numPicFiles);
std::optional<std::vector<std::uint8_t>> readGamePicture(const std::string& name, std::string* error);
// The status line of the list boxes, at (x, y), at most `cells` characters;
// nothing when no game is being worked on.
void showGameStatus(int x, int y, std::size_t cells);

}  // namespace editor
