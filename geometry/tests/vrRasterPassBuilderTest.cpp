#include "vrRasterPassBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "arArchive.h"
#include "geFunctions.h"
#include "geTestShapes.h"
#include "gpcHeap.h"
#include "tpTestSupport.h"
#include "utRecordingShell.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace unity_vrRasterPassBuilderTest {

namespace {

using tp::testing::MakeRect;
using tp::testing::MakeRing;

using Points = std::vector<gePoint2>;

Points Scaled(Points pts, double k) {
    for (gePoint2& p : pts) p = {p.x * k, p.y * k};
    return pts;
}

struct Region {
    std::string name;
    std::vector<Points> rings;   // read by the even-odd rule
};

// A 100 x 50 rectangle; the same with an island; both off the origin so that no
// edge falls on a strip side.
Region Rectangle(double k = 1.0) { return {"rectangle", {Scaled(MakeRect(3.3, 1.7, 103.3, 51.7), k)}}; }
Region WithIsland(double k = 1.0) {
    return {"island", {Scaled(MakeRect(3.3, 1.7, 103.3, 51.7), k), Scaled(MakeRect(33.3, 16.2, 63.3, 37.1), k)}};
}

// A ring like the letter O: a disc with an off-centre hole, as 180-gons.
Region MakeRing() {
    auto circle = [](gePoint2 c, double r) {
        Points pts;
        for (int i = 0; i < 180; ++i) {
            const double a = 2.0 * std::acos(-1.0) * i / 180.0;
            pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        return pts;
    };
    return {"ring", {circle({50.3, 30.1}, 40.0), circle({55.2, 28.4}, 15.0)}};
}

vdContourGroup* MakeGroup(const Region& r) {
    auto* g = new vdContourGroup(true);
    for (const Points& ring : r.rings) g->AddTail(MakeRing(ring));
    return g;
}

std::string PythonPoints(const Points& pts) {
    std::ostringstream s;
    s.precision(17);
    s << "[";
    for (const gePoint2& p : pts) s << "(" << p.x << "," << p.y << "),";
    s << "]";
    return s.str();
}

Points ContourPoints(const vdContour& c) {
    Points pts{c.StartPoint2D()};
    for (auto pos = c.GetHeadPosition(); pos;) pts.push_back(c.GetNext(pos)->EndPoint2D());
    return pts;
}

// What the passes of a result must be, checked against shapely:
//  - every span of every contour lies in the region;
//  - a span on a strip side is a pass; each side crossing the region carries, in
//    passes, exactly the length of its chords through the region (so passes are a
//    spacing apart, none is missing and none is traced twice);
//  - every other span runs along the region's boundary (a contour never cuts
//    across the region between passes);
//  - consecutive spans meet.
void CheckPasses(const Region& region, const vrRasterPassBuilder& builder, const vdContourGroup& result,
                 double spacing, double scale) {
    const auto& lines = builder.Lines();
    ASSERT_FALSE(lines.empty());
    const vrRasterLineData& first = *lines.front();
    const double eps = 1e-7 * scale;

    std::map<long, double> passLength;   // side index -> length of passes on it
    std::vector<Points> connectors;
    std::ostringstream contours;
    contours.precision(17);
    for (auto pos = result.GetHeadPosition(); pos;) {
        const vdContour* c = vdContourGroup::GetNext(pos);
        contours << PythonPoints(ContourPoints(*c)) << ",";
        const vdSpan* previous = nullptr;
        for (auto sp = c->GetHeadPosition(); sp;) {
            const vdSpan* s = c->GetNext(sp);
            if (previous) {
                EXPECT_EQ(previous->EndPoint2D(), s->StartPoint2D());
            }
            previous = s;
            const double t0 = (s->StartPoint2D() - first.sideStartA).Dot(first.normal) / spacing;
            const double t1 = (s->EndPoint2D() - first.sideStartA).Dot(first.normal) / spacing;
            const long j = std::lround(t0);
            if (std::fabs(t0 - j) * spacing < eps && std::fabs(t1 - j) * spacing < eps)
                passLength[j] += std::sqrt(DistBetweenPointsSq(s->StartPoint2D(), s->EndPoint2D()));
            else
                connectors.push_back({s->StartPoint2D(), s->EndPoint2D()});
        }
    }
    ASSERT_FALSE(passLength.empty());

    std::ostringstream program;
    program.precision(17);
    program << "from functools import reduce\n"
               "from shapely.geometry import Polygon, LineString\n"
               "rings = [";
    for (const Points& r : region.rings) program << PythonPoints(r) << ",";
    program << "]\n"
               "region = reduce(lambda a, b: a.symmetric_difference(b), [Polygon(r) for r in rings])\n"
            << "eps = " << eps << "\n"
            << "grown = region.buffer(eps)\n"
               "edge = region.boundary.buffer(eps)\n"
               "contours = ["
            << contours.str() << "]\n"
            << "print(repr(sum(LineString(c).difference(grown).length for c in contours)))\n"
               "connectors = [";
    for (const Points& c : connectors) program << PythonPoints(c) << ",";
    program << "]\n"
               "print(repr(sum(LineString(c).difference(edge).length for c in connectors)))\n";
    // Every side of every line: sideA of each line, and sideB of the last.
    std::vector<std::pair<gePoint2, gePoint2>> sides;
    for (const auto& l : lines) sides.push_back({l->sideA->StartPoint2D(), l->sideA->EndPoint2D()});
    sides.push_back({lines.back()->sideB->StartPoint2D(), lines.back()->sideB->EndPoint2D()});
    program << "sides = [";
    for (const auto& s : sides) program << PythonPoints({s.first, s.second}) << ",";
    program << "]\n"
               "for s in sides:\n"
               "    print(repr(LineString(s).intersection(region).length))\n";

    const tp::testing::ProcessResult out = tp::testing::RunPython(program.str());
    ASSERT_EQ(out.exitCode, 0) << out.out;
    std::istringstream in(out.out);
    double outside = -1, offEdge = -1;
    ASSERT_TRUE(in >> outside >> offEdge) << out.out;
    EXPECT_LT(outside, 10 * eps) << "passes leave the region";
    EXPECT_LT(offEdge, 10 * eps) << "a contour cuts across the region between passes";
    int crossing = 0;
    for (std::size_t j = 0; j < sides.size(); ++j) {
        double chord = -1;
        ASSERT_TRUE(in >> chord) << out.out;
        const double traced = passLength.count(static_cast<long>(j)) ? passLength[static_cast<long>(j)] : 0.0;
        EXPECT_NEAR(traced, chord, 10 * eps) << "side " << j;
        if (chord > 0) ++crossing;
    }
    EXPECT_EQ(static_cast<std::size_t>(crossing), passLength.size());
}

struct Tally {
    int blocks = 0, rasterSpans = 0, partnered = 0, maxBlocksOnALine = 0;
};

Tally Count(const vrRasterPassBuilder& b) {
    Tally t;
    for (const auto& line : b.Lines()) {
        t.maxBlocksOnALine = std::max(t.maxBlocksOnALine, static_cast<int>(line->blocks.size()));
        for (const auto& block : line->blocks) {
            ++t.blocks;
            EXPECT_EQ(block->line, line.get());
            // Blocks of alternate lines run clockwise, the others anticlockwise.
            EXPECT_EQ(block->contour->IsClockwise(), line->alternate);
            for (const vrRasterSpan* s : block->rasterSpans) {
                ++t.rasterSpans;
                EXPECT_EQ(s->block, block.get());
                EXPECT_TRUE(s->used);
                if (s->partner) {
                    ++t.partnered;
                    EXPECT_EQ(s->partner->partner, s);
                }
            }
        }
    }
    return t;
}

}  // namespace

TEST(vrRasterPassBuilderTest, PassesAtAnyAngleOverRegionsWithAndWithoutIslands) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    for (const Region& region : {Rectangle(), WithIsland(), MakeRing()}) {
        for (double angle : {0.0, 37.0, 90.0}) {
            SCOPED_TRACE(region.name + " at " + std::to_string(angle));
            vrRasterPassBuilder builder(MakeGroup(region), true, 0.001);
            std::unique_ptr<vdContourGroup> result = builder.CreateRasterPassContours(7.0, angle);
            ASSERT_TRUE(result);
            const Tally t = Count(builder);
            EXPECT_GT(t.rasterSpans, 0);
            EXPECT_EQ(t.partnered, t.rasterSpans);   // every pass has its neighbour's twin
            if (region.rings.size() == 1) {
                // A convex region is one zig-zag.
                EXPECT_EQ(result->Count(), 1);
                EXPECT_EQ(t.maxBlocksOnALine, 1);
            } else {
                // The island splits strips in two; the passes on either side of it
                // are joined only where blocks touch along a strip side.
                EXPECT_EQ(t.maxBlocksOnALine, 2);
                EXPECT_GE(result->Count(), 2);
            }
            CheckPasses(region, builder, *result, 7.0, 100.0);
        }
    }
}

