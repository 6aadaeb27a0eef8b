#pragma once
// Node-editing handles: the points a user drags to reshape one design object,
// and the operations that change its structure (insert, delete, smooth and cut
// nodes, convert and delete spans, move the start).
//
//     std::unique_ptr<vcHandleList> list = object->CreateHandleList();
//     list->GetAt(2)->SetSelected(true, list.get(), true);   // a node and its control points
//     list->OffsetSelected(1.0, 0.0);  object->ApplyHandleEdits(list.get());  list->CommitPositions();
//
// The node-editing tool does not know the object's geometry: the object makes a
// handle list (vcCadObject::CreateHandleList), the tool moves handles, and the
// object takes the positions back (ApplyHandleEdits). Contours, polylines and
// envelope distorters make a vcContourHandleList.
//
// Positions are world units. A handle moves as committed position + offset, so
// a drag never accumulates rounding; CommitPositions fixes the new place and
// RevertPositions forgets the drag.
//
// Contour handles, in the order a list holds them, for span i (from 0): the node
// at its start (kind 0 for i = 0, else 1, index i); an arc's midpoint (kind 3);
// a Bézier's first and second control points (kinds 4 and 5); after the last
// span of an open contour its end node (kind 2). Each handle knows its span in
// the edited contour and in the working copy, a clone the list owns for drawing
// the shape while handles move.
//
// Undo: what the handles change is recorded through vcNodeEditHost, which the
// tool fills. An operation takes its copy of the object before it changes
// anything but hands it on only when the object did change, so a vetoed
// (BeforeInsertNode, BeforeDeleteNode), degenerate or impossible edit leaves no
// empty step in the undo list.
//
// Structural operations (everything but moving handles) invalidate the list's
// span references: they answer true, and the caller then deletes the list and
// builds a new one. User-interface thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "gePoint.h"
#include "vcCadView.h"
#include "vdContour.h"

class vcCadContour;
class vcCadContourHitInfo;
class vcCadLayerManager;
class vcCadObject;
class vcHandleList;
class umUndoRedoState;

// Virtual-key codes the handles answer.
namespace vcNodeKey {
constexpr unsigned kEscape = 0x1B;
constexpr unsigned kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr unsigned kDelete = 0x2E;
// Letters arrive as their upper-case ASCII codes ('A' to 'Z').
}  // namespace vcNodeKey

// Key and mouse flags handed to the handles.
namespace vcNodeFlag {
constexpr unsigned kShift = 0x0004;
constexpr unsigned kCtrl = 0x0008;
}  // namespace vcNodeFlag

// Commands of the node menus (317, 636) and curve menus (142, 635).
namespace vcNodeCommand {
constexpr int kToLine = 32811, kToArc = 32812, kToBezier = 32813;
constexpr int kInsertNode = 32990;
constexpr int kDeleteNode = 33051, kToggleSmooth = 33052, kCutAtNode = 33053;
constexpr int kMakeStart = 33070, kCutAtPoint = 33072, kDeleteSpan = 33073;
constexpr int kCloseLine = 33095, kCloseBezier = 33096, kCloseMeet = 33097;
constexpr int kLeaveNodeEditing = 33098;
constexpr int kNodeProperties = 33140;
// Posted by kLeaveNodeEditing: the view's node-editing switch.
constexpr int kNodeEditingSwitch = 33076;
}  // namespace vcNodeCommand

namespace vcNodeMenu {
constexpr int kNode = 317, kDistorterNode = 636;
constexpr int kCurve = 142, kReducedCurve = 635;
}  // namespace vcNodeMenu

// Undo description ids of node edits.
namespace vcNodeUndo {
constexpr int kSmooth = 290, kDeleteNodes = 291, kCut = 292, kCutPart = 293, kInsertNode = 294,
              kDeleteSpan = 295, kToBezier = 296, kToLine = 297, kToArc = 298, kMoveHandles = 299,
              kNudge = 300, kMakeStart = 358, kAlignY = 423, kAlignX = 424, kNodePosition = 499;
}  // namespace vcNodeUndo

// The look of one item of a tracked menu; items not listed are enabled.
struct vcMenuItemLook {
    int command = 0;
    bool greyed = false;
    bool checked = false;
};

