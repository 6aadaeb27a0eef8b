// The offset and join forms' models on a real document: the offset against
// Shapely's buffer, one undo step per apply with the layers' stored bytes given
// back, the counts the join form shows, refusals and the profile.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "../../../geometry/tests/geTestShapes.h"
#include "apCommandChecks.h"
#include "tpTestSupport.h"
#include "utProfile.h"
#include "vcCadObjectGroup.h"
#include "vcJoinFormModel.h"
#include "vcOffsetFormModel.h"
#include "vcSelectToolTestSupport.h"
#include "vdContour.h"

namespace unity_vcOffsetJoinFormModelsTest {

namespace {

// Fixture for the offset and join forms' models. Tests place contours in the active layer and
// usually select them, apply a form, then look at the layer, the undo count, the recorded messages
// and the caught beeps. The offset form's distance and mode are shared by the whole process, so
// they are reset before and after each test; otherwise a value typed in one test would carry over
// into the next.
class OffsetJoinTest : public vcSelectToolTestSupport::SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        // The hook captures this fixture, so TearDown has to remove it before the fixture goes
        // away.
        apSetBeepHook([this](int hz, int ms) { beeps.push_back({hz, ms}); });
        COffsetFormModel::ResetProcessValues();
    }
    void TearDown() override {
        COffsetFormModel::ResetProcessValues();
        apSetBeepHook(nullptr);
        SelectToolTest::TearDown();
    }
    vcCadLayer& Layer() { return *doc->GetCadLayerManager().GetActiveLayer(); }
    // The returned pointer is for looking the object up later, not for owning it. Objects are
    // selected unless the caller says otherwise, because the forms work on the selection.
    vcCadObject* Add(std::unique_ptr<vdContour> c, bool select = true) {
        auto* o = new vcCadContour(std::move(c));
        Layer().AddObject(o, true);
        if (select) Sel().Add(o, true, false);
        return o;
    }
    vcCadObject* AddLine(gePoint2 a, gePoint2 b) { return Add(tp::testing::MakeCheckedPolyline({a, b}, 0.001)); }
    // A copy in layer order. Callers can change the layer while walking it, and can find newly
    // added objects by index from the old count onwards.
    std::vector<vcCadObject*> Objects() {
        std::vector<vcCadObject*> v;
        Layer().GetObjects().ForEach([&](vcCadObject* o) { v.push_back(o); });
        return v;
    }
    int UndoCount() { return doc->GetUndoManager()->GetUndoCount(); }
    std::vector<unsigned> MessageTypes() {
        std::vector<unsigned> v;
        for (const auto& m : appShell.Messages()) v.push_back(m.type);
        return v;
    }
    // One new undo entry; undo gives the stored layers back, redo the result
    // (redoBytes: byte for byte; otherwise the same objects, and undo again gives
    // the layers back).
    template <class Apply>
    void ExpectOneUndoStep(Apply apply, bool redoBytes) {
        // The ASSERT checks here leave only this helper, not the test that called it, so the
        // caller's later checks still run after a failure.
        const auto before = dcTest::DocumentLayerBytes(*doc);
        const int undo = UndoCount();
        ASSERT_TRUE(apply());
        EXPECT_EQ(UndoCount(), undo + 1);
        const auto after = dcTest::DocumentLayerBytes(*doc);
        const std::size_t objects = Objects().size();
        // Without this, an apply that returned true but changed nothing would pass the undo
        // comparisons below.
        EXPECT_NE(after, before);
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
        ASSERT_TRUE(doc->GetUndoManager()->RedoLastState(doc.get()));
        EXPECT_EQ(Objects().size(), objects);
        if (redoBytes) {
            EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), after);
            return;
        }
        // Where the redone bytes may differ, a second undo shows that the redone state still leads
        // back to exactly the old layers. The last redo leaves the document with the result
        // applied, as on the byte-for-byte path, so callers can go on to check the result.
        ASSERT_TRUE(doc->GetUndoManager()->UndoLastState(doc.get()));
        EXPECT_EQ(dcTest::DocumentLayerBytes(*doc), before);
        ASSERT_TRUE(doc->GetUndoManager()->RedoLastState(doc.get()));
    }

    std::vector<std::pair<int, int>> beeps;
};

