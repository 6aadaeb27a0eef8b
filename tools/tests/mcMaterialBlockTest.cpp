// The material block: placement by both origin kinds, depth conversions, units,
// the stored record (golden bytes written by hand from the record's layout) and
// the profile section.
#include "mcMaterialBlock.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "mcTestJob.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "utRecordingShell.h"

namespace unity_mcMaterialBlockTest {

using tp::testing::ByteWriter;
using tp::testing::FromHex;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

void ExpectBox(const geBox3& box, gePoint3 lo, gePoint3 hi) {
    EXPECT_DOUBLE_EQ(box.MinX, lo.x);
    EXPECT_DOUBLE_EQ(box.MinY, lo.y);
    EXPECT_DOUBLE_EQ(box.MinZ, lo.z);
    EXPECT_DOUBLE_EQ(box.MaxX, hi.x);
    EXPECT_DOUBLE_EQ(box.MaxY, hi.y);
    EXPECT_DOUBLE_EQ(box.MaxZ, hi.z);
}

mcMaterialBlock CentredSheet(std::int32_t zOrigin) {
    mcMaterialBlock b;
    EXPECT_TRUE(b.Setup(true, 600, 400, 18, mcMBXYOrigin::CENTRE, gePoint2(0, 0), zOrigin));
    return b;
}

mcMaterialBlock Read(const std::vector<std::uint8_t>& bytes, mcMaterialBlock start = {}) {
    EXPECT_TRUE(tp::testing::LoadAll(bytes, [&](arArchive& ar) { start.Serialize(ar); }));
    return start;
}

// The header of a record before the corners: version, InMM, on-surface byte.
ByteWriter Header(std::int32_t version, bool inMM, bool onSurface) {
    ByteWriter w;
    w.i32(version).u8(inMM).u8(onSurface);
    return w;
}

class MaterialBlockTest : public ::testing::Test {
protected:
    mcTestJob job;
};

}  // namespace

TEST_F(MaterialBlockTest, CentredSheetWithZeroOnTheSurface) {
    const mcMaterialBlock b = CentredSheet(mcMBZOrigin::Z_TOP);
    ExpectBox(b.Box, {-300, -200, -18}, {300, 200, 0});
    EXPECT_EQ(b.GetXYOrigin(), gePoint2(0, 0));
    EXPECT_EQ(b.GetSurfaceZ(), 0.0);
    EXPECT_EQ(b.GetZBelowSurface(5), -5.0);
    EXPECT_EQ(b.GetDepthBelowSurface(-5), 5.0);
    EXPECT_DOUBLE_EQ(b.GetWidth(), 600);
    EXPECT_DOUBLE_EQ(b.GetHeight(), 400);
    EXPECT_DOUBLE_EQ(b.GetThickness(), 18);
}