// What the handles need of the node-editing tool (the tool fills it; tests
// record). Menus and dialogs answer at once: the menu gives the command chosen
// (0 for none), the node dialog true with an entered position.
class vcNodeEditHost {
public:
    virtual ~vcNodeEditHost() = default;
    // Hands a state to the document's undo list; false when it was dropped.
    virtual bool AddUndoState(std::unique_ptr<umUndoRedoState> state) = 0;
    // The undo state of an edit of object, made before the edit: a vector modify
    // state here; the tool records component envelopes as envelope edits.
    virtual std::unique_ptr<umUndoRedoState> MakeEditState(int text, const vcCadObject* object);
    // Where pieces split off a contour go; null: nothing is split off.
    virtual vcCadLayerManager* GetLayers() = 0;
    // Sub-menu 0 of the menu resource at the client pixel; the chosen command or 0.
    virtual int TrackMenu(int menu, const std::vector<vcMenuItemLook>& looks, const vcPixel& at) = 0;
    // The node properties dialog; true with position changed on OK.
    virtual bool EditNodePosition(gePoint2& position) = 0;
    virtual void PostCommand(int command) = 0;
    // The document's close commands on the one selected open contour (join kinds
    // 1 Bézier, 0 line, 2 meet), and whether they apply.
    virtual bool SelectionIsSingleOpenContour() = 0;
    virtual void CloseSelectedContour(int joinKind) = 0;
};

// One undoable node edit: the object's copy is taken when the step is made,
// before anything changes, and reaches the undo list only through Finish(true).
// A batch text wraps the states in a batch of that kind.
class vcNodeEditStep {
public:
    vcNodeEditStep(vcNodeEditHost& host, const vcCadObject* object, int text, int batchText = 0);
    ~vcNodeEditStep();
    vcNodeEditStep(const vcNodeEditStep&) = delete;
    vcNodeEditStep& operator=(const vcNodeEditStep&) = delete;
    // A piece the edit created (recorded with a create state after the change).
    void Created(const vcCadObject* piece, int text);
    // A further state, made by the caller before its own part of the change, that
    // follows the step's own state in the batch.
    void Then(std::unique_ptr<umUndoRedoState> state);
    // Adds the states when changed; answers changed.
    bool Finish(bool changed);

private:
    vcNodeEditHost& host_;
    std::unique_ptr<umUndoRedoState> state_;
    int batchText_;
    std::vector<std::unique_ptr<umUndoRedoState>> then_;
};

class vcHandle : public arObject {
    AR_DECLARE_SERIAL(vcHandle)
public:
    // Half-width of the square drawn, in pixels.
    static constexpr int kHalfSize = 3;
    static constexpr std::uint32_t kHollowColour = 0x787814;    // RGB 20, 120, 120
    static constexpr std::uint32_t kSelectedFill = 0x0000C8;    // RGB 200, 0, 0
    static constexpr std::uint32_t kSmoothColour = 0xDC0000;    // RGB 0, 0, 220
    static constexpr std::uint32_t kNodeColour = 0x000000;
    static constexpr std::uint32_t kStartColour = 0x00DC00;     // RGB 0, 220, 0

    vcHandle() = default;
    vcHandle(const gePoint2& position, std::int32_t index) : position_(position), committed_(position), index_(index) {}
    ~vcHandle() override = default;
    // Handles are never stored: nothing is written or read.
    void Serialize(arArchive& ar) override;

    virtual void Draw(vcCadView* view, bool xorMode) const;
    // current = committed + (dx, dy); several: more than one handle moves.
    virtual void Offset(double dx, double dy, bool several, vcHandleList* list);
    virtual void SetSelected(bool selected, vcHandleList* list, bool companions);
    virtual bool IsArcMidpoint() const { return false; }
    // True when the list must be rebuilt.
    virtual bool OnRightClick(vcNodeEditHost& host, vcHandleList* list, vcCadView* view, unsigned flags,
                              const vcPixel& pixel, const gePoint2& world);
    virtual bool OnKey(vcNodeEditHost& host, vcHandleList* list, vcCadView* view, unsigned key, unsigned flags);

    const gePoint2& GetPosition() const { return position_; }
    void SetPosition(const gePoint2& p) { position_ = p; }
    const gePoint2& GetCommitted() const { return committed_; }
    void Commit() { committed_ = position_; }
    void Revert() { position_ = committed_; }
    // Both positions.
    void Place(const gePoint2& p) { position_ = committed_ = p; }
    std::int32_t GetIndex() const { return index_; }
    bool IsSelected() const { return selected_; }
    // The flag alone, without companions.
    void SetSelectedFlag(bool selected) { selected_ = selected; }

protected:
    gePoint2 position_;
    gePoint2 committed_;
    std::int32_t index_ = 0;
    bool selected_ = false;
};