TEST(vrRasterPassBuilderTest, PassesAlongXAtZeroAndAlongYAtNinetyDegrees) {
    struct Case {
        double angle;
        geVector2 along;
    };
    for (const Case& c : {Case{0.0, {1, 0}}, Case{90.0, {0, 1}}}) {
        vrRasterPassBuilder builder(MakeGroup(Rectangle()), true, 0.001);
        std::unique_ptr<vdContourGroup> result = builder.CreateRasterPassContours(10.0, c.angle);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->Count(), 1);
        const vdContour* zigzag = result->GetHead();
        // Passes the full width of the rectangle, alternating in direction, joined
        // by steps of one spacing along the rectangle's side.
        const double width = c.angle == 0.0 ? 100.0 : 50.0;
        int passes = 0;
        double lastDirection = 0;
        for (auto pos = zigzag->GetHeadPosition(); pos;) {
            const vdSpan* s = zigzag->GetNext(pos);
            const geVector2 v = s->EndPoint2D() - s->StartPoint2D();
            const double along = v.Dot(c.along);
            if (std::fabs(std::fabs(along) - width) < 1e-6) {
                ++passes;
                EXPECT_NE(along > 0, lastDirection > 0);
                lastDirection = along;
            } else {
                EXPECT_NEAR(v.Length(), 10.0, 1e-6);
                EXPECT_NEAR(along, 0.0, 1e-9);
            }
        }
        EXPECT_EQ(passes, c.angle == 0.0 ? 5 : 10);
    }
}

