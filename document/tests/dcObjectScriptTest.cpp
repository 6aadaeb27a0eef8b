// Scripts copy the open document's selected vectors (judged by Shapely against
// the curves sampled on their own), and the document keeps object ids unique.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "CorvaneCadDoc.h"
#include "CorvaneScriptInterface.h"
#include "dcDocumentTestSupport.h"
#include "lbBind.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "tpTestSupport.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadObjectGroup.h"
#include "vcSelectionList.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"

namespace unity_dcObjectScriptTest {

namespace {

std::unique_ptr<vdContourGroup> kept;
vcCadLayerManager* documentLayers = nullptr;

const luaScriptModule testModule(u"dcObjectScriptTestModule", [](lua_State* L) {
    lbFunction(L, "Keep", [](std::unique_ptr<vdContourGroup> group) { kept = std::move(group); });
    lbFunction(L, "KeepNil", [](lbNil) { kept.reset(); });
    lbFunction(L, "DocumentLayers", [] { return documentLayers; });
    return true;
});

class ObjectScriptDocument : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        engine.OpenScriptEngine(lbProfile::Full);
        engine.BindScriptInterface(&scriptInterface);
    }
    void TearDown() override {
        kept.reset();
        documentLayers = nullptr;
        dcTest::DocumentTest::TearDown();
    }
    std::string Run(const std::string& script) {
        appShell.ClearRecords();
        std::string status = engine.RunScriptCommand(script.c_str(), false);
        if (status != kScriptSucceeded)
            for (const std::string& text : appShell.MessageTexts()) status += "\n" + text;
        return status;
    }
    vcCadObject* Add(CorvaneCadDoc& doc, std::unique_ptr<vdContour> contour, bool select) {
        auto* object = new vcCadContour(std::move(contour));
        doc.GetCadLayerManager().GetActiveLayer()->AddObject(object, false);
        if (select) doc.GetSelection()->Add(object, true, false);
        return object;
    }

    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
};

// A square's side with a cubic Bézier bulging to the right in place of its
// right edge: (0,0) -> (20,0) ~> (20,20) -> (0,20) -> (0,0).
std::unique_ptr<vdContour> BezierSided() {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendPoint(0, 0);
    c->LineTo(20, 0);
    c->BezierTo(gePoint2{20, 20}, gePoint2{30, 5}, gePoint2{30, 15});
    c->LineTo(0, 20);
    c->LineTo(0, 0);
    return c;
}

// Reads "x y x y ..." lines (one per copy) and prints, per copy, the Hausdorff
// distance to the nearer of the two originals, each sampled here on its own
// (the Bézier by its Bernstein form, the circle by Shapely's buffer), with the
// copy densified along its chords by Shapely so that mid-chord sag counts.
const char* const kOracle = R"PY(
import sys
from shapely.geometry import LineString, Point
def dense(line, step):
    n = max(1, int(line.length / step))
    return LineString([line.interpolate(line.length * i / n) for i in range(n + 1)])
def cubic(p0, p1, p2, p3, n):
    pts = []
    for i in range(n + 1):
        t = i / n
        a, b, c, d = (1 - t) ** 3, 3 * t * (1 - t) ** 2, 3 * t * t * (1 - t), t ** 3
        pts.append((a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]))
    return pts
bezier_sided = LineString([(0, 0)] + cubic((20, 0), (30, 5), (30, 15), (20, 20), 2000) + [(0, 20), (0, 0)])
circle = LineString(Point(50, 0).buffer(10, resolution=1024).exterior.coords)
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    copy = dense(LineString(list(zip(v[0::2], v[1::2]))), 0.1)
    print(min(copy.hausdorff_distance(o) for o in (bezier_sided, circle)))
)PY";

}  // namespace

