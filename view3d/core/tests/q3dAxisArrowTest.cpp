// The axis arrows' outlines checked by Shapely: simple polygons of the expected
// area, the letter in its box beyond the tip, and bad sizes drawing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "q3dAxisArrow.h"
#include "tpTestSupport.h"

namespace unity_q3dAxisArrowTest {

// Writes the points as a Python list of (x, y) pairs and drops z. Seventeen digits let Python read
// back exactly the same doubles, and Python accepts the comma left after the last pair.
std::string Ring(const std::vector<gePoint3>& points) {
    std::ostringstream s;
    s.precision(17);
    s << '[';
    for (const gePoint3& p : points) s << '(' << p.x << ',' << p.y << "),";
    s << ']';
    return s.str();
}

TEST(q3dAxisArrow, OutlinesAreSimplePolygonsWithTheLetterBeyondTheTip) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // The sizes a component model passes for a box whose smaller side is 1.
    const q3dArrowShape shape{0.5, 0.1, 0.2, 0.1, 0.05, 0.05, 0.05, 0.1};
    const gePoint3 origin(2, 3, 4);
    for (const q3dArrowAxis axis : {q3dArrowAxis::X, q3dArrowAxis::Y}) {
        SCOPED_TRACE(static_cast<int>(axis));
        const q3dAxisArrow a = q3dMakeAxisArrow(axis, origin, shape);
        ASSERT_FALSE(a.IsEmpty());
        // Ring passes no z to the oracle, so the height of the origin, 4, is checked here for both
        // outlines.
        for (const auto* ring : {&a.outline, &a.letter})
            for (const gePoint3& p : *ring) EXPECT_EQ(p.z, 4.0);
        // Shapely: validity, orientation, areas, and where the letter sits.
        const bool x = axis == q3dArrowAxis::X;
        // The tip lies 0.5 from the origin (2, 3). For X that is x = 2.5, and the letter's box
        // starts 0.05 further on, is 0.05 on each side and is centred on y = 3. The Y box is the
        // same with the axes' roles swapped.
        const std::string box = x ? "box(2.55, 2.975, 2.6, 3.025)" : "box(1.975, 3.55, 2.025, 3.6)";
        // Everything is printed on one line so that a single string comparison covers it. Rounding
        // to 12 places and the 1e-12 buffer absorb floating-point noise. The last two values show
        // that one corner of the arrow sits on the tip and another lies far back from it.
        const tp::testing::ProcessResult r = tp::testing::RunPython(
            "from shapely.geometry import Polygon, box\n"
            "arrow = Polygon(" + Ring(a.outline) + ")\n"
            "shaft = Polygon(" + Ring({a.shaft.begin(), a.shaft.end()}) + ")\n"
            "head = Polygon(" + Ring({a.head.begin(), a.head.end()}) + ")\n"
            "letter = Polygon(" + Ring(a.letter) + ")\n"
            "tip = (2.5, 3) if " + (x ? "True" : "False") + " else (2, 3.5)\n"
            "print(arrow.is_valid, letter.is_valid, arrow.exterior.is_ccw, letter.exterior.is_ccw,\n"
            "      shaft.exterior.is_ccw, head.exterior.is_ccw,\n"
            "      round(arrow.area, 12), round(shaft.area + head.area, 12),\n"
            "      " + box + ".buffer(1e-12).contains(letter), arrow.distance(letter) > 0.04,\n"
            "      max(abs(c[0] - tip[0]) + abs(c[1] - tip[1]) for c in arrow.exterior.coords) > 0.4,\n"
            "      min(abs(c[0] - tip[0]) + abs(c[1] - tip[1]) for c in arrow.exterior.coords) < 1e-12)\n");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // Shaft 0.45 x 0.05 and head 0.05 x 0.1 / 2.
        EXPECT_EQ(r.out, "True True True True True True 0.025 0.025 True True True True\n");
    }
}

TEST(q3dAxisArrow, BadSizesDrawNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const q3dArrowShape good{1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1};
    // Member pointers let the loop spoil one field at a time in a fresh copy of the good shape, so
    // a failure points at that field alone.
    double q3dArrowShape::*fields[] = {&q3dArrowShape::scale,       &q3dArrowShape::length,
                                       &q3dArrowShape::width,       &q3dArrowShape::headSize,
                                       &q3dArrowShape::gap,         &q3dArrowShape::letterWidth,
                                       &q3dArrowShape::letterHeight, &q3dArrowShape::letterStroke};
    for (double q3dArrowShape::*f : fields)
        for (double bad : {nan, inf}) {
            q3dArrowShape s = good;
            s.*f = bad;
            EXPECT_TRUE(q3dMakeAxisArrow(q3dArrowAxis::X, {0, 0, 0}, s).IsEmpty());
        }
    for (double bad : {0.0, -1.0}) {
        q3dArrowShape s = good;
        s.scale = bad;
        EXPECT_TRUE(q3dMakeAxisArrow(q3dArrowAxis::Y, {0, 0, 0}, s).IsEmpty());
    }
    EXPECT_TRUE(q3dMakeAxisArrow(q3dArrowAxis::Y, {nan, 0, 0}, good).IsEmpty());
    // Fractions past 1 are held at 1: the head never reaches behind the origin.
    q3dArrowShape wide = good;
    wide.length = 5;
    const q3dAxisArrow a = q3dMakeAxisArrow(q3dArrowAxis::X, {0, 0, 0}, wide);
    // The X arrow runs along x from an origin at 0, so a negative x would be a corner behind the
    // origin.
    for (const gePoint3& p : a.outline) EXPECT_GE(p.x, 0.0);
}

}  // namespace unity_q3dAxisArrowTest
