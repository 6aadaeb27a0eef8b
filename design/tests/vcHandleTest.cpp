/*
 * Checks how a contour's handles are built, selected, dragged and drawn, and how keys and menus on
 * nodes and spans change the contour. A scene owns a document with one layer and one contour
 * object, and takes the handle list from that object. A drag moves handles first; applying the
 * list carries them into the contour, and committing or reverting ends the drag. Structural edits
 * go through a host that passes undo states to the document and stands in for menus and dialogs. A
 * list describes the contour it was built from, so a test rebuilds it after such an edit before it
 * relies on handle numbers again.
 */
#include "vcHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "../undo/tests/umTestDocument.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcHitTest.h"
#include "vcRecordingView.h"
#include "vdArcSpan.h"
#include "vdBezierSpan.h"

namespace unity_vcHandleTest {

namespace {

using Kind = vcContourHandle::Kind;

// Records what the handles ask of the tool; menus answer `answer`.
class Host : public vcNodeEditHost {
public:
    explicit Host(umTest::Document& d) : doc(d) {}
    // Undo states go on to the real document, so the tests can count them and also undo them.
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state) override { return doc.Add(std::move(state)); }
    vcCadLayerManager* GetLayers() override { return &doc.Layers(); }
    // Keeps what the menu would have shown and where, then returns at once. Set answer before the
    // click; its default is 0.
    int TrackMenu(int menu, const std::vector<vcMenuItemLook>& looks, const vcPixel& at) override {
        menus.push_back(menu);
        lastLooks = looks;
        lastAt = at;
        return answer;
    }
    // With nothing entered this acts as a cancelled dialog: it returns false and leaves p alone.
    bool EditNodePosition(gePoint2& p) override {
        if (!entered) return false;
        p = *entered;
        return true;
    }
    void PostCommand(int command) override { posted.push_back(command); }
    bool SelectionIsSingleOpenContour() override { return false; }
    void CloseSelectedContour(int kind) override { closes.push_back(kind); }

    // Held by reference, so the document must outlive the host.
    umTest::Document& doc;
    int answer = 0;
    std::vector<int> menus, posted, closes;
    std::vector<vcMenuItemLook> lastLooks;
    vcPixel lastAt;
    std::optional<gePoint2> entered;
};

// Two Béziers meeting smoothly at (10, 0): the handles either side lie on the
// line of direction (2, 1) through it.
std::unique_ptr<vdContour> SmoothS() {
    // The end point comes before the control points in both calls. At (10, 0) the arms run from
    // (8, -1) and to (12, 1), each an offset of (2, 1), so they are in line and equally long.
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendBezier(gePoint2{0, 0}, gePoint2{10, 0}, gePoint2{3, 3}, gePoint2{8, -1});
    c->BezierTo(gePoint2{20, 0}, gePoint2{12, 1}, gePoint2{17, 3});
    return c;
}

// A document with one layer holding the contour.
struct Scene {
    // Declared before the host, which takes a reference to it; members are built in this order and
    // destroyed in reverse.
    umTest::Document doc;
    Host host{doc};
    vcCadLayer* layer = nullptr;
    vcCadContour* object = nullptr;
    std::unique_ptr<vcContourHandleList> list;

