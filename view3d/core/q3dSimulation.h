#pragma once
// The toolpath preview's headless core: the simulation texture (one texel per
// cell of the simulation relief, drawn by the relief drawable) and the cut-mark
// grid beside it (per cell the number, 1..255, of the last toolpath that changed
// it, or 0), the colouring operations over them, reset, cut-out and show of the
// simulation relief, simulating toolpaths at once, and the panel's process-wide
// state. The Qt panel (CSimulationForm) and its walk sit on top of this.
//
//     q3dSetSimulationViewMaker([] { return CreateOr3DView(); });   // the application
//     CreateSimulationTexture();                // panel opens
//     SimulateCurrentToolpath();                // button 1027
//     ResetSimulationModel();                   // button 1025
//
// The calls the panel makes: Get/SetSimulationPanelSettings (controls <->
// settings), Set/IsSimulationPanelOpen, Set/IsSimulationFinished,
// CreateSimulationTexture (when GetSimulationTexture() is null on opening),
// ShowSimulationRelief / HideSimulationRelief (open / close), the five
// On...Changed / On...Chosen reactions and ApplyToolpathColourToAll (controls
// 1019, 1018, 1015, 1861-1863, 1860, 1864), SimulateCurrentToolpath,
// SimulateAllToolpaths, SimulateVisibleToolpaths (1027, 1029, 1032),
// ResetSimulationModel (1025), ShowCutOutParts (1031). The model manager reaches
// ResetSimulationModel and FreeSimulationTextures through its hooks, filled
// when this library loads.
//
// Units: cells of the simulation relief (column, row; row-major marks, index
// column + row x columns); heights in the job's units. Colours 0x00BBGGRR, as the
// texture and the settings hold them.
//
// Failure: operations answer false and change nothing they had not finished
// (an allocation that fails frees what was made); a picture that does not load
// leaves the texture as it was. Nothing throws.
//
// User-interface thread only. The texture, the marks and the flags are
// process-wide; ResetSimulationCoreForTests puts them back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cmMeshModel;
class q3dGraphicsView;
class q3dTextureImage;
class rlfDrawableRelief;

// ---- process-wide state ------------------------------------------------------------

// A snapshot of the simulation display settings the panel edits (the process-wide
// values of q3dGraphicsView.h). Colours 0x00BBGGRR.
struct q3dSimulationSettings {
    int materialIndex = 2;                    // entry of the material list; 0 the plain colour
    std::uint32_t materialColour = 0x00CCFF;  // RGB(255, 204, 0)
    std::uint32_t inlayColour = 0x00CCFF;
    int fillMode = 0;                         // 0 material, 1 inlay colour, 2 toolpath colours
    std::uint32_t toolpathColour = 0x00CCFF;  // kNoOwnColour: no colour of its own
    bool animate = true;
    bool drawTool = true;
};
q3dSimulationSettings GetSimulationPanelSettings();
// Stores every field (a fill mode outside 0..2 is stored as 0).
void SetSimulationPanelSettings(const q3dSimulationSettings& settings);

// RGB(0, 1, 2): a toolpath drawn in the material rather than a colour of its own.
inline constexpr std::uint32_t kNoOwnColour = 0x020100;

// The panel is open (the job setup form and the tiling window ask).
bool IsSimulationPanelOpen();
void SetSimulationPanelOpen(bool open);
// The last step reached the end of its toolpath; cleared by a reset and a refresh.
bool IsSimulationFinished();
void SetSimulationFinished(bool finished);

// Drops the texture and marks, clears the flags, empties the hooks (tests).
void ResetSimulationCoreForTests();

// ---- what the core needs of the program (hooks) ---------------------------------------

// Makes sure the 3D view exists and answers it (null when it cannot be made).
// Unset: the process-wide view (q3dGetView), never creating one.
void q3dSetSimulationViewMaker(std::function<q3dGraphicsView*()> maker);
q3dGraphicsView* q3dEnsureSimulationView();
// Repaints the toolpath list panel after colours changed. Unset: nothing.
void q3dSetToolpathListRepaint(std::function<void()> repaint);

// ---- the simulation texture and the cut-mark grid ----------------------------------------

// Grids above this many cells are refused: the texture and the marks would take
// 4 bytes per cell and no quality setting asks for more than 4,000,000 cells.
inline constexpr std::int64_t kMaxSimulationCells = 64LL * 1024 * 1024;

q3dTextureImage* GetSimulationTexture();   // null when none
// Columns x rows bytes, row-major; empty when there is no grid.
const std::vector<std::uint8_t>& GetCutMarks();
std::int32_t GetCutMarkColumns();
std::int32_t GetCutMarkRows();

