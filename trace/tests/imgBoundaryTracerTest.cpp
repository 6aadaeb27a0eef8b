/*
 * Checks the outlines that the tracer walks round the regions of one palette index. Small masks
 * drawn as text are traced and compared by hole flag, point count and area, and the pixels are
 * compared before and after, because the tracer marks visited pixels in the caller's image.
 * Further tests cover refused input, cancelling and the step to a contour. A larger comparison
 * sends random masks and their outlines to Python, where scipy labels the regions independently.
 * The last test writes seed inputs for a fuzz target.
 */
#include "imgBoundaryTracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "imgIndexedImage.h"
#include "tpTestSupport.h"
#include "utProgressBar.h"
#include "vdContour.h"
#include "tpFuzzSeeds.h"
#include "tpTestRun.h"

namespace unity_imgBoundaryTracerTest {

namespace {

// An image from rows of text: '#' is index 1, anything else 0.
std::unique_ptr<imgIndexedImage> ImageFromRows(const std::vector<std::string>& rows) {
    // The first row sets the width, so no later row may be shorter; without rows the image is 0 x
    // 0.
    const int h = static_cast<int>(rows.size());
    const int w = h ? static_cast<int>(rows[0].size()) : 0;
    auto image = std::make_unique<imgIndexedImage>(w, h, nullptr, 0);
    // An image that is not usable is handed back unfilled, so its rows are not touched here.
    for (int y = 0; y < h && image->IsUsable(); ++y)
        for (int x = 0; x < w; ++x) image->Row(y)[x] = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? 1 : 0;
    return image;
}

// Tests take this copy before a trace and compare it with one taken afterwards, which shows up
// marks left in the image.
std::vector<std::uint8_t> Pixels(const imgIndexedImage& image) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < image.Height(); ++y) out.insert(out.end(), image.Row(y), image.Row(y) + image.Width());
    return out;
}

// Every outline is a chain of unit axis steps that closes with one more.
void ExpectUnitStepChain(const imgBoundary& b) {
    const auto& p = b.points;
    // The modulo pairs the last point with the first, so the closing step is checked as well. The
    // sum of both distances must be exactly 1: a diagonal step would give 2 and a repeated point
    // 0.
    for (std::size_t i = 0; i < p.size(); ++i) {
        const imgBoundaryPoint& q = p[(i + 1) % p.size()];
        EXPECT_EQ(std::abs(q.x - p[i].x) + std::abs(q.y - p[i].y), 1) << "step " << i;
    }
}

// A progress bar that cancels by itself after a set number of steps. With 2, the first Step()
// returns true and the second returns false; from then on IsCancelled() is true as well, so the
// tracer may ask through either call.
class CancelAfter : public utProgressBar {
public:
    explicit CancelAfter(int steps) : left_(steps) {}
    bool SetPercent(int) override { return true; }
    bool Step() override { return --left_ > 0; }
    bool IsCancelled() override { return left_ <= 0; }
    bool SetText(const std::string&, bool) override { return false; }

private:
    int left_;
};

// One mask with the outlines it must give. Flag, point count and area share a row of doubles, all
// small whole numbers, so comparing them with == is exact.
struct TraceCase {
    const char* name;
    std::vector<std::string> rows;
    bool halve;
    double minArea;
    // (inner flag, point count, area) per outline in order; empty: null list.
    std::vector<std::vector<double>> expected;
};