    explicit Scene(std::unique_ptr<vdContour> contour) {
        layer = doc.NewLayer("A");
        auto o = std::make_unique<vcCadContour>(std::move(contour));
        // The pointer is taken before release hands the object to the layer. From then on it is
        // borrowed.
        object = o.get();
        layer->AddObject(o.release(), false);
        Rebuild();
    }
    void Rebuild() {
        // The object returns the list by its base type. A contour object makes a contour list,
        // which is what the cast relies on. The old list is destroyed here, so handle pointers
        // fetched earlier must not be used afterwards.
        std::unique_ptr<vcHandleList> made = object->CreateHandleList();
        list.reset(static_cast<vcContourHandleList*>(made.release()));
    }
    vdContour& Contour() const { return *object->GetContour(); }
    vcContourHandle* H(int i) const { return list->GetHandle(i); }
    int Undos() { return doc.Undo().GetUndoCount(); }
};

// In the expected lists 0 is the start node, 1 a further node, 2 the end of an open contour, 3 an
// arc's midpoint, and 4 and 5 the two control points of a Bézier.
std::vector<int> KindsOf(const vcContourHandleList& list) {
    std::vector<int> kinds;
    for (int i = 0; i < list.GetCount(); ++i) kinds.push_back(list.GetHandle(i)->GetKind());
    return kinds;
}

// Zero when the three points lie on one line; otherwise the sign tells on which side of o to a the
// point b lies.
double Cross(const gePoint2& o, const gePoint2& a, const gePoint2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
double Dist(const gePoint2& a, const gePoint2& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Builds the hit that a click at parameter t of the span would give, with the same point for both
// places. On the line from (10, 0) to (10, 10), t = 0.5 gives (10, 5). The hit refers to the
// contour as it is now, so make it just before use.
vcCadContourHitInfo SpanHit(vcCadContour* object, int span, double t) {
    vdContour& c = *object->GetContour();
    vdContour::Position pos = c.GetSpanPosition(c.GetSpanAt(span));
    const gePoint2 p = c.GetSpanAt(span)->PointAtParameter(t, 0.001);
    return vcCadContourHitInfo(vcCadContourHitInfo::kSpanHit, object, p, p, t, pos);
}

int ObjectCount(const vcCadLayer* layer) { return layer->GetCount(); }

}  // namespace

TEST(ContourHandles, EverySpanGivesItsNodeMidpointAndControlPointsAndAnOpenContourItsEnd) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    // A bulge of 1 is a half circle. From (10, 0) to (10, 10) its centre is (10, 5) and its radius
    // 5, so the midpoint is (15, 5).
    c->ArcTo(gePoint2{10, 10}, 1.0);
    c->BezierTo(gePoint2{0, 10}, gePoint2{7, 12}, gePoint2{3, 12});
    Scene s(std::move(c));
    EXPECT_EQ(KindsOf(*s.list), (std::vector<int>{0, 1, 3, 1, 4, 5, 2}));
    EXPECT_NEAR(s.H(2)->GetPosition().x, 15.0, 1e-9);  // the half circle's midpoint
    EXPECT_NEAR(s.H(2)->GetPosition().y, 5.0, 1e-9);
    // The end handle has no span of its own and carries the index of the last one, 2.
    EXPECT_EQ(s.H(6)->GetIndex(), 2);

    // Four spans give four handles: on a closed contour the last end is the start node, so no
    // handle of kind 2 is added.
    Scene square(vcTest::Square(0, 0, 10));
    EXPECT_EQ(KindsOf(*square.list), (std::vector<int>{0, 1, 1, 1}));
}

TEST(ContourHandles, ANodeBetweenAlignedBeziersIsSmoothWithItsControlPoints) {
    Scene s(SmoothS());
    ASSERT_EQ(KindsOf(*s.list), (std::vector<int>{0, 4, 5, 1, 4, 5, 2}));
    std::vector<bool> smooth;
    for (int i = 0; i < s.list->GetCount(); ++i) smooth.push_back(s.H(i)->IsSmooth());
    // Smoothness is a matter of the shared node, handle 3, and of the control points next to it, 2
    // and 4. The outer control points and both ends have no partner to line up with.
    EXPECT_EQ(smooth, (std::vector<bool>{false, false, true, true, true, false, false}));

    // Turned by two degrees the tangents no longer count as aligned.
    auto kinked = std::make_unique<vdContour>(0.001);
    // The direction (2, 1) is about 26.6 degrees. Two degrees are added, and the control point is
    // set 3 away from the node along the new direction.
    const double a = std::atan2(1.0, 2.0) + 2.0 * M_PI / 180.0;
    kinked->AppendBezier(gePoint2{0, 0}, gePoint2{10, 0}, gePoint2{3, 3}, gePoint2{8, -1});
    kinked->BezierTo(gePoint2{20, 0}, gePoint2{10 + 3 * std::cos(a), 3 * std::sin(a)}, gePoint2{17, 3});
    Scene k(std::move(kinked));
    EXPECT_FALSE(k.H(3)->IsSmooth());
}

TEST(ContourHandles, ZeroLengthSpansGiveFiniteHandlesAndFlags) {
    // The builders drop degenerate spans; a stored file may still hold them.
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendBezier(gePoint2{0, 0}, gePoint2{5, 5}, gePoint2{1, 2}, gePoint2{4, 4});
    // All four points coincide, so this span has neither a length nor a tangent. It is built
    // directly and appended, because BezierTo would not keep it.
    std::unique_ptr<vdSpan> dot(new vdBezierSpan({5, 5, 0}, {5, 5, 0}, {5, 5}, {5, 5}));
    ASSERT_TRUE(c->AppendSpan(dot));
    std::unique_ptr<vdSpan> line(new vdLineSpan({5, 5, 0}, {5, 5, 0}));
    ASSERT_TRUE(c->AppendSpan(line));
    c->BezierTo(gePoint2{10, 0}, gePoint2{6, 6}, gePoint2{9, 1});
    Scene s(std::move(c));
    // The empty Bézier still gives its node and two control points, and the empty line its node,
    // so handle 3 is the node before the empty Bézier and handle 4 its first control point.
    ASSERT_EQ(KindsOf(*s.list), (std::vector<int>{0, 4, 5, 1, 4, 5, 1, 1, 4, 5, 2}));
    for (int i = 0; i < s.list->GetCount(); ++i) {
        EXPECT_TRUE(std::isfinite(s.H(i)->GetPosition().x));
        EXPECT_TRUE(std::isfinite(s.H(i)->GetPosition().y));
    }
    // A control point of the empty span dragged alone keeps every point finite.
    s.H(4)->SetSelected(true, s.list.get(), false);
    s.list->OffsetSelected(1.0, 1.0);
    ASSERT_TRUE(s.object->ApplyHandleEdits(s.list.get()));
    for (int i = 0; i < s.list->GetCount(); ++i) EXPECT_TRUE(std::isfinite(s.H(i)->GetPosition().y));
    // The answer is ignored on purpose: smoothing may or may not change something here, but it
    // must not bring in values that are not finite.
    s.H(3)->OnKey(s.host, s.list.get(), nullptr, 'S', 0);
    for (int i = 0; i < s.Contour().Count(); ++i) {
        const vdSpan* span = s.Contour().GetSpanAt(i);
        // A span without length is the risky one, as dividing by its length would give NaN.
        EXPECT_TRUE(std::isfinite(span->StartVector(true).x) && std::isfinite(span->EndVector(true).y));
    }
}

TEST(ContourHandles, ClickingANodeTakesItsControlPointsAlongShiftClickingDoesNot) {
    Scene s(SmoothS());
    // The last argument says whether the node takes its neighbours along. With true, handles 2 and
    // 4 join handle 3; with false, as after a Shift click, the node stays alone.
    s.H(3)->SetSelected(true, s.list.get(), true);
    EXPECT_TRUE(s.H(2)->IsSelected() && s.H(4)->IsSelected());
    EXPECT_EQ(s.list->CountSelected(), 3);
    s.list->DeselectAll();
    s.H(3)->SetSelected(true, s.list.get(), false);
    EXPECT_EQ(s.list->CountSelected(), 1);
}

TEST(ContourHandles, DraggingOneControlPointOfASmoothNodeTurnsTheOtherButNotWithTwoSelected) {
    Scene s(SmoothS());
    const gePoint2 node = s.H(3)->GetPosition();
    // The length of the other arm before the drag, the root of 5. The turn may change its
    // direction but not its length.
    const double keep = Dist(s.H(2)->GetPosition(), node);
    s.H(4)->SetSelected(true, s.list.get(), false);
    // Handle 4 goes from (12, 1) to (13, 4), which is the direction (3, 4) seen from the node.
    // Handle 2 must then point the opposite way at its old length, at about (8.66, -1.79).
    s.list->OffsetSelected(1.0, 3.0);
    EXPECT_LT(std::abs(Cross(node, s.H(4)->GetPosition(), s.H(2)->GetPosition())), 1e-9);
    EXPECT_NEAR(Dist(s.H(2)->GetPosition(), node), keep, 1e-12);
    // Across the node, not on the same side.
    const gePoint2 a = s.H(4)->GetPosition(), b = s.H(2)->GetPosition();
    // A cross product of zero would also accept both arms folded onto one side; a negative dot
    // product rules that out.
    EXPECT_LT((a.x - node.x) * (b.x - node.x) + (a.y - node.y) * (b.y - node.y), 0.0);

    // The contour takes both, and stays smooth at the node.
    ASSERT_TRUE(s.object->ApplyHandleEdits(s.list.get()));
    s.list->CommitPositions();
    const vdSpan* first = s.Contour().GetFirstSpan();
    const vdSpan* second = s.Contour().GetLastSpan();
    const geVector2 in = first->EndVector(true), out = second->StartVector(true);
    // Checked on the spans themselves, not on the handles, so it shows that both control points
    // reached the contour.
    EXPECT_LT(std::abs(in.x * out.y - in.y * out.x), 1e-9);

    Scene t(SmoothS());
    const gePoint2 before = t.H(2)->GetPosition();
    t.H(4)->SetSelected(true, t.list.get(), false);
    // A second selected handle, even one far from the node, switches the coupling off. The other
    // control point must then stay exactly where it was.
    t.H(0)->SetSelected(true, t.list.get(), false);
    t.list->OffsetSelected(1.0, 3.0);
    EXPECT_EQ(t.H(2)->GetPosition(), before);
}

TEST(ContourHandles, MovedHandlesReshapeTheContourAndRevertForgetsTheDrag) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    c->ArcTo(gePoint2{10, 10}, 1.0);
    c->LineTo(gePoint2{0, 0});
    Scene s(std::move(c));
    ASSERT_EQ(KindsOf(*s.list), (std::vector<int>{0, 1, 3, 1}));
    // The first node of a closed contour is also the last span's end.
    s.H(0)->SetSelected(true, s.list.get(), true);
    s.list->OffsetSelected(-1.0, -2.0);
    // The same offset is applied again after the revert, so the start must land on (-1, -2) with
    // nothing left over from the first drag.
    s.list->RevertPositions();
    EXPECT_EQ(s.H(0)->GetPosition(), (gePoint2{0, 0}));
    s.list->OffsetSelected(-1.0, -2.0);
    ASSERT_TRUE(s.object->ApplyHandleEdits(s.list.get()));
    s.list->CommitPositions();
    EXPECT_EQ(s.Contour().GetFirstSpan()->StartPoint2D(), (gePoint2{-1, -2}));
    // One handle stands for two stored points. If just the first span followed it, the contour
    // would come apart at the start.
    EXPECT_EQ(s.Contour().GetLastSpan()->EndPoint2D(), (gePoint2{-1, -2}));
    EXPECT_TRUE(s.Contour().IsClosed());