TEST(vrRasterPassBuilderTest, ASpacingNearTheRegionsSizeGivesAShortContourPerBlock) {
    vrRasterPassBuilder builder(MakeGroup(Rectangle()), true, 0.001);
    // Three strips; one side crosses the rectangle: one pass, from one block into
    // its partner, which has no further pass.
    std::unique_ptr<vdContourGroup> result = builder.CreateRasterPassContours(40.0, 0.0);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->Count(), 1);
    EXPECT_EQ(result->GetHead()->Count(), 1);
    EXPECT_NEAR(result->GetHead()->Length(), 100.0, 1e-9);
    EXPECT_EQ(builder.Lines().size(), 3u);
    // A strip wider than the region holds it whole: no side crosses it, no passes.
    EXPECT_EQ(builder.CreateRasterPassContours(500.0, 0.0), nullptr);
    EXPECT_EQ(builder.Lines().size(), 1u);
}

TEST(vrRasterPassBuilderTest, VerticesTheClipperRoundedOffAStripSideAreSnappedBack) {
    // At this size the clipper's grid step is about 5e-4, and a vertex that should
    // lie on a strip side comes back up to half of that off it: further than the
    // 1e-5 by which a block side is recognised as lying on a strip side. Without
    // putting the vertices back, passes go missing.
    TP_REQUIRE_PYTHON_MODULE("shapely");
    const double k = 2000.0;
    for (double angle : {0.0, 37.0}) {
        SCOPED_TRACE(angle);
        const Region region = WithIsland(k);
        vrRasterPassBuilder builder(MakeGroup(region), true, 0.001);
        std::unique_ptr<vdContourGroup> result = builder.CreateRasterPassContours(7.0 * k, angle);
        ASSERT_TRUE(result);
        const Tally t = Count(builder);
        EXPECT_EQ(t.partnered, t.rasterSpans);
        CheckPasses(region, builder, *result, 7.0 * k, 100.0 * k);
    }
}

