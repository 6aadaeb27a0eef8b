// Weld, subtract, intersect and exclusive-or of the selected vectors against
// Shapely on the same display points, arcs put back, and the messages and
// undo of the combinations.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "../../geometry/tests/geTestShapes.h"
#include "dcVectorEditingTestSupport.h"
#include "mcMaterialBlock.h"
#include "tpTestSupport.h"
#include "vcCadBitmap.h"
#include "vdSpan.h"

namespace unity_dcVectorEditingCombineTest {

using dcTest::HeldKeys;

// The combinations work at ten times 0.001 mm.
constexpr double kX = 0.01;

// Per case ("case kind"), the objects' rings ("s" subject, "c" clip, each line
// "s <object> x y ...") and our result's rings ("out x y ..."). The subject is
// every ring of every subject object read even-odd as one polygon (so is the
// clip); a weld unites object by object. Prints per case: the area of the
// symmetric difference, the expected perimeter, and how many sample points
// farther than x from both boundaries fall on different sides.
const std::string kCombineOracle = R"(
import sys, random
from shapely.geometry import Polygon, Point
from shapely.ops import unary_union
x = float(sys.argv[1]) if len(sys.argv) > 1 else 0.01
def evenodd(rings):
    g = Polygon()
    for r in rings:
        if len(r) >= 3:
            g = g.symmetric_difference(Polygon(r).buffer(0))
    return g
cases = []
for line in sys.stdin:
    p = line.split()
    if not p:
        continue
    if p[0] == 'case':
        cases.append({'kind': int(p[1]), 's': {}, 'c': {}, 'out': []})
    elif p[0] == 'out':
        v = list(map(float, p[1:]))
        cases[-1]['out'].append(list(zip(v[0::2], v[1::2])))
    else:
        v = list(map(float, p[2:]))
        cases[-1][p[0]].setdefault(p[1], []).append(list(zip(v[0::2], v[1::2])))
rng = random.Random(5)
for c in cases:
    objects = [evenodd(r) for r in c['s'].values()]
    clip = evenodd([r for rs in c['c'].values() for r in rs])
    if c['kind'] == 0:
        want = unary_union(objects + [clip])
    else:
        subject = evenodd([r for rs in c['s'].values() for r in rs])
        want = [None, subject.difference(clip), subject.intersection(clip), subject.symmetric_difference(clip)][c['kind']]
    got = evenodd(c['out'])
    minx, miny, maxx, maxy = unary_union(objects + [clip]).bounds
    wrong = 0
    for i in range(400):
        pt = Point(rng.uniform(minx, maxx), rng.uniform(miny, maxy))
        if want.boundary.distance(pt) > x and got.boundary.distance(pt) > x and want.contains(pt) != got.contains(pt):
            wrong += 1
    print(want.symmetric_difference(got).area, want.length, wrong)
)";

// Every test starts from the fresh document of EditingTest plus a known material block. The two
// writers turn contours into the text lines that kCombineOracle reads: inputs go through
// WriteObject, results through WriteRing.
class CombineTest : public dcTest::EditingTest {
protected:
    void SetUp() override {
        EditingTest::SetUp();
        GetAppMaterialBlock().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    }
    // The line is the tag followed directly by coordinates, because the oracle reads an "out" line
    // from its second word on. Subject and clip lines need an object number in that place, so they
    // go through WriteObject.
    static void WriteRing(std::ostream& out, const std::string& tag, const vdContour& contour, double tolerance) {
        std::vector<gePoint2> points;
        const int n = contour.Polygonize(points, tolerance);
        out << tag;
        for (int i = 0; i < n; ++i) out << ' ' << points[static_cast<std::size_t>(i)].x << ' ' << points[static_cast<std::size_t>(i)].y;
        out << '\n';
    }
    // The rings of an object at the combinations' display tolerance.
    static void WriteObject(std::ostream& out, const std::string& tag, int index, vcCadObject* object) {
        vdContourGroup copy(true);
        bool exact = true;
        // Two tolerances are at work: the contours are copied at kX / 100, which is 0.0001, and
        // flattened afterwards at kX, which is 0.01. The exact flag is filled in but not looked
        // at.
        object->AddContourCopy(&copy, kX / 100, &exact);
        // GetNext moves p on, which is why the loop header has no step of its own.
        for (auto p = copy.GetHeadPosition(); p;) {
            const vdContour* c = vdContourGroup::GetNext(p);
            std::vector<gePoint2> points;
            const int n = c->Polygonize(points, kX);
            // All rings of a group go out under the same number, so the oracle's even-odd reading
            // makes a hole of the inner ring instead of a second filled shape.
            out << tag << ' ' << index;
            for (int i = 0; i < n; ++i) out << ' ' << points[static_cast<std::size_t>(i)].x << ' ' << points[static_cast<std::size_t>(i)].y;
            out << '\n';
        }
    }
    // Both stars are built around the same centre, the outer one from the values 4 and 7 and the
    // inner one from 1 and 2, so the second ring lies inside the first and the group reads as one
    // shape with a hole.
    vcCadObject* AddStarWithHole(std::mt19937& rng, gePoint2 c) {
        auto group = std::make_unique<vcCadObjectGroup>();
        group->AddObject(std::make_unique<vcCadContour>(tp::testing::MakeRing(tp::testing::MakeRandomStar(rng, c, 12, 4, 7))));
        group->AddObject(
            std::make_unique<vcCadContour>(tp::testing::MakeRing(tp::testing::MakeRandomStar(rng, c, 6, 1, 2))));
        return AddObject(std::move(group));
    }
};