    // The arc passes through its dragged midpoint and the handle sits on it.
    s.list->DeselectAll();
    s.H(2)->SetSelected(true, s.list.get(), false);
    // The midpoint goes from (15, 5) to (13, 5) while the ends stay at (10, 0) and (10, 10), which
    // gives a flatter arc.
    s.list->OffsetSelected(-2.0, 0.0);
    ASSERT_TRUE(s.object->ApplyHandleEdits(s.list.get()));
    // The cast also checks that the span is still an arc after the edit.
    const auto* arc = dynamic_cast<const vdArcSpan*>(s.Contour().GetSpanAt(1));
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->ClosestDistSq({13.0, 5.0}, nullptr, nullptr, 1e-6), 0.0, 1e-12);
    // The handle has to agree with the midpoint worked out from the new arc, not merely with the
    // place it was dragged to.
    EXPECT_NEAR(Dist(s.H(2)->GetPosition(), arc->ArcMidPoint().XY()), 0.0, 1e-12);
}

TEST(ContourHandles, BoxSelectionTogglesWithShiftAndAlignLinesUpSeveralHandles) {
    Scene s(vcTest::Square(0, 0, 10));
    // The box reaches from y = -1 to 1, so it holds (0, 0) and (10, 0) and misses the two upper
    // nodes.
    s.list->SelectInBox(geBox2({-1, -1}, {11, 1}), false);
    EXPECT_EQ(s.list->CountSelected(), 2);
    s.list->SelectInBox(geBox2({9, -1}, {11, 11}), true);  // (10, 0) off, (10, 10) on
    EXPECT_TRUE(s.H(0)->IsSelected() && !s.H(1)->IsSelected() && s.H(2)->IsSelected());
    // The point is about 0.22 away from (10, 10), which is within 0.5. The result is the handle's
    // number in the list, and -1 when none is near enough.
    EXPECT_EQ(s.list->FindHandleNear({10.2, 9.9}, 0.5), 2);
    EXPECT_EQ(s.list->FindHandleNear({5, 5}, 0.5), -1);

    // With true the handles are aligned in x. The two selected ones move to 4, and the unselected
    // one stays at 10.
    s.list->AlignSelected(true, 4.0);
    EXPECT_EQ(s.H(0)->GetPosition().x, 4.0);
    EXPECT_EQ(s.H(2)->GetPosition().x, 4.0);
    EXPECT_EQ(s.H(1)->GetPosition().x, 10.0);
    s.list->RevertPositions();
    s.list->DeselectAll();
    // Sets the flag of this one handle directly, without the list, so the count of selected
    // handles is certain to be one.
    s.H(0)->SetSelectedFlag(true);
    s.list->AlignSelected(true, 4.0);  // one handle: nothing
    EXPECT_EQ(s.H(0)->GetPosition().x, 0.0);
}

