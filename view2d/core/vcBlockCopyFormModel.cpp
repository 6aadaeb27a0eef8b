/*
 * Turns the form's settings into a list of steps, each holding a matrix and a progress value, and
 * plays that list against the document. ApplyBlockCopy checks the settings, CopyRectangular or
 * CopyCircular builds the steps, and RunCopies does the pasting, moving and undo recording for
 * both. The matrices are measured from the selection's original place, so no step builds on the
 * one before. While RunCopies works, `busy` turns away a second run and selection messages, and
 * ApplyBlockCopy reads the selection out again afterwards.
 */
#include "vcBlockCopyFormModel.h"

#include <climits>
#include <cmath>
#include <memory>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "dcDocumentShell.h"
#include "geMatrix.h"
#include "umVectorUndoRedoState.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "utProgressBar.h"
#include "utWorkingFlag.h"
#include "vcSelectionList.h"

namespace {

constexpr const char* kSection = "uiBlockCopyForm";
constexpr int kTransformMode = 1;
// Only a starting value: the `placed` flag, not a comparison with this number, decides whether the
// centre is still to be set.
constexpr double kUnsetCentre = -99999.0;
// Angles below this (degrees) make no circular copy.
constexpr double kMinCircularAngle = 0.001;
constexpr unsigned kNoticeStyle = 0x80;

struct CentreState {
    gePoint2 centre{kUnsetCentre, kUnsetCentre};
    bool placed = false;
};

// Made on first use and shared by all form objects in the process, so a centre outlives the form
// that set it.
CentreState& Centre() {
    static CentreState state;
    return state;
}

gePoint2 BoxCentre(const geBox2& b) { return {(b.MinX + b.MaxX) / 2, (b.MinY + b.MaxY) / 2}; }

}  // namespace

// One visited cell or item: a paste moved by `matrix` unless `copy` is false
// (the selection's own cell), then the progress shown.
struct vcBlockCopyFormModel::Step {
    bool copy;
    geMatrix3 matrix;
    int percent;
};

// Writing through this reference does not set `placed`. A value stored before the first form with
// a valid material box is therefore replaced by that box's centre.
gePoint2& vcBlockCopyFormModel::CircleCentre() { return Centre().centre; }

void vcBlockCopyFormModel::ResetProcessValues() { Centre() = CentreState{}; }

vcBlockCopyFormModel::vcBlockCopyFormModel() : vcDrawingFormModel("vcSelectTool", kSection) {
    // The unit defaults must be in place before the profile reads below, which pass the current
    // field values as their defaults.
    xSpacing = ySpacing = InMM() ? 100.0 : 4.0;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (doc && !Centre().placed) {
        const geBox2 material = GetMaterialBox2D();
        if (!material.IsInvalid()) {
            Centre().centre = BoxCentre(material);
            Centre().placed = true;
        }
    }
    doRectangular = ProfileGetBool(kSection, "DoRectangular", doRectangular);
    rows = ReadInt("RectNumRows", rows, 1, kMaxCopiesPerRun);
    columns = ReadInt("RectNumColumns", columns, 1, kMaxCopiesPerRun);
    spacingIsGaps = ProfileGetBool(kSection, "RectSpacingIsGaps", spacingIsGaps);
    xSpacing = ReadDouble("RectXSpacing", xSpacing, vcIsFiniteValue);
    // The key has a small y here and in WriteProfile; change both together or not at all.
    ySpacing = ReadDouble("RectySpacing", ySpacing, vcIsFiniteValue);
    circItems = ReadInt("CircNumItems", circItems, 1, kMaxCopiesPerRun);
    circIsTotalAngle = ProfileGetBool(kSection, "CircIsTotalAngle", circIsTotalAngle);
    circAngle = ReadDouble("CircAngle", circAngle, vcIsFiniteValue);
    circRotateCopies = ProfileGetBool(kSection, "CircRotateCopies", circRotateCopies);
    if (doc) OpenWithSelectTool(kTransformMode);
}

vcBlockCopyFormModel::~vcBlockCopyFormModel() = default;

void vcBlockCopyFormModel::OnInitDialog() {
    SelectionChanged();
    initialised = 1;
}

bool vcBlockCopyFormModel::HasSelectionBox() const {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return false;
    vcSelectionList& sel = *doc->GetSelection();
    return !sel.IsEmpty() && !sel.GetBoundingBox().IsInvalid();
}