TEST_F(MaterialBlockTest, ZOriginKindsPlaceTheSurface) {
    const struct {
        std::int32_t kind;
        double minZ, maxZ, surface;
    } cases[] = {{0, -18, 0, 0}, {1, -9, 9, 9}, {2, 0, 18, 18}, {7, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const mcMaterialBlock b = CentredSheet(c.kind);
        EXPECT_EQ(b.Box.MinZ, c.minZ);
        EXPECT_EQ(b.Box.MaxZ, c.maxZ);
        EXPECT_EQ(b.GetSurfaceZ(), c.surface);
        if (c.kind == 7) {
            EXPECT_EQ(b.GetZAboveSurface(3), 0.0);
            continue;
        }
        // Below the surface and back: the two conversions are inverse.
        EXPECT_EQ(b.GetZBelowSurface(5), c.surface - 5);
        EXPECT_EQ(b.GetDepthBelowSurface(b.GetZBelowSurface(5)), 5.0);
    }
}

TEST_F(MaterialBlockTest, XYOriginKindsTieTheCornerToTheOriginPoint) {
    const struct {
        std::int32_t kind;
        double x0, y0;  // minimum corner of a 100 x 50 block whose origin is (10, 20)
    } cases[] = {{0, 10, 20}, {1, -90, 20}, {2, -90, -30}, {3, 10, -30}, {4, -40, -5}, {9, 10, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        mcMaterialBlock b;
        ASSERT_TRUE(b.Setup(false, 100, 50, 1, c.kind, gePoint2(10, 20), mcMBZOrigin::Z_TOP));
        EXPECT_EQ(b.Box.MinX, c.x0);
        EXPECT_EQ(b.Box.MinY, c.y0);
        EXPECT_EQ(b.GetXYOrigin(), gePoint2(10, 20));
        // Moving the origin kind keeps the sizes and puts the new origin at the point.
        ASSERT_TRUE(b.SetXYOrigin(mcMBXYOrigin::BLC, gePoint2(1, 2)));
        ExpectBox(b.Box, {1, 2, -1}, {101, 52, 0});
    }
}

TEST_F(MaterialBlockTest, RefusedChangesLeaveTheBlockAsItWas) {
    mcMaterialBlock b = CentredSheet(mcMBZOrigin::Z_TOP);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(b.Setup(false, 0, 10, 10, 0, gePoint2(5, 5), 2));
    EXPECT_FALSE(b.Setup(false, 10, -1, 10, 0, gePoint2(5, 5), 2));
    EXPECT_FALSE(b.Setup(false, 10, 10, nan, 0, gePoint2(5, 5), 2));
    EXPECT_FALSE(b.SetThickness(0));
    ExpectBox(b.Box, {-300, -200, -18}, {300, 200, 0});
    EXPECT_TRUE(b.InMM);

    mcMaterialBlock empty;
    EXPECT_FALSE(empty.SetThickness(5));
    EXPECT_FALSE(empty.SetXYOrigin(mcMBXYOrigin::CENTRE, gePoint2(0, 0)));
    empty.SetZOrigin(mcMBZOrigin::Z_BOTTOM);
    EXPECT_EQ(empty.ZOrigin, mcMBZOrigin::Z_BOTTOM);
    EXPECT_TRUE(empty.Box.IsInvalid());
    EXPECT_TRUE(empty.GetXYOrigin().IsInvalid());
    EXPECT_EQ(empty.GetSurfaceZ(), 0.0);
    EXPECT_EQ(empty.GetZBelowSurface(3), -3.0);
}

TEST_F(MaterialBlockTest, ThicknessAndZOriginReplaceOnlyZ) {
    mcMaterialBlock b = CentredSheet(mcMBZOrigin::Z_TOP);
    ASSERT_TRUE(b.SetThickness(10));
    ExpectBox(b.Box, {-300, -200, -10}, {300, 200, 0});
    b.SetZOrigin(mcMBZOrigin::Z_BOTTOM);
    ExpectBox(b.Box, {-300, -200, 0}, {300, 200, 10});
    EXPECT_EQ(b.GetZBelowSurface(5), 5.0);
    EXPECT_EQ(b.GetDepthBelowSurface(13), -3.0);
}

TEST_F(MaterialBlockTest, UnitsScaleAboutTheOriginPoint) {
    constexpr double k = 0.03937007874;
    mcMaterialBlock b = CentredSheet(mcMBZOrigin::Z_BOTTOM);
    b.SetUnits(false, true);
    EXPECT_FALSE(b.InMM);
    EXPECT_DOUBLE_EQ(b.GetWidth(), 600 * k);
    EXPECT_DOUBLE_EQ(b.GetThickness(), 18 * k);
    EXPECT_NEAR(b.GetXYOrigin().x, 0.0, 1e-12);
    EXPECT_NEAR(b.GetXYOrigin().y, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(b.Box.MaxZ, 18 * k);

    mcMaterialBlock corner;
    ASSERT_TRUE(corner.Setup(false, 10, 5, 1, mcMBXYOrigin::TRC, gePoint2(2, 3), mcMBZOrigin::Z_TOP));
    corner.SetUnits(true, true);
    EXPECT_DOUBLE_EQ(corner.GetXYOrigin().x, 2 * 25.4);
    EXPECT_DOUBLE_EQ(corner.GetXYOrigin().y, 3 * 25.4);
    EXPECT_DOUBLE_EQ(corner.GetHeight(), 5 * 25.4);

    // Without scaling only the flag changes.
    mcMaterialBlock flag = CentredSheet(mcMBZOrigin::Z_TOP);
    flag.SetUnits(false, false);
    EXPECT_FALSE(flag.InMM);
    EXPECT_DOUBLE_EQ(flag.GetWidth(), 600);
}

// Hand-written from the record's layout: version 5, InMM 1, on-surface 1, the six
// corner doubles, XY origin 4, Z origin 0.
TEST_F(MaterialBlockTest, RecordVersion5GoldenBytes) {
    const auto golden = FromHex(
        "05000000 01 01"
        "0000000000c072c0 00000000000069c0 00000000000032c0"
        "0000000000c07240 0000000000006940 0000000000000000"
        "04000000 00000000");
    mcMaterialBlock b = CentredSheet(mcMBZOrigin::Z_TOP);
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { b.Serialize(ar); }), golden);

    const mcMaterialBlock back = Read(golden);
    EXPECT_TRUE(back.InMM);
    EXPECT_EQ(back.XYOrigin, mcMBXYOrigin::CENTRE);
    EXPECT_EQ(back.ZOrigin, mcMBZOrigin::Z_TOP);
    ExpectBox(back.Box, {-300, -200, -18}, {300, 200, 0});
}

TEST_F(MaterialBlockTest, OlderRecordsReadAsTheyWereWritten) {
    mcMaterialBlock previous;
    previous.XYOrigin = mcMBXYOrigin::TLC;

    // Version 1: the surface byte 0 means Z zero on the table; the XY kind stays.
    ByteWriter v1 = Header(1, false, false);
    v1.pt(0, 0, 0).pt(10, 5, 1);
    const mcMaterialBlock b1 = Read(v1.b, previous);
    EXPECT_EQ(b1.ZOrigin, mcMBZOrigin::Z_BOTTOM);
    EXPECT_EQ(b1.XYOrigin, mcMBXYOrigin::TLC);
    EXPECT_FALSE(b1.InMM);

    // Versions 2 and 3: a byte, 1 for the bottom-left corner, 0 for the centre.
    for (const int version : {2, 3}) {
        ByteWriter w = Header(version, true, true);
        w.pt(0, 0, -1).pt(10, 5, 0).u8(0);
        EXPECT_EQ(Read(w.b, previous).XYOrigin, mcMBXYOrigin::CENTRE);
        ByteWriter blc = Header(version, true, true);
        blc.pt(0, 0, -1).pt(10, 5, 0).u8(1);
        EXPECT_EQ(Read(blc.b, previous).XYOrigin, mcMBXYOrigin::BLC);
    }

    // Version 4: the XY kind as an int; the Z kind still from the surface byte.
    ByteWriter v4 = Header(4, true, true);
    v4.pt(0, 0, -1).pt(10, 5, 0).i32(mcMBXYOrigin::BRC);
    const mcMaterialBlock b4 = Read(v4.b, previous);
    EXPECT_EQ(b4.XYOrigin, mcMBXYOrigin::BRC);
    EXPECT_EQ(b4.ZOrigin, mcMBZOrigin::Z_TOP);

    // Version 5: the int Z kind overrides the byte.
    ByteWriter v5 = Header(5, true, true);
    v5.pt(0, 0, -1).pt(10, 5, 0).i32(0).i32(mcMBZOrigin::Z_CENTRE);
    EXPECT_EQ(Read(v5.b).ZOrigin, mcMBZOrigin::Z_CENTRE);
}

TEST_F(MaterialBlockTest, DamagedRecords) {
    // Corners stored the wrong way round still make a proper box.
    ByteWriter swapped = Header(5, true, true);
    swapped.pt(10, 5, 0).pt(0, 0, -1).i32(0).i32(0);
    ExpectBox(Read(swapped.b).Box, {0, 0, -1}, {10, 5, 0});

    // A non-finite corner gives no material rather than an unusable box.
    for (const double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                             DBL_MAX}) {
        ByteWriter w = Header(5, true, true);
        w.pt(0, bad, 0).pt(10, 5, 1).i32(0).i32(0);
        EXPECT_TRUE(Read(w.b).Box.IsInvalid());
    }

    // An empty block round-trips as empty.
    mcMaterialBlock empty;
    const auto bytes = StoreBytes([&](arArchive& ar) { empty.Serialize(ar); });
    mcMaterialBlock defined = CentredSheet(0);
    EXPECT_TRUE(Read(bytes, defined).Box.IsInvalid());

    const auto read = [](arArchive& ar) { mcMaterialBlock().Serialize(ar); };
    EXPECT_EQ(LoadError(Header(6, true, true).b, read), "mcMaterialBlock::Serialize - wrong version");
    ByteWriter cut = Header(5, true, true);
    cut.pt(0, 0, 0).f64(1);
    EXPECT_NE(LoadError(cut.b, read), "");

    // A cut record changes nothing.
    mcMaterialBlock kept = CentredSheet(mcMBZOrigin::Z_TOP);
    EXPECT_NE(LoadError(cut.b, [&](arArchive& ar) { kept.Serialize(ar); }), "");
    ExpectBox(kept.Box, {-300, -200, -18}, {300, 200, 0});
}