class vcHandleList : public arObject {
    AR_DECLARE_SERIAL(vcHandleList)
public:
    vcHandleList() = default;
    explicit vcHandleList(vcCadObject* object) : object_(object) {}
    ~vcHandleList() override;
    void Serialize(arArchive& ar) override;

    virtual bool HasNoWorkingCopy() const { return false; }
    virtual void OffsetSelected(double dx, double dy);
    // With more than one handle selected, each selected handle moves so that its
    // x (xAxis) or y equals value.
    virtual void AlignSelected(bool xAxis, double value);
    virtual void Draw(vcCadView* view, bool xorMode) const;
    virtual void CommitPositions();
    virtual void RevertPositions();
    // Forgets the object and deletes the handles.
    virtual void Clear();
    virtual bool OnCurveRightClick(vcNodeEditHost& host, vcCadContourHitInfo* hit, vcCadView* view,
                                   unsigned flags, const vcPixel& pixel, const gePoint2& world);
    virtual bool OnCurveKey(vcNodeEditHost& host, vcCadContourHitInfo* hit, vcCadView* view, unsigned key,
                            unsigned flags);
    virtual bool DeleteSelectedNodes() { return false; }
    virtual bool SmoothSelectedNodes() { return false; }
    // The contour whose handles these are, as edited so far; null for lists that
    // edit no contour.
    virtual const vdContour* GetEditedContour() const { return nullptr; }

    vcCadObject* GetObject() const { return object_; }
    int GetCount() const { return static_cast<int>(handles_.size()); }
    vcHandle* GetAt(int index) const;
    int IndexOf(const vcHandle* handle) const;
    int CountSelected() const;
    void DeselectAll();
    // The nearest handle within tolerance of point (ties: the first); -1 for none.
    int FindHandleNear(const gePoint2& point, double tolerance) const;
    // Without toggle every handle is first deselected; then each handle inside
    // the box is selected, or deselected when it was selected and toggle is set.
    void SelectInBox(const geBox2& box, bool toggle);
    // The box of every handle's current position (invalid without handles).
    geBox2 GetBox() const;
    void Add(std::unique_ptr<vcHandle> handle) { handles_.push_back(std::move(handle)); }

protected:
    std::vector<std::unique_ptr<vcHandle>> handles_;
    vcCadObject* object_ = nullptr;
};

class vcContourHandle : public vcHandle {
    AR_DECLARE_SERIAL(vcContourHandle)
public:
    enum Kind : std::int32_t { kFirstNode = 0, kNode = 1, kLastNode = 2, kArcMidpoint = 3, kControl1 = 4, kControl2 = 5 };

    vcContourHandle() = default;
    vcContourHandle(const gePoint2& position, std::int32_t index, Kind kind, vdContour::Position span,
                    vdContour::Position workSpan)
        : vcHandle(position, index), kind_(kind), span_(span), workSpan_(workSpan) {}

    void Draw(vcCadView* view, bool xorMode) const override;
    void Offset(double dx, double dy, bool several, vcHandleList* list) override;
    void SetSelected(bool selected, vcHandleList* list, bool companions) override;
    bool IsArcMidpoint() const override { return kind_ == kArcMidpoint; }
    bool OnRightClick(vcNodeEditHost& host, vcHandleList* list, vcCadView* view, unsigned flags,
                      const vcPixel& pixel, const gePoint2& world) override;
    bool OnKey(vcNodeEditHost& host, vcHandleList* list, vcCadView* view, unsigned key, unsigned flags) override;

    Kind GetKind() const { return kind_; }
    bool IsNode() const { return kind_ <= kLastNode; }
    bool IsControlPoint() const { return kind_ == kControl1 || kind_ == kControl2; }
    bool IsSmooth() const { return smooth_; }
    void SetSmooth(bool smooth) { smooth_ = smooth; }
    vdContour::Position GetSpan() const { return span_; }
    vdContour::Position GetWorkSpan() const { return workSpan_; }

private:
    Kind kind_ = kNode;
    bool smooth_ = false;
    vdContour::Position span_ = nullptr;
    vdContour::Position workSpan_ = nullptr;
};

class vcContourHandleList : public vcHandleList {
    AR_DECLARE_SERIAL(vcContourHandleList)
public:
    // A node is smooth when the unit tangents of its two Bézier neighbours sum to
    // more than 1.9999 in length (squared here): they differ by about a degree.
    static constexpr double kSmoothSumSq = 3.99960001;
    // A handle counts as moved when it left its committed place by more than this
    // (world units).
    static constexpr double kMovedDistance = 1e-8;

