// The relief drawable: limits, boxes, copies, textures, archive and the ray caster
// on small fixtures with a fake camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ReliefShadingLight.h"
#include "arArchive.h"
#include "q3dTextureImage.h"
#include "rlfDrawableRelief.h"
#include "rlfFakeView.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"

namespace unity_rlfDrawableReliefTest {

namespace {

// NaN is unequal even to itself, so the tests check that the old value is still there and not that
// NaN was left out.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 20 x 10 relief of 1-unit cells at height h.
std::unique_ptr<rlfDrawableRelief> Flat(float h, std::int32_t columns = 20, std::int32_t rows = 10)
{
    // The size equals the cell count, so with the origin at 0 a world x or y has its cell index as
    // its whole part. Later tests read cells off world positions this way.
    auto r = std::make_unique<rlfDrawableRelief>(columns, rows, static_cast<float>(columns), static_cast<float>(rows));
    r->FillAndInvalidate(h);
    return r;
}

rlfFakeView TopView(int w, int h, double span, gePoint3 centre)
{
    // The eye is 50 above the centre and looks straight down. The span is the world width of the
    // picture, so 20 pixels over a span of 20 make one cell a pixel. Pixel rows count from the top
    // and relief rows from the bottom: with 10 rows, pixel row 2 shows relief row 7.
    return rlfFakeView(w, h, q3dProjection::Orthographic, centre + geVector3(0, 0, 50), centre, span);
}

}  // namespace

TEST(RlfFixedFloorTest, RoundsToSixteenSixteenInSixtyFourBits)
{
    // The value is first rounded to the nearest 1/65536 and then floored. 3 - 1/200000 is 0.33
    // steps below 3 and rounds back to 3, while 3 - 1/100000 is 0.66 steps below and drops to 2.
    // Results are held within plus or minus 2^30, and NaN takes the lower end.
    struct Case { double v; std::int32_t want; };
    const Case cases[] = {
        {2.5, 2}, {-0.5, -1}, {-1e-7, 0}, {3.0 - 1.0 / 200000, 3}, {3.0 - 1.0 / 100000, 2},
        // Past 32767 cells a 32-bit 16.16 value overflows.
        {32768.25, 32768}, {40000.5, 40000}, {70000.0 - 1.0 / 200000, 70000}, {-40000.5, -40001},
        {1e12, 1 << 30}, {-1e12, -(1 << 30)}, {std::numeric_limits<double>::quiet_NaN(), -(1 << 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(rlfFixedFloor(c.v), c.want);
    }
}

TEST(RlfDrawableReliefTest, IdentityComesThroughTheDrawableBase)
{
    rlfDrawableRelief relief(4, 4, 4, 4);
    // Going through the base reference checks what callers with only a q3dDrawable get. The last
    // check casts sideways to q3dReliefSurface, which works only while the relief derives from
    // both.
    q3dDrawable& drawable = relief;
    EXPECT_STREQ(drawable.GetRuntimeClass().name, "rlfDrawableRelief");
    EXPECT_TRUE(drawable.IsKindOf(q3dDrawable::classInfo));
    EXPECT_NE(arClassRegistry::Find("rlfDrawableRelief"), nullptr);
    EXPECT_TRUE(drawable.DrawsFirst());
    EXPECT_NE(dynamic_cast<q3dReliefSurface*>(&drawable), nullptr);
}

TEST(RlfDrawableReliefTest, BoundingBoxPadsTheRangeAndFollowsTheLimits)
{
    rlfDrawableRelief blank(10, 10, 5, 5);
    blank.SetOrigin(1, 2, 3);
    // With no heights set the box would have no thickness at originZ, so 0.00001 is added on both
    // sides. MaxY is the origin 2 plus the size 5.
    geBox3 b = blank.GetBoundingBox();
    EXPECT_DOUBLE_EQ(b.MinX, 1);
    EXPECT_DOUBLE_EQ(b.MaxY, 7);
    EXPECT_NEAR(b.MinZ, 3 - 0.00001, 1e-9);
    EXPECT_NEAR(b.MaxZ, 3 + 0.00001, 1e-9);

    // The first limit is the top and the second the depth measured down from it. Top 2 and depth 5
    // put the floor at 2 - 5 = -3, so with originZ 3 the box runs from 0 to 5 before padding.
    ASSERT_TRUE(blank.SetLimits(2.0f, 5.0f));
    b = blank.GetBoundingBox();
    EXPECT_NEAR(b.MinZ, 3 - 3 - 0.00001, 1e-6);
    EXPECT_NEAR(b.MaxZ, 3 + 2 + 0.00001, 1e-6);

    // Heights that change invalidate the cached box.
    blank.SetHeight(5, 5, 4.0f);
    EXPECT_NEAR(blank.GetBoundingBox().MaxZ, 3 + 4 + 0.00001, 1e-6);
}

TEST(RlfDrawableReliefTest, HeightRangeReachesTheTopAndDepth)
{
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    // The floor 3 - 2.5 = 0.5 is above the lowest value 0, so the lowest stays 0. With depth 5 the
    // floor is -2 and wins. The highest is the top limit 3, as the cells only reach 1.
    ASSERT_TRUE(r.SetLimits(3.0f, 2.5f));
    float lo = 0, hi = 0;
    ASSERT_TRUE(r.GetHeightRange(lo, hi));
    EXPECT_FLOAT_EQ(hi, 3.0f);
    EXPECT_FLOAT_EQ(lo, 0.0f);  // the base rule clamps the lowest to 0 first
    ASSERT_TRUE(r.SetLimits(3.0f, 5.0f));
    // The rectangle covers only part of the relief, and its cells are flat at 1, yet the range
    // still takes in the top limit and the floor.
    ASSERT_TRUE(r.GetHeightRangeInRect(lo, hi, 0, 4, 4, 0));
    EXPECT_FLOAT_EQ(lo, -2.0f);
    EXPECT_FLOAT_EQ(hi, 3.0f);
}

TEST(RlfDrawableReliefTest, CopiesKeepTheLimitsOnly)
{
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    r.SetLimits(2.0f, 1.5f);
    r.SetShaded(false);
    r.SetBaseColour(0x123456);
    r.SetOrigin(5, 6, 7);
    // With true the heights are copied; with false the clone has the same cells without data.
    // Origin and limits come along both ways of copying that are checked for them, while shading
    // and base colour go back to the defaults of a new relief.
    auto clone = r.Clone(true);
    auto* copy = dynamic_cast<rlfDrawableRelief*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTopLimit(), 2.0);
    EXPECT_EQ(copy->GetDepthLimit(), 1.5);
    EXPECT_TRUE(copy->IsShaded());
    EXPECT_EQ(copy->GetBaseColour(), rlfDrawableRelief::kDefaultBaseColour);
    EXPECT_EQ(copy->GetOriginZ(), 7.0f);
    EXPECT_EQ(copy->GetHeight(3, 3), 1.0f);
    EXPECT_EQ(dynamic_cast<rlfDrawableRelief&>(*r.Clone(false)).GetHeight(3, 3), cmNoDataHeight);
    // CreateNew takes its own cell counts and size but has to return the same class with the
    // limits, so code that only knows the base class doesn't lose them.
    auto fresh = r.CreateNew(12, 11, 6, 5);
    ASSERT_NE(dynamic_cast<rlfDrawableRelief*>(fresh.get()), nullptr);
    EXPECT_EQ(fresh->GetTopLimit(), 2.0);
}

TEST(RlfDrawableReliefTest, NonFiniteLimitsAndGhostValuesAreRefused)
{
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    r.SetLimits(2.0f, 1.0f);
    // The two limits are accepted or refused as a pair. In {1, infinity} the top is a good number,
    // yet the old top 2 must remain, so both values are tested before either is stored.
    for (auto [top, depth] : {std::pair{kNaN, 1.0f}, {1.0f, kInf}, {-kInf, 0.0f}}) {
        EXPECT_FALSE(r.SetLimits(top, depth));
        EXPECT_EQ(r.GetTopLimit(), 2.0);
        EXPECT_EQ(r.GetDepthLimit(), 1.0);
    }
    ASSERT_TRUE(r.SetGhost(0.4f, 0x00FF00));
    // A refused strength must also leave the colour alone. The calls pass colour 0, so a partial
    // update would show as a change from 0x00FF00.
    EXPECT_FALSE(r.SetGhost(kNaN, 0));
    EXPECT_FALSE(r.SetGhost(kInf, 0));
    EXPECT_EQ(r.GetGhostStrength(), 0.4f);
    EXPECT_EQ(r.GetGhostColour(), 0x00FF00u);
}

TEST(RlfDrawableReliefTest, ExtendedCopyMarginsRoundHalfUpAndNeedTenCells)
{
    auto rOwner = Flat(2.0f, 20, 12);
    rlfDrawableRelief& r = *rOwner;
    r.SetOrigin(10, 20, 1);
    r.SetHeight(0, 0, cmNoDataHeight);
    // A margin becomes int(margin + 0.5) cells, and g and m are the left and bottom results. For
    // 1.49, 0.5 and 2.5 this gives int(1.99) = 1, int(1.0) = 1 and int(3.0) = 3, so 20 x 12 grows
    // to 22 x 15. A negative margin cuts cells off, and 0 columns marks a case where no copy is
    // made.
    struct Case { double left, right, bottom, top; int columns, rows; int g, m; };
    const Case cases[] = {
        {0, 0, 0, 0, 20, 12, 0, 0},
        {1.49, 0.5, 2.5, 0, 20 + 1 + 1, 12 + 3, 1, 3},
        {-0.7, -0.7, 0, 0, 20, 12, 0, 0},           // int(-0.2) = 0: toward zero, not down
        {-1.5, -4.5, 0, 0, 20 - 1 - 4, 12, -1, 0},  // int(-1.0) = -1, int(-4.0) = -4
        {-5.5, -5.5, 0, 0, 10, 12, -5, 0},          // ten columns: made
        {-5.5, -6.5, 0, 0, 0, 0, 0, 0},             // nine columns: none
        {0, 0, -1.6, -1.5, 20, 10, 0, -1},          // int(-1.1) = int(-1.0) = -1: ten rows
        {0, 0, -2.5, -1.5, 0, 0, 0, 0},             // 12 - 2 - 1 = 9 rows: none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right << " " << c.bottom << " " << c.top);
        auto copy = r.CreateExtendedCopy(c.left, c.right, c.bottom, c.top, 5.0f);
        if (c.columns == 0) {
            EXPECT_EQ(copy, nullptr);
            continue;
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetColumns(), c.columns);
        EXPECT_EQ(copy->GetRows(), c.rows);
        EXPECT_FLOAT_EQ(copy->GetSizeX(), c.columns * 1.0f);
        // The origin moves against the margin so that the old cells keep their place in the world.
        // One cell added on the left gives 10 - 1 = 9; one cut off gives 11.
        EXPECT_FLOAT_EQ(copy->GetOriginX(), 10.0f - c.g);
        EXPECT_FLOAT_EQ(copy->GetOriginY(), 20.0f - c.m);
        EXPECT_EQ(copy->GetOriginZ(), 1.0f);
        // The source cell (5, 5) lands at (5 + g, 5 + m); a new cell holds fill - originZ.
        EXPECT_EQ(copy->GetHeight(5 + c.g, 5 + c.m), 2.0f);
        if (c.g > 0) {
            EXPECT_EQ(copy->GetHeight(0, 5 + c.m), 4.0f);
        }
        // The source cell (0, 0) has no data and must still have none at its new place (g, m).
        // With a negative margin that cell was cut off, so there is nothing to look at.
        if (c.g >= 0 && c.m >= 0) {
            EXPECT_EQ(copy->GetHeight(c.g, c.m), cmNoDataHeight);
        }
    }
    // NaN and 1e300 have no int value, and converting them is undefined, so the margin has to be
    // checked before it is turned into cells.
    EXPECT_EQ(r.CreateExtendedCopy(std::nan(""), 0, 0, 0, 1.0f), nullptr);
    EXPECT_EQ(r.CreateExtendedCopy(1e300, 0, 0, 0, 1.0f), nullptr);
    // The no-data value is a marker and not a height. Taking originZ = 1 off it, as is done for a
    // real fill height, would turn it into an ordinary number.
    auto blankFill = r.CreateExtendedCopy(1, 0, 0, 0, cmNoDataHeight);
    ASSERT_NE(blankFill, nullptr);
    EXPECT_EQ(blankFill->GetHeight(0, 3), cmNoDataHeight);
}

TEST(RlfDrawableReliefTest, TextureHandedInIsKeptAndNotOwned)
{
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    q3dTextureImage texture(4, 4);
    texture.Fill(0x0000FF);  // red, as 0x00BBGGRR
    // The relief keeps the plain pointer, so the picture must live until it is released. Handing
    // it in also sets the picture's grid to the relief's 20 columns, which changes the caller's
    // object.
    r.SetTextureImage(&texture);
    EXPECT_FALSE(r.OwnsTexture());
    EXPECT_EQ(texture.GetTargetColumns(), 20);
    EXPECT_EQ(r.GetCellColour(3, 3), 0xFF0000u);  // 0x00RRGGBB inside
    // While a picture from outside is in use, LoadTexture returns true without looking at the
    // path, even for a missing file or an empty name, and leaves the picture in place.
    EXPECT_TRUE(r.LoadTexture("/no/such/picture.png"));
    EXPECT_TRUE(r.LoadTexture(""));
    EXPECT_EQ(r.GetTexture(), &texture);

    // Released: the next draw goes back to the plain inlay colour.
    r.SetTextureImage(nullptr);
    // After the release the relief counts as owner again, so the same missing file is now really
    // tried and fails.
    EXPECT_TRUE(r.OwnsTexture());
    EXPECT_FALSE(r.LoadTexture("/no/such/picture.png"));
    rlfFakeView view = TopView(8, 8, 20, {10, 5, 0});
    // The view gives colours as 0x00BBGGRR and the relief keeps 0x00RRGGBB, so 0x302010 becomes
    // 0x102030. Shading is off, so the pixel must equal that colour exactly.
    view.inlayColour = 0x302010;
    r.SetShaded(false);
    ASSERT_TRUE(r.RenderView(&view));
    EXPECT_EQ(r.GetBaseColour(), 0x102030u);
    EXPECT_EQ(view.Pixel(4, 4), 0x102030u);
}

// ---- archive -------------------------------------------------------------------

namespace {

tp::testing::ByteWriter ReliefHeader(std::int32_t version, std::int32_t colour, float depth, float top)
{
    tp::testing::ByteWriter w;
    // The version comes first, because it decides which fields follow the heights.
    w.i32(version).i32(colour);
    // "ab" as a wide string: 0xFF, 0xFFFE marker, length byte, UTF-16.
    w.u8(0xFF).u16(0xFFFE).u8(2).u16('a').u16('b');
    // The archive holds depth before top, the other way round from SetLimits(top, depth).
    w.raw(&depth, 4).raw(&top, 4);
    return w;
}

std::vector<std::uint8_t> HeightFieldBytes()
{
    // The plain model writes the height part, so the expected bytes follow whatever form
    // cmMeshModel gives it. These tests fix only the fields around it.
    cmMeshModel plain(3, 2, 3, 2);
    plain.FillAndInvalidate(1.5f);
    return tp::testing::StoreBytes([&](arArchive& ar) { plain.WriteToArchive(ar); });
}

}  // namespace

TEST(RlfDrawableReliefArchiveTest, VersionTwoGoldenBytes)
{
    tp::testing::ByteWriter w = ReliefHeader(2, 0x112233, 1.25f, 2.5f);
    const auto field = HeightFieldBytes();
    // Version 2 adds a tail after the heights: a shading flag, the ghost strength as a double and
    // the ghost colour. The strength is kept as a float, and 0.25 is exact in both, so writing it
    // again gives the same bytes.
    w.raw(field.data(), field.size()).u8(0).f64(0.25).i32(0x445566);

    rlfDrawableRelief read;
    ASSERT_TRUE(tp::testing::LoadAll(w.b, [&](arArchive& ar) { read.Serialize(ar); }));
    EXPECT_EQ(read.GetBaseColour(), 0x112233u);
    EXPECT_EQ(read.GetTextureName(), "ab");
    EXPECT_EQ(read.GetDepthLimit(), 1.25);
    EXPECT_EQ(read.GetTopLimit(), 2.5);
    EXPECT_EQ(read.GetColumns(), 3);
    EXPECT_EQ(read.GetHeight(2, 1), 1.5f);
    EXPECT_FALSE(read.IsShaded());
    EXPECT_EQ(read.GetGhostStrength(), 0.25f);
    EXPECT_EQ(read.GetGhostColour(), 0x445566u);

    const auto written = tp::testing::StoreBytes([&](arArchive& ar) { read.Serialize(ar); });
    EXPECT_EQ(written, w.b);
}

TEST(RlfDrawableReliefArchiveTest, VersionOneReadsUnshadedWithGhostPointTwo)
{
    tp::testing::ByteWriter w = ReliefHeader(1, 0x7F7F7F, 0, 0);
    const auto field = HeightFieldBytes();
    // A version 1 archive ends with the heights. Shading has to be switched off explicitly on
    // loading, since a new relief is shaded, and the ghost takes strength 0.2 and its default
    // colour.
    w.raw(field.data(), field.size());
    rlfDrawableRelief read;
    ASSERT_TRUE(tp::testing::LoadAll(w.b, [&](arArchive& ar) { read.Serialize(ar); }));
    EXPECT_FALSE(read.IsShaded());
    EXPECT_EQ(read.GetGhostStrength(), 0.2f);
    EXPECT_EQ(read.GetGhostColour(), rlfDrawableRelief::kDefaultGhostColour);
    EXPECT_EQ(read.GetHeight(0, 0), 1.5f);
}

TEST(RlfDrawableReliefArchiveTest, NewerVersionsAndNonFiniteValuesAreRefused)
{
    const auto field = HeightFieldBytes();
    // The writer is taken by value, so a case adds the tail to its own copy. The flag is 1 here,
    // and only the header values and the ghost strength differ between cases.
    const auto withTail = [&](tp::testing::ByteWriter w, double ghost) {
        w.raw(field.data(), field.size()).u8(1).f64(ghost).i32(0);
        return w.b;
    };
    const char* text = "mcToolpath::rlfDrawableRelief - wrong version";
    // Gives the error text, or an empty string when the load succeeds. Bad numbers are reported
    // with the same text as a wrong version.
    const auto error = [](const std::vector<std::uint8_t>& b) {
        rlfDrawableRelief r;
        return tp::testing::LoadError(b, [&](arArchive& ar) { r.Serialize(ar); });
    };
    EXPECT_EQ(error(withTail(ReliefHeader(3, 0, 0, 0), 0)), text);
    EXPECT_EQ(error(withTail(ReliefHeader(2, 0, kNaN, 0), 0)), text);
    EXPECT_EQ(error(withTail(ReliefHeader(2, 0, 0, kInf), 0)), text);
    EXPECT_EQ(error(withTail(ReliefHeader(2, 0, 0, 0), std::nan(""))), text);
    EXPECT_EQ(error(withTail(ReliefHeader(2, 0, 0, 0), 1e300)), text);  // no float holds it
    // The same layout with good values loads, which shows that the cases above fail because of
    // their values and not because of the way the bytes are built.
    EXPECT_EQ(error(withTail(ReliefHeader(2, 0, 0, 0), 0.5)), "");
}

// ---- rendering -------------------------------------------------------------------

TEST(RlfDrawableReliefRenderTest, PixelsAreRgbOpaqueAndRowsBottomUp)
{
    // Unshaded relief over the left half of the picture; the right half sees the
    // background, which fades from the top colour to the bottom colour.
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    r.SetShaded(false);
    // 40 pixels over a span of 40 around x = 20 show x from 0 to 40. The relief ends at 20, so the
    // right half is background.
    rlfFakeView view = TopView(40, 10, 40, {20, 5, 0});
    view.inlayColour = 0x332211;  // plain colour 0x112233
    view.backgroundTop = 0x0000FF;     // red (COLORREF)
    view.backgroundBottom = 0xFF0000;  // blue
    ASSERT_TRUE(r.RenderView(&view));
    EXPECT_EQ(view.Pixel(5, 5), 0x112233u);
    EXPECT_EQ(view.Alpha(5, 5), 255);
    // Pixel counts rows from the top, but the image buffer starts with the bottom row. Pixel (5,
    // 5) is in buffer row 4, so its red byte is at (4 * 40 + 5) * 4 = 660.
    EXPECT_EQ(view.Image().pixels[((9 - 5) * 40 + 5) * 4], 0x11);  // red byte first
    EXPECT_EQ(view.Pixel(30, 0), 0xFF0000u);
    // Row 9 of 10 is nine tenths of the way down, so the last row isn't the pure bottom colour.
    // Red is 255 * 0.1 = 25.5, cut to 0x19, and blue 255 * 0.9 = 229.5, cut to 0xE5.
    EXPECT_EQ(view.Pixel(30, 9), 0x1900E5u);  // blend(bottom, top, 9 / 10)
    ASSERT_EQ(view.drawn.size(), 1u);
    EXPECT_EQ(view.drawn[0], (q3dPixelRect{0, 0, 40, 10}));
}

TEST(RlfDrawableReliefRenderTest, DraggingFillsTwoByTwoBlocks)
{
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    // Heights change from column to column and from row to row. On a flat relief neighbouring
    // pixels would be equal anyway, and the block test would prove nothing.
    for (int c = 0; c < 20; ++c)
        for (int row = 0; row < 10; ++row) r.SetHeight(c, row, static_cast<float>(c % 3 + row % 2));
    rlfFakeView view = TopView(20, 10, 20, {10, 5, 0});
    view.dragging = true;
    ASSERT_TRUE(r.RenderView(&view));
    // A block repeats its upper left pixel. Both picture sides are even, so no block is cut at the
    // edge.
    for (int y = 0; y < 10; y += 2)
        for (int x = 0; x < 20; x += 2) {
            EXPECT_EQ(view.Pixel(x + 1, y), view.Pixel(x, y));
            EXPECT_EQ(view.Pixel(x, y + 1), view.Pixel(x, y));
            EXPECT_EQ(view.Pixel(x + 1, y + 1), view.Pixel(x, y));
        }
}

TEST(RlfDrawableReliefRenderTest, CutBelowTheFloorShowsTheGhostAndInlayColoursCuts)
{
    // Top 5, depth 4: floor at 5 - 3.996. Column 10 is cut through, column 5 cut by 1.
    auto rOwner = Flat(5.0f);
    rlfDrawableRelief& r = *rOwner;
    // The floor is 5 - 3.996 = 1.004, slightly above the nominal 1. A cell cut to exactly 1.0
    // therefore counts as cut through, without relying on two equal floats.
    r.SetLimits(5.0f, 4.0f);
    ASSERT_TRUE(r.SetGhost(0.4f, 0xFFFFFF));
    for (int row = 0; row < 10; ++row) {
        r.SetHeight(10, row, 1.0f);
        r.SetHeight(5, row, 4.0f);
    }
    rlfFakeView view = TopView(20, 10, 20, {10, 5, 0});
    view.inlayColour = 0x0000FF;  // red
    view.inlayMode = true;
    view.backgroundTop = view.backgroundBottom = 0x000000;
    ASSERT_TRUE(r.RenderView(&view));
    // Ghost: blend(white, blend(cell colour = inlay 0xFF0000, black, 0.5), 0.4).
    const std::uint32_t half = 0x7F0000, ghost = (102 + static_cast<std::uint32_t>(0.6 * 0x7F)) << 16 | 102 << 8 | 102;
    // Red is mixed with black to 255 * 0.5, cut to 127. The ghost then adds 0.4 of white, 102, to
    // 0.6 * 127 = 76.2, cut to 76, which gives 178 or 0xB2. Green and blue hold only the 102, so
    // the pixel is 0xB26666.
    EXPECT_EQ(view.Pixel(10, 4), ghost) << std::hex << half;
    // A cut above the floor but below the ceiling takes the inlay light; the top, the plain one.
    const geBox3 box = r.GetBoundingBox();
    // Builds the expected light by the renderer's rule, so both must change together. The lamp is
    // over the corner at the smallest x and largest y, as high as the longest of box width, box
    // length and ceiling above the box bottom. Here that is the width, 20.
    const gePoint3 lamp(box.MinX, box.MaxY, std::max({box.XLength(), box.YLength(), 5.0 - 0.001 - box.MinZ}));
    const geVector3 toLight = lamp - gePoint3(box.Centre().x, box.Centre().y, (box.MinZ + 5.0 - 0.001) / 2);
    const ReliefShadingLight inlay(0xFF0000, 0.7, 0.8, 7, 0.3, toLight, 140, {0, 0, 1});
    EXPECT_EQ(view.Pixel(5, 4), inlay.Shade({0, 0, 1}));
    // The same view is drawn again with only the inlay mode off. The cut cell must now differ from
    // the inlay light, so its colour depends on the mode and not just on the height.
    view.inlayMode = false;
    ASSERT_TRUE(r.RenderView(&view));
    EXPECT_NE(view.Pixel(5, 4), inlay.Shade({0, 0, 1}));
}

TEST(RlfDrawableReliefRenderTest, BoxRendersItsGrownRectangleOnly)
{
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    rlfFakeView view = TopView(20, 10, 20, {10, 5, 0});
    q3dPixelRect rect;
    ASSERT_TRUE(r.RenderBox(geBox3({4, 4, 0}, {6, 6, 1}), &view, &rect));
    // The right and bottom edges of the rectangle are exclusive: column 3 is painted and column 7
    // isn't.
    EXPECT_EQ(rect, (q3dPixelRect{3, 2, 7, 6}));  // box pixels x 4..6, y 3..5, grown
    EXPECT_EQ(view.Alpha(3, 5), 255);
    // Alpha 0 marks pixels that the renderer never wrote, so these two checks show that the
    // drawing stays inside the rectangle on both sides.
    EXPECT_EQ(view.Alpha(2, 5), 0);
    EXPECT_EQ(view.Alpha(7, 5), 0);
    EXPECT_FALSE(r.RenderBox(geBox3({4, 4, 0}, {6, 6, 1}), static_cast<q3dGraphicsView*>(nullptr), &rect));
}

TEST(RlfDrawableReliefRenderTest, HitTestGivesTheCellOrTheGhostFallback)
{
    auto rOwner = Flat(2.0f);
    rlfDrawableRelief& r = *rOwner;
    r.SetOrigin(0, 0, 1);
    r.SetHeight(7, 3, cmNoDataHeight);
    rlfFakeView view = TopView(20, 10, 20, {10, 5, 0});
    gePoint3 p;
    int column = -1, row = -1;
    // Starts as true so that the false expected for an exact hit must have been written by
    // HitTest.
    bool approximate = true;
    ASSERT_TRUE(r.HitTest(&view, 12, 2, &p, &column, &row, &approximate));
    // Pixel (12, 2) shows column 12 and row 9 - 2 = 7. The hit height is originZ plus the cell
    // height, 1 + 2 = 3.
    EXPECT_EQ(column, 12);
    EXPECT_EQ(row, 7);
    EXPECT_FALSE(approximate);
    EXPECT_DOUBLE_EQ(p.z, 3.0);
    EXPECT_DOUBLE_EQ(p.x, 12.0);
    // Through the hole: nothing exact; the fallback meets Z = originZ in cell (7, 3).
    EXPECT_FALSE(r.HitTest(&view, 7, 6, &p, &column, &row, nullptr));
    // Passing a place for the approximate flag is what allows the fallback. With a null pointer,
    // as in the call before, a hole is simply a miss, so callers that need a real surface point
    // should pass null.
    ASSERT_TRUE(r.HitTest(&view, 7, 6, &p, &column, &row, &approximate));
    EXPECT_TRUE(approximate);
    EXPECT_EQ(column, 7);
    EXPECT_EQ(row, 3);
    EXPECT_NEAR(p.z, 1.0, 1e-9);
}

TEST(RlfDrawableReliefRenderTest, DrawIsQuietWhileTheModelDisplayIsOff)
{
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    rlfFakeView view = TopView(20, 10, 20, {10, 5, 0});
    view.modelDisplay = false;
    // Drawing nothing because the display is off counts as success. Callers can't tell from the
    // result whether a picture was made.
    EXPECT_TRUE(r.Draw(&view));
    EXPECT_TRUE(view.drawn.empty());
    view.modelDisplay = true;
    EXPECT_TRUE(r.Draw(&view));
    EXPECT_EQ(view.drawn.size(), 1u);
}

TEST(RlfDrawableReliefRenderTest, SeenFromBelowTheBottomFaceShowsTheCellUnlessItHasNoData)
{
    auto rOwner = Flat(1.0f);
    rlfDrawableRelief& r = *rOwner;
    r.SetShaded(false);
    // This one hole has to show the background from below, although the relief has a closed bottom
    // face everywhere else.
    r.SetHeight(4, 5, cmNoDataHeight);
    // Looking straight up from under the relief.
    rlfFakeView view(20, 10, q3dProjection::Orthographic, {10, 5, -50}, {10, 5, 0}, 20);
    view.inlayColour = 0x332211;
    view.backgroundTop = view.backgroundBottom = 0x000000;
    ASSERT_TRUE(r.RenderView(&view));
    gePoint3 p;
    int column = -1, row = -1;
    // The pixels under cells (3, 5) and (4, 5); the hit test reports the entry
    // point on the box's bottom for the first.
    int under = -1, hole = -1, y = -1;
    for (int py = 0; py < 10; ++py)
        for (int px = 0; px < 20; ++px) {
            // Seen from below the picture may be mirrored, so the pixels are found by their world
            // position and not worked out from the cell. The view is orthographic, so x and y stay
            // the same along the line of sight.
            const gePoint3 w = view.PixelToWorld(px, py);
            if (w.y < 5 || w.y >= 6) continue;
            y = py;
            if (w.x >= 4 && w.x < 5) hole = px;
            if (w.x >= 3 && w.x < 4) under = px;
        }
    ASSERT_TRUE(r.HitTest(&view, under, y, &p, &column, &row, nullptr));
    EXPECT_EQ(column, 3);
    EXPECT_EQ(row, 5);
    // From below the ray meets the bottom face of the box first, so the hit lies at MinZ and not
    // at the cell height 1.
    EXPECT_NEAR(p.z, r.GetBoundingBox().MinZ, 1e-9);
    EXPECT_FALSE(r.HitTest(&view, hole, y, &p, &column, &row, nullptr));
    ASSERT_GE(under, 0);
    ASSERT_GE(hole, 0);
    // With shading off the bottom face shows the plain cell colour, the inlay colour 0x332211 with
    // its bytes swapped. The hole shows the black background.
    EXPECT_EQ(view.Pixel(under, y), 0x112233u);
    EXPECT_EQ(view.Pixel(hole, y), 0x000000u);
}

}  // namespace unity_rlfDrawableReliefTest
