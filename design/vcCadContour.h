#pragma once
// The design object of a vector: one vdContour and its holding tabs; and the
// polyline the polyline tool grows point by point.
//
//     auto c = std::make_unique<vcCadContour>(std::move(contour));
//     c->CreateTabsEvenly(30.0, 2, 0, true);
//     std::unique_ptr<vcCadContour> joined = c->JoinWith(other, false, true, 0);
//
// Display tolerance t is the view's curve tolerance in pixels over its scale:
// drawing flattens at t * 0.25; moved copies and crossing selection at t / 10.
// Without a contour every operation answers as the base object does.
//
// Stored form: the object's fields, u32 version 2, the contour as an object or
// null, then (v2) u32 tab count and each vcToolpathTab. Versions 1 and 2 read; a
// higher one throws "vcCadContour::Serialize - wrong version". A polyline adds
// u32 1 and refuses any other with "vcCadPolyline::Serialize - wrong version".
//
// Two process-wide switches of the toolpath forms decide whether holding tabs
// and start points are drawn (vcContourDisplay); tests reset them.
#include <memory>
#include <vector>

#include "vcCadObject.h"
#include "vcToolpathTab.h"
#include "vdContour.h"

class vcCadLayerManager;

namespace vcContourDisplay {
bool AreTabsShown();
void ShowTabs(bool shown);
bool AreStartPointsShown();
void ShowStartPoints(bool shown);
// Both off.
void Reset();
}  // namespace vcContourDisplay

class vcCadContour : public vcCadObject {
    AR_DECLARE_SERIAL(vcCadContour)
public:
    static constexpr std::uint32_t kVersion = 2;
    // Start-point marker: half-size in pixels and fill.
    static constexpr int kStartMarkerHalfSize = 3;
    static constexpr std::uint32_t kStartMarkerFill = 0x00DC00;
    // Tabs made at once at most: a tiny spacing must not ask for billions.
    static constexpr int kMaxEvenTabs = 10000;

    vcCadContour() = default;
    explicit vcCadContour(std::unique_ptr<vdContour> contour) : contour_(std::move(contour)) {}
    ~vcCadContour() override;

    void Serialize(arArchive& ar) override;

    // ---- object operations ----------------------------------------------------
    void InvalidateBounds() override;
    std::unique_ptr<vcCadObject> Clone() const override;
    void Transform(const geMatrix3& matrix) override;
    void DrawTransformed(vcCadView* view, const geMatrix3& matrix, std::uint32_t colour) override;
    void Draw(vcCadView* view, vcCadLayer* layer, vcCadObjectGroup* group) override;
    bool HitTest(vcHitTestRequest& request) override;
    bool IsInSelectionBox(const geBox2& box, bool crossing, vcCadView* view) override;
    vdContour* GetContour() const override { return contour_.get(); }
    bool CanEditNodes() const override { return !TestFlag(kLocked); }
    bool BeginNodeEdit() override { return true; }
    // A vcContourHandleList of the contour; null without one.
    std::unique_ptr<vcHandleList> CreateHandleList() override;
    // The list's working copy with the handles applied, exclusive-or, at t / 10.
    void DrawNodeEdit(vcCadView* view, vcHandleList* handles, std::uint32_t colour) override;
    // The moved handles written into the contour; false without a contour or for
    // a list that is not this contour's.
    bool ApplyHandleEdits(vcHandleList* handles) override;
    // Several selected nodes may be deleted at once (L and D keys).
    virtual bool CanDeleteSelectedNodes() const { return true; }
    std::optional<vdSnapPoint> FindSnapPoint(const gePoint2& cursor, double tolerance,
                                             const vcSnapOptions& options) override;
    void UpdateCachedBounds() override;
    // Tab markers and the start marker are squares of fixed pixel size on the contour.
    vcDrawReach GetDrawReach() override;

    // ---- contour operations ----------------------------------------------------
    virtual vdSpan* ConvertSpanToBezier(vdSpan* span);
    virtual bool ConvertSpanToLine(vdSpan* span);
    virtual bool ConvertSpanToArc(vdSpan* span);
    // The contour flattened into points at tol; 0 without a contour or for a
    // single point.
    virtual int GetDisplayPoints(std::vector<gePoint2>& points, double tol) const;
    virtual bool OffersNodeMenu() const { return true; }
    virtual bool OffersNodeMenu2() const { return true; }
    virtual bool OffersNodeMenu3() const { return true; }