    vcContourHandleList() = default;
    // Handles of the object's contour; empty (Build false) without a contour or
    // when the working copy cannot be made.
    vcContourHandleList(vcCadContour* object, vdContour* contour);
    ~vcContourHandleList() override;

    bool HasNoWorkingCopy() const override { return !work_; }
    void CommitPositions() override;
    void Clear() override;
    void Draw(vcCadView* view, bool xorMode) const override;
    bool OnCurveRightClick(vcNodeEditHost& host, vcCadContourHitInfo* hit, vcCadView* view, unsigned flags,
                           const vcPixel& pixel, const gePoint2& world) override;
    bool OnCurveKey(vcNodeEditHost& host, vcCadContourHitInfo* hit, vcCadView* view, unsigned key,
                    unsigned flags) override;
    bool DeleteSelectedNodes() override;
    bool SmoothSelectedNodes() override;
    const vdContour* GetEditedContour() const override { return contour_; }
    virtual void OnHandleSelected(vcContourHandle* handle, bool selected, bool companions);

    vcCadContour* GetContourObject() const;
    vdContour* GetContour() const { return contour_; }
    // The working copy with the handles applied (null without one).
    const vdContour* UpdateWorkingCopy();
    // Writes the moved handles into the edited contour and the working copy.
    void ApplyToContour();
    vcContourHandle* GetHandle(int index) const { return static_cast<vcContourHandle*>(GetAt(index)); }
    // Neighbours in list order; on a closed contour the first and last wrap.
    vcContourHandle* Before(const vcContourHandle* handle) const;
    vcContourHandle* After(const vcContourHandle* handle) const;
    // The node a control point belongs to (before a kind 4, after a kind 5).
    vcContourHandle* NodeOf(const vcContourHandle* control) const;
    // The control point across the node from a control point, or null.
    vcContourHandle* OppositeOf(const vcContourHandle* control) const;
    bool IsClosed() const { return closed_; }
    // The greying and checks of the node menu for this node.
    std::vector<vcMenuItemLook> MenuLooksFor(const vcContourHandle* node, bool distorter, vcNodeEditHost& host) const;

    // ---- node operations (the node's key and menu commands) -------------------------
    // Each records its undo step (vcNodeEditStep) and answers whether the contour
    // changed (the list must then be rebuilt).
    bool CutAtNode(vcNodeEditHost& host, vcContourHandle* node);
    bool DeleteNode(vcNodeEditHost& host, vcContourHandle* node, int text);
    bool MakeStartAtNode(vcNodeEditHost& host, vcContourHandle* node);
    // Corner to smooth (Ctrl: align to a line neighbour only) or smooth to corner.
    bool ToggleSmooth(vcNodeEditHost& host, vcContourHandle* node, bool ctrl);
    bool EditNodeProperties(vcNodeEditHost& host, vcContourHandle* node);

    // ---- span operations (the curve's key and menu commands) ---------------------------
    bool ConvertSpan(vcNodeEditHost& host, vdContour::Position span, int command);
    bool InsertNodeAt(vcNodeEditHost& host, vdContour::Position span, double parameter, bool makeStart);
    bool CutAtPoint(vcNodeEditHost& host, vdContour::Position span, double parameter);
    bool DeleteSpan(vcNodeEditHost& host, vdContour::Position span);

private:
    bool Build();
    void ComputeSmoothFlags();
    void MakeCorner(vcContourHandle* node);
    // Two passes: nodes and control points, then arc midpoints.
    void ApplyTo(vdContour& contour, bool edited);
    bool IsNodeSelectedAt(int spanIndex) const;
    bool IsEndSelected(int spanIndex, int spanCount) const;
    bool IsDistorter() const;
    // The node's spans before and after it (null where there is none).
    vdSpan* SpanBefore(const vcContourHandle* node) const;
    vdSpan* SpanAfter(const vcContourHandle* node) const;

    vcCadContour* contourObject_ = nullptr;
    vdContour* contour_ = nullptr;
    std::unique_ptr<vdContour> work_;
    bool closed_ = false;
};

// Aligns the Bézier control points next to the node (the end of `before`, the
// start of `after`) on one line through it, each at its old distance. Line
// neighbours give their own tangent and stay lines. False (nothing moved) when
// neither is a Bézier or a tangent is shorter than minLength. A sum of the two
// directions shorter than minSum uses the outgoing one turned a right angle.
bool vcAlignControlPointsAtNode(vdSpan* before, vdSpan* after, double minLength, double minSum);