TEST_F(CombineTest, EveryKindMatchesShapelyOnRandomPolygonsWithHoles) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::ostringstream input;
    // Seventeen significant digits carry a double through text and back unchanged, so the oracle
    // judges the same coordinates the test wrote.
    input.precision(17);
    int cases = 0;
    for (int kind = 0; kind < 4; ++kind) {
        for (int seed = 0; seed < 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " seed " << seed);
            // The selection is emptied before the objects are deleted, so it does not go on
            // pointing at them.
            doc->ClearSelection();
            layer->DeleteAllObjects();
            // Each pair of kind and seed gets a generator of its own: kind 2 with seed 3 starts
            // from 203. A failing case can therefore be repeated without running the others.
            std::mt19937 rng(static_cast<unsigned>(100 * kind + seed));
            std::uniform_real_distribution<double> at(20, 30);
            std::vector<vcCadObject*> objects;
            objects.push_back(AddStarWithHole(rng, {at(rng), at(rng)}));
            for (int k = 0; k < 3; ++k) {
                // Inside the braces x is drawn before y, and both before the star's own random
                // numbers, so reordering this expression changes the shapes.
                objects.push_back(Add(tp::testing::MakeRing(tp::testing::MakeRandomStar(rng, {at(rng), at(rng)}, 9, 2, 6))));
            }
            // The inputs have to be written before CombineSelection runs, because a combination
            // replaces the selected objects and the pointers in objects may then be dead.
            input << "case " << kind << '\n';
            for (std::size_t i = 0; i < objects.size(); ++i) {
                // The object selected last is the clip. With four objects, numbers 0 to 2 become
                // "s" lines and number 3 the "c" line.
                WriteObject(input, i + 1 < objects.size() ? "s" : "c", static_cast<int>(i), objects[i]);
            }
            if (!doc->CombineSelection(kind)) {
                // Only an empty answer may fail, and it says so.
                EXPECT_EQ(MessageTexts(), Texts({110}));
                // The message is removed so that the next refused case is compared with its own
                // message alone.
                appShell.ClearRecords();
            }
            // Results are flattened at 0.0001, a hundredth of kX, so the chords that replace arcs
            // add next to nothing to the measured difference.
            for (vcCadObject* o : Selected()) WriteRing(input, "out", *o->GetContour(), kX / 100);
            EXPECT_EQ(Undo().GetBatchDepth(), 0);
            ++cases;
        }
    }
    // No tolerance is handed over here, so the script falls back to its own x of 0.01. That
    // default has to stay equal to kX.
    const auto result = tp::testing::RunPython(kCombineOracle, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    for (int i = 0; i < cases; ++i) {
        double area = -1, perimeter = 0;
        int wrong = -1;
        ASSERT_TRUE(lines >> area >> perimeter >> wrong) << "case " << i;
        // An outline that is off by kX along its whole length encloses a strip of about kX times
        // the perimeter. For a perimeter of 80 the limit is 0.8.
        EXPECT_LE(area, kX * perimeter) << "case " << i;
        // The area limit alone could hide a small lost piece on a long outline. The sample points
        // catch that, since they count only where they are clear of both boundaries.
        EXPECT_EQ(wrong, 0) << "case " << i;
    }
}

TEST_F(CombineTest, ACircleWeldedToASquareKeepsItsArcs) {
    // The circle spans 15 to 25 in both directions, and the square covers x from 20 to 30 and y
    // from 15 to 25. The right half of the circle disappears inside the square, so the arcs of the
    // weld come from the left half.
    Add(tp::testing::MakeCircle(20, 20, 5));
    Add(vcTest::Square(20, 15, 10));
    const auto before = LayerBytes();
    ASSERT_TRUE(doc->CombineSelection(0));
    const std::vector<vcCadObject*> objects = OnLayer();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(Selected(), objects);
    const vdContour* welded = objects[0]->GetContour();
    ASSERT_TRUE(welded->IsClosed());
    int arcs = 0;
    for (auto p = welded->GetHeadPosition(); p;) {
        const vdSpan* span = welded->GetNext(p);
        if (span->Type() == +vdSpanType::Arc) {
            ++arcs;
            // On the circle within x.
            const gePoint2 s = span->StartPoint2D();
            EXPECT_NEAR(std::hypot(s.x - 20, s.y - 20), 5.0, kX);
        }
    }
    // The number of arcs is left open, because the half circle may come back as one span or as
    // several.
    EXPECT_GE(arcs, 1);
    EXPECT_EQ(Undo().GetUndoState(0)->GetKind(), 310);
    EXPECT_EQ(Undo().GetUndoCount(), 1);
    ASSERT_TRUE(UndoLast());
    EXPECT_EQ(dcTest::FirstDifference(LayerBytes(), before), "");
}

