#pragma once
// The rules of the main window that need no window: status read-outs, the
// toolbox width and its marker text, the grey toolbar pictures, the hidden menu
// commands, the toolbox page tables and the model-size block's lines.
//
// The Qt windows (MainFrame, the toolboxes and their painters) only apply what
// these functions answer, so the rules are tested without a display:
//
//     pane2 = apSelectionSizeText(size, IsAppInMM());
//     width = apReadToolboxTabWidth(rsGetString(406), width, &found);
//
// Numbers are printed in the "C" locale whatever the process locale is.
// User-interface thread only (the tables are static and never change).
#include "apRect.h"

#include <cstdint>
#include <string>
#include <vector>

// Sizes of the toolbox panes in 96-dpi pixels.
inline constexpr int kDefaultToolboxWidth = 245;
inline constexpr int kToolpathPaneExtraWidth = 35;
// The marker of text 406 may only widen the toolbox below this.
inline constexpr int kToolboxWidthLimit = 500;
// Selections this wide or high are shown as invalid rather than as a number.
inline constexpr double kInvalidSelectionSize = 1000000.0;
// Layer names longer than this are cut, their last three characters as dots.
inline constexpr std::size_t kLayerNameShown = 24;
// Neither pane of the toolpath splitter can be dragged shorter than this.
inline constexpr int kSplitterMinimumPane = 175;

// value * dpi / 96, rounded to the nearest pixel (halves away from zero).
int ScaleByDpi(int value, int dpi);

// Status pane 1 (the 2D tools' cursor): "X:%8.4f Y:%8.4f Z:%8.4f " with z,
// "X:%8.4f Y:%8.4f " without; a single blank when not shown.
std::string apCursorPaneText(bool show, double x, double y, double z, bool withZ);

// A layer name as the selection read-out shows it.
std::string apShortenLayerName(const std::string& name);

// What the selection read-out is made of.
struct apSelectionSize {
    bool boxValid = false;
    double width = 0;
    double height = 0;
    int count = 0;                  // selected objects
    bool layerFound = false;        // with one object: its layer exists
    std::string layerName;          // with one object: its layer's name
};
// Pane 2: "" for no selection or an invalid box, "* INVALID SIZE *" for a box of a
// million units or more, "W:%.3f   H:%.3f  L:%s " for one object ("" when its layer
// is not found), "W:%.3f   H:%.3f  S:%d " for several; four decimals in inches.
std::string apSelectionSizeText(const apSelectionSize& size, bool inMM);

// The toolbox width that text 406 asks for: the decimal number after
// "TOOLBOX_TAB_WIDTH=" when it is above `current` and below 500, else `current`.
// `markerFound` tells whether the marker was there at all.
int apReadToolboxTabWidth(const std::string& text, int current, bool* markerFound);
inline constexpr const char* kToolboxWidthMissingText =
    "Failed to find 'TOOLBOX_TAB_WIDTH=' string\nHas this been wrongly translated?";

// The grey of a toolbar picture's pixel: 255 * ((0.587 G + 0.299 R + 0.114 B) /
// 255) ^ 0.9, truncated.
int apGreyLevel(int red, int green, int blue);
// A grey copy of 0xAARRGGBB pixels: a pixel equal to the transparent one (the
// top-left pixel) stays, every other becomes its grey with its own alpha.
void apGreyPixels(std::vector<std::uint32_t>& pixels, std::uint32_t transparent);

// Commands that are taken out of the menus (they stay reachable by shortcut).
bool apIsHiddenCommand(int command);
// Every "Tapercut Pro" in a caption replaced by the product name.
std::string apReplaceProductName(const std::string& caption, const std::string& productName);

