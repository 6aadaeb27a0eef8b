#include "vdCrossingRegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "geTestShapes.h"
#include "vdContourGroup.h"

namespace unity_vdCrossingRegionTest {

namespace {

using namespace tp::testing;

constexpr double kNestTol = 0.001;

std::vector<gePoint2> Diamond(gePoint2 c, double half) {
    return {{c.x - half, c.y}, {c.x, c.y - half}, {c.x + half, c.y}, {c.x, c.y + half}};
}

}  // namespace

TEST(CrossingRegionTest, EdgesCrowdedInOnePlaceOfALargeDrawingAreComparedWithTheirNeighboursOnly) {
    // A finely sampled ring (20,000 edges, radius 10) with 200 small diamonds
    // along its inside, all in the middle of a 10,000 mm sheet: the sheet's
    // size sets the drawing's grid, so the ring and its diamonds fall in one or
    // two of its cells. The crossing is still found, a vertex on a vertex
    // still only touches, and the edges compared stay a few per edge (all of
    // them with all of them would be some 10^8).
    constexpr int kRingEdges = 20000;
    const gePoint2 centre{5000, 5000};
    struct Case {
        const char* name;
        double extra;  // the last diamond's centre beyond the others' (radius 9.9)
        bool crosses;
    };
    for (const Case& c : {Case{"inside", 0.0, false}, Case{"vertex on the ring's vertex", 0.05, false},
                          Case{"poking 0.01 past the ring", 0.06, true}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<vdContour>> contours;
        contours.push_back(MakeRing(MakeRect(0, 0, 10000, 10000)));
        contours.push_back(MakeRing(MakeRegularStar(centre, kRingEdges / 2, 10, 10)));
        for (int i = 0; i < 199; ++i) {
            const double a = 2 * std::numbers::pi * (i + 0.5) / 200;
            contours.push_back(MakeRing(Diamond({centre.x + 9.9 * std::cos(a), centre.y + 9.9 * std::sin(a)}, 0.05)));
        }
        // Above the centre, where the ring has a vertex at radius 10.
        contours.push_back(MakeRing(Diamond({centre.x, centre.y + 9.9 + c.extra}, 0.05)));
        const auto group = MakeGroup(std::move(contours));

        const std::uint64_t before = vdCrossingPairWork();
        EXPECT_EQ(ClosedContoursCross(*group, kNestTol), c.crosses);
        const std::uint64_t work = vdCrossingPairWork() - before;
        EXPECT_LT(work, 100u * (kRingEdges + 4 + 200 * 4)) << work;
    }
}

}  // namespace unity_vdCrossingRegionTest