// Steps have unit length, so the point count equals the perimeter in pixels: a 3 x 3 block has 4 *
// 3 = 12 points. Area is what the outline encloses, holes included: the 6 x 6 ring has an outer
// area of 36, and its 2 x 2 hole comes as a second outline with 8 points and area 4. Halving
// counts in units of two pixels, so a 4 x 4 block gives 8 points and area 4.
TEST(ImgBoundaryTracerTest, EdgeCasesOfTheWalk) {
    const std::vector<TraceCase> cases = {
        {"lone pixel gives nothing", {"...", ".#.", "..."}, false, 0.0, {}},
        {"3 x 3 block, 12 corners, area 9", {".....", ".###.", ".###.", ".###.", "....."}, false, 2.0, {{0, 12, 9}}},
        // The walk used to be capped at (w - 1)(h - 1) points: these lost their outline.
        {"3 x 3 image full of the index", {"###", "###", "###"}, false, 0.0, {{0, 12, 9}}},
        {"one pixel wide image", {"#", "#", "#"}, false, 0.0, {{0, 8, 3}}},
        {"one pixel high image", {"####"}, false, 0.0, {{0, 10, 4}}},
        {"ring two pixels wide",
         {"........", ".######.", ".######.", ".##..##.", ".##..##.", ".######.", ".######.", "........"},
         false, 0.0, {{0, 24, 36}, {1, 8, 4}}},
        {"ring one pixel wide: the outer walk marks it all", {".....", ".###.", ".#.#.", ".###.", "....."},
         false, 0.0, {{0, 12, 9}}},
        {"corner-touching regions stay apart", {"##..", "##..", "..##", "..##"}, false, 0.0, {{0, 8, 4}, {0, 8, 4}}},
        {"halved doubled 2 x 2 block", {"......", "......", "..####", "..####", "..####", "..####"}, true, 0.0,
         {{0, 8, 4}}},
        {"minimum area drops the small one", {"#..##", "...##"}, false, 2.0, {{0, 8, 4}}},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = ImageFromRows(c.rows);
        // Taken before the tracer runs; the comparison below also covers the cases that end in a
        // null list.
        const std::vector<std::uint8_t> before = Pixels(*image);
        ImgBoundaryTracer tracer(image.get(), false, c.halve);
        auto list = tracer.TraceBoundaries(1, c.minArea, nullptr);
        EXPECT_EQ(Pixels(*image), before) << "the marks are set back";
        // Nothing found must come back as null, not as an empty list, and the loop moves on before
        // the list is used.
        if (c.expected.empty()) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        // Fatal on purpose: the loop below indexes the expected rows by outline number, so the
        // sizes have to agree first.
        ASSERT_EQ(list->size(), c.expected.size());
        for (std::size_t i = 0; i < list->size(); ++i) {
            const imgBoundary& b = *(*list)[i];
            EXPECT_EQ(b.inner, c.expected[i][0]) << i;
            EXPECT_EQ(b.points.size(), c.expected[i][1]) << i;
            EXPECT_EQ(b.GetArea(), c.expected[i][2]) << i;
            ExpectUnitStepChain(b);
        }
    }
}

