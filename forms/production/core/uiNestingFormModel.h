#pragma once
// The nesting form's headless half: the selected design objects become part
// types, the nesting engine places their copies on sheets (nestConnection.h), and
// the sources are replaced by the placed copies, on as many sheets as the engine
// used, in one undo step (538). Pressing Nest again right after takes that run
// back first.
//
//     uiNestingFormModel m;       // settings from "uiNestingForm", the selection watched
//     m.OnInitDialog();           // the nest tool active, copies and sheets shown
//     m.params.toolDiameter = 6;  // the Qt form writes its fields here
//     m.Nest();                   // one undo step; the report says what happened
//
// Parts: plain vectors are grouped by containment (the largest closed vector
// with every vector inside or across it: kind 2 when it holds others, else kind
// 0); a text block gives one kind-1 part per outline set, split into its separate
// letters; an object group one kind-0 part, or one kind-3 part per separate
// piece. "nestNumCopies" of an object says how many copies of it are asked
// (values below 1 count as 1).
//
// What is never lost: a source object is deleted only when every copy asked of
// it was placed; the others (open vectors, failed parts, parts too large for the
// sheet) stay selected where they were and a message says how many. A run that
// asks for more than kMaxInstances copies is refused before the engine runs; a
// failed, cancelled or empty run changes nothing. Copies that cannot be made are
// reported together in one message.
//
// Sizes are in the job's units. User-interface thread only; the progress bar
// pumps messages, so `busy` keeps a second run from starting meanwhile.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nestConnection.h"
#include "utUuid.h"
#include "vcDrawingFormModel.h"

class vcCadObject;
class vdContour;
class vdContourGroup;
struct vdContourSample;

// Texts: the undo step, the form's messages.
inline constexpr int kNestUndoId = 538;
inline constexpr int kNestNoPartsId = 679, kNestFailedId = 680, kNestMayNotFitId = 683;
inline constexpr int kNestPlacingTitleId = 684, kNestProgressId = 685;
inline constexpr int kNestNotFirstSheetId = 710, kNestOtherSheetsId = 711, kNestApplyCopiesId = 713;
inline constexpr int kNestNotNestedId = 61790, kNestTooManyId = 61791, kNestCopiesFailedId = 61792;

class uiNestingFormModel : public vcDrawingFormModel {
public:
    // More copies than this in one run are refused.
    static constexpr int kMaxInstances = 10000;
    static constexpr int kMessageStyle = 128;

    uiNestingFormModel();
    ~uiNestingFormModel() override;

    // ---- values (the settings of "uiNestingForm") -----------------------------------------
    int cornerToNestFrom = 0;  // 0..3: bottom-left, bottom-right, top-right, top-left
    int nestingDirection = 0;  // 0 X, 1 Y
    double borderGap = 0.0;
    nestParameters params;     // tool diameter, clearance, part in part, rotation, mirror
    bool sheetFromVector = false;
    utUuid lastRunUndoId;      // nil: no run to take back
    bool copiesChanged = false;
    std::string copiesText = " ";
    bool busy = false;
    std::vector<std::string> sheetNames;  // "0", "1" ...
    int activeSheetIndex = 0;

    void LoadSettings();
    void SaveSettings() const;
    // A tool diameter, clearance, border gap or rotation step of 0 or less, or not
    // finite, becomes 0.
    void RepairFields();

    // ---- the form's handlers ------------------------------------------------------------
    void OnInitDialog();
    bool CopiesEnabled() const;
    bool ApplyCopiesEnabled() const;
    void ShowSelectionCopies();
    void OnCopiesSpin(int delta);
    void ApplyCopies();
    void FillSheetList();
    void OnSheetSelected(int index);

    // What a run did.
    enum class Outcome { nothing = 0, refused = 1, failed = 2, nested = 3 };
    struct Report {
        Outcome outcome = Outcome::nothing;
        int placed = 0;     // copies made
        int notNested = 0;  // selected objects kept because not every copy was placed
        int sheets = 0;     // the engine's highest sheet number
    };
    Report Nest();

    // ---- the steps (public for tests) ---------------------------------------------------
    void AddContourParts(std::unique_ptr<vdContourGroup> group, nestPartList& parts);
    static std::unique_ptr<vdContour> TakeLargestClosedContour(vdContourGroup& group);
    // 0 apart, 1 inside, 2 crossing.
    static int IsContourInside(const vdContour& contour, const vdContourSample& outer, double spacing);
    bool AddGroupParts(std::unique_ptr<vdContourGroup> group, int kind, vcCadObject* source, bool split, bool whole,
                       nestPartList& parts);
    static bool AllPartsFitSheet(double width, double height, const nestPartList& parts);

    // vcSelectionMonitor: a changed selection forgets the last run.
    void SelectionChanged() override;
    void SelectionCleared() override;

private:
    void ForgetRun();
    void SetPartRules(nestPartData& part) const;
    void TakeCopiesFrom(nestPartData& part, vcCadObject* source) const;
    bool BuildParts(nestPartList& parts, std::unique_ptr<vdContourGroup>& sheetGroup);
    bool PlaceNestedPart(const nestNestedPart& instance, bool multiSheet, const geMatrix3& offset);
    bool AddNestedObjectCopyToDocument(const utUuid& id, const nestNestedPart& instance, bool multiSheet,
                                       const geMatrix3& offset);
    int KeepSourcesNotFullyPlaced(const nestPartList& parts, const nestNestedPartList& placed);

    std::set<utUuid> dropped_;    // sources with something that made no part
    int failedCopies_ = 0;        // copies AddNestedObjectCopyToDocument could not make
};