TEST_F(MaterialBlockTest, ProfileSectionAndItsOlderKeys) {
    // An empty section in inches gives the default 10 x 10 x 0.5 block.
    mcMaterialBlock inches;
    inches.LoadParameters("NewFileMaterialBlock");
    ExpectBox(inches.Box, {0, 0, 0}, {10, 10, 0.5});

    mcMaterialBlock mm;
    mm.InMM = true;
    mm.LoadParameters("Empty");
    ExpectBox(mm.Box, {0, 0, 0}, {250, 250, 10});

    // Saving an empty block leaves the section as the last defined block left it.
    mcMaterialBlock saved = CentredSheet(mcMBZOrigin::Z_BOTTOM);
    saved.SaveParameters("NewFileMaterialBlock");
    mcMaterialBlock().SaveParameters("NewFileMaterialBlock");
    mcMaterialBlock loaded;
    loaded.LoadParameters("NewFileMaterialBlock");
    EXPECT_TRUE(loaded.InMM);
    EXPECT_EQ(loaded.XYOrigin, mcMBXYOrigin::CENTRE);
    EXPECT_EQ(loaded.ZOrigin, mcMBZOrigin::Z_BOTTOM);
    ExpectBox(loaded.Box, {-300, -200, 0}, {300, 200, 18});

    // Sections of older versions: bools for the two kinds.
    ProfileWriteBool("Old", "ZOriginOnSurface", false);
    ProfileWriteBool("Old", "XYOriginInBlc", false);
    mcMaterialBlock old;
    old.LoadParameters("Old");
    EXPECT_EQ(old.ZOrigin, mcMBZOrigin::Z_BOTTOM);
    EXPECT_EQ(old.XYOrigin, mcMBXYOrigin::CENTRE);
    ProfileWriteBool("Old", "ZOriginOnSurface", true);
    ProfileWriteBool("Old", "XYOriginInBlc", true);
    old.LoadParameters("Old");
    EXPECT_EQ(old.ZOrigin, mcMBZOrigin::Z_TOP);
    EXPECT_EQ(old.XYOrigin, mcMBXYOrigin::BLC);
}

TEST_F(MaterialBlockTest, TheJobBlockDecidesTheProgramsUnits) {
    job.shell.inMM = false;  // not asked: the block decides
    EXPECT_FALSE(IsMaterialBlockDefined());
    EXPECT_TRUE(IsAppInMM());
    GetAppMaterialBlock().SetUnits(false, true);
    EXPECT_FALSE(IsAppInMM());
    EXPECT_DOUBLE_EQ(GetUnitsTolerance(), 0.00004);
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 10, 10, 1, 0, gePoint2(0, 0), 0));
    EXPECT_TRUE(IsMaterialBlockDefined());
    EXPECT_TRUE(IsAppInMM());
    ResetAppMaterialBlock();
    EXPECT_FALSE(IsMaterialBlockDefined());
    EXPECT_TRUE(IsAppInMM());
}

}  // namespace unity_mcMaterialBlockTest
