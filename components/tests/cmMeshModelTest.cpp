/*
 * Checks the in-memory behaviour of a height grid: construction limits, lookups, the height range,
 * combining, cropping, bulk edits, normals and resolution. The tests build small grids, set a few
 * cells and compare results worked out by hand, so cells left unset stand for the no-data value.
 * Many tests reuse one model from step to step, so the order of calls inside a test matters. Only
 * the units test needs an application shell.
 */
#include "cmMeshModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "geBox.h"
#include "gePoint.h"
#include "utRecordingShell.h"

namespace unity_cmMeshModelTest {

namespace {

// A model whose cells hold column + 10 * row, for checks that need to see which
// cell went where.
std::unique_ptr<cmMeshModel> NumberedModel(std::int32_t columns, std::int32_t rows)
{
    // The size equals the cell counts, making each cell one unit wide. Values stay unique up to
    // ten columns: cell (3, 2) holds 23.
    auto m = std::make_unique<cmMeshModel>(columns, rows, static_cast<float>(columns), static_cast<float>(rows));
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c) m->SetHeight(c, r, static_cast<float>(c + 10 * r));
    return m;
}

}  // namespace

TEST(cmMeshModel, NoDataHeightHasItsStoredBitPattern)
{
    std::uint32_t bits;
    // Compares bits, not floats, because heights are stored as raw floats. With another pattern,
    // empty cells in models already stored would read back as real heights.
    std::memcpy(&bits, &cmNoDataHeight, 4);
    EXPECT_EQ(bits, 0x4B18967Fu);
}

TEST(cmMeshModel, DefaultIsEmptyAndBlankGridHasNoRange)
{
    cmMeshModel empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.IsBlank());
    EXPECT_EQ(empty.GetHeightAt(0, 0), cmNoDataHeight);
    EXPECT_EQ(empty.Clone(true), nullptr);

    cmMeshModel blank(4, 3, 0.0f, 6.0f);
    ASSERT_FALSE(blank.IsEmpty());
    EXPECT_TRUE(blank.IsBlank());
    EXPECT_FLOAT_EQ(blank.GetSizeX(), 4.0f);  // size 0 becomes one unit a cell
    EXPECT_FLOAT_EQ(blank.GetCellY(), 2.0f);
    float lo = 0, hi = 0;
    EXPECT_FALSE(blank.GetHeightRange(lo, hi));
    // A failed range query still writes both outputs, replacing the zeros set above.
    EXPECT_EQ(lo, cmNoDataHeight);
    EXPECT_EQ(hi, cmNoDataHeight);
}

TEST(cmMeshModel, RefusesGridsItCannotHold)
{
    // No columns, negative rows, and 2^30 cells. The constructor reports refusal by leaving the
    // model empty.
    for (auto [c, r] : {std::pair{0, 5}, {5, -1}, {1 << 15, 1 << 15}}) {
        cmMeshModel m(c, r, 1.0f, 1.0f);
        EXPECT_TRUE(m.IsEmpty()) << c << " x " << r;
    }
}

TEST(cmMeshModel, BoxConstructorRaisesThinGridsToTenCells)
{
    // The box is 20 x 2, so cells of 0.5 give 40 columns but only 4 rows. Rows are raised to 10
    // and the cell size is kept, which stretches the Y size to 10 * 0.5 = 5 while the origin stays
    // at the box's lower corner.
    cmMeshModel m(geBox2(gePoint2(5, 7), gePoint2(25, 9)), 0.5);
    EXPECT_EQ(m.GetColumns(), 40);
    EXPECT_EQ(m.GetRows(), 10);
    EXPECT_FLOAT_EQ(m.GetSizeY(), 5.0f);
    EXPECT_FLOAT_EQ(m.GetOriginX(), 5.0f);
    EXPECT_FLOAT_EQ(m.GetOriginY(), 7.0f);
    EXPECT_TRUE(cmMeshModel(geBox2(), 0.5).IsEmpty());
    EXPECT_TRUE(cmMeshModel(geBox2(gePoint2(0, 0), gePoint2(1, 1)), 1e-11).IsEmpty());
}