// ---- toolbox pages -------------------------------------------------------------
struct apPageEntry {
    int toolbar = 0;
    int group = 0;
    int bitmap = 0;
    std::vector<int> commands;  // 0: an empty cell
};
struct apImageEntry {
    int bitmap = 0;
    int image = 0;
};
// The drawing toolbox's eighteen AddPage calls, in order.
const std::vector<apPageEntry>& apDrawingPages();
// Groups 132 and 133 show at most this many icons in a row.
inline constexpr int kDrawingIconsInRow = 7;
// The layer page (group 867) that follows when group 375 exists.
inline constexpr int kLayerPageGroup = 867;
inline constexpr int kLayerSelectionTemplate = 413;
const std::vector<apImageEntry>& apDrawingImages();
// The toolpath toolbox's two pages; group 135 shows 8 icons in a row.
const std::vector<apPageEntry>& apToolpathPages();
inline constexpr int kToolpathIconsInRow = 8;
const std::vector<apImageEntry>& apToolpathImages();
// The start-up toolbox: page 153 (New, Open) and page 155 (recent files).
const std::vector<apPageEntry>& apStartupPages();
inline constexpr int kRecentFilesGroup = 155;
inline constexpr int kFirstRecentFileCommand = 57616;
inline constexpr int kNoRecentFilesText = 156;
// The caption of a recent file: its name with the extension, without folders.
std::string apRecentFileCaption(const std::string& path);

// ---- the model-size block ------------------------------------------------------
// Where the drawing toolbox's material block sizes go, in panel pixels.
struct apModelSizeLayout {
    bool draw = false;
    int unit = 10;        // u: ScaleByDpi(10)
    int titleX = 0, titleY = 0;
    int lineX = 0;
    int lineY[3] = {0, 0, 0};
};
// `blocked`: the drawing toolbox shows a form that does not fill the splitter;
// `panelBottom`: the larger of the client bottom and the panel's full height;
// `infoHeight`: the painter's block height in 96-dpi pixels.
apModelSizeLayout apLayoutModelSize(bool blocked, bool blockDefined, int panelBottom, int infoHeight, int dpi);
// The three axis labels padded with blanks to one more than the longest.
std::vector<std::string> apPadAxisLabels(const std::vector<std::string>& labels);
// "<label>(X): <value> <units>": the value with width 3, 3 decimals in millimetres
// or 4 in inches, at least 1.
std::string apModelSizeLine(const std::string& paddedLabel, char axis, double value, bool inMM,
                            const std::string& unitsText);

// The splitter bar's position (top of the bar) kept 175 pixels from either edge.
int apLimitSplitterDrag(int y, int clientHeight);

// ---- view frames ------------------------------------------------------------------

// The window text of a view frame: the document's title, then " - " and the
// frame's own title when that is not empty; without a document the frame's title.
std::string apChildFrameText(bool hasDocument, const std::string& documentTitle, const std::string& frameTitle);

// The main window's title: with an active view frame that is not maximised, the
// document's title (when there is a document) or else the frame's own title (when
// not empty) follows "<product> - "; a maximised one adds its window text
// (apChildFrameText) in brackets, as Windows' MDI frames do; without an active
// frame the product name alone.
std::string apMainFrameTitle(const std::string& productName, bool hasActiveChild, bool childMaximised,
                             bool hasDocument, const std::string& documentTitle, const std::string& childTitle);

// A new view frame's size: the main window's normal size plus 20 each way, or
// 4000 by 4000 when there is no main window yet. It starts at (0, 0).
apRect apChildFrameInitialRect(bool hasMainWindow, int mainWidth, int mainHeight);

// What a resize of the view area does to its frames.
enum class apChildResize {
    Nothing,       // minimised, no active frame, too small, or no old size
    PostOnly,      // the active frame is maximised: only ask each frame to fit its view
    PlaceAndPost,  // place each frame in proportion, then ask it to fit its view
};
// `frameShown`: the main window was restored or maximised (not minimised).
// Acts only when the new area is over 100 by 100 pixels and the old one was not empty.
apChildResize apChildResizeAction(bool frameShown, bool hasActiveChild, bool activeMaximised, int oldWidth,
                                  int oldHeight, int newWidth, int newHeight);
// A frame's rectangle carried from the old area to the new: each edge divided by the
// old width (or height), at most 1, times the new one, plus 0.5, truncated.
apRect apProportionalRect(const apRect& rect, int oldWidth, int oldHeight, int newWidth, int newHeight);

// How far a form's row of buttons (OK, Cancel, Calculate) moves up so that it
// stays in sight while the panel that holds the form is scrolled: 0 when its own
// place (rowTop to rowBottom, exclusive) is in sight or above it; else the shift
// that puts its bottom at the visible bottom, but never above the visible top
// nor the form's own top (0). All in the form's pixels; never positive.
int apButtonRowShift(int rowTop, int rowBottom, int visibleTop, int visibleBottom);