// Writes one line: the tag, then x y pairs. The tag has to be "src" or "out", because the script
// uses the first word as the key of the list it appends to. The number of digits is whatever the
// caller set on the stream.
void WriteRing(std::ostringstream& os, const char* tag, const vdContour& c) {
    std::vector<gePoint2> pts;
    const int n = c.Polygonize(pts, 2e-4);
    os << tag;
    for (int i = 0; i < n; ++i) os << ' ' << pts[i].x << ' ' << pts[i].y;
    os << '\n';
}

// Input: "case d join" then "src" and "out" rings (x y pairs); prints, per case,
// the area of the symmetric difference of our region and Shapely's buffer of the
// sources (rings combined even-odd) and the buffer's perimeter.
const char* const kBufferOracle = R"(
import sys
from shapely.geometry import Polygon
def region(rings):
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
        cases.append({'d': float(p[1]), 'mitre': p[2] == 'mitre', 'src': [], 'out': []})
    else:
        v = list(map(float, p[1:]))
        cases[-1][p[0]].append(list(zip(v[0::2], v[1::2])))
for c in cases:
    src = region(c['src'])
    if c['mitre']:
        want = src.buffer(c['d'], join_style=2, mitre_limit=5.0)
    else:
        want = src.buffer(c['d'], resolution=128)
    got = region(c['out'])
    print(want.symmetric_difference(got).area, want.length)
)";

}  // namespace

// ---- offset ------------------------------------------------------------------------------

TEST_F(OffsetJoinTest, OffsetMatchesShapelyBufferOnPolygonsWithIslands) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // The fixed seed gives the same shapes on every run. The two small shapes are centred about 6
    // units from the middle of the large one, and the script's even-odd combination turns them
    // into holes, so an outward offset has to shrink them.
    std::mt19937 rng(73110);
    std::vector<std::unique_ptr<vdContour>> shapes;
    shapes.push_back(tp::testing::MakeRing(tp::testing::MakeRandomStar(rng, {50, 25}, 17, 12, 20), 0.0001));
    shapes.push_back(tp::testing::MakeRing(tp::testing::MakeRandomStar(rng, {44, 25}, 7, 1.5, 3), 0.0001));
    shapes.push_back(tp::testing::MakeRing(tp::testing::MakeRandomStar(rng, {56, 27}, 6, 1.5, 3), 0.0001));
    std::vector<vcCadObject*> sources;
    for (auto& s : shapes) sources.push_back(Add(std::move(s)));
    struct Case {
        int mode;
        double typed;
        bool sharp;
    };
    // The typed sign is ignored: the radio buttons alone give the direction.
    const Case cases[] = {{0, 1.5, false}, {1, -0.7, false}, {0, -2.0, true}, {1, 0.5, true}};
    std::ostringstream input;
    // Seventeen significant digits carry a double through text unchanged, so printing adds no
    // error of its own to the comparison.
    input.precision(17);
    for (const Case& k : cases) {
        // The constructor reads the profile, so the case's mode and distance are set after it.
        COffsetFormModel form;
        COffsetFormModel::OffsetMode() = k.mode;
        COffsetFormModel::SetDistanceField(k.typed);
        form.sharpCorners = k.sharp;
        const std::size_t count = Objects().size();
        ASSERT_TRUE(form.ApplyOffset());
        const std::vector<vcCadObject*> now = Objects();
        ASSERT_GT(now.size(), count);
        // Shapely takes the direction from the sign, the form from its mode. Mode 1 with -0.7
        // typed gives -0.7, and mode 0 with -2.0 typed gives 2.0.
        const double d = k.mode == 0 ? std::fabs(k.typed) : -std::fabs(k.typed);
        input << "case " << d << (k.sharp ? " mitre" : " round") << '\n';
        for (vcCadObject* o : sources) WriteRing(input, "src", *o->GetContour());
        // Results are appended, so everything from the old count onwards belongs to this case.
        // They must not be selected, or the next case would offset them together with the three
        // sources.
        for (std::size_t i = count; i < now.size(); ++i) {
            EXPECT_FALSE(Sel().IsMember(now[i]));
            WriteRing(input, "out", *now[i]->GetContour());
        }
        // The sources stay selected and unchanged.
        for (vcCadObject* o : sources) EXPECT_TRUE(Sel().IsMember(o));
    }
    const auto result = tp::testing::RunPython(kBufferOracle, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream lines(result.out);
    // The offset's working tolerance: 100 × the contours' own 0.0001.
    const double t = 0.01;
    // The script prints one line per case in input order, so the cases are walked again in step
    // with its output.
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.mode << " " << k.typed << (k.sharp ? " sharp" : ""));
        double sym = -1, perimeter = 0;
        ASSERT_TRUE(lines >> sym >> perimeter);
        // An outline that is off by up to t everywhere differs by an area of about t times its
        // length. For a perimeter of 100 that allows an area of 1.
        EXPECT_LE(sym, t * perimeter);
    }
}

