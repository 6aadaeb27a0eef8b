#pragma once
// The toolpath list panel's rules without widgets: the two preview boxes'
// states and clicks, the context menu's commands (33379-33384), the move
// buttons, and what a click, a key, a box or a double click on a row does. The
// Qt panel (forms/production/CToolpathListDialog) and its rows
// (forms/production/CToolListCtrlEx) bind their controls to these and nothing else.
//
//     const mcPreviewBoxes boxes = ToolpathPreviewBoxes(doc != nullptr, previewLayer, widthsShown);
//     RunToolpathListMenuCommand(manager, 33383, row);    // Show Only This Toolpath
//     if (int command = ToolpathRowDoubleClicked(&manager, row)) PostCommand(command);
//
// Rows are the manager's toolpaths by index. A null manager or a row without a
// toolpath changes nothing. User-interface thread only.
#include <string>

class mcToolpathManager;
class vcCadLayer;

// The context menu's commands, in menu order, and their texts.
inline constexpr int kToolpathListFirstMenuCommand = 33379;
inline constexpr int kToolpathListLastMenuCommand = 33384;
const char* ToolpathListMenuText(int command);
// The application's edit-current-toolpath command, posted on a double click.
inline constexpr int kEditToolpathCommand = 32900;

// A check box's three states.
enum class mcCheckState { Unchecked, Checked, Partial };

// The preview-layer and cutter-width boxes. Without an open document they stay
// as they are (`known` false); with one whose preview layer does not exist yet
// both show Partial and the cutter-width box is disabled.
struct mcPreviewBoxes {
    bool known = false;
    mcCheckState layer = mcCheckState::Partial;
    mcCheckState widths = mcCheckState::Partial;
    bool widthsEnabled = false;
};
mcPreviewBoxes ToolpathPreviewBoxes(bool hasDocument, const vcCadLayer* previewLayer, bool widthsShown);

// A click on the preview-layer box: the layer shown or hidden; false (nothing
// to redraw, the box goes back to Partial) without a layer.
bool ToggleToolpathPreviewLayer(vcCadLayer* previewLayer);
// A click on the cutter-width box flips the program-wide flag; true when the
// design needs a redraw (its preview layer is there and shown).
bool ToggleToolpathCutterWidths(const vcCadLayer* previewLayer);

// A menu command for the row; false for another command or no toolpath.
bool RunToolpathListMenuCommand(mcToolpathManager& manager, int command, int row);

// The move buttons: both off with fewer than two toolpaths; else up when the
// current index is above 0 and down when below the last.
struct mcMoveButtons {
    bool up = false, down = false;
};
mcMoveButtons ToolpathMoveButtons(const mcToolpathManager* manager);

// A row the user selected becomes the current toolpath; its vectors are
// selected only when a left mouse press chose it (not a key). False, changing
// nothing, for no toolpath.
bool SelectToolpathRow(mcToolpathManager* manager, int row, bool byLeftPress);
// A row's box set to `checked` shows or hides its toolpath; false when that is
// no change (the row's text or icon changed) or there is no toolpath.
bool CheckToolpathRow(mcToolpathManager* manager, int row, bool checked);
// A double click makes the row current (its vectors left as they are) and
// answers the command to post, 32900; 0 for no toolpath.
int ToolpathRowDoubleClicked(mcToolpathManager* manager, int row);
// The tooltip over a row: its tool's name over the icon, else empty.
std::string ToolpathRowToolTip(const mcToolpathManager* manager, int row, bool overIcon);
