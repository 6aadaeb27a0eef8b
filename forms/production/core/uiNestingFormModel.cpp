/*
 * Turns the selected design objects into part types, has the nesting engine place their copies,
 * and swaps the sources for those copies. Nest drives the run: BuildParts fills the list, the
 * engine takes it over, PlaceNestedPart adds document objects, and KeepSourcesNotFullyPlaced
 * deletes the finished sources. Source ids stamped on the contours tie these steps together, since
 * placement and deletion find their objects through them. dropped_ collects ids that must survive
 * the deletion, so it is cleared before the parts are built and read only after placing. The other
 * handlers keep the form's copies and sheet fields in step with the document.
 */
#include "uiNestingFormModel.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "CorvaneCadDoc.h"
#include "dcDocumentShell.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "txtBlock.h"
#include "umLayerUndoRedoState.h"
#include "umUndoRedoState.h"
#include "umVectorUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utProgressBar.h"
#include "utWorkingFlag.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObjectGroup.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourGroupList.h"
#include "vdContourTree.h"

namespace {

constexpr const char* kSection = "uiNestingForm";
constexpr const char* kCopiesKey = "nestNumCopies";
// The engine gets one sheet type with this quantity, so a run can spread over further sheets.
constexpr int kSheetQuantity = 999;
// Contour copies of objects and groups are made at this many units tolerances.
constexpr double kCopyTolerances = 5.0;
// Samples for containment at this many times a contour's own tolerance.
constexpr double kSampleTolerances = 10.0;
// The sampling spacing is this share of the shorter side of all objects' box.
constexpr double kSpacingShare = 0.01;
// With a box side at or below this, the sampling spacing would shrink to almost nothing, so
// AddContourParts makes no parts.
constexpr double kMinBoxSide = 0.00001;
constexpr double kNoRotation = 360.0;

bool Finite(double v) { return std::isfinite(v); }

// The copies asked of an object: its "nestNumCopies", below 1 counted as 1.
int CopiesOf(vcCadObject& object) { return std::max(1, object.GetIntParameter(kCopiesKey, 1, false)); }

// Tells a stored 1 from no entry at all, which CopiesOf cannot do because it reads both as 1.
bool HasCopies(vcCadObject& object) {
    // A value no object stores: the default comes back only when the key is absent.
    constexpr std::int32_t kAbsent = -2147483647;
    return object.GetIntParameter(kCopiesKey, kAbsent, false) != kAbsent;
}

// The group and its contours all take the source object's id. Placement looks the object up by a
// contour's id, and KeepSourcesNotFullyPlaced matches parts to sources the same way.
void Stamp(vdContourGroup& group, const utUuid& id) {
    group.SetGuid(id);
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;)
        if (vdContour* c = vdContourGroup::GetNext(pos)) c->SetUuid(id);
}

// A snapshot of the selection in its own order, so a caller may change the selection while it
// walks the result. The pointers are not owned and end with the objects.
std::vector<vcCadObject*> Selected(CorvaneCadDoc& doc) {
    std::vector<vcCadObject*> v;
    doc.GetSelection()->ForEach([&](vcCadObject* o) { v.push_back(o); });
    return v;
}

// Clones the node's contour and those of its descendants, parents first. The tree keeps its own
// contours, so the pieces outlive it.
void CollectSubtree(const vdContourTreeNode* node, vdContourGroup& into) {
    if (node->contour)
        if (std::unique_ptr<vdContour> copy = node->contour->Clone()) into.AddTail(std::move(copy));
    for (const vdContourTreeNode* child = node->firstChild; child; child = child->nextSibling)
        CollectSubtree(child, into);
}

}  // namespace

// Settings are loaded before the model starts watching the selection. With no document open there
// is nothing to attach to, and the model still holds usable values.
uiNestingFormModel::uiNestingFormModel() : vcDrawingFormModel("vcNestTool", kSection), params(IsAppInMM()) {
    LoadSettings();
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) Attach(doc->GetSelection());
}

uiNestingFormModel::~uiNestingFormModel() = default;

// ---- settings --------------------------------------------------------------------------