bool vcBlockCopyFormModel::CanApply() const {
    if (!HasSelectionBox()) return false;
    if (doRectangular) {
        // Widened before multiplying: 50000 rows of 50000 columns are 2.5e9 cells, more than a
        // 32-bit int holds.
        if (static_cast<long long>(rows) * columns <= 1) return false;
        // A spacing of 0 between origins would stack the copies on the selection, so it is
        // refused, but only in a direction with more than one cell. With gaps the box size is
        // added later, so a gap of 0 is allowed and makes neighbouring boxes touch.
        if (rows > 1 && !spacingIsGaps && ySpacing == 0.0) return false;
        return columns < 2 || spacingIsGaps || xSpacing != 0.0;
    }
    return circItems > 1 && circAngle != 0.0;
}

long long vcBlockCopyFormModel::CopiesAsked() const {
    // Counts below 1 give 0 here, so two negative counts cannot multiply into a positive number of
    // copies.
    if (doRectangular) return rows < 1 || columns < 1 ? 0 : static_cast<long long>(rows) * columns - 1;
    return circItems < 2 ? 0 : circItems - 1;
}

bool vcBlockCopyFormModel::StepCount(int& count, int delta, int minimum) {
    // Adding 1 to INT_MAX would overflow a signed int, which is undefined behaviour.
    if (delta <= 0 && count == INT_MAX) return false;
    const int next = delta <= 0 ? count + 1 : count - 1;
    if (next < minimum) return false;
    count = next;
    return true;
}

void vcBlockCopyFormModel::SelectionChanged() {
    // Each paste and transform of a run can change the selection; reading it out then would show
    // passing states.
    if (busy) return;
    haveSelectionBox = HasSelectionBox();
    if (haveSelectionBox) {
        const geBox2& box = CorvaneCadDoc::GetOpen()->GetSelection()->GetBoundingBox();
        boxWidth = box.MaxX - box.MinX;
        boxHeight = box.MaxY - box.MinY;
    }
    NotifyValuesChanged();
    NotifyControlStates();
}

// In rectangular mode this needs an open document with a selection, which it uses without asking;
// ApplyBlockCopy calls CanApply first for that reason. A spacing of 1e308 is finite by itself, but
// with 3 columns the farthest cell lies at 2e308, which becomes infinite and is refused.
bool vcBlockCopyFormModel::ValuesUsable() const {
    if (doRectangular) {
        // The farthest cell too: a finite but huge spacing times the count must not overflow.
        const geBox2& box = CorvaneCadDoc::GetOpen()->GetSelection()->GetBoundingBox();
        const double dx = xSpacing + (spacingIsGaps ? box.MaxX - box.MinX : 0.0);
        const double dy = ySpacing + (spacingIsGaps ? box.MaxY - box.MinY : 0.0);
        return std::isfinite(dx * (columns - 1)) && std::isfinite(dy * (rows - 1));
    }
    const gePoint2& c = CircleCentre();
    return std::isfinite(circAngle) && std::isfinite(c.x) && std::isfinite(c.y);
}

int vcBlockCopyFormModel::ApplyBlockCopy() {
    if (busy || !CanApply()) return -1;
    if (!ValuesUsable()) {
        Refuse();
        return -1;
    }
    if (CopiesAsked() > kMaxCopiesPerRun) {
        ShowMessageBoxId(kTooManyCopiesMsg, kNoticeStyle);
        return -1;
    }
    const int made = doRectangular ? CopyRectangular() : CopyCircular();
    // Reached whatever the copy returned, so the settings are kept even after a run that ended
    // early.
    WriteProfile();
    GetDocumentShell().UpdateSelectionInfo();
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) doc->Refresh2DView(true);
    // The run's own selection changes came while busy: read the new one out now.
    SelectionChanged();
    return made;
}

int vcBlockCopyFormModel::CopyRectangular() {
    // Checked again because this method is public and can be called without ApplyBlockCopy.
    if (!HasSelectionBox() || rows < 1 || columns < 1 || CopiesAsked() > kMaxCopiesPerRun) return -1;
    const geBox2 box = CorvaneCadDoc::GetOpen()->GetSelection()->GetBoundingBox();
    double dx = xSpacing, dy = ySpacing;
    // Turns a gap between boxes into a distance between origins: a box 50 wide with a gap of 10
    // gives dx = 60.
    if (spacingIsGaps) {
        dx += box.MaxX - box.MinX;
        dy += box.MaxY - box.MinY;
    }
    const long long cells = static_cast<long long>(rows) * columns;
    std::vector<Step> steps;
    steps.reserve(static_cast<std::size_t>(cells));
    // With 2 rows of 3 columns the columns are visited as 0, 1, 2 and then 2, 1, 0.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Odd rows run right to left, so the copies follow a serpentine.
            const int column = r % 2 == 0 ? c : columns - c - 1;
            const int percent = static_cast<int>((static_cast<long long>(r) * columns + c) * 100 / cells);
            // Only the first cell has `copy` false: its shift is zero and the selection already
            // stands there.
            steps.push_back({r != 0 || c != 0, TranslationMatrix2D(geVector2(column * dx, r * dy)), percent});
        }
    }
    return RunCopies(steps);
}