TEST_F(ObjectScriptDocument, CopiesOfTheSelectionComeBackAsLinesWithinTheTolerance) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    CorvaneCadDoc doc;
    ASSERT_EQ(Run("KeepNil(CreateCopyOfSelectedContours(false, false, 0))"), kScriptSucceeded);  // nothing selected
    Add(doc, BezierSided(), true);
    Add(doc, CreateCircle(50, 0, 10, 0.001, 0), true);
    Add(doc, CreateCircle(-50, 0, 10, 0.001, 0), false);

    ASSERT_EQ(Run("Keep(CreateCopyOfSelectedContours(false, false, 0))"), kScriptSucceeded);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->Count(), 2);
    EXPECT_TRUE(kept->ContainsBeziers());   // the copies as they are, without flags

    ASSERT_EQ(Run("Keep(CreateCopyOfSelectedContours(true, true, 0.02))"), kScriptSucceeded);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->Count(), 2);
    std::ostringstream input;
    input.precision(17);
    for (vdContourGroup::Position p = kept->GetHeadPosition(); p;) {
        const vdContour* c = vdContourGroup::GetNext(p);
        EXPECT_FALSE(c->ContainsArcs() || c->ContainsBeziers());
        input << c->StartPoint2D().x << ' ' << c->StartPoint2D().y;
        for (vdSpanList::Position s = c->GetHeadPosition(); s;) {
            const vdSpan* span = c->GetNext(s);
            EXPECT_TRUE(span->IsLineType());
            input << ' ' << span->EndPoint2D().x << ' ' << span->EndPoint2D().y;
        }
        input << '\n';
    }
    const tp::testing::ProcessResult oracle = tp::testing::RunPython(kOracle, input.str());
    ASSERT_EQ(oracle.exitCode, 0) << oracle.out;
    std::istringstream distances(oracle.out);
    int copies = 0;
    // The oracle's own samples sit within 1e-5 of the true curves.
    for (double d; distances >> d; ++copies) EXPECT_LE(d, 0.02 + 1e-5) << oracle.out;
    EXPECT_EQ(copies, 2);

    // Arcs alone go when only they are asked for; the Bézier stays.
    ASSERT_EQ(Run("Keep(CreateCopyOfSelectedContours(false, true, 0))"), kScriptSucceeded);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->ContainsBeziers());
    EXPECT_FALSE(vdContourGroup::GetAt(kept->GetTailPosition())->ContainsArcs());
    // And Béziers alone keep the arcs.
    ASSERT_EQ(Run("Keep(CreateCopyOfSelectedContours(true, false, 0))"), kScriptSucceeded);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->ContainsBeziers());
    EXPECT_TRUE(vdContourGroup::GetAt(kept->GetTailPosition())->ContainsArcs());
}

// Toolpath vectors and undo states find objects by id: an id given twice made
// them find the wrong one.
TEST_F(ObjectScriptDocument, AnIdOfAnotherObjectOfTheDocumentEvenInsideAGroupIsRefused) {
    CorvaneCadDoc doc;
    documentLayers = &doc.GetCadLayerManager();
    vcCadObject* loose = Add(doc, CreateCircle(0, 0, 1, 0.01, 0), false);
    auto group = std::make_unique<vcCadObjectGroup>();
    std::unique_ptr<vcCadObject> member = std::make_unique<vcCadContour>(CreateCircle(5, 0, 1, 0.01, 0));
    vcCadObject* inner = member.get();
    group->AddObject(member);
    doc.GetCadLayerManager().GetActiveLayer()->AddObject(group.release(), false);
    const utUuid before = loose->GetId();
    ASSERT_EQ(Run(R"(
        local l = DocumentLayers():GetActiveLayer()
        local loose = l:GetAt(l:GetHeadPosition())
        local ok, err = pcall(function() loose.Id = ")" + UuidToText(inner->GetId()) + R"(" end)
        if ok or not err:find("another object") then error("taken: " .. tostring(err)) end
    )"), kScriptSucceeded);
    EXPECT_TRUE(IsEqualUuid(loose->GetId(), before));
    EXPECT_EQ(doc.GetCadLayerManager().FindObjectDeep(inner->GetId()), inner);
}

}  // namespace unity_dcObjectScriptTest