void uiNestingFormModel::LoadSettings() {
    // The integers are read with a default and a range, the doubles with a default only.
    // RepairFields therefore runs last, to catch a stored negative or non-finite number.
    cornerToNestFrom = ReadInt("CornerToNestFrom", 0, 0, 3);
    nestingDirection = ReadInt("NestingDirection", 0, 0, 1);
    borderGap = ReadDouble("BorderGap", 0.0);
    params.toolDiameter = ReadDouble("ToolDiameter", 0.0);
    params.clearanceGap = ReadDouble("ClearanceGap", 0.0);
    params.partInPart = ReadInt("PartInPart", 1, 0, 1) != 0;
    params.canRotate = ReadInt("CanRotate", 1, 0, 1) != 0;
    params.canMirror = ReadInt("CanMirror", 0, 0, 1) != 0;
    params.rotationStepAngle = ReadDouble("RotationStepAngle", 45.0);
    RepairFields();
}

// Nest calls this after a run that placed something, so refused or failed runs leave the stored
// settings alone. sheetFromVector is not stored and starts as false in each new model.
void uiNestingFormModel::SaveSettings() const {
    WriteInt("CornerToNestFrom", cornerToNestFrom);
    WriteInt("NestingDirection", nestingDirection);
    WriteDouble("BorderGap", borderGap);
    WriteDouble("ToolDiameter", params.toolDiameter);
    WriteDouble("ClearanceGap", params.clearanceGap);
    WriteInt("PartInPart", params.partInPart ? 1 : 0);
    WriteInt("CanRotate", params.canRotate ? 1 : 0);
    WriteInt("CanMirror", params.canMirror ? 1 : 0);
    WriteDouble("RotationStepAngle", params.rotationStepAngle);
}

void uiNestingFormModel::RepairFields() {
    // The finite test is needed beside the comparison: NaN <= 0.0 is false, so NaN would pass, and
    // so would positive infinity. A gap of -2 becomes 0, one of 3 stays.
    for (double* v : {&params.toolDiameter, &params.clearanceGap, &borderGap, &params.rotationStepAngle})
        if (!Finite(*v) || *v <= 0.0) *v = 0.0;
}

// ---- handlers ----------------------------------------------------------------------------

void uiNestingFormModel::OnInitDialog() {
    // The copies text and sheet list are filled before the two notifications, so the widgets read
    // finished values.
    if (CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen()) {
        doc->SetActiveTool(GetToolName());
        if (!doc->GetSelection()->IsEmpty()) doc->Refresh2DView(true);
    }
    ShowSelectionCopies();
    FillSheetList();
    NotifyValuesChanged();
    NotifyControlStates();
}

bool uiNestingFormModel::CopiesEnabled() const {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    return doc && !doc->GetSelection()->IsEmpty();
}

// ShowSelectionCopies writes a single space for "no common value", so spaces are stripped before
// the test. A mixed selection therefore cannot be applied until a number is entered.
bool uiNestingFormModel::ApplyCopiesEnabled() const {
    std::string t = copiesText;
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return CopiesEnabled() && !t.empty();
}

// Shows a number only when the selected objects agree, an object without the key counting as 1.
// Objects asking for 3 and 3 show "3"; 3 and 5 return early and leave the blank.
void uiNestingFormModel::ShowSelectionCopies() {
    copiesChanged = false;
    copiesText = " ";
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || doc->GetSelection()->IsEmpty()) return;
    int common = -1;
    for (vcCadObject* o : Selected(*doc)) {
        const int n = o->GetIntParameter(kCopiesKey, 1, false);
        if (common >= 0 && n != common) return;
        common = n;
    }
    copiesText = std::to_string(common);
}

// Only the sign of delta counts, and it is reversed: from "4", a delta of -1 gives 5 and a delta
// of 1 gives 3. A blank text reads as 0, so one step up gives 1, while a step down gives -1 and is
// ignored. The objects are untouched until ApplyCopies.
void uiNestingFormModel::OnCopiesSpin(int delta) {
    const int n = std::atoi(copiesText.c_str()) + (delta <= 0 ? 1 : -1);
    if (n <= 0) return;
    copiesText = std::to_string(n);
    copiesChanged = true;
    NotifyValuesChanged();
}

// The changed mark is cleared even when nothing can be applied, so Nest does not ask about the
// same edit again. Text that is no number reads as 0 and is raised to 1.
void uiNestingFormModel::ApplyCopies() {
    copiesChanged = false;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !ApplyCopiesEnabled()) return;
    const int n = std::max(1, std::atoi(copiesText.c_str()));
    // An object without the key already counts as 1, so a 1 is written only over an existing
    // entry. This keeps needless parameters off objects that never had a count.
    for (vcCadObject* o : Selected(*doc))
        if (HasCopies(*o) || n > 1) o->SetIntParameter(kCopiesKey, n);
    doc->Refresh2DView(true);
}