// The selection read-out is brought up to date with the objects that replaced the
// selection, for one result and for several, and for the clipping kinds too.
TEST_F(CombineTest, TheSelectionReadOutCountsWhatTheCombineLeftSelected) {
    struct Case {
        int kind;
        double secondX;
        std::size_t selected;
    };
    // The first square covers x from 0 to 10. A second one at 5 overlaps it, so a weld gives one
    // 15 x 10 shape, subtracting leaves 0 to 5 and intersecting 5 to 10. At 20 the two stay apart
    // and the weld selects two.
    const Case cases[] = {{0, 5, 1}, {0, 20, 2}, {1, 5, 1}, {2, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Results of earlier rounds stay on the layer. That does no harm, because the counts below
        // look at the selection and not at the layer.
        doc->GetSelection()->Clear();
        Add(vcTest::Square(0, 0, 10));
        Add(vcTest::Square(c.secondX, 0, 10));
        std::vector<int> readOuts;
        documentShell.onSelectionInfo = [&] { readOuts.push_back(doc->GetSelection()->GetCount()); };
        ASSERT_TRUE(doc->CombineSelection(c.kind));
        // The callback refers to readOuts by reference, so it must not outlive this round.
        documentShell.onSelectionInfo = nullptr;
        EXPECT_EQ(Selected().size(), c.selected);
        ASSERT_FALSE(readOuts.empty());
        // Read-outs in the middle of the operation may show other counts. The last one is what
        // stays on display, so that is the one compared.
        EXPECT_EQ(readOuts.back(), static_cast<int>(c.selected));
    }
}

TEST_F(CombineTest, WeldingVectorsApartGivesTwoSelectedContours) {
    Add(vcTest::Square(0, 0, 10));
    Add(vcTest::Square(20, 0, 10));
    ASSERT_TRUE(doc->CombineSelection(0));
    EXPECT_EQ(OnLayer().size(), 2u);
    EXPECT_EQ(Selected().size(), 2u);
}

TEST_F(CombineTest, SubtractKeepsTheClipOnlyWithShift) {
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "shift" : "no shift");
        doc->ClearSelection();
        layer->DeleteAllObjects();
        // The undo count of 1 expected below holds in the second round only if the first round's
        // entry is gone.
        Undo().ClearUndoHistory();
        Add(vcTest::Square(0, 0, 10));
        vcCadContour* clip = Add(vcTest::Square(5, 5, 10));
        // The id is taken while the clip certainly exists. Afterwards the object may be deleted
        // and its address used again, so looking for the pointer would prove nothing.
        const utUuid clipId = clip->GetId();
        HeldKeys() = shift ? unsigned{dcKeyShift} : 0u;
        const auto before = LayerBytes();
        ASSERT_TRUE(doc->CombineSelection(1));
        bool clipThere = false;
        for (vcCadObject* o : OnLayer()) clipThere = clipThere || o->GetId() == clipId;
        EXPECT_EQ(clipThere, shift);
        // Subtracting the square at (5, 5) leaves one L-shaped contour. With shift held the clip
        // stays on the layer but is not selected, so the count is 1 both times.
        EXPECT_EQ(Selected().size(), 1u);
        EXPECT_EQ(Undo().GetUndoCount(), 1);
        EXPECT_EQ(Undo().GetUndoState(0)->GetKind(), 311);
        ASSERT_TRUE(UndoLast());
        EXPECT_EQ(dcTest::FirstDifference(LayerBytes(), before), "");
    }
}

TEST_F(CombineTest, RefusalsSayWhyAndChangeNothing) {
    Add(vcTest::Square(0, 0, 10));
    EXPECT_FALSE(doc->CombineSelection(0));
    EXPECT_EQ(MessageTexts(), Texts({109}));
    appShell.ClearRecords();

    // Apart, they have no intersection.
    Add(vcTest::Square(20, 0, 10));
    // Taken after the second square is added, so the comparison covers the refused intersection
    // and not the setup.
    const auto before = LayerBytes();
    EXPECT_FALSE(doc->CombineSelection(2));
    EXPECT_EQ(MessageTexts(), Texts({110}));
    EXPECT_EQ(LayerBytes(), before);
    EXPECT_EQ(Undo().GetUndoCount(), 0);

    // An object that is no contour cannot be combined.
    appShell.ClearRecords();
    AddObject(std::make_unique<vcCadBitmap>());
    const auto withBitmap = LayerBytes();
    EXPECT_FALSE(doc->CombineSelection(0));
    EXPECT_EQ(LayerBytes(), withBitmap);
    EXPECT_EQ(Undo().GetUndoCount(), 0);
    // A batch left open by the refusal would swallow the undo entries of whatever is done next, so
    // the depth is checked as well as the count.
    EXPECT_EQ(Undo().GetBatchDepth(), 0);
    doc->DetachView(&view);
    EXPECT_FALSE(doc->CombineSelection(0));
}

}  // namespace unity_dcVectorEditingCombineTest