    bool IsEmpty() const { return !contour_ || contour_->IsEmpty(); }
    bool IsClosed() const { return !contour_ || contour_->IsClosed(); }
    bool IsPoint() const { return !IsEmpty() && contour_->IsSinglePoint(); }
    int GetSpanCount() const { return contour_ ? contour_->Count() : 0; }
    const gePoint3& GetStartPoint() const;
    const gePoint3& GetEndPoint() const;
    double GetLength() const { return contour_ ? contour_->Length() : 0.0; }
    void RemoveLastSpan();
    bool CloseIfNearlyClosed(double tolerance);
    bool ReplaceSpanRange(vdSpan* first, vdSpan* last, vdContour* replacement);
    // Joins clones of this and other (both open and non-empty); kinds 0 line,
    // 1 Bézier, 2 meet at the midpoint. Null for other kinds or bad contours;
    // both objects are left unchanged.
    std::unique_ptr<vcCadContour> JoinWith(const vcCadContour* other, bool reverseThis, bool keepOther,
                                           int joinKind) const;
    // Breaks the contour at span. A closed contour is opened there first. When
    // span is not the first span, span and the spans after it (span itself
    // dropped without keepSpan) become a new contour object with this object's
    // attributes, added to this object's layer (or the active layer) of layers;
    // it is returned. A first span is removed when keepSpan is clear. Null
    // when nothing was split off.
    vcCadContour* BreakAtSpan(vdSpan* span, bool keepSpan, vcCadLayerManager* layers);
    // A closed copy, closed by the join kinds above.
    std::unique_ptr<vcCadContour> CloseWithSpan(int joinKind) const;
    // target takes this object's attributes, a clone of the contour and copies
    // of the tabs; false for null, no contour or a failure.
    bool CopyFrom(vcCadContour* target) const;

    // ---- holding tabs -----------------------------------------------------------
    int CountTabs() const { return static_cast<int>(tabs_.size()); }
    const vcToolpathTab* GetTab(int index) const;
    vcToolpathTab* FindTabNear(const gePoint2& point, double maxDistance) const;
    vcToolpathTab* AddTabAt(const gePoint2& point);
    bool DeleteTab(const vcToolpathTab* tab);
    void DeleteAllTabs() { tabs_.clear(); }
    // Evenly spaced tabs (see the tabs behaviour); refuses a non-finite spacing
    // and never makes more than kMaxEvenTabs.
    bool CreateTabsEvenly(double spacing, int minimumCount, int maximumCount, bool firstAtStart);
    // The tabs onto toolpath contours offset from this one by about a (a length:
    // its sign, the side of the offset, is ignored): each tab becomes a run of
    // tab lines tabLength long on every target within 1.9 a of it (0.1 x the
    // thickness when a is below 1e-6), or on the nearest target when none lies
    // that near, and the targets' runs are then given their heights. The indexes
    // of tabs no target could take are appended to `unplaced`. False for no or
    // an empty target or a length or thickness not above 0; true at once
    // without tabs or a contour.
    bool AddTabsToContours(const std::vector<vdContour*>& targets, double a, double tabLength, double tabThickness,
                           bool tabKind, std::vector<int>* unplaced = nullptr) const;
    bool AddTabsToContour(vdContour* target, double a, double tabLength, double tabThickness, bool tabKind,
                          std::vector<int>* unplaced = nullptr) const;

protected:
    // The empty object Clone fills (a polyline for polylines).
    virtual std::unique_ptr<vcCadContour> CreateEmpty() const { return std::make_unique<vcCadContour>(); }
    std::unique_ptr<vdContour>& ContourSlot() { return contour_; }

private:
    void DrawTabs(vcCadView* view, bool moved, bool selected) const;

    std::unique_ptr<vdContour> contour_;
    std::vector<std::unique_ptr<vcToolpathTab>> tabs_;
    // The box of the contour's snap points, made with its snap cache; it belongs
    // to the contour it was made for while that contour's cache stays valid.
    geBox2 snapBox_;
    const vdContour* snapBoxOf_ = nullptr;
};

class vcCadPolyline : public vcCadContour {
    AR_DECLARE_SERIAL(vcCadPolyline)
public:
    static constexpr std::uint32_t kVersion = 1;

    vcCadPolyline() = default;
    void Serialize(arArchive& ar) override;

    bool AddPoint(const gePoint2& point);
    // Control points at 0.333 and 0.666 of the chord.
    bool AddBezierPoint(const gePoint2& point);
    bool AddArcPoint(const gePoint2& point, double bulge);

protected:
    std::unique_ptr<vcCadContour> CreateEmpty() const override { return std::make_unique<vcCadPolyline>(); }

private:
    // Makes the start: the first point of a new contour (true: point taken, the
    // caller is done), else the start of the new span in `start`.
    enum class Start { Taken, Failed, Continue };
    Start MakeStart(const gePoint2& point, gePoint3& start);
};