// Sheets are listed by index from "0", so a position in the list is also the index OnSheetSelected
// hands to the layer manager.
void uiNestingFormModel::FillSheetList() {
    sheetNames.clear();
    activeSheetIndex = 0;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return;
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    for (std::uint32_t i = 0; i < layers.GetSheetCount(); ++i) sheetNames.push_back(std::to_string(i));
    activeSheetIndex = int(layers.GetActiveSheet());
}

// A negative index, meaning no row chosen, is ignored. The selection is cleared before the switch,
// so objects of the sheet being left do not stay selected.
void uiNestingFormModel::OnSheetSelected(int index) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || index < 0) return;
    doc->ClearSelection();
    doc->GetCadLayerManager().SetActiveSheet(std::uint32_t(index));
    doc->SetModifiedFlag(true);
    doc->Refresh2DView(true);
    activeSheetIndex = index;
}

// With a nil id, the next Nest does not undo the previous run. Once the user has selected
// something else, that run is accepted as it stands and the new one builds on it.
void uiNestingFormModel::ForgetRun() {
    CreateNilUuid(lastRunUndoId);
    ShowSelectionCopies();
    NotifyValuesChanged();
    NotifyControlStates();
}

void uiNestingFormModel::SelectionChanged() { ForgetRun(); }
void uiNestingFormModel::SelectionCleared() { ForgetRun(); }

// ---- parts ---------------------------------------------------------------------------------

void uiNestingFormModel::SetPartRules(nestPartData& part) const {
    // A full turn as the step leaves the part its one orientation. RepairFields turns an unusable
    // step into 0, which lands here as 360 as well, even with rotation switched on.
    part.rotationStep = params.canRotate && params.rotationStepAngle > 0.0 ? params.rotationStepAngle : kNoRotation;
    part.mirrorAllowed = params.canMirror ? 1 : 0;
}

void uiNestingFormModel::TakeCopiesFrom(nestPartData& part, vcCadObject* source) const {
    // Without a stored count the part keeps the quantity it was built with. A stored 5 sets both
    // quantity and maximum to 5, and a stored -3 sets both to 1.
    if (!source || !HasCopies(*source)) return;
    part.quantity = part.maxQuantity = CopiesOf(*source);
}

// Hands the caller the closed contour of largest absolute area, so winding direction does not
// matter. When no contour is closed, it takes the head instead; AddContourParts relies on that to
// work through the open ones one by one. An empty group gives null.
std::unique_ptr<vdContour> uiNestingFormModel::TakeLargestClosedContour(vdContourGroup& group) {
    vdContourGroup::Position best = nullptr;
    double bestArea = -1.0;
    for (vdContourGroup::Position pos = group.GetHeadPosition(); pos;) {
        // GetNext moves pos on, so the position is saved first for DetachAt.
        const vdContourGroup::Position here = pos;
        const vdContour* c = vdContourGroup::GetNext(pos);
        if (!c || !c->IsClosed()) continue;
        const double area = std::fabs(c->SignedArea());
        if (area > bestArea) bestArea = area, best = here;
    }
    if (!best) best = group.GetHeadPosition();
    return best ? std::unique_ptr<vdContour>(group.DetachAt(best)) : nullptr;
}

int uiNestingFormModel::IsContourInside(const vdContour& contour, const vdContourSample& outer, double spacing) {
    const geBox2& box = contour.BoundingBox2D();
    // Boxes that do not overlap settle most distant pairs before the costlier point tests.
    if (box.IsInvalid() || outer.box.IsInvalid() || box.MaxX < outer.box.MinX || box.MinX > outer.box.MaxX ||
        box.MaxY < outer.box.MinY || box.MinY > outer.box.MaxY)
        return 0;
    int inside = 0, count = 0;
    for (vdContour::Position pos = contour.GetHeadPosition(); pos;) {
        const vdSpan* span = contour.GetNext(pos);
        const gePoint3& p = span->StartPoint3D();
        ++count;
        if (outer.ContainsPoint({p.x, p.y})) ++inside;
    }
    // Judged by span start points: with four spans, four starts inside give 1 and three give 2.
    // Only when no start is inside does the sampling below run.
    if (inside > 0) return inside == count ? 1 : 2;
    const std::unique_ptr<vdContourSample> sample =
        SampleContourPoints(&contour, kSampleTolerances * contour.Tolerance(), spacing);
    if (!sample) return 0;
    bool in = false, out = false;
    for (const gePoint2& p : sample->points) (outer.ContainsPoint(p) ? in : out) = true;
    // A long edge can cut through the outer contour while both its ends lie outside, which the
    // start points cannot show. Samples on both sides mean crossing; otherwise the contour counts
    // as apart.
    return in && out ? 2 : 0;
}

