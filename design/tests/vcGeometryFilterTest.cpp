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

namespace {
bool g_inMM = true;
bool Units() { return g_inMM; }

class vcGeometryFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_inMM = true;
        SetAppUnitsSource(&Units);
    }
    void TearDown() override { SetAppUnitsSource(nullptr); }
};
}  // namespace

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
    const std::size_t at = vcTest::FindClassTag(bytes, "vcGeometryFilter") + 6 + 16;
    // version, 6 flags, one name (u16 count, wide "A": FF FE FF 01 41 00), 4 flags, 3 doubles
    ASSERT_EQ(bytes.size() - at, 4u + 6 + 2 + 6 + 4 + 24);
    EXPECT_EQ(bytes[at], 1);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4 + static_cast<std::ptrdiff_t>(at),
                                        bytes.begin() + 10 + static_cast<std::ptrdiff_t>(at)),
              (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 0}));
    auto back = vcTest::Read<vcGeometryFilter>(bytes);
    EXPECT_EQ(back->layerNames, f.layerNames);
    EXPECT_EQ(back->toolDiameter, 3.0);
    auto v2 = bytes;
    vcTest::PatchU32(v2, at, 2);
    EXPECT_EQ(vcTest::ReadError<vcGeometryFilter>(v2), "vcGeometryFilter::Serialize - wrong version");
}

TEST_F(vcGeometryFilterTest, ActiveRules) {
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
    onSheet1->SetSheetIndex(1);
    // A group holding one closed and one open vector.
    auto* mixed = new vcCadObjectGroup;
    mixed->AddObject(std::make_unique<vcCadContour>(vcTest::Square(20, 0, 5)));
    mixed->AddObject(std::make_unique<vcCadContour>(vcTest::Open({{20, 0}, {25, 5}})));
    cuts->AddObject(mixed, true);

    vcGeometryFilter f;
    f.selectClosed = true;
    f.onlyOnLayers = true;
    f.layerNames = {"CUTS"};
    int nOpen = -1, nClosed = -1;
    auto g = f.CreateEntityGroup(&m, nOpen, nClosed);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetCount(), 2);  // the square and the mixed group
    EXPECT_EQ(nOpen, 0);
    EXPECT_EQ(nClosed, 2);
    f.mixedGroupsOk = false;
    g = f.CreateEntityGroup(&m, nOpen, nClosed);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetCount(), 1);
    f.selectOpen = true;
    f.mixedGroupsOk = true;
    f.onlyOnLayers = false;
    g = f.CreateEntityGroup(&m, nOpen, nClosed);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetCount(), 4);
    EXPECT_EQ(nOpen, 2);
    EXPECT_EQ(nClosed, 3);
    f.selectOpen = f.selectClosed = false;
    EXPECT_FALSE(f.CreateEntityGroup(&m, nOpen, nClosed));
    EXPECT_FALSE(f.CreateEntityGroup(nullptr, nOpen, nClosed));
}
