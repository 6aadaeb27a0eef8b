/*
 * Checks the operations on a height grid: offsetting by a ball, keeping or clearing connected
 * regions, rasterising triangles and drawing a palette image. The offset and region tests compare
 * with an independent result from NumPy and SciPy: the heights go to Python as hex, RunOracle
 * reads back a flag and a grid for each case, and ExpectHeights compares cell by cell. Operations
 * that change the model in place must run after the oracle has read it. The other tests use values
 * worked out by hand, and concurrent rasterising is held against a serial run.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cmMeshModel.h"
#include "cmPaletteImage.h"
#include "gePoint.h"
#include "tpTestSupport.h"
#include "utProgressBar.h"
#include "utParallelRows.h"

namespace unity_cmMeshModelOpsTest {

namespace {

// Writes the bytes in memory order, high digit first, so 1.0f becomes 0000803f on a little-endian
// machine, which is what the '<f4' on the Python side expects. Hex carries each float bit for bit,
// where decimal text could round it.
std::string HeightsHex(const cmMeshModel& m)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    const auto* b = reinterpret_cast<const std::uint8_t*>(m.GetHeights());
    for (std::size_t i = 0; i < 4 * static_cast<std::size_t>(m.GetColumns()) * m.GetRows(); ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

// Reading stops at the first character that is not a hex digit, such as a carriage return at the
// end of the line, and bytes that do not fill a whole float are dropped.
std::vector<float> FloatsFromHex(const std::string& s)
{
    std::vector<std::uint8_t> b;
    for (std::size_t i = 0; i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    std::vector<float> f(b.size() / 4);
    std::memcpy(f.data(), b.data(), 4 * f.size());
    return f;
}

// Runs a Python program that reads the model's float32 heights (row after row) as
// `h` (shape rows x columns, no data as given) and runs `body` once for each of
// `cases` (a Python list bound to `case`); each run sets `flag` and `out`, the
// expected heights. One interpreter for all cases: starting SciPy is the slow part.
struct Oracle {
    std::string flag;
    std::vector<float> heights;
};

// Cases come back in the order of the Python list. A script that fails part way gives fewer
// results, so callers must check the size before they index it.
std::vector<Oracle> RunOracle(const cmMeshModel& m, const std::string& cases, const std::string& body)
{
    std::string indented;
    // Each line of the body is indented by four spaces to sit inside the for loop of the program.
    // The body must end in a newline, because the loop steps past one to reach its end.
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t nl = body.find('\n', at);
        indented += "    " + body.substr(at, nl - at + 1);
        at = nl + 1;
    }
    // The first copy is needed because np.frombuffer gives a read-only array, and the copy for
    // each case keeps one case's changes out of the next. NODATA is compared by equality, so it
    // must be the same float32 as cmNoDataHeight.
    const std::string program =
        "import sys, numpy as np, scipy.ndimage as nd\n"
        "h0 = np.frombuffer(bytes.fromhex(sys.stdin.read().strip()), dtype='<f4').reshape(" +
        std::to_string(m.GetRows()) + ", " + std::to_string(m.GetColumns()) + ").copy()\n"
        "NODATA = np.float32(9999999.0)\n"
        "for case in " + cases + ":\n"
        "    h = h0.copy()\n" + indented +
        "    print(flag)\n    print(out.astype('<f4').tobytes().hex())\n";
    const auto r = tp::testing::RunPython(program, HeightsHex(m));
    // An EXPECT, since ASSERT macros return without a value and cannot be used in a function that
    // returns one.
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<Oracle> results;
    for (std::size_t at = 0; at < r.out.size();) {
        const std::size_t nl1 = r.out.find('\n', at);
        // A missing first newline is passed on as npos; searching from npos + 1 would wrap round
        // to the start of the output.
        const std::size_t nl2 = nl1 == std::string::npos ? nl1 : r.out.find('\n', nl1 + 1);
        if (nl2 == std::string::npos) break;
        results.push_back({r.out.substr(at, nl1 - at), FloatsFromHex(r.out.substr(nl1 + 1, nl2 - nl1 - 1))});
        at = nl2 + 1;
    }
    return results;
}

void ExpectHeights(const cmMeshModel& m, const std::vector<float>& expected, float tolerance)
{
    // Ends this function on a size mismatch, before the loop could read past the model's heights;
    // the calling test carries on.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(m.GetColumns()) * m.GetRows());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const float h = m.GetHeights()[i];
        // When either side has no data the two must be exactly equal, so a hole has to be a hole
        // in both grids whatever the tolerance.
        if (!cmHasData(expected[i]) || !cmHasData(h))
            EXPECT_EQ(h, expected[i]) << "cell " << i;
        else
            EXPECT_NEAR(h, expected[i], tolerance) << "cell " << i;
    }
}

// Random bumps with patches of no data.
std::unique_ptr<cmMeshModel> BumpyModel(std::int32_t columns, std::int32_t rows, float cell, unsigned seed)
{
    // The extent is the cell count times the cell size, which makes the cells square; the oracle's
    // kernel uses one spacing for both axes.
    auto m = std::make_unique<cmMeshModel>(columns, rows, columns * cell, rows * cell);
    // The fixed seed repeats the run, but distributions may give other numbers with another
    // standard library. The oracle reads the heights actually made, so no expectation depends on
    // them.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> height(-1.0f, 2.0f);
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c)
            m->SetHeight(c, r, (c / 5 + r / 4) % 7 == 3 ? cmNoDataHeight : height(rng));
    return m;
}

class CountingProgress : public utProgressBar {
public:
    // A negative value never cancels. With 4, the first three calls to SetPercent return true and
    // the fourth returns false.
    int cancelAt = -1;
    std::vector<int> percents;
    bool SetPercent(int percent) override {
        percents.push_back(percent);
        return cancelAt < 0 || static_cast<int>(percents.size()) < cancelAt;
    }
    bool Step() override { return true; }
    bool IsCancelled() override { return false; }
    bool SetText(const std::string&, bool) override { return true; }
};

// The kernel is the oracle's own: a spherical non-flat structuring element.
const char* const kBallDilation =
    "r, c = case, 0.5\n"
    "n = max(1, int(np.floor(r / c + 0.5)))\n"
    "d = (np.arange(2 * n + 1) - n) * c\n"
    "h2 = r * r - d[:, None] ** 2 - d[None, :] ** 2\n"
    "foot = h2 >= 0\n"
    "struct = np.where(foot, np.sqrt(np.maximum(h2, 0)), 0.0)\n"
    "src = np.where(h == NODATA, -np.inf, h.astype(np.float64))\n"
    "out = nd.grey_dilation(src, footprint=foot, structure=struct, mode='constant', cval=-np.inf)\n"
    "out = np.where(np.isfinite(out), out, NODATA)\n"
    "flag = 'n=%d' % n\n";

}  // namespace

TEST(cmMeshModelOps, BallOffsetMatchesAGreyDilationWithASphere)
{
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    auto model = BumpyModel(31, 23, 0.5f, 7);  // cells of 0.5
    const utScopedParallelThreads oneThread(1);  // a percentage after every row
    const double radii[] = {0.35, 1.6};
    // The list repeats radii in the same order, because results are matched to them by index.
    const std::vector<Oracle> expected = RunOracle(*model, "[0.35, 1.6]", kBallDilation);
    ASSERT_EQ(expected.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(radii[i]);
        CountingProgress progress;
        auto offset = model->CreateBallOffset(radii[i], &progress);
        ASSERT_NE(offset, nullptr);
        EXPECT_EQ(progress.percents.back(), 100);
        EXPECT_EQ(progress.percents.size(), 23u);
        // The half width in cells is floor(r / c + 0.5), at least 1: 0.35 / 0.5 + 0.5 = 1.2 gives
        // 1, and 1.6 / 0.5 + 0.5 = 3.7 gives 3. For the small radius the neighbours, 0.5 away, lie
        // outside the ball, so only the centre cell counts and each height rises by 0.35.
        EXPECT_EQ(expected[i].flag, i == 0 ? "n=1" : "n=3");
        ExpectHeights(*offset, expected[i].heights, 1e-5f);
    }
}

TEST(cmMeshModelOps, BallOffsetCancelsAndKeepsTheModelForNoRadius)
{
    auto model = BumpyModel(12, 10, 1.0f, 3);
    const utScopedParallelThreads oneThread(1);
    CountingProgress progress;
    progress.cancelAt = 4;
    EXPECT_EQ(model->CreateBallOffset(2.0, &progress), nullptr);
    // The call that returned false is the last one, so the work stops at once and gives no partial
    // model.
    EXPECT_EQ(progress.percents.size(), 4u);
    auto same = model->CreateBallOffset(0.0, nullptr);
    ASSERT_NE(same, nullptr);
    // Compares the raw bytes of all 12 x 10 cells, 4 bytes each, so patches of no data must
    // survive too.
    EXPECT_EQ(std::memcmp(same->GetHeights(), model->GetHeights(), 4 * 120), 0);
    EXPECT_EQ(cmMeshModel().CreateBallOffset(1.0, nullptr), nullptr);
}

namespace {

// What a 4-connected labelling says the region operations must leave.
const char* const kEnclosedRegions =
    "mask = (h != NODATA) & (h > LEVEL)\n"
    "lab, _ = nd.label(mask)\n"
    "edge = set(np.concatenate([lab[0], lab[-1], lab[:, 0], lab[:, -1]]).tolist()) - {0}\n"
    "inside = mask & ~np.isin(lab, list(edge))\n"
    "count = int(inside.sum())\n"
    "out = np.where(inside, h, VALUE).astype('<f4') if count >= 10 else h\n"
    "flag = 'changed' if count >= 10 else 'unchanged'\n";

// Cells without data and cells strictly closer than TOLERANCE to BACKGROUND form the mask.
// nd.label joins neighbours along edges only by default. Label 0 marks cells outside the mask, so
// it is taken out of the set of labels found on the border.
const char* const kBackgroundFromEdges =
    "mask = (h == NODATA) | (np.abs(h - BACKGROUND) < TOLERANCE)\n"
    "lab, _ = nd.label(mask)\n"
    "edge = set(np.concatenate([lab[0], lab[-1], lab[:, 0], lab[:, -1]]).tolist()) - {0}\n"
    "out = np.where(np.isin(lab, list(edge)), VALUE, h).astype('<f4')\n"
    "flag = 'ok'\n";

// Pairs are applied in order, and each key is replaced until none is left. A value must therefore
// not contain its own key, or the loop would not end.
std::string Substitute(std::string text, const std::vector<std::pair<std::string, std::string>>& values)
{
    for (const auto& [key, value] : values)
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// A plate at height 1 on a base at 0, with walls that enclose pockets; the
// pocket holding the raised island has `islandSize` x `islandSize` cells.
std::unique_ptr<cmMeshModel> PocketModel(int islandSize)
{
    auto m = std::make_unique<cmMeshModel>(24, 18, 24.0f, 18.0f);
    m->FillAndInvalidate(0.0f);
    for (std::int32_t r = 0; r < 18; ++r)
        for (std::int32_t c = 0; c < 24; ++c) {
            // Walls and rims form a closed ring at height 0 around columns and rows 3 to 13, which
            // hold no data. The plate outside rises by 0.01 per column and reaches the grid's
            // border.
            const bool wall = (c == 2 || c == 14) && r >= 2 && r <= 14;
            const bool rim = (r == 2 || r == 14) && c >= 2 && c <= 14;
            if (wall || rim) m->SetHeight(c, r, 0.0f);
            else if (c > 2 && c < 14 && r > 2 && r < 14) m->SetHeight(c, r, cmNoDataHeight);
            else m->SetHeight(c, r, 1.0f + 0.01f * c);  // touches the border
        }
    // Placed after the loop above, which sets each cell and would wipe the island out. Its first
    // row has height 2.5, well above the 0.5 level used to pick regions.
    for (std::int32_t r = 5; r < 5 + islandSize; ++r)
        for (std::int32_t c = 5; c < 5 + islandSize; ++c) m->SetHeight(c, r, 2.0f + 0.1f * r);
    m->SetHeight(20, 10, 3.0f);  // diagonal neighbours only: still reached through its edges
    return m;
}

}  // namespace

TEST(cmMeshModelOps, EnclosedRegionsMatchAFourConnectedLabelling)
{
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    for (const int islandSize : {4, 3}) {  // 16 cells are kept; 9 are too few
        SCOPED_TRACE(islandSize);
        auto model = PocketModel(islandSize);
        const auto results =
            RunOracle(*model, "[0]", Substitute(kEnclosedRegions, {{"LEVEL", "0.5"}, {"VALUE", "NODATA"}}));
        ASSERT_EQ(results.size(), 1u);
        const Oracle& o = results[0];
        // Changes the model in place, so the oracle has already been given the untouched heights.
        const bool changed = model->KeepEnclosedRegions(0.5f, cmNoDataHeight);
        // The island is the sole region above 0.5 that does not touch the border. With 4 x 4 = 16
        // cells it reaches the minimum of 10 and the rest is cleared; with 3 x 3 = 9 the model
        // stays as it was.
        EXPECT_EQ(o.flag, islandSize == 4 ? "changed" : "unchanged");
        EXPECT_EQ(changed, o.flag == "changed");
        ExpectHeights(*model, o.heights, 0.0f);
    }
}

TEST(cmMeshModelOps, BackgroundFromEdgesMatchesAFourConnectedLabelling)
{
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    auto model = PocketModel(4);
    model->SetHeight(0, 0, cmNoDataHeight);
    // 1.04 is within 0.05 of the background, but the neighbours at 1.22 and 1.23 are not, so this
    // corner is a region of one cell that counts because it lies on the border.
    model->SetHeight(23, 17, 1.04f);
    const auto o = RunOracle(
        *model, "[0]", Substitute(kBackgroundFromEdges, {{"BACKGROUND", "1.0"}, {"TOLERANCE", "0.05"}, {"VALUE", "-5.0"}}));
    ASSERT_EQ(o.size(), 1u);
    // The pocket's empty cells match the mask too, but the ring at height 0 cuts them off from the
    // border, so they keep no data.
    EXPECT_TRUE(model->ClearBackgroundFromEdges(1.0f, -5.0f, 0.05f));
    // Heights are kept or replaced, not computed, so no tolerance is allowed.
    ExpectHeights(*model, o[0].heights, 0.0f);
}

TEST(cmMeshModelOps, PointInTriangleAcceptsEdgesWithinTheTolerance)
{
    struct Case {
        double px, py;
        bool inside;
    };
    const Case cases[] = {
        {1, 1, true}, {2, 0, true}, {2, -0.004, true}, {2, -0.05, false}, {0, 0, true}, {5, 5, false}, {-0.5, 1, false},
    };
    // The points at y = -0.004 and y = -0.05 lie below the edge on the x axis; with a tolerance of
    // 0.01 the first is accepted and the second is not.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        EXPECT_EQ(cmMeshModel::IsPointInTriangle2D(0, 0, 4, 0, 0, 4, c.px, c.py, 0.01), c.inside);
    }
    // The point lies on the first edge, yet a triangle with almost no area is refused outright.
    EXPECT_FALSE(cmMeshModel::IsPointInTriangle2D(0, 0, 4, 0, 8, 1e-12, 2, 0, 0.01));  // a sliver
}

TEST(cmMeshModelOps, RasterisedTriangleFollowsItsPlaneInsideOnly)
{
    cmMeshModel m(20, 20, 10.0f, 10.0f);  // cells of 0.5
    // Heights are stored relative to the origin's z of 1, which is why 1.0 is taken from the plane
    // in the checks below.
    m.SetOrigin(100.0f, 200.0f, 1.0f);
    auto plane = [](double x, double y) { return 2.0 + 0.1 * (x - 100) + 0.2 * (y - 200); };
    const gePoint3 a(101, 201, plane(101, 201)), b(109, 201, plane(109, 201)), c(101, 209, plane(101, 209));
    ASSERT_TRUE(m.RasteriseTriangle(a, b, c, true));
    int written = 0;
    for (std::int32_t r = 0; r < 20; ++r)
        for (std::int32_t col = 0; col < 20; ++col) {
            // A cell is judged by its centre: cell (4, 4) has its centre at (102.25, 202.25).
            const double x = 100 + (col + 0.5) * 0.5, y = 200 + (r + 0.5) * 0.5;
            const bool inside = x > 101 && y > 201 && (x - 101) + (y - 201) <= 8;  // the hypotenuse counts
            if (!inside) {
                EXPECT_EQ(m.GetHeight(col, r), cmNoDataHeight) << col << "," << r;
                continue;
            }
            ++written;
            EXPECT_NEAR(m.GetHeight(col, r), plane(x, y) - 1.0, 1e-5) << col << "," << r;
        }
    // Centres start 0.25 inside both legs and are 0.5 apart, so a cell i columns and j rows in is
    // inside when i + j <= 15. Those with i + j = 15 lie exactly on the hypotenuse.
    EXPECT_EQ(written, 136);  // a staircase of 16 rows: 16 * 17 / 2
    // A higher flat triangle wins only where keepHigher asks for it.
    const gePoint3 hiA(100, 200, 50), hiB(110, 200, 50), hiC(100, 210, 50);
    // With the flag off, cells that already hold a height keep it: (4, 4) stays at 2.675 - 1 =
    // 1.675, while the empty (0, 0) takes 50 - 1 = 49.
    ASSERT_TRUE(m.RasteriseTriangle(hiA, hiB, hiC, false));
    EXPECT_NEAR(m.GetHeight(4, 4), plane(102.25, 202.25) - 1.0, 1e-5);
    EXPECT_EQ(m.GetHeight(0, 0), 49.0f);
    ASSERT_TRUE(m.RasteriseTriangle(hiA, hiB, hiC, true));
    EXPECT_EQ(m.GetHeight(4, 4), 49.0f);
    // Degenerate: nothing written.
    cmMeshModel blank(4, 4, 4.0f, 4.0f);
    // The three points lie on one line; that counts as success with nothing to draw, not as a
    // failure.
    EXPECT_TRUE(blank.RasteriseTriangle(gePoint3(0, 0, 0), gePoint3(1, 1, 1), gePoint3(2, 2, 2), true));
    EXPECT_TRUE(blank.IsBlank());
}

namespace {

// Counts the invalidations of the cached range.
class CountingModel : public cmMeshModel {
public:
    using cmMeshModel::cmMeshModel;
    int invalidations = 0;
    void InvalidateHeightRange() override
    {
        ++invalidations;
        cmMeshModel::InvalidateHeightRange();
    }
};

// Float comparison takes +0 and -0 as equal; the bytes tell them apart.
std::vector<std::uint8_t> HeightBytes(const cmMeshModel& m)
{
    std::vector<std::uint8_t> out(sizeof(float) * static_cast<std::size_t>(m.GetColumns()) * m.GetRows());
    std::memcpy(out.data(), m.GetHeights(), out.size());
    return out;
}

}  // namespace

// Overlapping triangles written from many threads end as the serial keep-higher
// result in any order (of equal zeros +0 wins, so the order cannot show), and the
// threads never touch the cached range.
TEST(cmMeshModelOps, ConcurrentRasterisingKeepsTheHighestWhateverTheOrder)
{
    std::mt19937 random(45);
    // The range reaches one unit past the 10 x 10 grid on each side, so triangles that must be
    // clipped are included.
    std::uniform_real_distribution<double> xy(-1.0, 11.0), z(-2.0, 2.0);
    std::vector<std::array<gePoint3, 3>> triangles(400);
    for (auto& t : triangles)
        for (gePoint3& p : t) p = gePoint3(xy(random), xy(random), z(random));
    // Flat triangles at +0 and -0 over the same cells.
    triangles.push_back({gePoint3(0, 0, -0.0), gePoint3(10, 0, -0.0), gePoint3(0, 10, -0.0)});
    triangles.push_back({gePoint3(0, 0, 0.0), gePoint3(10, 0, 0.0), gePoint3(0, 10, 0.0)});
    // The concurrent call must still return true for this one but write nothing, since the serial
    // model below leaves it out.
    triangles.push_back({gePoint3(0, 0, NAN), gePoint3(10, 0, 5.0), gePoint3(0, 10, 5.0)});   // skipped

    cmMeshModel serial(40, 40, 10.0f, 10.0f);
    for (const auto& t : triangles)
        if (std::isfinite(t[0].z)) serial.RasteriseTriangle(t[0], t[1], t[2], true);
    // Threads may take the triangles in varying order anyway; reversing the list also tends to
    // bring the +0 triangle before the -0 one.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        CountingModel shared(40, 40, 10.0f, 10.0f);
        // Counting starts here, so whatever construction does to the cached range is left out.
        shared.invalidations = 0;
        const utScopedParallelThreads threads(8);
        const auto count = static_cast<std::int32_t>(triangles.size());
        // Each row index stands for one triangle, and all threads write into the same model, often
        // into the same cells.
        utParallelRows(count, [&](std::int32_t i, std::int32_t) {
            const auto& t = triangles[static_cast<std::size_t>(reversed ? count - 1 - i : i)];
            EXPECT_TRUE(shared.RasteriseTriangleConcurrent(t[0], t[1], t[2]));
        });
        EXPECT_EQ(shared.invalidations, 0);
        for (std::int32_t row = 0; row < 40; ++row)
            for (std::int32_t column = 0; column < 40; ++column) {
                const float a = serial.GetHeight(column, row), b = shared.GetHeight(column, row);
                ASSERT_TRUE(a == b) << column << ", " << row;   // exact: the same maximum
                // The equality above cannot see the sign of a zero. Both flat triangles cover the
                // same cells, so wherever zero is the highest, +0 must have won.
                if (a == 0.0f) {
                    ASSERT_FALSE(std::signbit(b)) << column << ", " << row;
                }
            }
    }
    // The +0 triangle is written after the -0 one, so the serial result has +0
    // too: the bytes agree in full.
    CountingModel again(40, 40, 10.0f, 10.0f);
    for (const auto& t : triangles) again.RasteriseTriangleConcurrent(t[0], t[1], t[2]);
    EXPECT_EQ(HeightBytes(again), HeightBytes(serial));
}

TEST(cmMeshModelOps, HeightImageMapsTheRangeOntoThePalette)
{
    cmMeshModel m(3, 2, 3.0f, 2.0f);
    m.SetHeight(0, 0, 0.0f);
    m.SetHeight(1, 0, 5.0f);
    m.SetHeight(2, 0, 10.0f);
    m.SetHeight(0, 1, 2.5f);
    cmPaletteImage image;
    ASSERT_TRUE(image.Create(3, 2));
    const std::uint32_t colour = 0x0080FF40, background = 0x00010203;  // 0x00BBGGRR
    ASSERT_TRUE(m.CreateHeightImage(image, 10, 210, colour, background));
    EXPECT_EQ(image.At(0, 0), 10);
    // The lowest height gets the first index and the highest the last: 5 of 10 gives 10 + 0.5 *
    // 200 = 110, and 2.5 gives 10 + 0.25 * 200 = 60.
    EXPECT_EQ(image.At(1, 0), 110);
    EXPECT_EQ(image.At(2, 0), 210);
    EXPECT_EQ(image.At(0, 1), 60);
    // Index 0 is kept for cells without data and holds the background colour, so the index range
    // for heights starts above it.
    EXPECT_EQ(image.At(1, 1), 0);  // no data
    EXPECT_EQ(image.palette[0].red, 3);
    EXPECT_EQ(image.palette[0].blue, 1);
    EXPECT_EQ(image.palette[255].red, 0x40);
    EXPECT_EQ(image.palette[255].green, 0xFF);
    // Entries are the colour scaled by index / 255 in whole numbers: 128 * 128 / 255 = 64.
    EXPECT_EQ(image.palette[128].blue, 0x80 * 128 / 255);
    EXPECT_EQ(image.palette[128].alpha, 255);
    EXPECT_EQ(image.transparentIndex, 0);
    EXPECT_EQ(image.transparentColour, background);
    ASSERT_TRUE(m.CreateHeightImage(image, 10, 100, colour, background));
    EXPECT_EQ(image.At(2, 0), 100);
    ASSERT_TRUE(m.CreateHeightImage(image, 200, 210, colour, background));
    EXPECT_EQ(image.At(2, 0), 210);
    // Raises the maximum after images were already made from the old range. The new top must land
    // on 251, which it would not if the range were still 0 to 10.
    m.SetHeight(2, 0, 1000.0f);
    ASSERT_TRUE(m.CreateHeightImage(image, 250, 251, colour, background));
    EXPECT_EQ(image.At(2, 0), 251);
    cmPaletteImage wrong;
    // It has as many pixels as the model has cells, but columns and rows are swapped; both sizes
    // must match.
    ASSERT_TRUE(wrong.Create(2, 3));
    EXPECT_FALSE(m.CreateHeightImage(wrong, 1, 255, colour, background));
}

}  // namespace unity_cmMeshModelOpsTest