// Takes the largest contour, gathers what lies inside or across it into one part, and repeats with
// the rest. Going from large to small makes an outline claim its holes before they could become
// parts themselves. On an early return the objects belong to no part, and
// KeepSourcesNotFullyPlaced then keeps them.
void uiNestingFormModel::AddContourParts(std::unique_ptr<vdContourGroup> group, nestPartList& parts) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc || !group) return;
    const geBox2 all = doc->GetObjectsBounds();
    if (all.IsInvalid()) return;
    const double side = std::min(all.MaxX - all.MinX, all.MaxY - all.MinY);
    if (side <= kMinBoxSide) return;
    // Spacing follows the drawing's size: objects filling 200 by 100 are sampled every 1 unit.
    const double spacing = kSpacingShare * side;
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    while (!group->IsEmpty()) {
        std::unique_ptr<vdContour> s = TakeLargestClosedContour(*group);
        if (!s) break;
        if (!s->IsClosed()) {
            dropped_.insert(s->Uuid());  // an open vector: its object is kept
            continue;
        }
        const std::unique_ptr<vdContourSample> sample =
            SampleContourPoints(s.get(), kSampleTolerances * s->Tolerance(), spacing);
        auto moved = std::make_unique<vdContourGroup>(true);
        if (sample)
            for (vdContourGroup::Position pos = group->GetHeadPosition(); pos;) {
                // pos has already moved on when the contour is detached, so the walk over the
                // shrinking group continues correctly.
                const vdContourGroup::Position here = pos;
                vdContour* c = vdContourGroup::GetNext(pos);
                // Crossing contours are taken along as well as contained ones. Nested apart,
                // overlapping vectors would lose their relative position.
                if (c && IsContourInside(*c, *sample, spacing) != 0) moved->AddTail(group->DetachAt(here));
            }
        // Read now because both branches below give the contour away.
        const utUuid source = s->Uuid();
        std::unique_ptr<nestPartData> part;
        if (moved->IsEmpty()) {
            part = std::make_unique<nestPartData>(std::move(s), 1, 1, 1);
        } else {
            moved->AddHead(s.release());
            part = std::make_unique<nestPartData>(std::move(moved), 2, 1, 1, false, 1);
        }
        if (!part->IsValid()) {
            dropped_.insert(source);
            break;
        }
        SetPartRules(*part);
        TakeCopiesFrom(*part, layers.FindObject(source));
        parts.push_back(std::move(part));
    }
    // Whatever the loop left made no part.
    for (vdContourGroup::Position pos = group->GetHeadPosition(); pos;)
        if (const vdContour* c = vdContourGroup::GetNext(pos)) dropped_.insert(c->Uuid());
}

