#pragma once
// The rules of the layer window and the layer bar, without windows: what a row
// shows, the show-or-hide-all choice, the all-visible box, the Up/Down enabling,
// renaming, the default name and checks of a new layer, and the layer commands
// (visibility, lock, colour, order, new, delete) on a design document.
//
//     if (ShowOrHideAllChoice(n, v) == uiShowAll::Hide) ...
//     const unsigned message = CheckNewLayer(layers, name, colour);   // 0, 453, 454 or 455
//     OnDeleteLayer(doc, layer, [&](vcCadLayer& l, vcCadLayer*& target) { return AskDialog(l, target); });
//
// Layer names compare exactly here (letter case counts), unlike the manager's
// own lookup: a change of letter case alone is a valid new name. Visibility,
// lock, colour and names record no undo; a new layer, an order step and a
// deletion each undo in one step.
//
// Every command that changes the document redraws its 2D view and marks it
// modified. User-interface thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CorvaneCadDoc;
class vcCadLayer;
class vcCadLayerManager;

// String and message ids of the layer commands.
namespace uiLayerIds {
constexpr unsigned kEmptyName = 453;
constexpr unsigned kNameInUse = 454;
constexpr unsigned kWhiteColour = 455;
constexpr unsigned kLastOrdinaryLayer = 456;
constexpr int kNewLayerUndo = 457;
constexpr int kDeleteLayerUndo = 458;
constexpr unsigned kDefaultNameFormat = 463;
constexpr unsigned kListHeader = 478;
constexpr int kMaxDefaultNameNumber = 100;
}  // namespace uiLayerIds

// ---- what rows and entries show ------------------------------------------------------

// Image of a layer's row in the layer window: 1 visible, 2 hidden, 3 visible and
// locked, 4 hidden and locked (image 0 is never shown).
int LayerRowImage(bool visible, bool locked);
// Layers of the windows: every layer but the system layers, in the manager's order.
std::vector<vcCadLayer*> ListedLayers(const vcCadLayerManager& layers);
// A name from a file may hold line breaks: shown on one line.
std::string LayerDisplayName(const std::string& name);
// Colours with a high byte set paint as their low 24 bits.
inline std::uint32_t LayerPaintColour(std::uint32_t colour) { return colour & 0xFFFFFFu; }
// Entries of the layer bar's sheet list: sheets 0 .. 1000 at most.
constexpr std::uint32_t kMaxListedSheets = 1001;
std::uint32_t ListedSheetCount(std::uint32_t sheetCount);

// ---- the all-visible box and show or hide all -----------------------------------------------

enum class uiShowAll { Hide, Show };
// n listed layers of which v are visible.
uiShowAll ShowOrHideAllChoice(int n, int v);
enum class uiTriState { Unchecked = 0, Checked = 1, Indeterminate = 2 };
uiTriState AllVisibleState(const vcCadLayerManager& layers);

// ---- Up and Down ------------------------------------------------------------------------

struct uiUpDownState {
    bool up = false;
    bool down = false;
};
// selectedRow -1: none.
uiUpDownState UpDownState(int rows, int selectedRow);

// ---- names ------------------------------------------------------------------------------

std::string TrimLayerName(const std::string& text);
vcCadLayer* FindLayerNamedExactly(const vcCadLayerManager& layers, const std::string& name);
// Whether the apply-name button is enabled for this text.
bool CanApplyLayerName(const vcCadLayerManager& layers, const std::string& text);
enum class uiRenameResult {
    Nothing,      // unchanged name, or no layer
    RestoreName,  // empty or another layer's name: the edit shows the old name again
    Renamed,
};
uiRenameResult RenameLayer(const vcCadLayerManager& layers, vcCadLayer* layer, const std::string& text);
// String 463 with i = 1 .. 100, the first that no layer bears; empty when all
// are taken or without layers.
std::string MakeDefaultLayerName(const vcCadLayerManager* layers);

// ---- new layer ------------------------------------------------------------------------------

// 0 when the layer may be made, else the message id (453, 454, 455). name is trimmed.
unsigned CheckNewLayer(const vcCadLayerManager& layers, const std::string& name, std::uint32_t colour);
// Adds a layer at the end (made active when visible), records its creation
// (457), then hides it when asked. Call after CheckNewLayer gave 0.
vcCadLayer* AddNewLayer(CorvaneCadDoc& doc, const std::string& name, std::uint32_t colour, bool visible);
// The shared new-layer command: runDialog shows the dialog with the make-active
// box set and answers its make-active result; when that is false the layer
// active before is made active again. The document is marked modified.
void OnNewLayerCommand(CorvaneCadDoc& doc, const std::function<bool()>& runDialog);

// ---- layer switches -------------------------------------------------------------------------

// Makes the layer active and marks the document modified.
void ActivateLayer(CorvaneCadDoc& doc, vcCadLayer* layer);
// Sets the visible flag and tells the monitors; a layer just hidden leaves the
// selection (and the selection read-out is refreshed when any object left).
void SetLayerVisible(CorvaneCadDoc& doc, vcCadLayer& layer, bool visible);
void ShowOrHideAllLayers(CorvaneCadDoc& doc);
void SetLayerLocked(CorvaneCadDoc& doc, vcCadLayer& layer, bool locked);
void SetLayerColour(CorvaneCadDoc& doc, vcCadLayer& layer, std::uint32_t colour);

// ---- order -------------------------------------------------------------------------------------

// Moves the active layer one step toward the head (up) or the tail, recording
// 821 or 822; false when the manager refused.
bool MoveActiveLayer(CorvaneCadDoc& doc, bool up);

// ---- delete --------------------------------------------------------------------------------------

// The delete dialog's list: every listed layer but the one deleted, and the
// entry chosen at first (the one before it; the first when it comes first; -1
// for an empty list).
struct uiDeleteTargets {
    std::vector<vcCadLayer*> layers;
    int initial = -1;
};
uiDeleteTargets DeleteTargets(const vcCadLayerManager& layers, const vcCadLayer* deleted);
// The dialog: true for OK with target the layer to move the objects to (null:
// the objects are deleted), false for Cancel.
using uiAskDeleteLayer = std::function<bool(vcCadLayer& layer, vcCadLayer*& target)>;
// The whole delete command on a selected layer: 456 for the last ordinary
// layer; the dialog for a layer holding objects; then one undo step. False when
// nothing changed.
bool OnDeleteLayer(CorvaneCadDoc& doc, vcCadLayer* layer, const uiAskDeleteLayer& ask);