int vcBlockCopyFormModel::CopyCircular() {
    if (circItems < 2 || std::fabs(circAngle) < kMinCircularAngle || !HasSelectionBox() ||
        CopiesAsked() > kMaxCopiesPerRun)
        return -1;
    // A total angle is divided by the items, not by the gaps between them, so a full circle does
    // not put the last copy on the original: 360 degrees and 12 items give steps of -30, ending at
    // -330. The minus sign makes a positive angle run clockwise.
    const double step = circIsTotalAngle ? -circAngle / circItems : -circAngle;
    const gePoint2 centre = CircleCentre();
    // Used for copies that keep their orientation. With the circle centre at (0, 0), b at (10, 0)
    // and a step of -90, the first copy's box centre goes to (0, -10), a plain shift of (-10,
    // -10).
    const gePoint2 b = BoxCentre(CorvaneCadDoc::GetOpen()->GetSelection()->GetBoundingBox());
    std::vector<Step> steps;
    steps.reserve(static_cast<std::size_t>(circItems - 1));
    for (int i = 1; i < circItems; ++i) {
        geMatrix3 m = RotationMatrix2D(centre, i * step);
        // Without turning, the copy only travels round the circle with its box centre.
        if (!circRotateCopies) m = TranslationMatrix2D(m * b - b);
        steps.push_back({true, m, static_cast<int>(static_cast<long long>(i) * 100 / circItems)});
    }
    return RunCopies(steps);
}

int vcBlockCopyFormModel::RunCopies(const std::vector<Step>& steps) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return -1;
    vcSelectionList& sel = *doc->GetSelection();
    if (sel.IsEmpty() || sel.GetBoundingBox().IsInvalid()) return -1;
    // Gathers the originals now and the pasted objects later, because each paste replaces what is
    // selected and the whole set is selected at the end.
    std::vector<vcCadObject*> all;
    sel.ForEach([&all](vcCadObject* o) { all.push_back(o); });
    utWorkingFlag working(&busy, window);
    // The copy comes before the batch opens: a selection that cannot be copied
    // (only toolpath outlines) leaves the undo list as it was.
    if (!doc->CopySelectionToClipboard()) return -1;
    // Opens the undo batch; each way out from here on must add the matching state with false, as
    // the failed paste below does before it returns.
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kBlockCopyUndoId, true));
    int made = 0;
    {
        CompositeUpdateGuard updates(doc->GetModelManager(), true, true);
        uiProgressBar progress(" ", true, false);
        for (const Step& s : steps) {
            if (s.copy) {
                // The steps below take the selection to be the objects just pasted, so an empty
                // selection counts as a failed paste.
                if (!doc->DoEditPaste(true, true) || sel.IsEmpty()) {
                    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kBlockCopyUndoId, false));
                    return made;
                }
                // The undo state takes the selection and the matrix before the objects move; the
                // same matrix must then be applied to the same selection.
                doc->AddUndoState(std::make_unique<umVectorTransformState>(kBlockCopyUndoId, &sel, s.matrix));
                sel.Transform(s.matrix);
                sel.ForEach([&all](vcCadObject* o) { all.push_back(o); });
                ++made;
            }
            // Pumping first lets a Cancel click since the last copy register.
            progress.PumpMessages();
            // Leaves the loop only, so a cancelled run still closes its batch and selects the
            // copies made so far.
            if (!progress.SetPercent(s.percent)) break;
        }
        updates.Resume();
    }
    doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kBlockCopyUndoId, false));
    sel.Clear();
    for (vcCadObject* o : all) sel.Add(o, true, true);
    sel.GroupSelectionFinished();
    doc->Refresh2DView(true);
    return made;
}

void vcBlockCopyFormModel::WriteProfile() const {
    ProfileWriteBool(kSection, "DoRectangular", doRectangular);
    WriteInt("RectNumRows", rows);
    WriteInt("RectNumColumns", columns);
    ProfileWriteBool(kSection, "RectSpacingIsGaps", spacingIsGaps);
    WriteDouble("RectXSpacing", xSpacing);
    WriteDouble("RectySpacing", ySpacing);
    WriteDouble("CircCentreX", CircleCentre().x);
    WriteDouble("CircCentreY", CircleCentre().y);
    WriteInt("CircNumItems", circItems);
    ProfileWriteBool(kSection, "CircIsTotalAngle", circIsTotalAngle);
    WriteDouble("CircAngle", circAngle);
    ProfileWriteBool(kSection, "CircRotateCopies", circRotateCopies);
    ProfileWriteBool(kSection, "InMM", InMM());
}