// Makes one part of the group or, with split set, one for each separate outline and its contents.
// The recursive calls pass split as false, so the depth is at most one further call. A group
// without a closed contour makes no part, and its source is recorded in dropped_. False means that
// at least one piece failed, though others may already be in the list.
bool uiNestingFormModel::AddGroupParts(std::unique_ptr<vdContourGroup> group, int kind, vcCadObject* source,
                                       bool split, bool whole, nestPartList& parts) {
    if (!group || group->IsEmpty() || group->ClosedCount() == 0) {
        if (source) dropped_.insert(source->GetId());
        return false;
    }
    if (split && group->Count() > 1) {
        vdContourTreeOptions o;
        o.orient = true;
        o.nestOpenContours = true;
        o.resolveOverlaps = true;
        const double tol = kSampleTolerances * group->GetHead()->Tolerance();
        vdContourTree tree(group.get(), false, o, tol, nullptr);
        if (tree.BuildFailed()) {
            if (source) dropped_.insert(source->GetId());
            return false;
        }
        std::vector<const vdContourTreeNode*> outers;
        for (const vdContourTreeNode* n = tree.Root()->firstChild; n; n = n->nextSibling) outers.push_back(n);
        if (outers.size() < 2) {
            // One outline is left, so nothing needs splitting. Without whole, only the outermost
            // contours are kept as the part's shape; inner ones are not needed, because a kind 0
            // part is placed by cloning its object. An empty tree gives an empty group, which the
            // call below drops.
            if (!whole) {
                auto kept = std::make_unique<vdContourGroup>(true);
                kept->SetGuid(group->Guid());
                for (const vdContourTreeNode* n : outers)
                    if (n->contour)
                        if (std::unique_ptr<vdContour> c = n->contour->Clone()) kept->AddTail(std::move(c));
                group = std::move(kept);
            }
            return AddGroupParts(std::move(group), kind, source, false, false, parts);
        }
        bool ok = true;
        for (const vdContourTreeNode* n : outers) {
            auto piece = std::make_unique<vdContourGroup>(true);
            piece->SetGuid(group->Guid());
            CollectSubtree(n, *piece);
            // The call stands before "&& ok" so that later pieces are still tried after one has
            // failed. Pieces of a kind 0 group become kind 3, which makes PlaceNestedPart add
            // their contours instead of cloning the entire object for each piece.
            ok = AddGroupParts(std::move(piece), kind == 0 ? 3 : kind, source, false, true, parts) && ok;
        }
        return ok;
    }
    auto part = std::make_unique<nestPartData>(std::move(group), kind, 1, 1, whole, 1);
    if (!part->IsValid()) {
        if (source) dropped_.insert(source->GetId());
        return false;
    }
    if (whole && source) part->source = source->GetId();
    SetPartRules(*part);
    // With no source given, the object is looked up by the group's id, then by its first
    // contour's. It serves only to read the copy count.
    if (!source) {
        CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
        utUuid id = part->geometry->Guid();
        if (IsNilUuid(id) && part->geometry->GetHead()) id = part->geometry->GetHead()->Uuid();
        source = doc ? doc->GetCadLayerManager().FindObject(id) : nullptr;
    }
    TakeCopiesFrom(*part, source);
    parts.push_back(std::move(part));
    return true;
}

// A quick size check by bounding box, not a placement test. On a 100 by 50 sheet the diagonal is
// about 111.8: a 98 by 60 part fails with about 114.9, and a 105 by 10 part fails on its longer
// side. An empty list or a sheet without area gives false.
bool uiNestingFormModel::AllPartsFitSheet(double width, double height, const nestPartList& parts) {
    if (width <= 0.0 || height <= 0.0 || parts.empty()) return false;
    const double diagonal = std::hypot(width, height), longer = std::max(width, height);
    for (const std::unique_ptr<nestPartData>& p : parts)
        if (std::hypot(p->width, p->height) > diagonal || std::max(p->width, p->height) > longer) return false;
    return true;
}

// ---- the run ---------------------------------------------------------------------------------

bool uiNestingFormModel::BuildParts(nestPartList& parts, std::unique_ptr<vdContourGroup>& sheetGroup) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    const double copyTolerance = kCopyTolerances * GetUnitsTolerance();
    // The first selected object serves as the sheet. It leaves the selection before the parts are
    // collected, so it is neither nested nor deleted with the sources. If it yields no contours,
    // sheetGroup stays null and Nest uses the material block.
    if (sheetFromVector) {
        if (vcCadObject* first = doc->GetSelection()->GetHead()) {
            doc->GetSelection()->Remove(first, false);
            sheetGroup = std::make_unique<vdContourGroup>(true);
            first->AddContourCopy(sheetGroup.get(), copyTolerance, nullptr);
            if (sheetGroup->IsEmpty()) sheetGroup.reset();
        }
    }
    nestPartData::RestartNumbering();
    auto plain = std::make_unique<vdContourGroup>(true);
    for (vcCadObject* o : Selected(*doc)) {
        if (auto* vector = dynamic_cast<vcCadContour*>(o)) {
            const vdContour* c = vector->GetContour();
            if (!c || c->IsEmpty() || c->IsSinglePoint()) {
                dropped_.insert(o->GetId());
                continue;
            }
            std::unique_ptr<vdContour> copy = c->Clone();
            if (!copy) continue;
            // The copy carries the object's id, by which placement later finds the object to
            // clone.
            copy->SetUuid(o->GetId());
            plain->AddTail(std::move(copy));
        } else if (auto* text = dynamic_cast<txtBlock*>(o)) {
            vdContourGroupList groups(true);
            if (!text->GetContours(&groups)) dropped_.insert(o->GetId());
            for (vdContourGroup* g : groups) {
                auto copy = g->Clone();
                if (!copy) continue;
                Stamp(*copy, o->GetId());
                AddGroupParts(std::move(copy), 1, o, true, true, parts);
            }
        } else if (dynamic_cast<vcCadObjectGroup*>(o)) {
            auto copy = std::make_unique<vdContourGroup>(true);
            o->AddContourCopy(copy.get(), copyTolerance, nullptr);
            Stamp(*copy, o->GetId());
            AddGroupParts(std::move(copy), 0, o, true, false, parts);
        }
    }
    // Plain vectors are handled together at the end because grouping by containment needs all of
    // them at once.
    if (!plain->IsEmpty()) AddContourParts(std::move(plain), parts);
    return !parts.empty();
}

