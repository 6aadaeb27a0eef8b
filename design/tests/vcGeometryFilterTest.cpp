/*
 * Checks how vcGeometryFilter is stored in a parameter list and in an archive, when it counts as
 * active, and which vectors it picks from a layer manager. The unit in force comes from a callback
 * that the fixture points at a flag, so a test changes from millimetres to inches by clearing that
 * flag before it loads or sets up a filter. The picking tests fill a manager, set the filter's
 * fields and examine the group that CreateEntityGroup returns, where null means that nothing was
 * picked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "utAppShell.h"
#include "utParameterList.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObjectGroup.h"
#include "vcDesignTestSupport.h"
#include "vcGeometryFilter.h"
#include "veEntityGroup.h"

namespace unity_vcGeometryFilterTest {

namespace {
// Units is a plain function with no state of its own, so the flag it reports has to sit at
// namespace scope, where the tests can change it between two calls.
bool g_inMM = true;
bool Units() { return g_inMM; }

class vcGeometryFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Some tests end with the flag set to inches, so it is put back before each one.
        g_inMM = true;
        // The call returns the source it replaces. TearDown needs it, or tests that run later in
        // the same program would go on asking Units.
        before_ = SetAppUnitsSource(&Units);
    }
    // The material block's source, which its library installed as it loaded.
    void TearDown() override { SetAppUnitsSource(before_); }

private:
    utAppUnitsSource before_ = nullptr;
};
}  // namespace

// The names are compared by position, so this fixes their order as well as their spelling. Layer
// names come last, after their count, and are numbered from 0.
TEST_F(vcGeometryFilterTest, KeysInOrderAndUnitsConvertedOnReading) {
    vcGeometryFilter f;
    f.circleDiameter = 6.0;
    f.layerNames = {"Cuts", "Holes"};
    utParameterList p;
    ASSERT_TRUE(f.SaveToParameters(&p));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < p.GetCount(); ++i) names.push_back(p.GetAt(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "_vcgfVersion", "_vcgfInMM", "_vcgfFilterUsed", "_vcgfMixedGroupsOk", "_vcgfAllowOpen",
                         "_vcgfAllowToolDia", "_vcgfSelectOpen", "_vcgfSelectClosed", "_vcgfOnlyOnLayers",
                         "_vcgfSelectCircles", "_vcgfCircMatchAll", "_vcgfMatchToolDia", "_vcgfMatchCircleDia",
                         "_vcgfCircDia", "_vcgfToolDia", "_vcgfCircTol", "_vcgfNumLayers", "_vcgfLayerName0",
                         "_vcgfLayerName1"}));
    // The list was saved in millimetres and is now read in inches, so 6.0 becomes 6.0 *
    // 0.03937007874 = 0.23622047244. The comparison allows only a few units in the last place, so
    // dividing by 25.4 instead would fail. The tolerance 0.01 was not set above and is the
    // filter's default.
    g_inMM = false;
    vcGeometryFilter read;
    ASSERT_TRUE(read.LoadFromParameters(&p));
    EXPECT_DOUBLE_EQ(read.circleDiameter, 6.0 * 0.03937007874);
    EXPECT_DOUBLE_EQ(read.circleTolerance, 0.01 * 0.03937007874);
    EXPECT_EQ(read.layerNames, f.layerNames);
    utParameterList empty;
    EXPECT_FALSE(read.LoadFromParameters(&empty));
    EXPECT_FALSE(vcGeometryFilter::HasStoredSettings(&empty));
}

TEST_F(vcGeometryFilterTest, StoredFormLayoutAndVersion) {
    vcGeometryFilter f;
    f.selectOpen = true;
    f.layerNames = {"A"};
    f.toolDiameter = 3.0;
    const auto bytes = vcTest::Write(&f);
    // The class name is 16 characters long and 6 bytes come before it, so at falls on the first
    // byte of the filter's own data, the version.
    const std::size_t at = vcTest::FindClassTag(bytes, "vcGeometryFilter") + 6 + 16;
    // version, 6 flags, one name (u16 count, wide "A": FF FE FF 01 41 00), 4 flags, 3 doubles
    ASSERT_EQ(bytes.size() - at, 4u + 6 + 2 + 6 + 4 + 24);
    EXPECT_EQ(bytes[at], 1);
    // The six flags follow the four version bytes, so they are at offsets 4 to 9 from at.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4 + static_cast<std::ptrdiff_t>(at),
                                        bytes.begin() + 10 + static_cast<std::ptrdiff_t>(at)),
              (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 0}));
    auto back = vcTest::Read<vcGeometryFilter>(bytes);
    EXPECT_EQ(back->layerNames, f.layerNames);
    EXPECT_EQ(back->toolDiameter, 3.0);
    // Only the version differs in this copy, so the error can come from nothing else.
    auto v2 = bytes;
    vcTest::PatchU32(v2, at, 2);
    EXPECT_EQ(vcTest::ReadError<vcGeometryFilter>(v2), "vcGeometryFilter::Serialize - wrong version");
}

TEST_F(vcGeometryFilterTest, ActiveRules) {
    // Each row starts from a default filter. Row 0 names a layer but selects neither open nor
    // closed vectors, so it is inactive. Row 4 asks for circles without any way to match them and
    // is inactive too, while row 6 does the same but is active through its layer name.
    struct Case {
        bool open, closed, onlyLayers, named, circles, all, matchDia;
        double dia;
        bool active;
    } cases[] = {
        {false, false, true, true, false, true, false, 0, false},
        {true, false, false, false, false, true, false, 0, true},
        {false, false, false, false, false, true, false, 0, false},
        {false, true, false, false, false, true, false, 0, true},
        {false, true, false, false, true, false, false, 0, false},
        {false, true, false, false, true, false, true, 6, true},
        {false, true, true, true, true, false, false, 0, true},
    };
    for (const Case& c : cases) {
        vcGeometryFilter f;
        f.selectOpen = c.open;
        f.selectClosed = c.closed;
        f.onlyOnLayers = c.onlyLayers;
        if (c.named) f.layerNames = {"x"};
        f.selectCircles = c.circles;
        f.matchAllCircles = c.all;
        f.matchCircleDiameter = c.matchDia;
        f.circleDiameter = c.dia;
        // c refers into the array, so the pointer difference is the row number shown on failure.
        EXPECT_EQ(f.IsActive(), c.active) << &c - cases;
    }
}

TEST_F(vcGeometryFilterTest, EntityGroupsOfPickedVectors) {
    vcCadLayerManager m;
    auto* cuts = new vcCadLayer("Cuts");
    auto* other = new vcCadLayer("Other");
    m.AddLayer(cuts, -1);
    m.AddLayer(other, -1);
    m.SetupSheets(2, geBox2{gePoint2{0, 0}, gePoint2{100, 100}}, false);
    auto* closed = new vcCadContour(vcTest::Square(0, 0, 5));
    auto* open = new vcCadContour(vcTest::Open({{0, 0}, {5, 5}}));
    auto* elsewhere = new vcCadContour(vcTest::Square(0, 0, 5));
    auto* onSheet1 = new vcCadContour(vcTest::Square(0, 0, 5));
    cuts->AddObject(closed, true);
    cuts->AddObject(open, true);
    other->AddObject(elsewhere, true);
    cuts->AddObject(onSheet1, true);
    // This square is closed and on the layer Cuts, yet the counts below leave it out because of
    // its sheet.
    onSheet1->SetSheetIndex(1);
    // A group holding one closed and one open vector.
    auto* mixed = new vcCadObjectGroup;
    mixed->AddObject(std::make_unique<vcCadContour>(vcTest::Square(20, 0, 5)));
    mixed->AddObject(std::make_unique<vcCadContour>(vcTest::Open({{20, 0}, {25, 5}})));
    cuts->AddObject(mixed, true);

    vcGeometryFilter f;
    f.selectClosed = true;
    f.onlyOnLayers = true;
    // The layer is called "Cuts", so the match has to ignore case.
    f.layerNames = {"CUTS"};
    // No count can be -1, so the checks below also prove that the call sets both numbers.
    int nOpen = -1, nClosed = -1;
    auto g = f.CreateEntityGroup(&m, nOpen, nClosed);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetCount(), 2);  // the square and the mixed group
    EXPECT_EQ(nOpen, 0);
    EXPECT_EQ(nClosed, 2);
    // With mixed groups refused, the group is dropped whole, even though it holds a closed vector,
    // and only the square is left.
    f.mixedGroupsOk = false;
    g = f.CreateEntityGroup(&m, nOpen, nClosed);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetCount(), 1);
    f.selectOpen = true;
    f.mixedGroupsOk = true;
    f.onlyOnLayers = false;
    g = f.CreateEntityGroup(&m, nOpen, nClosed);
    ASSERT_TRUE(g);
    // The group counts as one object here, but its members are counted singly below: closed, open,
    // elsewhere and mixed make 4, with 2 open vectors and 3 closed ones.
    EXPECT_EQ(g->GetCount(), 4);
    EXPECT_EQ(nOpen, 2);
    EXPECT_EQ(nClosed, 3);
    f.selectOpen = f.selectClosed = false;
    EXPECT_FALSE(f.CreateEntityGroup(&m, nOpen, nClosed));
    EXPECT_FALSE(f.CreateEntityGroup(nullptr, nOpen, nClosed));
}

namespace {
// A circle of four quarter arcs of diameter d centred at (x, 0).
std::unique_ptr<vdContour> ArcCircle(double x, double d) {
    auto c = std::make_unique<vdContour>(0.001);
    const double r = d / 2, q = 0.41421356237309515;
    // The arcs run anticlockwise from the right-hand point. Each starts where the last one ended
    // and the fourth returns to the first point, so the contour is closed, as selectClosed
    // requires.
    c->AppendArc(gePoint2{x + r, 0}, gePoint2{x, r}, q);
    c->AppendArc(gePoint2{x, r}, gePoint2{x - r, 0}, q);
    c->AppendArc(gePoint2{x - r, 0}, gePoint2{x, -r}, q);
    c->AppendArc(gePoint2{x, -r}, gePoint2{x + r, 0}, q);
    return c;
}

// The ellipse form's shape, w by h, centred at (x, 0).
std::unique_ptr<vdContour> BezierEllipse(double x, double w, double h) {
    auto c = std::make_unique<vdContour>(0.001);
    // The handles are scaled from the full width and height, not from the half axes: for w = 10, u
    // is about 2.76. With w equal to h the shape passes for a circle although it has no arcs.
    const double k = 0.2761423749154, u = k * w, v = k * h;
    const gePoint2 T{x, h / 2}, L{x - w / 2, 0}, B{x, -h / 2}, R{x + w / 2, 0};
    c->AppendBezier(T, L, {T.x - u, T.y}, {L.x, L.y + v});
    c->AppendBezier(L, B, {L.x, L.y - v}, {B.x - u, B.y});
    c->AppendBezier(B, R, {B.x + u, B.y}, {R.x, R.y - v});
    c->AppendBezier(R, T, {R.x, R.y + v}, {T.x + u, T.y});
    return c;
}
}  // namespace

TEST_F(vcGeometryFilterTest, CirclesPickedByDiameter) {
    // Diameters in the current unit; every shape's object id is remembered.
    struct Shape {
        const char* name;
        std::unique_ptr<vdContour> contour;
        vcCadContour* object = nullptr;
    };
    // Returns the names of the picked shapes in the order of the input. The contours are moved
    // into the layer, which uses the shapes up, so callers build a new set for each call.
    const auto pick = [](const vcGeometryFilter& f, std::vector<Shape>& shapes) {
        vcCadLayerManager m;
        auto* layer = new vcCadLayer("Holes");
        m.AddLayer(layer, -1);
        for (Shape& s : shapes) {
            s.object = new vcCadContour(std::move(s.contour));
            layer->AddObject(s.object, true);
        }
        int open = 0, closed = 0;
        std::vector<std::string> names;
        auto g = f.CreateEntityGroup(&m, open, closed);
        if (g)
            for (const Shape& s : shapes)
                if (g->ContainsGuid(s.object->GetId())) names.push_back(s.name);
        return names;
    };
    const auto millimetreShapes = [] {
        std::vector<Shape> s;
        s.push_back({"arcs 6.0005", ArcCircle(0, 6.0005)});
        s.push_back({"arcs 6.02", ArcCircle(20, 6.02)});
        s.push_back({"bezier 10", BezierEllipse(40, 10, 10)});
        // These last two are closed but are not circles, so no result below may contain them.
        s.push_back({"ellipse 10x8", BezierEllipse(60, 10, 8)});
        s.push_back({"square", vcTest::Square(80, 0, 6)});
        return s;
    };

    // matchAllCircles keeps its default here, and the circles are taken whatever their diameter.
    vcGeometryFilter f;
    f.selectClosed = f.selectCircles = true;
    auto shapes = millimetreShapes();
    EXPECT_EQ(pick(f, shapes), (std::vector<std::string>{"arcs 6.0005", "arcs 6.02", "bezier 10"}));

    // A 6 mm tool takes the 6.0005 mm circle (within 0.001 mm), not 6.02.
    f.matchAllCircles = false;
    f.SetToolDiameter(6.0);
    f.matchToolDiameter = true;
    shapes = millimetreShapes();
    EXPECT_EQ(pick(f, shapes), (std::vector<std::string>{"arcs 6.0005"}));

    // Circle diameter 10 within the tolerance 0.01 (+ 0.001).
    f.matchToolDiameter = false;
    f.matchCircleDiameter = true;
    // The circle is off by 0.0105, which is more than 0.01 but less than 0.011, so it is found
    // only if the extra 0.001 is added.
    f.circleDiameter = 10.0105;
    shapes = millimetreShapes();
    EXPECT_EQ(pick(f, shapes), (std::vector<std::string>{"bezier 10"}));
    // Now the difference is 0.012, beyond 0.011, and nothing is picked.
    f.circleDiameter = 10.012;
    shapes = millimetreShapes();
    EXPECT_TRUE(pick(f, shapes).empty());

    // In inches the slack is 0.0254: a 0.25 in tool takes a 0.26 in circle.
    g_inMM = false;
    // This clears the diameter match left on by the steps above, so the fields needed are set
    // again.
    f.SetDefaults();
    f.selectClosed = f.selectCircles = true;
    f.matchAllCircles = false;
    f.SetToolDiameter(0.25);
    f.matchToolDiameter = true;
    std::vector<Shape> inch;
    // 0.26 is off by 0.01 and 0.3 by 0.05, on either side of 0.0254. The millimetre slack of 0.001
    // would refuse both.
    inch.push_back({"arcs 0.26", ArcCircle(0, 0.26)});
    inch.push_back({"arcs 0.3", ArcCircle(2, 0.3)});
    EXPECT_EQ(pick(f, inch), (std::vector<std::string>{"arcs 0.26"}));
}

}  // namespace unity_vcGeometryFilterTest