// A texture and a zeroed mark grid of the simulation relief's size, handed to the
// relief, then ApplyMaterialTexture for all cells. False without a document's
// simulation relief, for a grid above kMaxSimulationCells or an allocation that
// fails (nothing kept then).
bool CreateSimulationTexture();
// The same for a given relief (the model manager's hook, tests).
bool CreateSimulationTextureFor(rlfDrawableRelief& relief);
// Paints the material: the material colour (index 0) or the selected picture
// tiled ("BaseTexture", spread over the grid). unclaimedOnly: only cells marked 0
// (and, with a picture, cells of toolpaths without their own colour). False
// without a texture, or when the picture does not load (texture unchanged).
bool ApplyMaterialTexture(bool unclaimedOnly);
// Cells of `after` whose height differs from `before` by more than
// kCutMarkTolerance get `number`. Only when the marks and both models have the
// same size (else 0). Answers the count of cells marked.
inline constexpr float kCutMarkTolerance = 0.00001f;
std::int64_t MarkCutCells(const cmMeshModel& after, const cmMeshModel& before, int number);
// The same into a given mark grid (columns x rows of both models): the bench and
// the oracle test call it without the process-wide state.
std::int64_t MarkCutCellsInto(const cmMeshModel& after, const cmMeshModel& before, int number,
                              std::vector<std::uint8_t>& marks);
// ownColour: the cells marked `number` get `colour`; else RetextureToolpathCells.
void PaintToolpathCells(int number, std::uint32_t colour, bool ownColour);
// The cells marked `number` repainted with the material.
void RetextureToolpathCells(int number);
// Fill mode 2 over every cell: the material for mark 0 and toolpaths without own
// colour, the preview colour for those with one; a mark naming no toolpath of
// the manager is reset to 0 and its texel left. False without a texture.
bool ApplyToolpathColours();
// Deletes the texture (detached from the simulation relief first) and the marks,
// and clears the simulation target when it names the relief through this core
// (the model manager calls this as it deletes the relief).
void FreeSimulationTextures();

// ---- the simulation relief ------------------------------------------------------------

// Back to the uncut block: top z (0 with Z zero on the top, else the thickness),
// marks zeroed, texture repainted (created in fill mode 2), limits and fill, the
// tiling mask when tiling is on, texture handed over, relief redrawn; with the
// panel open the simulation target moves to this relief. False without a
// document's simulation relief.
bool ResetSimulationModel();
bool ResetSimulationRelief(rlfDrawableRelief& relief);
// Keeps only the enclosed parts above (top - 0.999 x thickness); everything else
// no data (kCutOutNoData). False without a simulation relief or when no enclosed
// region remains.
inline constexpr float kCutOutNoData = 9999999.0f;
bool ShowCutOutParts();
// Composite hidden (no redraw), simulation relief shown (redraw), and the
// simulation target set to the relief, the view and a display over the relief.
void ShowSimulationRelief();
// Simulation relief hidden, composite shown, simulation target cleared.
void HideSimulationRelief();

// ---- the panel's reactions -----------------------------------------------------------

// The entry to select for a chosen one: a heading (empty path) moves on to the
// next entry, wrapping to 0 past the end.
int SkipMaterialHeading(int chosen);
// Fill mode control (only when it changed): repaint, redraw, document modified.
void OnFillModeChanged(int mode);
// Material combo: answers the index selected (heading skipped).
int OnMaterialChanged(int chosen);
void OnMaterialColourChosen(std::uint32_t colour);
void OnInlayColourChosen(std::uint32_t colour);
// The current toolpath's preview colour (own colour unless kNoOwnColour).
void OnToolpathColourChosen(std::uint32_t colour);
// Every toolpath gets the toolpath colour setting.
void ApplyToolpathColourToAll();

// ---- simulating at once ---------------------------------------------------------------

// Beep of a simulation without a 3D view.
inline constexpr int kNoViewBeepHz = 3000;
inline constexpr int kNoViewBeepMs = 500;
// The toolpath at the manager's index cut into the simulation relief, its cells
// marked and (fill mode 2) painted. False without a view (beeps), relief or
// toolpath, or when the run fails.
bool SimulateToolpathAt(int index);
// Button 1027: the manager redraws its toolpaths, then the current one.
bool SimulateCurrentToolpath();
// The panel disables its animation buttons around these calls. The two below
// let the manager redraw its toolpaths first.
// Every toolpath in list order, stopping at the first failure.
bool SimulateAllToolpaths();
// The toolpaths visible now, by Id in manager order; none visible: message 823.
bool SimulateVisibleToolpaths();
inline constexpr unsigned kNoVisibleToolpathsMessage = 823;