uiNestingFormModel::Report uiNestingFormModel::Nest() {
    Report report;
    if (busy) return report;
    busy = true;
    // Clears the flag on each of the many returns below.
    struct Release {
        bool& flag;
        ~Release() { flag = false; }
    } release{busy};
    RepairFields();
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return report;
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    if (layers.GetActiveSheet() != 0) {
        ShowMessageBoxId(kNestNotFirstSheetId, kMessageStyle);
        return report;
    }
    // Answering no leaves the objects' stored counts in force for this run.
    if (copiesChanged && ShowMessageBoxId(kNestApplyCopiesId, utMB_YESNO) == utIDYES) ApplyCopies();
    copiesChanged = false;
    if (layers.GetSheetCount() > 1 && layers.HasObjectsOnOtherSheets() &&
        ShowMessageBoxId(kNestOtherSheetsId, utMB_YESNO) == utIDNO)
        return report;
    if (doc->GetSelection()->IsEmpty()) {
        ShowMessageBoxId(kNestNoPartsId, kMessageStyle);
        return report;
    }
    // Pressing Nest again: the previous result is taken back first.
    utUuid newest;
    // The undo happens only while that run is still the newest state. If the user has edited
    // since, undoing would take back the edit instead.
    if (!IsNilUuid(lastRunUndoId) && doc->GetLastUndoStateId(newest) && newest == lastRunUndoId) {
        doc->GetUndoManager()->UndoLastState(doc);
        CreateNilUuid(lastRunUndoId);
    }
    // The selection changes below (the sheet object leaves it); the remembered
    // run is forgotten by then anyway.
    auto selectionState = std::make_unique<umSelectionState>(kNestUndoId, doc->GetSelection());
    dropped_.clear();
    failedCopies_ = 0;
    auto parts = std::make_unique<nestPartList>();
    std::unique_ptr<vdContourGroup> sheetGroup;
    if (!BuildParts(*parts, sheetGroup)) {
        ShowMessageBoxId(kNestNoPartsId, kMessageStyle);
        report.outcome = Outcome::refused;
        return report;
    }
    // Summed in 64 bits, since a few huge stored counts could overflow an int and slip under the
    // limit. A total of 10000 passes, 10001 is refused.
    long long instances = 0;
    for (const std::unique_ptr<nestPartData>& p : *parts) instances += p->quantity;
    if (instances > kMaxInstances) {
        ShowMessageBox(rsFormatString(kNestTooManyId, kMaxInstances), kMessageStyle);
        report.outcome = Outcome::refused;
        return report;
    }

    const mcMaterialBlock& block = GetAppMaterialBlock();
    const bool vectorSheet = sheetGroup != nullptr;
    uiProgressBar bar(rsGetString(kNestProgressId), true, false);
    const std::string title = rsGetString(kNestPlacingTitleId);
    const nestNestedPartList* placed = nullptr;
    int highest = 0;
    bool cancelled = false;
    {
        // placed and sent point to lists this method does not own, the part list having been moved
        // into the connection. Placing and cleaning up therefore happen inside this block, while
        // the connection exists.
        nestConnection connection(title.c_str(), &bar);
        const nestPartList* sent = nullptr;
        if (!connection.Failed() && connection.SetPartList(std::move(parts))) {
            sent = connection.Parts();
            // The form counts corners from 0, the engine from 1: a stored 2 is sent as 3.
            const int corner = cornerToNestFrom + 1;
            const char direction = nestingDirection != 0 ? 'Y' : 'X';
            std::unique_ptr<nestSheetData> sheet =
                vectorSheet ? std::make_unique<nestSheetData>("Sheet - Vectors", kSheetQuantity, std::move(sheetGroup),
                                                              block.GetThickness(), borderGap, corner, direction)
                            : std::make_unique<nestSheetData>("Sheet", kSheetQuantity, block.GetWidth(),
                                                              block.GetHeight(), block.GetThickness(), borderGap,
                                                              corner, direction);
            // Read before the sheet is moved into the connection.
            const double sheetWidth = sheet->width, sheetHeight = sheet->height;
            if (connection.AddSheet(std::move(sheet))) {
                if (vectorSheet && !AllPartsFitSheet(sheetWidth, sheetHeight, *sent) &&
                    ShowMessageBoxId(kNestMayNotFitId, utMB_OKCANCEL) == utIDCANCEL) {
                    cancelled = true;
                } else {
                    placed = connection.Nest(&params);
                    highest = connection.HighestSheet();
                }
            }
        }
        if (placed && !placed->empty()) {
            report = Report{Outcome::nested, 0, 0, highest};
            utWorkingFlag working;
            // This marker and its counterpart after the cleanup enclose all states of the run, so
            // it undoes as one step. The remembered selection goes in first.
            doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kNestUndoId, true));
            doc->AddUndoState(std::move(selectionState));
            const bool multiSheet = highest > 1;
            const geBox3& box3 = block.Box;
            geBox2 box;
            box.Merge(box3.MinX, box3.MinY);
            box.Merge(box3.MaxX, box3.MaxY);
            // With several sheets, copies go to 1 and up and sheet 0 stays in front of them, so a
            // highest number of 3 needs four sheets. A single sheet is sheet 0 itself.
            const std::uint32_t count = std::uint32_t(multiSheet ? highest + 1 : highest);
            // One sheet needed and one there: nothing to lay out, and the layout a new
            // job leaves unset stays so (the sheet step's undo does not bring it back).
            if (count != 1 || layers.GetSheetCount() != 1) {
                layers.SetupSheets(count, box, false);
                doc->AddUndoState(std::make_unique<umSheetCreateState>(kNestUndoId, std::int32_t(count)));
            }
            // Results for a rectangular sheet are shifted by the block's lower corner: with a
            // minimum of (10, 20), the point (0, 0) lands there. A vector sheet is already in
            // drawing coordinates.
            const geMatrix3 offset =
                vectorSheet ? IdentityMatrix2D() : TranslationMatrix2D(geVector2{box3.MinX, box3.MinY});
            for (const std::unique_ptr<nestNestedPart>& instance : *placed)
                if (PlaceNestedPart(*instance, multiSheet, offset)) ++report.placed;
            // Must follow the placing, which clones the originals and may still add to dropped_.
            report.notNested = KeepSourcesNotFullyPlaced(*sent, *placed);
            doc->AddUndoState(std::make_unique<umBatchUndoRedoState>(kNestUndoId, false));
            if (multiSheet) layers.SetActiveSheet(1);
            doc->Refresh2DView(true);
            SaveSettings();
            // Read after the closing marker, so the id compared on the next press stands for the
            // entire run.
            doc->GetLastUndoStateId(lastRunUndoId);
        }
    }
    if (report.outcome != Outcome::nested) {
        if (!cancelled) ShowMessageBoxId(kNestFailedId, kMessageStyle);
        report.outcome = cancelled ? Outcome::nothing : Outcome::failed;
        return report;
    }
    // Reported once, after the run, whatever went wrong with single copies.
    if (failedCopies_ > 0) ShowMessageBox(rsFormatString(kNestCopiesFailedId, failedCopies_), kMessageStyle);
    if (report.notNested > 0) ShowMessageBox(rsFormatString(kNestNotNestedId, report.notNested), kMessageStyle);
    const utUuid run = lastRunUndoId;
    FillSheetList();
    ShowSelectionCopies();
    lastRunUndoId = run;  // the kept sources' selection does not forget the run
    NotifyValuesChanged();
    NotifyControlStates();
    return report;
}

