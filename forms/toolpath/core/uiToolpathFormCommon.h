#pragma once
// What every toolpath form shares, whatever its kind: the process-wide flag that
// hides a form's own selection changes from its selection watch, the naming
// counters, and re-selecting a toolpath's vectors.
//
//     std::string name = MakeDefaultToolpathName(356, uiFormKind::Drill);
//     uiScopedFormSelecting busy;             // FormIsSelecting() while alive
//     SelectToolpathVectors(filter, toolpath);
//
// The models of the forms (uiDrillFormModel.h and the later ones) call these; the
// Qt forms only forward to the models. User-interface thread only.
#include <functional>
#include <string>

#include <memory>

#include "vdContour.h"

class cmMeshModel;
class mcToolpathPosData;
class mcTool;
class mcToolpath;
class vdContourGroup;
class vdSpan;
class utParameterList;
class utProgressBar;
class vcGeometryFilter;

// Set while a form changes the document selection itself; every form's
// selection watch ignores changes while it is set.
bool FormIsSelecting();
void SetFormIsSelecting(bool on);

// Raises FormIsSelecting for its lifetime and puts back what it found.
class uiScopedFormSelecting {
public:
    uiScopedFormSelecting() : was_(FormIsSelecting()) { SetFormIsSelecting(true); }
    ~uiScopedFormSelecting() { SetFormIsSelecting(was_); }
    uiScopedFormSelecting(const uiScopedFormSelecting&) = delete;
    uiScopedFormSelecting& operator=(const uiScopedFormSelecting&) = delete;

private:
    bool was_;
};

// One naming counter per form kind. Stored nowhere; values are indices.
enum class uiFormKind : int {
    Profile = 0, Pocket, Drill, Tapercut, Fluting, Texture, BevelCarve, RoughMachine, FinishMachine,
    QuickEngrave, Count
};

// The kind's counter: starts at 1 and only ever grows while the program runs.
int& FormNameCounter(uiFormKind kind);
// Every counter back to 1 (tests only: the program never resets them).
void ResetFormNameCounters();

// The counters stop here: with 99 taken names the 99th stands even though a
// toolpath has it, so that a name is always offered without a search that grows.
inline constexpr int kLastCountedName = 99;

// The default name of a new toolpath of the kind: string `patternId` (one integer
// placeholder) formatted with the kind's counter, which moves on while the
// toolpath manager already has that name and the counter is below 99. When the
// counter already stood at 99 or more, `fallback` (the record's own default name)
// stands.
std::string MakeDefaultToolpathName(unsigned patternId, uiFormKind kind, const std::string& fallback = {});

// Shows the 3D view, as a calculation without 2D previews does to show what it
// made. The application fills the hook; headless it does nothing.
void SetShow3dViewHook(std::function<void()> hook);
void ShowFormsIn3dView();

// The two-tool forms' check of the clearance tool, while `useClearance`: false
// when it is missing or its data are invalid; a clearance tool wider in angle
// than the cutting tool (above 0) is allowed with warning 276.
bool CheckClearanceTool(const mcTool* cutting, const mcTool* clearance, bool useClearance);

// Selects the vectors a form works on when it opens a toolpath or its filter is
// re-applied: with the filter's FilterUsed set and the filter active, the objects
// that pass it on the document's layers (none: the selection is cleared);
// otherwise, with a toolpath that recorded its source vectors, those. Raises
// FormIsSelecting meanwhile. False when no document is open.
bool SelectToolpathVectors(const vcGeometryFilter& filter, const mcToolpath* toolpath);

// A toolpath dropped onto a 3D model (the document's composite model): a drop
// cutter with the toolpath's tool over the model (no-data cells kept, nothing
// projected outside it, heights measured from the model's own Z origin), moves
// joined within `tolerance`; with `useTool` the tool's shape touches the model,
// otherwise its tip. The result takes over the toolpath's settings (source
// vectors, parameters, ids); the toolpath itself is left to the caller. Null
// without a toolpath or a model, or when the projection failed.
std::unique_ptr<mcToolpath> ProjectToolpathOntoModel(mcToolpath* toolpath, cmMeshModel* model, double tolerance,
                                                     bool useTool, utProgressBar* progress);

// Preview contours whose Z holds the cut's depth (0 or below) become contours
// whose Z holds the cut's half-width there: the tool's profile radius at |Z|
// (job units), -1 above the surface. A span whose width at its middle differs
// from the mean of its ends by more than 1 % is halved first, at most five times
// running, so the drawn width follows the tool's profile. Nothing without a
// tool or contours.
void RefinePreviewContours(vdContourGroup* contours, const mcTool* tool);

// Whether the span at `position` of `contour` was halved because the width at
// its middle (depth the mean of its ends' Z) strays from the mean of
// `startWidth` and `endWidth` by more than 1 % of that mean. False for missing
// input or a negative width.
bool SpanNeedsSplit(vdSpan* span, vdContour* contour, const mcTool* tool, double startWidth, double endWidth,
                    vdContour::Position position);

// The text without leading and trailing white space (toolpath names as the forms
// read them back).
std::string TrimmedText(const std::string& text);
// Cuts `suffix` off `name` when its first occurrence ends the name, then trims
// what is left; false, name unchanged, otherwise or for an empty suffix.
bool StripNameSuffix(std::string& name, const std::string& suffix);

// A clone of the tool in its own units (the forms own their tools), or null.
std::unique_ptr<mcTool> CloneFormTool(const mcTool* tool);

// The factor that brings the flat lengths of an older toolpath's list into the
// job's units: they are in the units its "InMM" names (the job's when missing);
// millimetres become inches with 0.03937007874, as stored forms have always
// converted (not 1/25.4).
double StoredLengthFactor(utParameterList& list);
// The position data as the forms show it: the safe Z with 3 decimals (4 in inch
// jobs) and the job's unit text, and the home position as "X:%4.2f Y:%4.2f Z:%4.2f".
std::string FormSafeZText(const mcToolpathPosData& posData);
std::string FormHomeText(const mcToolpathPosData& posData);
