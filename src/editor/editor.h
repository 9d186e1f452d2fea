// The editor: start-up, the event loop and shutdown, the tools, the editor
// screen, navigation, menus, dialogs and information screens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace editor {

struct rect {
    std::int16_t left, top, right, bottom;  // all four edges belong to the rectangle
};

// The hit rectangles of the editor screen, set up once at start-up.
struct Rects {
    rect picRect, paletteRect, offButton;
    rect lineButton, penButton, stepButton, fillButton, brushButton;
    rect circleRect, squareRect, sprayRect, solidRect, upButton, downButton;
    rect homeButton, leftButton, rightButton, endButton, delRect, posRect, statusRect;
};

struct State {
    // Status line (written only by drawStatusLine).
    std::string tool;       // "Line", "Pen", "Step", "Fill", "Brush", or empty
    char vColour = 'o';     // hexadecimal digit of the colour, 'o' when drawing is off
    char pColour = 'o';
    int mouseX = 0, mouseY = 0;

    // Tools' click state.
    bool firstClick = true;
    int numClicks = 0, stepClicks = 0;
    int clickX = 0, clickY = 0, dX = 0, dY = 0, disp = 0;

    // Brush settings.
    int brushShape = 0, brushSize = 0, brushTexture = 0;

    Rects rects{};

    // The start-up drive and directory, made current again at shutdown.
    int oldDrive = 2;
    std::string oldDir;
};

extern State state;

// Called with the name of each command the event loop dispatches ("key F1",
// "click lineButton", "menu 0x10"...); tests follow the dispatch with it.
extern std::function<void(const std::string&)> dispatchTrace;

inline constexpr char hexNumbers[] = "0123456789ABCDEF";

// Runs the editor: start-up with an optional background image, the event
// loop until Quit, shutdown. Returns the exit status.
int editorMain(const std::vector<std::string>& args);

// Stores one code in front of the buffer position.
void addCode(std::uint8_t code);

// Screen layout and shared routines.
void setRect(rect* aRect, int left, int top, int right, int bottom);
int ptInRect(int x, int y, rect testRect);
void waitForRelease();
void drawStatusLine(const std::string& t, char vC, char pC, int x, int y);
void drawEditorScreen();
void updateScreen();

// Buffer navigation.
void home_proc();
void left_proc();
void right_proc();
void end_proc();
void del_proc();
void posEntry();
void adjustStatusLine();
void showPos();

// Drawing tools on the picture area.
void toolPreview(int x, int y);
void toolClick(int x, int y);
void toolRightClick();

// Colour, drawing-enable and brush selection.
void tool_proc(const std::string& toolName);
void back_tog_proc();
void paletteClick(int button, int x, int y);
void offClick(int button);
void brushSizeSmaller();
void brushSizeLarger();
void brushShapeClick(int shape);
void brushTextureClick(int texture);

// Menus, dialogs and information screens.
std::uint8_t menuSystem();
void aboutHandler();
void helpHandler();
void savePicHandler();
void loadPicHandler();
void viewData();

}  // namespace editor