TEST(cmMeshModel, RangeIncludesZeroAndFollowsEveryWrite)
{
    cmMeshModel m(3, 3, 3.0f, 3.0f);
    m.SetHeight(0, 0, 2.0f);
    m.SetHeight(1, 1, 5.0f);
    float lo, hi;
    ASSERT_TRUE(m.GetHeightRange(lo, hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 5.0f);
    m.SetHeight(2, 2, -1.0f);  // must not be hidden by the cache
    ASSERT_TRUE(m.GetHeightRange(lo, hi));
    EXPECT_EQ(lo, -1.0f);
    // The cells become 12, 15 and 9. All are above zero, so the low end returns to 0.
    m.AddToHeights(10.0f);
    ASSERT_TRUE(m.GetHeightRange(lo, hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 15.0f);
    ASSERT_TRUE(m.GetHeightRangeInRect(lo, hi, 0, 0, 0, 0));
    EXPECT_EQ(hi, 12.0f);
    EXPECT_FALSE(m.GetHeightRangeInRect(lo, hi, 1, 0, 0, 0));  // left > right
    EXPECT_FALSE(m.GetHeightRangeInRect(lo, hi, 0, 3, 0, 0));  // top outside
}

TEST(cmMeshModel, InterpolationTreatsAMissingEndAsZeroOnlyNextToTheSurface)
{
    struct Case {
        float a, b, t, expected;
    };
    // Next to the surface the missing end counts as 0: 5 * (1 - 0.01) = 4.95. At t = 0.9 the
    // surface is 0.1 away, which is already too far.
    const Case cases[] = {
        {5.0f, cmNoDataHeight, 0.01f, 4.95f},
        {5.0f, cmNoDataHeight, 0.5f, cmNoDataHeight},
        {cmNoDataHeight, 5.0f, 0.99f, 4.95f},
        {cmNoDataHeight, 5.0f, 0.9f, cmNoDataHeight},
        {0.0f, cmNoDataHeight, 0.01f, cmNoDataHeight},  // nothing to fade from
        {2.0f, 4.0f, 0.25f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " -> " << c.b << " at " << c.t);
        EXPECT_FLOAT_EQ(cmMeshModel::InterpolateHeight(c.a, c.b, c.t), c.expected);
    }
}

TEST(cmMeshModel, HeightAtInterpolatesAndRepeatsTheEdge)
{
    auto model = NumberedModel(4, 3);
    cmMeshModel& m = *model;
    m.SetOrigin(10.0f, 20.0f, 0.0f);
    // A cell's height applies at its lower corner, not its centre: x 10.5 lies halfway between
    // cells 0 and 1. On the next line, y 20.5 is halfway between 1 and 11, giving 6.
    EXPECT_FLOAT_EQ(m.GetHeightAt(10.5, 20.0), 0.5f);
    EXPECT_FLOAT_EQ(m.GetHeightAt(11.0, 20.5), 6.0f);
    EXPECT_FLOAT_EQ(m.GetHeightAt(13.5, 22.5), 23.0f);  // last column and row: the edge cell itself
    // The far edge, 10 + 4, is already outside, while the near edge at 10 is inside.
    EXPECT_EQ(m.GetHeightAt(14.0, 20.0), cmNoDataHeight);
    EXPECT_EQ(m.GetHeightAt(9.99, 20.0), cmNoDataHeight);
    EXPECT_EQ(m.GetHeightAt(std::nan(""), 20.0), cmNoDataHeight);
}

TEST(cmMeshModel, CombineComparesAbsoluteHeights)
{
    // this: origin Z 1, cells {2, no data}; other: origin Z 3, cells {4, 5}.
    struct Case {
        cmCombineMode mode;
        float first, second;
    };
    const float N = cmNoDataHeight;
    // Absolute heights are 1 + 2 = 3 here and 3 + 4 = 7 and 3 + 5 = 8 in the other. Results are
    // stored relative to this model's Z, hence each "- 1": Add gives 3 + 7 = 10, stored as 9.
    // Subtracting from no data gives -8, and multiplying leaves it no data.
    const Case cases[] = {
        {cmCombineMode::Add, 10 - 1, 8 - 1},       // onto no data: other + its Z - this Z
        {cmCombineMode::Subtract, -4 - 1, -8 - 1},
        {cmCombineMode::Highest, 7 - 1, 8 - 1},
        {cmCombineMode::Lowest, 3 - 1, 8 - 1},
        {cmCombineMode::Multiply, 21 - 1, N},
        {cmCombineMode::Replace, 7 - 1, 8 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        cmMeshModel a(2, 1, 2, 1), b(2, 1, 2, 1);
        a.SetOrigin(0, 0, 1);
        b.SetOrigin(0, 0, 3);
        a.SetHeight(0, 0, 2);
        b.SetHeight(0, 0, 4);
        b.SetHeight(1, 0, 5);
        ASSERT_TRUE(a.Combine(&b, c.mode));
        EXPECT_FLOAT_EQ(a.GetHeight(0, 0), c.first);
        EXPECT_FLOAT_EQ(a.GetHeight(1, 0), c.second);
    }
    cmMeshModel a(2, 1, 2, 1), wider(3, 1, 3, 1);
    EXPECT_FALSE(a.Combine(&wider, cmCombineMode::Add));
    EXPECT_FALSE(a.Combine(nullptr, cmCombineMode::Add));
}

TEST(cmMeshModel, CropMovesTheOriginAndCopyRegionKeepsOnlyItsZ)
{
    auto model = NumberedModel(5, 4);
    cmMeshModel& m = *model;
    m.SetOrigin(1.0f, 2.0f, 3.0f);
    // Bounds are inclusive: columns 1 to 3 and rows 2 to 3, so the first cell is 1 + 10 * 2 = 21.
    // This must run before Crop, which changes the model itself.
    auto region = m.CopyRegion(1, 2, 3, 3);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetColumns(), 3);
    EXPECT_EQ(region->GetRows(), 2);
    EXPECT_EQ(region->GetHeight(0, 0), 21.0f);
    EXPECT_EQ(region->GetHeight(2, 1), 33.0f);
    EXPECT_EQ(region->GetOriginX(), 0.0f);
    EXPECT_EQ(region->GetOriginY(), 0.0f);
    EXPECT_FLOAT_EQ(region->GetOriginZ(), 3.0f);
    EXPECT_EQ(m.CopyRegion(1, 2, 5, 3), nullptr);

    ASSERT_TRUE(m.Crop(1, 2, 3, 3));
    EXPECT_EQ(m.GetColumns(), 3);
    EXPECT_EQ(m.GetHeight(2, 1), 33.0f);
    EXPECT_FLOAT_EQ(m.GetOriginX(), 2.0f);
    EXPECT_FLOAT_EQ(m.GetCellX(), 1.0f);
    // The grid is now three columns wide, so column 3 is outside.
    EXPECT_FALSE(m.Crop(0, 0, 3, 0));
}

TEST(cmMeshModel, BulkEditsLeaveNoDataAloneUnlessAsked)
{
    cmMeshModel m(3, 1, 3, 1);
    m.SetHeight(0, 0, 1.0f);
    m.SetHeight(1, 0, 4.0f);
    m.ScaleHeights(2.0f);
    EXPECT_EQ(m.GetHeight(1, 0), 8.0f);
    EXPECT_EQ(m.GetHeight(2, 0), cmNoDataHeight);
    EXPECT_TRUE(m.ReplaceBelow(5.0f, cmNoDataHeight));
    EXPECT_EQ(m.GetHeight(0, 0), cmNoDataHeight);
    m.SetOrigin(0, 0, 1.0f);
    // Here the level is absolute: 10 less the origin Z of 1 stores 9. With both flags false below,
    // 9.5 is stored as given and no-data cells are filled too.
    m.RaiseToLevel(10.0f, true, true);
    EXPECT_EQ(m.GetHeight(1, 0), 9.0f);
    EXPECT_EQ(m.GetHeight(0, 0), cmNoDataHeight);
    m.RaiseToLevel(9.5f, false, false);
    EXPECT_EQ(m.GetHeight(0, 0), 9.5f);
    m.ConvertUnits(true);
    EXPECT_FLOAT_EQ(m.GetHeight(1, 0), 9.5f * 25.4f);
    EXPECT_FLOAT_EQ(m.GetCellX(), 25.4f);
    EXPECT_FLOAT_EQ(m.GetOriginZ(), 25.4f);
}

TEST(cmMeshModel, FindDataExtentsWidensByTheMargin)
{
    cmMeshModel m(10, 8, 10, 8);
    m.FillAndInvalidate(0.0f);
    m.SetHeight(4, 3, 1.0f);
    m.SetHeight(6, 5, 1.0f);
    std::int32_t c0, c1, r0, r1, w, h;
    // The marked cells span columns 4 to 6 and rows 3 to 5, and a margin of 1 widens each side by
    // one cell.
    EXPECT_TRUE(m.FindDataExtents(0.0f, c0, c1, r0, r1, w, h, 1));
    EXPECT_EQ(c0, 3);
    EXPECT_EQ(c1, 7);
    EXPECT_EQ(r0, 2);
    EXPECT_EQ(r1, 6);
    EXPECT_EQ(w, 5);
    // With a margin of 20 the extents would cover the whole grid, as they would in the next call.
    EXPECT_FALSE(m.FindDataExtents(0.0f, c0, c1, r0, r1, w, h, 20));
    EXPECT_FALSE(m.FindDataExtents(5.0f, c0, c1, r0, r1, w, h, 0));  // every cell differs
}

TEST(cmMeshModel, SurfaceNormalOfAPlaneAndItsLimits)
{
    cmMeshModel m(4, 4, 8, 8);  // cells of 2
    for (std::int32_t r = 0; r < 4; ++r)
        for (std::int32_t c = 0; c < 4; ++c) m.SetHeight(c, r, static_cast<float>(c));  // slope 1/2 in X
    geVector3 n;
    ASSERT_TRUE(m.GetSurfaceNormal(1, 1, n, true));
    // Heights rise 1 per cell of width 2, so the normal is (-1/2, 0, 1) scaled to unit length.
    EXPECT_NEAR(n.x, -1.0 / std::sqrt(5.0), 1e-9);
    EXPECT_NEAR(n.y, 0.0, 1e-9);
    EXPECT_NEAR(n.z, 2.0 / std::sqrt(5.0), 1e-9);
    // Column 0 has no neighbour on its left.
    EXPECT_FALSE(m.GetSurfaceNormal(0, 1, n, true));
    m.SetHeight(2, 2, cmNoDataHeight);
    EXPECT_FALSE(m.GetSurfaceNormal(2, 2, n, true));
}

TEST(cmMeshModel, CellsPerInchFollowsTheJobUnits)
{
    utRecordingShell shell;
    // The units come from the installed shell, so it must be in place before the queries.
    utScopedAppShell installed(shell);
    // Cells are 0.1 by 0.02 units. In millimetres that is 25.4 / 0.1 = 254 and 25.4 / 0.02 = 1270
    // an inch; in inches, 1 / 0.1 = 10.
    cmMeshModel m(254, 100, 25.4f, 2.0f);
    std::int32_t perX = 0, perY = 0;
    shell.inMM = true;
    m.GetCellsPerInch(&perX, &perY);
    EXPECT_EQ(perX, 254);
    EXPECT_EQ(perY, 1270);
    shell.inMM = false;
    m.GetCellsPerInch(&perX, nullptr);
    EXPECT_EQ(perX, 10);
}

}  // namespace unity_cmMeshModelTest