TEST(ContourHandles, DrawingMarksNodesControlLinesAndTheStart) {
    Scene s(SmoothS());
    vcRecordingView view;
    s.H(0)->SetSelectedFlag(true);
    s.list->Draw(&view, false);
    // Seven handles, no extra start marker (the start is selected); two control
    // lines per Bézier.
    EXPECT_EQ(view.markers.size(), 7u);
    EXPECT_EQ(view.lines.size(), 4u);
    // The selected fill goes before the others: handle 0 is the start, yet it is drawn as
    // selected. Handle 3 shows the smooth colour, and control points are drawn hollow.
    EXPECT_EQ(view.markers[0].fill, vcHandle::kSelectedFill);
    EXPECT_EQ(view.markers[3].fill, vcHandle::kSmoothColour);
    EXPECT_FALSE(view.markers[1].filled);
    view.markers.clear();
    s.H(0)->SetSelectedFlag(false);
    s.list->Draw(&view, false);
    // With the start no longer selected, an eighth marker is added after the seven handles, so it
    // is painted on top of them.
    ASSERT_EQ(view.markers.size(), 8u);
    EXPECT_EQ(view.markers.back().fill, vcHandle::kStartColour);
}

// ---- structural edits and their undo -------------------------------------------------------------

TEST(NodeEdits, CuttingAClosedContourAtANodeOpensItThereInOneUndoStep) {
    Scene s(vcTest::Square(0, 0, 10));
    // The document's bytes before the edit. Comparing them after the undo covers the whole
    // document, not just the points looked at here.
    const auto before = s.doc.Bytes();
    ASSERT_TRUE(s.H(2)->OnKey(s.host, s.list.get(), nullptr, 'C', 0));
    // Start and end both lie at (10, 10), and still the contour counts as open. Equal end points
    // alone do not make it closed.
    EXPECT_FALSE(s.Contour().IsClosed());
    EXPECT_EQ(s.Contour().StartPoint2D(), (gePoint2{10, 10}));
    EXPECT_EQ(s.Contour().EndPoint2D(), (gePoint2{10, 10}));
    // A closed contour cut once stays in one piece, so no second object may appear.
    EXPECT_EQ(ObjectCount(s.layer), 1);
    EXPECT_EQ(s.Undos(), 1);
    ASSERT_TRUE(s.doc.Undo().UndoLastState(&s.doc));
    EXPECT_EQ(s.doc.Bytes(), before);
}

