// The whole trace (TraceMaskToContours) against Debian's potrace program on the
// same bitmaps, with the same corner limit and tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "imgIndexedImage.h"
#include "imgTraceFit.h"
#include "imgTraceMask.h"
#include "tpTestSupport.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "tpTestRun.h"

namespace unity_imgTraceOracleTest {

namespace {

// Renders five black-and-white test images with Python, traces each with TraceMaskToContours, and
// lets a second Python program trace the same pixels through potrace and compare the outlines.
// Everything passes as text: the first program prints width, height and a string of 0 and 1 for
// each image, the C++ loop adds its span count and polygon rings, and the result goes to the
// comparer's standard input. A disagreement comes back as the word FAIL in the output, not as an
// exit code, so the test looks at both.
bool HavePotrace() { return std::system("potrace --version >/dev/null 2>&1") == 0; }

// Circles of radius 20, squares, rings and a line of DejaVu text at 40 px.
const char* kMakeImages = R"PY(
import numpy as np
from PIL import Image, ImageDraw, ImageFont
def disc(size, cx, cy, r):
    yy, xx = np.mgrid[0:size[1], 0:size[0]]
    return np.hypot(xx + 0.5 - cx, yy + 0.5 - cy) <= r
imgs = []
imgs.append(disc((50, 50), 25, 25, 20))
imgs.append(disc((52, 49), 25.3, 24.6, 20))
sq = np.zeros((40, 60), bool); sq[5:25, 4:24] = True; sq[8:36, 30:58] = True
imgs.append(sq)
imgs.append(disc((60, 60), 30, 30, 25) & ~disc((60, 60), 30, 30, 12))
font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 40)
im = Image.new('L', (470, 60), 0)
ImageDraw.Draw(im).text((6, 4), 'Tapercut 2026 g&Q%', fill=255, font=font)
imgs.append(np.array(im) >= 128)
for a in imgs:
    print(a.shape[1], a.shape[0], ''.join('1' if v else '0' for v in a.ravel()))
)PY";

// Even-odd combination makes the areas independent of ring direction and of which ring is a hole.
// The area difference is relative to potrace's area, and the Hausdorff distance is the larger of
// the two one-way maxima. Our spans may exceed potrace's by a quarter: against 40, 50 passes and
// 51 fails. Fewer spans never fail.
const char* kCompare = R"PY(
import sys
sys.path.insert(0, sys.argv[1])
from functools import reduce
import numpy as np
from scipy.spatial import cKDTree
from shapely.geometry import Polygon
from potrace_svg import potrace_polys
def evenodd(rings):
    polys = [Polygon(r).buffer(0) for r in rings if len(r) >= 3]
    return reduce(lambda a, b: a.symmetric_difference(b), polys)
def dense(ring):
    r = np.asarray(ring + ring[:1])
    out = [r[:1]]
    for p, q in zip(r[:-1], r[1:]):
        n = max(1, int(np.ceil(np.hypot(*(q - p)) / 0.02)))
        t = np.arange(1, n + 1)[:, None] / n
        out.append(p + t * (q - p))
    return np.concatenate(out)
lines = sys.stdin.read().split('\n')
i = 0; k = 0
while i < len(lines) and lines[i]:
    w, h, bits = lines[i].split(); w, h = int(w), int(h)
    spans = int(lines[i + 1]); n = int(lines[i + 2]); i += 3
    ours = []
    for _ in range(n):
        v = list(map(float, lines[i].split())); i += 1
        ours.append(list(zip(v[0::2], v[1::2])))
    img = np.array([c == '1' for c in bits]).reshape(h, w)
    theirs, segs = potrace_polys(img, 1.0, 0.2)
    a, b = evenodd(ours), evenodd(theirs)
    diff = a.symmetric_difference(b).area / b.area
    # Both boundaries densified to points 0.02 px apart: nearest points stand in
    # for nearest boundary points (shapely's exact distance is far slower on text).
    pa = np.concatenate([dense(r) for r in ours]); pb = np.concatenate([dense(r) for r in theirs])
    haus = max(cKDTree(pb).query(pa)[0].max(), cKDTree(pa).query(pb)[0].max())
    print('image %d: area difference %.4f, Hausdorff %.3f, spans %d vs %d' % (k, diff, haus, spans, segs))
    # Text: potrace walks outer outlines the other way round and keeps curves
    # where our 3-pixel bulge rule makes corners (the ends of the T's bar, serifs
    # of the 2), so it is held to the measured 2.4 % and 0.9 px.
    max_diff, max_haus = (0.03, 1.0) if k == 4 else (0.01, 0.5)
    if diff > max_diff or haus > max_haus or spans > 1.25 * segs: print('FAIL')
    k += 1
)PY";

TEST(TraceOracleTest, AgreesWithPotrace) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    TP_REQUIRE_PYTHON_MODULE("PIL");
    if (!HavePotrace()) TP_SKIP_MISSING() << "oracle missing: the potrace program (install potrace)";
    ResetTraceBitmapSettings();
    const auto images = tp::testing::RunPython(kMakeImages);
    ASSERT_EQ(images.exitCode, 0);

    std::istringstream in(images.out);
    std::ostringstream out;
    // With the stream's default of 6 significant digits, 469.1234 would be printed as 469.123. Ten
    // digits keep the printing error far below the distances compared.
    out.precision(10);
    int w = 0, h = 0, count = 0;
    std::string bits;
    while (in >> w >> h >> bits) {
        ++count;
        imgIndexedImage image(w, h, nullptr, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) image.Row(y)[x] = bits[static_cast<std::size_t>(y * w + x)] == '1';
        auto group = TraceMaskToContours(image, 1, 0.0, nullptr, 1.0, gePoint2{0, 0});
        ASSERT_NE(group, nullptr);
        int spans = 0;
        std::vector<std::vector<gePoint2>> rings;
        // GetNext returns the contour at pos and moves pos on; pos tests false after the last one.
        for (vdContourGroup::Position pos = group->GetHeadPosition(); pos;) {
            const vdContour* c = vdContourGroup::GetNext(pos);
            EXPECT_TRUE(c->IsClosed());
            spans += c->Count();
            std::vector<gePoint2>& ring = rings.emplace_back();
            // Polygonize fills the ring before resize runs, and its return value is the number of
            // points to keep.
            ring.resize(static_cast<std::size_t>(c->Polygonize(ring, 0.01)));
        }
        // kCompare reads these lines by position, so their order and the ring count must match its
        // parser. A ring's first point need not be repeated at the end, because the comparer
        // closes rings itself.
        out << w << ' ' << h << ' ' << bits << '\n' << spans << '\n' << rings.size() << '\n';
        for (const auto& ring : rings) {
            for (const gePoint2& p : ring) out << p.x << ' ' << p.y << ' ';
            out << '\n';
        }
    }
    // Short or malformed output just ends the loop above, so the count shows that all five images
    // were traced.
    ASSERT_EQ(count, 5);
    // The program is passed as text, so its argv is set by a line put in front; kCompare imports
    // potrace_svg from that folder.
    const std::string program = "import sys; sys.argv = ['', '" TP_TEST_DATA_DIR "']\n" + std::string(kCompare);
    const auto result = tp::testing::RunPython(program, out.str());
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out.find("FAIL"), std::string::npos) << result.out;
}

}  // namespace

}  // namespace unity_imgTraceOracleTest