TEST(vrRasterPassBuilderTest, RefusesWhatCannotBeRastered) {
    {
        vrRasterPassBuilder builder(MakeGroup(Rectangle()), true, 0.001);
        EXPECT_EQ(builder.CreateRasterPassContours(0.0, 0.0), nullptr);
        EXPECT_EQ(builder.CreateRasterPassContours(-1.0, 0.0), nullptr);
        EXPECT_EQ(builder.CreateRasterPassContours(NAN, 0.0), nullptr);
        EXPECT_EQ(builder.CreateRasterPassContours(10.0, INFINITY), nullptr);
        // A spacing no machine could cut would make millions of strips.
        EXPECT_EQ(builder.CreateRasterPassContours(1e-6, 0.0), nullptr);
        EXPECT_TRUE(builder.Lines().empty());
    }
    vdContourGroup empty(true);
    vrRasterPassBuilder none(&empty, false, 0.001);
    EXPECT_EQ(none.CreateRasterPassContours(10.0, 0.0), nullptr);
    // The heap of the passes is gone when they are done.
    EXPECT_EQ(gpcHeap::Current(), nullptr);
}

TEST(vrRasterPassBuilderTest, LinesCoverTheBoxAndAlternate) {
    std::vector<std::unique_ptr<vrRasterLineData>> lines;
    const geBox2 box(gePoint2{0, 0}, gePoint2{30, 40});
    ASSERT_TRUE(BuildRasterLines(lines, box, 4.0, 30.0));
    // f = 1.05 x 25; 2f / 4 = 13.125: 14 lines.
    ASSERT_EQ(lines.size(), 14u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const vrRasterLineData& l = *lines[i];
        EXPECT_EQ(l.alternate, i % 2 == 1);
        EXPECT_NEAR(l.length, 2.0 * 1.05 * 25.0, 1e-12);
        EXPECT_NEAR(l.direction.x, std::cos(30.0 * std::acos(-1.0) / 180.0), 1e-15);
        EXPECT_NEAR(l.normal.Dot(l.direction), 0.0, 1e-15);
        EXPECT_NEAR(l.normal.Cross(l.direction).z, -1.0, 1e-15);   // normal is to the left
        if (i > 0) {
            EXPECT_NEAR((l.origin - lines[i - 1]->origin).Dot(l.normal), 4.0, 1e-12);
            // Neighbouring strips share their side.
            EXPECT_LT(DistBetweenPointsSq(l.sideStartA, lines[i - 1]->sideStartB), 1e-24);
        }
    }
    EXPECT_FALSE(BuildRasterLines(lines, geBox2{}, 4.0, 0.0));
    EXPECT_TRUE(lines.empty());
}

TEST(vrRasterPassBuilderTest, RasterSpansAreStoredAsLineSpans) {
    std::vector<std::uint8_t> bytes;
    {
        arArchive out(bytes);
        vrRasterSpan s(gePoint3{1, 2, 0}, gePoint3{3, 4, 0});
        s.used = true;
        out.WriteObject(&s);
    }
    arArchive in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    std::unique_ptr<vdSpan> back = ReadSpan(in);
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->GetRuntimeClass().name, "vrRasterSpan");
    EXPECT_EQ(back->EndPoint3D(), (gePoint3{3, 4, 0}));
    EXPECT_FALSE(static_cast<vrRasterSpan*>(back.get())->used);   // not stored
}

}  // namespace unity_vrRasterPassBuilderTest