// Deletes the selected sources whose every copy was placed and leaves the rest
// selected where they are: the number of those kept.
int uiNestingFormModel::KeepSourcesNotFullyPlaced(const nestPartList& parts, const nestNestedPartList& placed) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    std::map<const nestPartData*, int> counts;
    for (const std::unique_ptr<nestNestedPart>& p : placed) ++counts[p->part];
    std::map<utUuid, bool> complete;  // source -> every copy of every part of it placed
    for (const std::unique_ptr<nestPartData>& p : parts) {
        std::vector<utUuid> sources;
        if (p->kind == 1 || p->kind == 3 || !IsNilUuid(p->source)) sources.push_back(p->source);
        if (p->geometry)
            for (vdContourGroup::Position pos = p->geometry->GetHeadPosition(); pos;)
                if (const vdContour* c = vdContourGroup::GetNext(pos)) sources.push_back(c->Uuid());
        // A part with no placed instance counts as 0 here.
        const bool all = counts[p.get()] >= p->quantity;
        for (const utUuid& id : sources) {
            // Parts sharing a source are combined with "and". If a text asks for 3 copies and one
            // letter is placed 3 times but another only 2, the text counts as incomplete and is
            // kept.
            auto [it, fresh] = complete.emplace(id, all);
            if (!fresh) it->second = it->second && all;
        }
    }
    std::vector<vcCadObject*> keep;
    for (vcCadObject* o : Selected(*doc)) {
        // An object that reached no part is not in the map and is kept too.
        auto it = complete.find(o->GetId());
        if (it == complete.end() || !it->second || dropped_.count(o->GetId())) keep.push_back(o);
    }
    // DeleteSelection removes whatever is selected, so the objects to keep leave the selection
    // first and return afterwards.
    for (vcCadObject* o : keep) doc->GetSelection()->Remove(o, false);
    doc->DeleteSelection();
    for (vcCadObject* o : keep) doc->GetSelection()->Add(o, true, false);
    return int(keep.size());
}