// The 2 x 2 block covers corners 2 to 4 both ways, which halve to 1 to 2. The whole point list is
// compared, so the starting corner and the direction of the walk are fixed too, not just the
// shape. Unlike a lone pixel in a plain trace, this one-unit square does give an outline.
TEST(ImgBoundaryTracerTest, HalvedBlockGivesTheCornersOfOnePixel) {
    auto image = ImageFromRows({"....", "....", "..##", "..##"});
    auto list = ImgBoundaryTracer(image.get(), false, true).TraceBoundaries(1, 0.0, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    const std::vector<imgBoundaryPoint> corners = {{1, 1}, {2, 1}, {2, 2}, {1, 2}};
    EXPECT_EQ((*list)[0]->points, corners);
}

TEST(ImgBoundaryTracerTest, RefusesWhatItCannotTrace) {
    auto image = ImageFromRows({"##", "##"});
    ImgBoundaryTracer tracer(image.get(), false, false);
    // 255 is the visited mark: traced, it would never stop finding "new" pixels.
    image->Fill(255);
    EXPECT_EQ(tracer.TraceBoundaries(255, 0.0, nullptr), nullptr);
    EXPECT_EQ(tracer.TraceBoundaries(256, 0.0, nullptr), nullptr);
    // The same image is refused with a NaN minimum area and traced with 0, so the refusal comes
    // from the minimum and not from the pixels.
    image->Fill(1);
    EXPECT_EQ(tracer.TraceBoundaries(1, std::nan(""), nullptr), nullptr);
    EXPECT_NE(tracer.TraceBoundaries(1, 0.0, nullptr), nullptr);

    // A width of 0 makes the image unusable; the tracer must notice this itself and return null.
    imgIndexedImage unusable(0, 5, nullptr, 0);
    EXPECT_EQ(ImgBoundaryTracer(&unusable, false, false).TraceBoundaries(0, 0.0, nullptr), nullptr);
}

TEST(ImgBoundaryTracerTest, UnusableImages) {
    // A single palette entry. The cases with a count of 257 or -1 must be turned down before
    // entries are read through this pointer. The fields run blue, green, red, so 200 is the red
    // part.
    const utRGBQuad red{0, 0, 200, 0};
    struct Case { int w, h, count; bool usable; };
    // The large case has 16384 * 16385 = 268451840 pixels, one row more than 2^28. The last case
    // is the valid one, so that a check refusing everything would fail.
    for (const Case c : {Case{0, 1, 0, false}, Case{1, -1, 0, false}, Case{2, 2, 257, false},
                         Case{2, 2, -1, false}, Case{1 << 14, (1 << 14) + 1, 0, false},
                         Case{3, 2, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        imgIndexedImage image(c.w, c.h, &red, c.count);
        EXPECT_EQ(image.IsUsable(), c.usable);
    }
    imgIndexedImage image(3, 2, &red, 1);
    EXPECT_EQ(image.Palette()[0].red, 200);
    // Entry 7 lies beyond the one entry passed in; its green value is its own index.
    EXPECT_EQ(image.Palette()[7].green, 7);
    image.Fill(9);
    // Row 1, column 2 is the last pixel of the 3 x 2 image, so the fill has to reach the very end.
    EXPECT_EQ(image.Row(1)[2], 9);
}

TEST(ImgBoundaryTracerTest, CancelGivesNullAndRestoresTheImage) {
    auto image = ImageFromRows({"#.#.#", ".....", "#.#.#"});
    const std::vector<std::uint8_t> before = Pixels(*image);
    // A budget of two steps, small enough to run out while the three blocks below are being
    // traced.
    CancelAfter cancel(2);
    // Lone pixels walk nothing; use blocks instead.
    auto blocks = ImageFromRows({"##.##.##", "##.##.##"});
    // One copy serves both traces of the blocks: the cancelled one, and the one whose minimum area
    // of 100 drops blocks of area 4.
    const std::vector<std::uint8_t> blocksBefore = Pixels(*blocks);
    EXPECT_EQ(ImgBoundaryTracer(blocks.get(), false, false).TraceBoundaries(1, 0.0, &cancel), nullptr);
    EXPECT_EQ(Pixels(*blocks), blocksBefore);
    // A trace whose every outline is dropped still sets its marks back.
    EXPECT_EQ(ImgBoundaryTracer(blocks.get(), false, false).TraceBoundaries(1, 100.0, nullptr), nullptr);
    EXPECT_EQ(Pixels(*blocks), blocksBefore);
    // Five separate pixels without an outline: the result is null here too, and the pixels must be
    // unchanged.
    EXPECT_EQ(ImgBoundaryTracer(image.get(), false, false).TraceBoundaries(1, 0.0, nullptr), nullptr);
    EXPECT_EQ(Pixels(*image), before);
}

TEST(ImgBoundaryTracerTest, ToContourIsTheClosedPixelPolygon) {
    // An L of three pixels, so the contour's area must be 3. Having an inward corner, it also
    // shows that the contour follows the pixels and not their bounding box.
    auto image = ImageFromRows({"##", "#."});
    auto list = ImgBoundaryTracer(image.get(), false, false).TraceBoundaries(1, 0.0, nullptr);
    ASSERT_NE(list, nullptr);
    auto contour = (*list)[0]->ToContour();
    ASSERT_NE(contour, nullptr);
    EXPECT_TRUE(contour->IsClosed());
    EXPECT_EQ(contour->Id(), -1);
    EXPECT_NEAR(contour->Area(), 3.0, 1e-12);
    // A boundary without points has no polygon, and the answer is null instead of an empty
    // contour.
    EXPECT_EQ(imgBoundary{}.ToContour(), nullptr);
}

// Oracle: scipy labels seeded blob images with 4-connectivity. Each outer outline
// must cover (by pixel centres, through shapely) exactly one component with its
// holes filled, with that many pixels as its area; each inner outline exactly one
// hole of a component.
TEST(ImgBoundaryTracerTest, AgreesWithScipyLabelling) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // Prints one line per image: width, height and the pixels row by row as 0 and 1. The seed is
    // fixed, so a given numpy repeats its images. Thin walls are removed because a ring one pixel
    // wide yields no inner outline, as the table above shows, while scipy would still report its
    // hole.
    const std::string make = R"PY(
import numpy as np
from scipy import ndimage
rng = np.random.default_rng(51)
for k in range(12):
    w, h = int(rng.integers(20, 70)), int(rng.integers(20, 70))
    img = ndimage.gaussian_filter(rng.random((h, w)), 2.0 + k % 3)
    img = img > np.quantile(img, 0.5)
    # No wall or gap thinner than 2 pixels: open and close with a 2 x 2 square.
    s = np.ones((2, 2), bool)
    img = ndimage.binary_opening(ndimage.binary_closing(img, s), s)
    print(w, h, ''.join('1' if v else '0' for v in img.ravel()))
)PY";
    const auto images = tp::testing::RunPython(make);
    ASSERT_EQ(images.exitCode, 0);

    std::ostringstream report;
    std::istringstream in(images.out);
    int w = 0, h = 0;
    std::string bits;
    int count = 0;
    // Reads until the output runs out; the count checked after the loop catches output that broke
    // off early.
    while (in >> w >> h >> bits) {
        ++count;
        imgIndexedImage image(w, h, nullptr, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.Row(y)[x] = bits[static_cast<std::size_t>(y * w + x)] == '1';
        // A null list writes no B lines, and the check then reports the regions scipy found as
        // missing.
        auto list = ImgBoundaryTracer(&image, false, false).TraceBoundaries(1, 0.0, nullptr);
        report << "I " << w << ' ' << h << ' ' << bits << '\n';
        if (list)
            for (const auto& b : *list) {
                report << "B " << b->inner << ' ' << b->GetArea();
                for (const auto& p : b->points) report << ' ' << p.x << ' ' << p.y;
                report << '\n';
            }
    }
    ASSERT_EQ(count, 12);
    // Compares sets of pixels, so neither the order of the outlines nor their starting points
    // matter. Pixel centres lie at half units and outlines on whole ones, so no centre falls on an
    // edge. An outline's area must equal the number of centres it covers. Background is labelled
    // with 4-connectivity as well, so gaps that meet at a corner count as separate holes.
    const std::string check = R"PY(
import sys
import numpy as np
from scipy import ndimage
from shapely.geometry import Polygon, Point
from shapely.prepared import prep
def cover(pts, w, h):
    poly = prep(Polygon(pts))
    return frozenset((x, y) for y in range(h) for x in range(w) if poly.contains(Point(x + 0.5, y + 0.5)))
def check(w, h, bits, bounds):
    img = np.array([c == '1' for c in bits]).reshape(h, w)
    four = ndimage.generate_binary_structure(2, 1)
    lab, n = ndimage.label(img, four)
    outers, holes = set(), set()
    for k in range(1, n + 1):
        comp = lab == k
        filled = ndimage.binary_fill_holes(comp)
        outers.add(frozenset(zip(*np.nonzero(filled.T))))
        hl, hn = ndimage.label(filled & ~comp, four)
        for j in range(1, hn + 1):
            holes.add(frozenset(zip(*np.nonzero((hl == j).T))))
    got_outer, got_holes = set(), set()
    for inner, area, pts in bounds:
        c = cover(pts, w, h)
        if len(c) != area: return 'area %s != %d pixels' % (area, len(c))
        (got_holes if inner else got_outer).add(c)
    if got_outer != outers: return 'outer outlines differ (%d vs %d)' % (len(got_outer), len(outers))
    if got_holes != holes: return 'holes differ (%d vs %d)' % (len(got_holes), len(holes))
    global total_holes
    total_holes += len(holes)
    return None
total_holes = 0
cur = None
cases = []
for line in sys.stdin:
    f = line.split()
    if f[0] == 'I':
        cur = (int(f[1]), int(f[2]), f[3], [])
        cases.append(cur)
    else:
        v = list(map(int, f[3:]))
        cur[3].append((f[1] == '1', float(f[2]), list(zip(v[0::2], v[1::2]))))
for i, c in enumerate(cases):
    r = check(*c)
    if r: print('image', i, r)
print('done' if total_holes >= 5 else 'too few holes to mean much: %d' % total_holes)
)PY";
    const auto result = tp::testing::RunPython(check, report.str());
    ASSERT_EQ(result.exitCode, 0);
    // Any mismatch prints a line of its own before "done", and fewer than five holes in total
    // replaces "done" with a message. Comparing the whole output catches both.
    EXPECT_EQ(result.out, "done\n");
}

}  // namespace