TEST(NodeEdits, CuttingAnOpenContourMakesTwoObjectsAndUndoTakesThePieceBack) {
    Scene s(vcTest::Open({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    const auto before = s.doc.Bytes();
    // Span 1 runs from (10, 0) to (10, 10), so the cut falls at (10, 5).
    vcCadContourHitInfo hit = SpanHit(s.object, 1, 0.5);
    ASSERT_TRUE(s.list->OnCurveKey(s.host, &hit, nullptr, 'C', 0));
    ASSERT_EQ(ObjectCount(s.layer), 2);
    // The original object keeps the part before the cut and the rest becomes a new object. Both
    // changes sit in a single undo step, so one undo must shorten the layer and restore the
    // contour together.
    EXPECT_EQ(s.Contour().EndPoint2D(), (gePoint2{10, 5}));
    EXPECT_EQ(s.Undos(), 1);
    ASSERT_TRUE(s.doc.Undo().UndoLastState(&s.doc));
    EXPECT_EQ(ObjectCount(s.layer), 1);
    EXPECT_EQ(s.doc.Bytes(), before);
}

TEST(NodeEdits, CuttingAClosedContourAtAPointLeavesOneOpenContourStartingThere) {
    Scene s(vcTest::Square(0, 0, 10));
    // A quarter of the way along the lower side is (2.5, 0).
    vcCadContourHitInfo hit = SpanHit(s.object, 0, 0.25);
    ASSERT_TRUE(s.list->OnCurveKey(s.host, &hit, nullptr, 'C', 0));
    EXPECT_EQ(ObjectCount(s.layer), 1);
    EXPECT_FALSE(s.Contour().IsClosed());
    EXPECT_EQ(s.Contour().StartPoint2D(), (gePoint2{2.5, 0}));
    EXPECT_EQ(s.Contour().EndPoint2D(), (gePoint2{2.5, 0}));
    // The span that was hit is split in two, so the four spans become five, and the contour now
    // runs from the cut all the way round to it.
    EXPECT_EQ(s.Contour().Count(), 5);
}

TEST(NodeEdits, DeletingTheSpanOfAOneSpanContourDoesNothing) {
    auto one = std::make_unique<vdContour>(0.001);
    one->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    Scene s(std::move(one));
    vcCadContourHitInfo hit = SpanHit(s.object, 0, 0.5);
    // Deleting the only span would leave an empty contour. The key is refused and no undo step is
    // recorded.
    EXPECT_FALSE(s.list->OnCurveKey(s.host, &hit, nullptr, 'D', 0));
    EXPECT_EQ(s.Contour().Count(), 1);
    EXPECT_EQ(s.Undos(), 0);

    Scene three(vcTest::Open({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    vcCadContourHitInfo mid = SpanHit(three.object, 1, 0.5);
    ASSERT_TRUE(three.list->OnCurveKey(three.host, &mid, nullptr, 'D', 0));
    // Without its middle span the contour falls into two pieces: the original object keeps the
    // first line, and the last line goes into a new object.
    EXPECT_EQ(ObjectCount(three.layer), 2);
    EXPECT_EQ(three.Contour().Count(), 1);
    EXPECT_EQ(three.Undos(), 1);
}

TEST(NodeEdits, SmoothingANodeBetweenLinesMakesTwoBeziersButWithCtrlNothing) {
    Scene ctrl(vcTest::Open({{0, 0}, {10, 0}, {20, 5}}));
    // With Ctrl a node follows a neighbouring line and bends a Bézier to it. Between two lines
    // there is nothing to bend.
    EXPECT_FALSE(ctrl.H(1)->OnKey(ctrl.host, ctrl.list.get(), nullptr, 'S', vcNodeFlag::kCtrl));
    EXPECT_FALSE(ctrl.Contour().ContainsBeziers());
    EXPECT_EQ(ctrl.Undos(), 0);

    Scene s(vcTest::Open({{0, 0}, {10, 0}, {20, 5}}));
    const auto before = s.doc.Bytes();
    ASSERT_TRUE(s.H(1)->OnKey(s.host, s.list.get(), nullptr, 'S', 0));
    EXPECT_TRUE(s.Contour().GetFirstSpan()->IsBezierType());
    EXPECT_TRUE(s.Contour().GetLastSpan()->IsBezierType());
    // The two lines are Béziers now and bring control points with them. The handles grow from
    // three to seven, and the middle node moves from number 1 to number 3.
    s.Rebuild();
    EXPECT_TRUE(s.H(3)->IsSmooth());
    EXPECT_EQ(s.Undos(), 1);
    ASSERT_TRUE(s.doc.Undo().UndoLastState(&s.doc));
    EXPECT_EQ(s.doc.Bytes(), before);
}

TEST(NodeEdits, CtrlSmoothingNextToABezierFollowsTheLineWhichStaysALine) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    c->BezierTo(gePoint2{20, 10}, gePoint2{12, 4}, gePoint2{18, 10});
    Scene s(std::move(c));
    // The line arrives along the x axis, so the Bézier's first control point must turn onto it. It
    // keeps its distance from the node, the root of 2 * 2 + 4 * 4 or about 4.47, and lands at
    // about (14.47, 0).
    ASSERT_TRUE(s.H(1)->OnKey(s.host, s.list.get(), nullptr, 'S', vcNodeFlag::kCtrl));
    EXPECT_TRUE(s.Contour().GetFirstSpan()->IsLineType());
    const auto* b = static_cast<const vdBezierSpan*>(s.Contour().GetLastSpan());
    EXPECT_NEAR(b->ControlPoint1().y, 0.0, 1e-12);
    EXPECT_NEAR(b->ControlPoint1().x, 10.0 + std::hypot(2.0, 4.0), 1e-12);
}

TEST(NodeEdits, MovingTheStartAndDeletingANodeOnAClosedContour) {
    Scene s(vcTest::Square(0, 0, 10));
    // P on a closed contour makes that node the start without changing the shape. The numbering
    // starts there too, so after the rebuild handle 0 is (10, 10) and handle 1 is (0, 10).
    ASSERT_TRUE(s.H(2)->OnKey(s.host, s.list.get(), nullptr, 'P', 0));
    EXPECT_EQ(s.Contour().StartPoint2D(), (gePoint2{10, 10}));
    s.Rebuild();
    ASSERT_TRUE(s.H(1)->OnKey(s.host, s.list.get(), nullptr, 'D', 0));  // the node at (0, 10)
    EXPECT_EQ(s.Contour().Count(), 3);
    EXPECT_TRUE(s.Contour().IsClosed());
    // Moving the start and deleting the node are two commands and so two undo steps.
    EXPECT_EQ(s.Undos(), 2);

    // The last node of an open contour: P reverses it.
    Scene open(vcTest::Open({{0, 0}, {10, 0}, {10, 10}}));
    ASSERT_TRUE(open.H(2)->OnKey(open.host, open.list.get(), nullptr, 'P', 0));
    EXPECT_EQ(open.Contour().StartPoint2D(), (gePoint2{10, 10}));
    // An inner node of an open contour cannot be the start.
    open.Rebuild();
    EXPECT_FALSE(open.H(1)->OnKey(open.host, open.list.get(), nullptr, 'P', 0));
    // Still the one step from the reversal: the refused key recorded nothing.
    EXPECT_EQ(open.Undos(), 1);
}

TEST(NodeEdits, SpanConversionsAndInsertionThroughTheCurveKeys) {
    Scene s(vcTest::Square(0, 0, 10));
    struct Case {
        unsigned key;
        bool changes;
        int spanType;
    };
    // The rows run in order on the same span, and each starts from the type the row before left
    // behind. That is why the second 'A' changes nothing.
    const Case cases[] = {
        {'L', false, +vdSpanType::NormalLine},  // already a line: no undo step
        {'A', true, +vdSpanType::Arc},
        {'A', false, +vdSpanType::Arc},
        {'B', true, +vdSpanType::Bezier},
        {'L', true, +vdSpanType::NormalLine},
    };
    int undos = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.key));
        // Made anew each round, because the hit describes the contour and the last conversion may
        // have changed it.
        vcCadContourHitInfo hit = SpanHit(s.object, 0, 0.5);
        EXPECT_EQ(s.list->OnCurveKey(s.host, &hit, nullptr, c.key, 0), c.changes);
        EXPECT_EQ(s.Contour().GetFirstSpan()->Type(), c.spanType);
        undos += c.changes ? 1 : 0;
        EXPECT_EQ(s.Undos(), undos);
        s.Rebuild();
    }
    // Span 2 runs from (10, 10) to (0, 10). Its middle, (5, 10), becomes a node, so the second
    // half is span 3 and starts there.
    vcCadContourHitInfo hit = SpanHit(s.object, 2, 0.5);
    ASSERT_TRUE(s.list->OnCurveKey(s.host, &hit, nullptr, 'I', 0));
    EXPECT_EQ(s.Contour().Count(), 5);
    EXPECT_EQ(s.Contour().GetSpanAt(3)->StartPoint2D(), (gePoint2{5, 10}));
}

// A contour that refuses every node insertion and deletion.
class Refusing : public vcCadContour {
public:
    using vcCadContour::vcCadContour;
    // False is a veto. The edits must ask before they change the contour or record an undo step.
    bool BeforeInsertNode(vdSpan*, double) override { return false; }
    bool BeforeDeleteNode(vdSpan*, vdSpan*) override { return false; }
};

TEST(NodeEdits, RefusedAndImpossibleEditsLeaveNoUndoStep) {
    umTest::Document doc;
    Host host(doc);
    vcCadLayer* layer = doc.NewLayer("A");
    auto owned = std::make_unique<Refusing>(vcTest::Square(0, 0, 10));
    Refusing* refusing = owned.get();
    layer->AddObject(owned.release(), false);
    std::unique_ptr<vcHandleList> made = refusing->CreateHandleList();
    // Borrowed from made, which keeps the list alive to the end of the test.
    auto* list = static_cast<vcContourHandleList*>(made.get());
    vcCadContourHitInfo hit = SpanHit(refusing, 0, 0.5);
    EXPECT_FALSE(list->OnCurveKey(host, &hit, nullptr, 'I', 0));
    EXPECT_FALSE(list->GetHandle(1)->OnKey(host, list, nullptr, 'D', 0));
    EXPECT_EQ(refusing->GetContour()->Count(), 4);

    // Too few spans, a node with nothing to cut off, a degenerate tangent.
    Scene two(vcTest::Open({{0, 0}, {10, 0}}));
    // With a single span there are too few to delete a node from, and a cut at its start would
    // split nothing off.
    EXPECT_FALSE(two.H(0)->OnKey(two.host, two.list.get(), nullptr, 'D', 0));
    EXPECT_FALSE(two.H(0)->OnKey(two.host, two.list.get(), nullptr, 'C', 0));
    auto flat = std::make_unique<vdContour>(0.001);
    flat->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    flat->BezierTo(gePoint2{10, 0}, gePoint2{10, 0}, gePoint2{10, 0});
    flat->LineTo(gePoint2{20, 0});
    Scene cusp(std::move(flat));
    // The answer is not checked; what matters is that no undo step is left behind.
    cusp.H(1)->OnKey(cusp.host, cusp.list.get(), nullptr, 'S', vcNodeFlag::kCtrl);

    EXPECT_EQ(doc.Undo().GetUndoCount(), 0);
    EXPECT_EQ(two.Undos(), 0);
    EXPECT_EQ(cusp.Undos(), 0);
}

TEST(NodeEdits, DeleteSelectedNodesMergesIntoLinesAndNeedsTwoSpans) {
    Scene s(vcTest::Square(0, 0, 10));
    s.H(1)->SetSelectedFlag(true);
    s.H(2)->SetSelectedFlag(true);
    // Removing (10, 0) and (10, 10) leaves (0, 0) and (0, 10): one line there and one back, which
    // is the least a closed contour can be left with here.
    ASSERT_TRUE(s.list->DeleteSelectedNodes());
    ASSERT_EQ(s.Contour().Count(), 2);
    EXPECT_EQ(s.Contour().GetFirstSpan()->EndPoint2D(), (gePoint2{0, 10}));
    EXPECT_TRUE(s.Contour().IsClosed());
    EXPECT_TRUE(s.list->HasNoWorkingCopy());

    // A Bézier between two selected nodes after an unselected one straightens.
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{0, 0}, gePoint2{10, 0});
    c->BezierTo(gePoint2{20, 0}, gePoint2{12, 5}, gePoint2{18, 5});
    c->LineTo(gePoint2{30, 0});
    Scene b(std::move(c));
    b.list->DeselectAll();
    // Handle numbers are not node numbers here, as the Bézier puts its two control points between
    // the nodes. The nodes are therefore picked by kind and index.
    for (int i = 0; i < b.list->GetCount(); ++i)
        if (b.H(i)->IsNode() && (b.H(i)->GetIndex() == 1 || b.H(i)->GetIndex() == 2)) b.H(i)->SetSelectedFlag(true);
    ASSERT_TRUE(b.list->DeleteSelectedNodes());
    EXPECT_FALSE(b.Contour().ContainsBeziers());

    Scene one(vcTest::Open({{0, 0}, {10, 0}}));
    one.H(0)->SetSelectedFlag(true);
    one.H(1)->SetSelectedFlag(true);
    // A contour of one span has nothing to merge, even with both of its nodes selected.
    EXPECT_FALSE(one.list->DeleteSelectedNodes());
}

TEST(NodeEdits, SmoothSelectedNodesTurnsLinesIntoAlignedBeziers) {
    Scene s(vcTest::Open({{0, 0}, {10, 0}, {10, 10}, {20, 10}}));
    s.H(1)->SetSelectedFlag(true);
    s.H(2)->SetSelectedFlag(true);
    // The first and last lines touch one selected node each and the middle one touches both, so
    // all three become Béziers while their number stays at three.
    ASSERT_TRUE(s.list->SmoothSelectedNodes());
    EXPECT_EQ(s.Contour().Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.Contour().GetSpanAt(i)->IsBezierType());
    for (int node = 1; node <= 2; ++node) {
        const geVector2 in = s.Contour().GetSpanAt(node - 1)->EndVector(true);
        const geVector2 out = s.Contour().GetSpanAt(node)->StartVector(true);
        // Zero means that the tangents on both sides of the node are parallel.
        EXPECT_NEAR(in.x * out.y - in.y * out.x, 0.0, 1e-9);
    }
    // Already smooth: nothing more changes.
    s.Rebuild();
    // After the rebuild handle 3 is the first inner node, as the first span's two control points
    // now come before it.
    s.H(3)->SetSelectedFlag(true);
    EXPECT_FALSE(s.list->SmoothSelectedNodes());
}

TEST(NodeEdits, NodeMenuIsGreyedForTheNodeAndItsCommandsRun) {
    Scene s(vcTest::Open({{0, 0}, {10, 0}, {10, 10}}));
    // Stands for the user's choice and must be set before the click, since the menu answers at
    // once.
    s.host.answer = vcNodeCommand::kDeleteNode;
    ASSERT_TRUE(s.H(1)->OnRightClick(s.host, s.list.get(), nullptr, 0, {40, 50}, {10, 0}));
    EXPECT_EQ(s.host.menus, (std::vector<int>{vcNodeMenu::kNode}));
    // The menu opens 2 pixels to the right of the click and 2 below it.
    EXPECT_EQ(s.host.lastAt, (vcPixel{42, 52}));
    // Asserted so that the index below cannot run past the end of the list.
    ASSERT_GE(s.host.lastLooks.size(), 2u);
    EXPECT_EQ(s.host.lastLooks[1].command, vcNodeCommand::kMakeStart);
    EXPECT_TRUE(s.host.lastLooks[1].greyed);  // an inner node of an open contour
    EXPECT_EQ(s.Contour().Count(), 1);
    // Named after the command ("Delete Nodes"), not "Move Nodes".
    EXPECT_EQ(s.doc.Undo().GetUndoState(0)->GetKind(), vcNodeUndo::kDeleteNodes);

    s.Rebuild();
    s.host.answer = vcNodeCommand::kLeaveNodeEditing;
    // Leaving node editing changes no contour, so the click returns false. The switch is not
    // carried out here but posted as a command.
    EXPECT_FALSE(s.H(0)->OnRightClick(s.host, s.list.get(), nullptr, 0, {0, 0}, {0, 0}));
    EXPECT_EQ(s.host.posted, (std::vector<int>{vcNodeCommand::kNodeEditingSwitch}));

    // The node dialog: an entered position moves the node in one step.
    s.host.entered = gePoint2{3, 4};
    // One span is left after the deletion, so handle 1 is now the end node.
    ASSERT_TRUE(s.H(1)->OnKey(s.host, s.list.get(), nullptr, 'X', 0));
    EXPECT_EQ(s.Contour().EndPoint2D(), (gePoint2{3, 4}));
    // Index 0 is the latest undo state: it named the deletion before and names the move now.
    EXPECT_EQ(s.doc.Undo().GetUndoState(0)->GetKind(), vcNodeUndo::kNodePosition);
}

TEST(NodeEdits, CurveMenuGreysTheSpansOwnKind) {
    Scene s(vcTest::Square(0, 0, 10));
    s.host.answer = vcNodeCommand::kToArc;
    vcCadContourHitInfo hit = SpanHit(s.object, 0, 0.5);
    // The menu's looks are recorded before the chosen command runs, so they show the span as a
    // line although it is an arc by the end.
    ASSERT_TRUE(s.list->OnCurveRightClick(s.host, &hit, nullptr, 0, {5, 5}, {5, 0}));
    EXPECT_EQ(s.host.menus, (std::vector<int>{vcNodeMenu::kCurve}));
    ASSERT_GE(s.host.lastLooks.size(), 3u);
    EXPECT_TRUE(s.host.lastLooks[0].greyed);   // to line, on a line
    EXPECT_FALSE(s.host.lastLooks[1].greyed);  // to arc
    EXPECT_TRUE(s.Contour().GetFirstSpan()->IsArcType());
}

}  // namespace unity_vcHandleTest