bool uiNestingFormModel::PlaceNestedPart(const nestNestedPart& instance, bool multiSheet, const geMatrix3& offset) {
    const nestPartData* part = instance.part;
    if (!part || !part->geometry || part->geometry->IsEmpty()) return false;
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    const int sheet = multiSheet ? instance.sheet : 0;
    // These kinds are pieces or outlines without an object of their own, so their contours are
    // added as new objects. The other kinds clone the source objects.
    if (part->kind == 1 || part->kind == 3) {
        std::unique_ptr<vdContourGroup> copy = part->geometry->Clone();
        if (!copy) return false;
        copy->Transform(instance.transform);
        copy->Transform(offset);
        if (doc->AddContoursAsObjects(std::move(copy), true, true, kNestUndoId, false, nullptr, sheet)) return true;
        ++failedCopies_;
        dropped_.insert(part->source);  // a copy is missing: the source stays
        return false;
    }
    // One clone is enough: the contours of a kind 0 part all stand for the same object.
    if (part->kind == 0)
        return AddNestedObjectCopyToDocument(part->geometry->GetHead()->Uuid(), instance, multiSheet, offset);
    // A kind 2 part holds several objects, which all get the same transform and so keep their
    // arrangement. The rest are still placed after one fails, but the instance is then not counted
    // as placed.
    bool ok = true;
    for (vdContourGroup::Position pos = part->geometry->GetHeadPosition(); pos;)
        if (const vdContour* c = vdContourGroup::GetNext(pos))
            ok = AddNestedObjectCopyToDocument(c->Uuid(), instance, multiSheet, offset) && ok;
    return ok;
}

bool uiNestingFormModel::AddNestedObjectCopyToDocument(const utUuid& id, const nestNestedPart& instance,
                                                       bool multiSheet, const geMatrix3& offset) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    vcCadLayerManager& layers = doc->GetCadLayerManager();
    vcCadObject* original = layers.FindObject(id);
    std::unique_ptr<vcCadObject> clone = original ? original->Clone() : nullptr;
    if (!clone) {
        ++failedCopies_;  // told once, after the run
        dropped_.insert(id);  // a copy is missing: the source stays
        return false;
    }
    // The source is still in the document at this point, so the copy needs an id of its own.
    clone->CreateNewId();
    clone->SetSheetIndex(multiSheet ? instance.sheet : 0);
    // The engine's placement comes first and the shift to the block's corner second; the other way
    // round, a rotation would turn the shift too.
    clone->Transform(instance.transform);
    clone->Transform(offset);
    // The copy goes to its original's layer, or to the active one if that layer is not found.
    vcCadLayer* layer = layers.GetLayerWithId(original->GetLayerId());
    if (!layer) layer = layers.GetActiveLayer();
    if (!layer || !layer->AddObject(clone.get(), false)) {
        ++failedCopies_;
        dropped_.insert(id);
        return false;
    }
    // The layer owns the object once AddObject has succeeded, so the pointer is released only now.
    // On the failure path above, the clone is still owned here and is deleted.
    const vcCadObject* added = clone.release();
    doc->AddUndoState(std::make_unique<umVectorCreateState>(kNestUndoId, added));
    return true;
}