namespace {

// Seeds of imgTraceFuzz: a header (size, index, minimum area, settings, switches)
// and one byte a pixel, odd bytes being the index.
TEST(FuzzSeeds, imgTraceFuzz) {
    tp::testing::FuzzSeeds seeds("imgTraceFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    // Builds one input: seven header bytes, then the pixels row by row. Sizes are stored less one,
    // so a byte can hold 1 to 256; a 40 pixel side is stored as 39.
    auto image = [](int w, int h, std::uint8_t switches, auto inside) {
        std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(w - 1), static_cast<std::uint8_t>(h - 1), 1, 16,
                                           40, 8, switches};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bytes.push_back(inside(x, y) ? 1 : 0);
        return bytes;
    };
    // Columns run from 0 to 39, so 19.5 is the exact middle and the disc is symmetric; the ring
    // below uses 14.5 for 30 columns in the same way.
    seeds.Write("disc", image(40, 40, 15, [](int x, int y) { return std::hypot(x - 19.5, y - 19.5) < 15; }));
    seeds.Write("ring", image(30, 30, 15, [](int x, int y) {
                    const double d = std::hypot(x - 14.5, y - 14.5);
                    return d < 12 && d > 6;
                }));
    // A 4 x 4 block on even coordinates that touches the bottom edge, so it halves to whole units.
    seeds.Write("block-halved", image(8, 8, 31, [](int x, int y) { return x >= 2 && x < 6 && y >= 4; }));
    // The region fills the image to its borders, leaving no background around it.
    seeds.Write("full", image(3, 3, 0, [](int, int) { return true; }));
}

}  // namespace

}  // namespace unity_imgBoundaryTracerTest