TEST_F(OffsetJoinTest, OffsetIsOneUndoStepAndRefusesWhatItCannotDo) {
    Add(tp::testing::MakeSquare(10, 10, 10));
    COffsetFormModel form;
    COffsetFormModel::SetDistanceField(-2);
    EXPECT_EQ(COffsetFormModel::OffsetDistance(), 2);
    // Twice: two sets, the last taken back in one step.
    ASSERT_TRUE(form.ApplyOffset());
    // A redone offset comes back without its contour's cached area, which is
    // stored with it: same objects, not the same bytes. Undo is exact.
    ExpectOneUndoStep([&] { return form.ApplyOffset(); }, false);
    // The square plus two offsets: the helper ends on a redo, so the second offset is back in the
    // layer.
    EXPECT_EQ(Objects().size(), 3u);
    EXPECT_EQ(ProfileGetString("Offset", "OffsetDistance", ""), "2.0000000000");
    EXPECT_EQ(ProfileGetInt("Offset", "OffsetMode", -1), 0);

    // Refusals come in two kinds: an unusable distance beeps and shows no message, while a
    // selection that gives no result shows a message and does not beep.
    struct Refusal {
        const char* name;
        double distance;
        int mode;
        bool selected;
        int beeps;
        std::vector<unsigned> messages;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const Refusal refusals[] = {
        {"zero distance", 0.0, 0, true, 1, {}},
        {"not a number", nan, 0, true, 1, {}},
        {"infinite", inf, 1, true, 1, {}},
        {"nothing selected", 1.0, 0, false, 0, {0x80}},
        {"inwards beyond the shape", 6.0, 1, true, 0, {0x80}},
    };
    // The successful offsets above stored a distance. Emptying it lets the last check in the loop
    // catch a refused apply that still writes to the profile.
    ProfileWriteString("Offset", "OffsetDistance", "");
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        beeps.clear();
        appShell.ClearRecords();
        Sel().Clear();
        // The front object is the original square. Its side is 10, so moving every side inwards by
        // 6 leaves nothing.
        if (r.selected) Sel().Add(Objects().front(), true, false);
        // Written through the reference and not with SetDistanceField, so that ApplyOffset itself
        // meets the zero, the NaN and the infinity.
        COffsetFormModel::OffsetDistance() = r.distance;
        COffsetFormModel::OffsetMode() = r.mode;
        const int undo = UndoCount();
        const std::size_t count = Objects().size();
        EXPECT_FALSE(form.ApplyOffset());
        EXPECT_EQ(UndoCount(), undo);
        EXPECT_EQ(Objects().size(), count);
        EXPECT_EQ(static_cast<int>(beeps.size()), r.beeps);
        if (r.beeps) {
            EXPECT_EQ(beeps.front(), std::make_pair(3000, 250));
        }
        EXPECT_EQ(MessageTypes(), r.messages);
        EXPECT_EQ(ProfileGetString("Offset", "OffsetDistance", ""), "");
    }
}

TEST_F(OffsetJoinTest, OffsetProfileValuesThatAreNotFiniteKeepTheLastValues) {
    ProfileWriteString("Offset", "OffsetDistance", "nan");
    ProfileWriteInt("Offset", "OffsetMode", 7);
    ProfileWriteBool("Offset", "SharpOffsetCorners", true);
    // Set before the form is built, because the constructor is what reads the profile; the 3
    // stands for the value left by an earlier form.
    COffsetFormModel::OffsetDistance() = 3;
    COffsetFormModel form;
    EXPECT_EQ(COffsetFormModel::OffsetDistance(), 3);
    EXPECT_EQ(COffsetFormModel::OffsetMode(), 0);
    EXPECT_TRUE(form.sharpCorners);
    // A stored negative distance is refused, not stripped of its sign as a typed one is: the value
    // stays 3 and does not become 4.
    ProfileWriteString("Offset", "OffsetDistance", "-4");
    COffsetFormModel again;
    EXPECT_EQ(COffsetFormModel::OffsetDistance(), 3);
}

// ---- join --------------------------------------------------------------------------------

TEST_F(OffsetJoinTest, JoinCountsFollowTheSelection) {
    struct Case {
        const char* name;
        std::vector<std::pair<gePoint2, gePoint2>> lines;
        bool closedSquare;
        JoinFormModel::Counts want;
        bool enabled;
    };
    // The counts read shown, open before, closed before, open after, closed after. Gaps of 0.005
    // and 0.002 are within the default tolerance of 0.01 and close up; a gap of 0.5 is not, so two
    // open vectors stay two. Joining is enabled only in the rows where it would change the counts.
    const Case cases[] = {
        {"two lines end to end", {{{0, 0}, {10, 0}}, {{10.005, 0}, {20, 0}}}, false, {true, 2, 0, 1, 0}, true},
        {"four sides of a square",
         {{{0, 0}, {10, 0}}, {{10, 0}, {10, 10}}, {{10, 10.002}, {0, 10}}, {{0, 10}, {0, 0}}},
         false,
         {true, 4, 0, 0, 1},
         true},
        {"ends too far apart", {{{0, 0}, {10, 0}}, {{10.5, 0}, {20, 0}}}, false, {true, 2, 0, 2, 0}, false},
        {"a closed square only", {}, true, {true, 0, 1, 0, 1}, false},
        {"nothing", {}, false, {}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sel().Clear();
        // The selection is emptied first so that it holds no pointer to a deleted object. The
        // comma makes the layer let go of each object before it is deleted, and the loop runs over
        // a copy of the list.
        for (vcCadObject* o : Objects()) Layer().RemoveObject(o), delete o;
        JoinFormModel form;
        for (const auto& [a, b] : k.lines) AddLine(a, b);
        if (k.closedSquare) Add(tp::testing::MakeSquare(40, 0, 5));
        form.AnalyseSelection();
        const JoinFormModel::Counts& c = form.GetCounts();
        EXPECT_EQ(c.shown, k.want.shown);
        EXPECT_EQ(c.openBefore, k.want.openBefore);
        EXPECT_EQ(c.closedBefore, k.want.closedBefore);
        EXPECT_EQ(c.openAfter, k.want.openAfter);
        EXPECT_EQ(c.closedAfter, k.want.closedAfter);
        EXPECT_EQ(form.JoinEnabled(), k.enabled);
    }
}

TEST_F(OffsetJoinTest, JoinReplacesTheSourcesInOneUndoStep) {
    const gePoint2 p[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The modulo wraps the fourth line back to the first corner, so the four lines meet end to
    // end.
    for (int i = 0; i < 4; ++i) AddLine(p[i], p[(i + 1) % 4]);
    vcCadObject* apart = AddLine({30, 0}, {40, 0});
    JoinFormModel form;
    form.AnalyseSelection();
    EXPECT_EQ(form.GetCounts().openBefore, 5);
    // Unlike the offset, a redone join has to match byte for byte.
    ExpectOneUndoStep([&] { return form.ApplyJoin(); }, true);
    // The square is one closed vector; the lone line was taken out and put back as it was.
    const std::vector<vcCadObject*> now = Objects();
    ASSERT_EQ(now.size(), 2u);
    int closed = 0;
    for (vcCadObject* o : now) closed += o->GetContour()->IsClosed() ? 1 : 0;
    EXPECT_EQ(closed, 1);
    (void)apart;
    EXPECT_TRUE(Sel().IsEmpty());
    EXPECT_FALSE(form.GetCounts().shown);
    EXPECT_FALSE(form.JoinEnabled());
    // ApplyJoin stores the tolerance itself; nothing in this test calls SaveTolerance.
    EXPECT_EQ(ProfileGetString("JoinVectors", "ToleranceInMM", ""), "0.0100000000");
}

TEST_F(OffsetJoinTest, JoinTakesGroupsOutOfTheSelectionAtOnce) {
    // The form exists before anything is selected and AnalyseSelection is not called, so the
    // checks below pass only if the form reacts to selection changes on its own.
    JoinFormModel form;
    auto group = std::make_unique<vcCadObjectGroup>();
    std::unique_ptr<vcCadObject> member = std::make_unique<vcCadContour>(tp::testing::MakeSquare(0, 0, 5));
    group->AddObject(member);
    vcCadObjectGroup* g = group.release();
    Layer().AddObject(g, true);
    AddLine({20, 0}, {30, 0});
    Sel().Add(g, true, false);
    EXPECT_FALSE(Sel().IsMember(g));
    // What remains is the line. The group's square is not selected in the group's place.
    EXPECT_EQ(Sel().GetCount(), 1);
    EXPECT_EQ(form.GetCounts().openBefore, 1);
}

TEST_F(OffsetJoinTest, JoinToleranceIsStoredInMillimetresAndMustBePositive) {
    // In an inch job the form works in inches while the profile keeps millimetres: the default
    // 0.01 mm loads as about 0.000394, and 0.001 inch is stored as 0.0254.
    GetAppMaterialBlock().InMM = false;
    {
        JoinFormModel form;
        form.LoadTolerance();
        EXPECT_NEAR(form.tolerance, 0.01 * 0.03937007874, 1e-15);
        form.tolerance = 0.001;
        form.SaveTolerance();
        EXPECT_EQ(ProfileGetString("JoinVectors", "ToleranceInMM", ""), "0.0254000000");
        form.LoadTolerance();
        EXPECT_NEAR(form.tolerance, 0.001, 1e-12);
    }
    GetAppMaterialBlock().InMM = true;
    // The two lines touch exactly, so they could be joined at any valid tolerance, and only the
    // bad value can be the cause of a refusal.
    AddLine({0, 0}, {10, 0});
    AddLine({10, 0}, {20, 0});
    // NaN compares false with everything, so a plain test for "zero or less" would let it through;
    // infinity is positive and would pass such a test too.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        JoinFormModel form;
        form.tolerance = bad;
        form.AnalyseSelection();
        EXPECT_FALSE(form.GetCounts().shown);
        EXPECT_FALSE(form.JoinEnabled());
        const int undo = UndoCount();
        EXPECT_FALSE(form.ApplyJoin());
        EXPECT_EQ(UndoCount(), undo);
        EXPECT_EQ(Objects().size(), 2u);
    }
    // An infinite stored value is not taken over: the form is left with the default of 0.01, in
    // millimetres again since the unit was switched back above.
    ProfileWriteString("JoinVectors", "ToleranceInMM", "inf");
    JoinFormModel form;
    form.LoadTolerance();
    EXPECT_EQ(form.tolerance, 0.01);
}

}  // namespace unity_vcOffsetJoinFormModelsTest
