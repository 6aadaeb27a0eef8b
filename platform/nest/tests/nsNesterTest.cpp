// The nester against Shapely: seeded part sets (concave, with holes, on an
// irregular sheet) are placed and Shapely, given the parts' own outlines and the
// reported placements, judges overlap, spacing, the border and the holes.
#include "nsNester.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tpTestSupport.h"

namespace unity_nsNesterTest {

namespace {

nsRing Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

nsSheetType Plain(int quantity, double width, double height) {
    nsSheetType s;
    s.name = "Sheet";
    s.quantity = quantity;
    s.width = width;
    s.height = height;
    return s;
}

nsSheetType Bordered(int quantity, double width, double height, double border, int corner = 1, char direction = 'X') {
    nsSheetType s = Plain(quantity, width, height);
    s.borderGap = border;
    s.startCorner = corner;
    s.direction = direction;
    return s;
}

nsParameters Gaps(double cutter, double clearance) {
    nsParameters p;
    p.cutter = cutter;
    p.clearance = clearance;
    return p;
}

nsRing Circle(double cx, double cy, double r, int n = 48, bool clockwise = false) {
    nsRing ring;
    for (int i = 0; i < n; ++i) {
        const double a = (clockwise ? -1.0 : 1.0) * 2.0 * M_PI * i / n;
        ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
}

// An L (arms a x b, thickness t), a T or a U, placed away from the origin so that
// the reported translation has to carry the part's own position.
nsRing Shape(int kind, double a, double b, double t, double ox, double oy) {
    nsRing r;
    if (kind == 0)
        r = {{0, 0}, {a, 0}, {a, t}, {t, t}, {t, b}, {0, b}};
    else if (kind == 1)
        r = {{a / 2 - t / 2, 0}, {a / 2 + t / 2, 0}, {a / 2 + t / 2, b - t}, {a, b - t},
             {a, b},             {0, b},             {0, b - t},             {a / 2 - t / 2, b - t}};
    else
        r = {{0, 0}, {a, 0}, {a, b}, {a - t, b}, {a - t, t}, {t, t}, {t, b}, {0, b}};
    for (nsPoint& p : r) p.x += ox, p.y += oy;
    return r;
}

std::vector<nsPartType> ConcaveParts(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> size(40.0, 160.0), thick(10.0, 30.0), at(-500.0, 500.0);
    std::vector<nsPartType> parts;
    for (int i = 0; i < count; ++i) {
        nsPartType p;
        p.name = "P" + std::to_string(i);
        p.quantity = 1 + int(rng() % 3);
        p.rings = {Shape(int(rng() % 3), size(rng), size(rng), thick(rng), at(rng), at(rng))};
        p.rotationStep = 90.0;
        p.mirror = (i % 2) == 1;
        parts.push_back(std::move(p));
    }
    return parts;
}

struct Judgement {
    double minGap = 1e9;      // smallest distance between two placed parts
    double minBorder = 1e9;   // smallest distance of a part from the sheet's boundary
    int overlaps = 0;         // pairs whose areas overlap
    int outside = 0;          // parts not within their sheet
    int inHole = 0;           // parts lying in the hole of another part
};

// Shapely's reading of the placements: every placed part built from its own rings
// (even-odd), mirrored in X, rotated and translated as reported.
const char* kOracle = R"PY(
import sys, math
from shapely.geometry import Polygon
from shapely.affinity import scale, rotate, translate
lines = sys.stdin.read().split('\n')
it = iter(lines)
def region(rings):
    g = None
    for r in rings:
        p = Polygon(r).buffer(0)
        g = p if g is None else g.symmetric_difference(p)
    return g
nparts = int(next(it))
parts = []
for _ in range(nparts):
    nr = int(next(it)); rings = []
    for _ in range(nr):
        v = list(map(float, next(it).split())); rings.append(list(zip(v[0::2], v[1::2])))
    parts.append(region(rings))
nsheets = int(next(it)); sheets = []
for _ in range(nsheets):
    nr = int(next(it)); rings = []
    for _ in range(nr):
        v = list(map(float, next(it).split())); rings.append(list(zip(v[0::2], v[1::2])))
    sheets.append(region(rings))
n = int(next(it)); placed = []
for _ in range(n):
    s, part, x, y, a, m = next(it).split()
    g = parts[int(part)]
    if int(m): g = scale(g, -1.0, 1.0, origin=(0, 0))
    g = rotate(g, float(a), origin=(0, 0))
    placed.append((int(s), int(part), translate(g, float(x), float(y))))
gap = 1e9; border = 1e9; overlaps = 0; outside = 0; inhole = 0
for i, (si, pi, gi) in enumerate(placed):
    sheet = sheets[si // 1000]
    if not gi.within(sheet): outside += 1
    border = min(border, sheet.boundary.distance(gi))
    for j in range(i + 1, len(placed)):
        sj, pj, gj = placed[j]
        if sj != si: continue
        if gi.intersection(gj).area > 1e-9: overlaps += 1
        gap = min(gap, gi.distance(gj))
        for a, b in ((gi, gj), (gj, gi)):
            if Polygon(a.exterior).contains(b) if a.geom_type == 'Polygon' else False: inhole += 1
print(gap, border, overlaps, outside, inhole)
)PY";

void WriteRings(std::ostream& out, const std::vector<nsRing>& rings) {
    out << rings.size() << "\n";
    for (const nsRing& r : rings) {
        for (const nsPoint& p : r) out << p.x << " " << p.y << " ";
        out << "\n";
    }
}

// Sheets are told apart by sheet type x 1000 + sheet number.
Judgement Judge(const std::vector<nsPartType>& parts, const std::vector<nsSheetType>& sheets,
                const nsNestResult& result) {
    std::ostringstream in;
    in.precision(17);
    in << parts.size() << "\n";
    for (const nsPartType& p : parts) WriteRings(in, p.rings);
    in << sheets.size() << "\n";
    for (const nsSheetType& s : sheets) WriteRings(in, s.rings.empty() ? std::vector<nsRing>{Rect(0, 0, s.width, s.height)} : s.rings);
    int n = 0;
    for (const nsSheetLayout& l : result.layouts) n += int(l.placements.size());
    in << n << "\n";
    int number = 0;
    for (const nsSheetLayout& l : result.layouts) {
        for (const nsPlacement& p : l.placements)
            in << l.sheet * 1000 + number << " " << p.part << " " << p.x << " " << p.y << " " << p.angle << " "
               << (p.mirrored ? 1 : 0) << "\n";
        ++number;
    }
    const tp::testing::ProcessResult out = tp::testing::RunPython(kOracle, in.str());
    EXPECT_EQ(out.exitCode, 0) << out.out;
    Judgement j;
    std::istringstream read(out.out);
    read >> j.minGap >> j.minBorder >> j.overlaps >> j.outside >> j.inHole;
    return j;
}

void ExpectQuantitiesAnglesAndMirrors(const std::vector<nsPartType>& parts, const nsNestResult& result) {
    std::vector<int> placed(parts.size(), 0);
    for (const nsSheetLayout& l : result.layouts)
        for (const nsPlacement& p : l.placements) {
            placed[std::size_t(p.part)] += l.count;
            const nsPartType& type = parts[std::size_t(p.part)];
            const double steps = p.angle / type.rotationStep;
            EXPECT_NEAR(steps, std::round(steps), 1e-9) << type.name << " at " << p.angle;
            EXPECT_LT(p.angle, 360.0);
            if (!type.mirror) {
                EXPECT_FALSE(p.mirrored) << type.name;
            }
        }
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(placed[i] + result.unplaced[i], parts[i].quantity) << parts[i].name;
}

// Shapely's judgement: no two parts overlap, none leaves its sheet, and they
// keep 2 x cutter + clearance apart and border gap + cutter from the edge.
void ExpectApartAndOnTheirSheets(const std::vector<nsPartType>& parts, const std::vector<nsSheetType>& sheets,
                                 const nsNestResult& result, const nsParameters& params) {
    const Judgement j = Judge(parts, sheets, result);
    EXPECT_EQ(j.overlaps, 0);
    EXPECT_EQ(j.outside, 0);
    EXPECT_GE(j.minGap, 2 * params.cutter + params.clearance - 1e-6);
    EXPECT_GE(j.minBorder, sheets.at(0).borderGap + params.cutter - 1e-6);
}

}  // namespace

// With plates among them (whole millimetres, so exactly on the grid: no rounding
// margin between two plates, only between a plate and a concave part).
TEST(nsNester, ConcavePartsNeitherOverlapNorComeCloserThanTheSpacingNorLeaveTheSheet) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    struct Case {
        unsigned seed;
        int corner;
        char direction;
        double cutter, clearance, border;
        bool plates;
    } cases[] = {{11, 1, 'X', 3.0, 2.0, 5.0, false},
                 {12, 3, 'Y', 0.0, 0.0, 0.0, false},
                 {13, 2, 'X', 1.5, 0.5, 10.0, false},
                 {14, 1, 'X', 1.5, 0.5, 5.0, true},
                 {15, 4, 'Y', 0.0, 0.0, 0.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::vector<nsPartType> parts = ConcaveParts(c.seed, 7);
        if (c.plates) {
            parts.push_back({"Plate", 6, {Rect(0, 0, 40, 25)}, 90.0, false});
            parts.push_back({"Strip", 4, {Rect(5, 5, 105, 15)}, 90.0, true});
        }
        const std::vector<nsSheetType> sheets = {Bordered(5, 400.0, 300.0, c.border, c.corner, c.direction)};
        const nsParameters params = Gaps(c.cutter, c.clearance);
        nsNestResult result;
        ASSERT_EQ(nsNest(parts, sheets, params, result), nsOutcome::done);
        ASSERT_FALSE(result.layouts.empty());
        ExpectQuantitiesAnglesAndMirrors(parts, result);
        for (int u : result.unplaced) EXPECT_EQ(u, 0);
        ExpectApartAndOnTheirSheets(parts, sheets, result, params);
    }
}

// Many copies of one part go through free regions kept in tiles from copy to
// copy: the tiles' cuts must keep every copy apart, on a plain sheet and on a
// shaped one, and the layout must not depend on how the tiles were shared out.
TEST(nsNester, ManyCopiesOfOnePartStayApartAndComeOutTheSameAtAnyThreadCount) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    nsSheetType shaped;
    shaped.name = "Sheet - Vectors";
    shaped.quantity = 3;
    shaped.rings = {{{0, 0}, {260, 0}, {260, 180}, {160, 180}, {130, 110}, {100, 180}, {0, 180}}, Circle(60, 60, 25)};
    shaped.borderGap = 2.0;
    nsSheetType plain = Plain(3, 260.0, 180.0);
    plain.borderGap = 2.0;
    plain.direction = 'Y';
    for (const nsSheetType& sheet : {plain, shaped}) {
        SCOPED_TRACE(sheet.name);
        std::vector<nsPartType> parts(1);
        parts[0].name = "L";
        parts[0].rings = {Shape(0, 30, 20, 8, 7, 3)};
        parts[0].quantity = 90;
        parts[0].rotationStep = 90;
        parts[0].mirror = true;
        nsParameters one, four;
        one.cutter = four.cutter = 1.0;
        one.clearance = four.clearance = 0.5;
        one.threads = 1;
        four.threads = 4;
        nsNestResult a, b;
        ASSERT_EQ(nsNest(parts, {sheet}, one, a), nsOutcome::done);
        ASSERT_EQ(nsNest(parts, {sheet}, four, b), nsOutcome::done);
        ExpectQuantitiesAnglesAndMirrors(parts, a);
        EXPECT_EQ(a.unplaced, std::vector<int>{0});
        ASSERT_EQ(a.layouts.size(), b.layouts.size());
        for (std::size_t i = 0; i < a.layouts.size(); ++i) {
            ASSERT_EQ(a.layouts[i].placements.size(), b.layouts[i].placements.size());
            for (std::size_t k = 0; k < a.layouts[i].placements.size(); ++k) {
                const nsPlacement& p = a.layouts[i].placements[k];
                const nsPlacement& q = b.layouts[i].placements[k];
                EXPECT_TRUE(p.x == q.x && p.y == q.y && p.angle == q.angle && p.mirrored == q.mirrored) << k;
            }
        }
        const Judgement j = Judge(parts, {sheet}, a);
        EXPECT_EQ(j.overlaps, 0);
        EXPECT_EQ(j.outside, 0);
        EXPECT_GE(j.minGap, 2.5 - 1e-6);
        EXPECT_GE(j.minBorder, 3.0 - 1e-6);
    }
}

TEST(nsNester, ASmallPartSitsInARingsHoleOnlyWithPartInPart) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    std::vector<nsPartType> parts(2);
    parts[0].name = "Ring";
    parts[0].rings = {Circle(0, 0, 100), Circle(0, 0, 80, 48, true)};
    parts[1].name = "Disc";
    parts[1].rings = {Circle(300, 300, 30)};
    parts[1].quantity = 2;
    // No room beside the ring: the discs go into its hole or onto a second sheet.
    const std::vector<nsSheetType> sheets = {Plain(2, 210.0, 205.0)};
    for (bool partInPart : {true, false}) {
        SCOPED_TRACE(partInPart);
        nsParameters params;
        params.cutter = 1.0;
        params.clearance = 1.0;
        params.partInPart = partInPart;
        nsNestResult result;
        ASSERT_EQ(nsNest(parts, sheets, params, result), nsOutcome::done);
        ExpectQuantitiesAnglesAndMirrors(parts, result);
        const Judgement j = Judge(parts, sheets, result);
        EXPECT_EQ(j.overlaps, 0);
        EXPECT_EQ(j.outside, 0);
        EXPECT_GE(j.minGap, 3.0 - 1e-6);
        EXPECT_EQ(j.inHole, partInPart ? 2 : 0);
        EXPECT_EQ(result.layouts.size(), partInPart ? 1u : 2u);
    }
}

TEST(nsNester, AnIrregularSheetFromVectorsKeepsItsBorderAroundItsNotch) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    // A sheet with a notch cut into its top and a hole, nowhere near the origin.
    std::vector<nsSheetType> sheets(1);
    sheets[0].name = "Sheet - Vectors";
    sheets[0].rings = {{{100, 100}, {500, 100}, {500, 400}, {350, 400}, {300, 250}, {250, 400}, {100, 400}},
                       Circle(180, 180, 30)};
    sheets[0].borderGap = 4.0;
    sheets[0].startCorner = 4;
    const std::vector<nsPartType> parts = ConcaveParts(21, 6);
    nsParameters params;
    params.cutter = 2.0;
    params.clearance = 1.0;
    nsNestResult result;
    ASSERT_EQ(nsNest(parts, sheets, params, result), nsOutcome::done);
    ExpectQuantitiesAnglesAndMirrors(parts, result);
    const Judgement j = Judge(parts, sheets, result);
    EXPECT_EQ(j.overlaps, 0);
    EXPECT_EQ(j.outside, 0);
    EXPECT_GE(j.minGap, 5.0 - 1e-6);
    EXPECT_GE(j.minBorder, 6.0 - 1e-6);
}

// Plates whose sizes and gaps add up to the sheet exactly: rounding to the
// grid must not widen every gap until the last plate no longer fits, and the
// gaps that are left must still be the asked ones. A column exactly as tall as
// its plates and gaps, with room beside it for no second column: of one plate
// type (244 plates of 10 mm in 2440 mm) and of two that have to share it; and
// two types that tile the whole sheet.
TEST(nsNester, AnExactlyFittingColumnTakesEveryPlateAndKeepsTheGaps) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    struct Case {
        const char* what;
        int squares, longs;  // 10 x 10 and 10 x 20 plates
        double cutter, clearance, border;
        double width, height;
    } cases[] = {{"one type, no gap", 244, 0, 0.0, 0.0, 0.0, 15.0, 2440.0},
                 {"two types, no gap", 122, 61, 0.0, 0.0, 0.0, 15.0, 2440.0},
                 // 2 x 8 + 10 + 16.5 / 2 wide; 2 x 8 + 600 + 600 + 89 x 6.5 tall.
                 {"two types, cutter gap", 60, 30, 3.0, 0.5, 5.0, 34.25, 1794.5},
                 {"two types tiling the sheet", 50, 25, 0.0, 0.0, 0.0, 100.0, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<nsPartType> parts;
        if (c.longs) parts.push_back({"Long", c.longs, {Rect(0, 0, 10, 20)}, 360.0, false});
        parts.push_back({"Square", c.squares, {Rect(0, 0, 10, 10)}, 90.0, false});
        const std::vector<nsSheetType> sheets = {Bordered(1, c.width, c.height, c.border)};
        const nsParameters params = Gaps(c.cutter, c.clearance);
        nsNestResult result;
        ASSERT_EQ(nsNest(parts, sheets, params, result), nsOutcome::done);
        EXPECT_EQ(result.unplaced, std::vector<int>(parts.size(), 0));
        ExpectQuantitiesAnglesAndMirrors(parts, result);
        ExpectApartAndOnTheirSheets(parts, sheets, result, params);
    }
}

// More copies of one plate than a sheet holds: the sheet takes at least as
// many as rows and columns of the plate's box (one way round or the other) do,
// from any corner and in either direction.
TEST(nsNester, CopiesOfOnePlateFillASheetAtLeastAsFullAsRowsOfThem) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    struct Case {
        double plateW, plateH, sheetW, sheetH;
        double cutter, clearance, border;
        int corner;
        char direction;
    } cases[] = {{10, 10, 100, 100, 0.0, 0.0, 0.0, 1, 'X'},
                 {20, 10, 105, 210, 0.0, 0.0, 0.0, 1, 'X'},
                 {20, 10, 105, 210, 0.0, 0.0, 0.0, 3, 'Y'},
                 {20, 10, 105, 210, 1.5, 0.5, 5.0, 2, 'X'},
                 {23, 11, 250, 120, 3.0, 0.5, 5.0, 4, 'Y'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plateW << " x " << c.plateH << " on " << c.sheetW << " x " << c.sheetH
                                        << ", cutter " << c.cutter);
        const double edge = c.border + c.cutter, gap = 2 * c.cutter + c.clearance;
        auto fit = [&](double sheet, double plate) {
            return int(std::floor((sheet - 2 * edge + gap) / (plate + gap)));
        };
        const int rows = std::max(fit(c.sheetW, c.plateW) * fit(c.sheetH, c.plateH),
                                  fit(c.sheetW, c.plateH) * fit(c.sheetH, c.plateW));
        const std::vector<nsPartType> parts = {{"Plate", rows + 20, {Rect(0, 0, c.plateW, c.plateH)}, 90.0, false}};
        const std::vector<nsSheetType> sheets = {Bordered(1, c.sheetW, c.sheetH, c.border, c.corner, c.direction)};
        const nsParameters params = Gaps(c.cutter, c.clearance);
        nsNestResult result;
        ASSERT_EQ(nsNest(parts, sheets, params, result), nsOutcome::done);
        EXPECT_GE(parts[0].quantity - result.unplaced.at(0), rows);
        ExpectQuantitiesAnglesAndMirrors(parts, result);
        ExpectApartAndOnTheirSheets(parts, sheets, result, params);
    }
}

TEST(nsNester, StartCornersPutTheFirstPartAgainstTheirCorner) {
    std::vector<nsPartType> parts(1);
    parts[0].name = "Square";
    parts[0].rings = {Rect(10, 10, 60, 40)};
    parts[0].rotationStep = 360;
    nsParameters params;
    params.resolution = 0.0;
    struct Case {
        int corner;
        double x, y;  // where the part's box starts
    } cases[] = {{1, 0, 0}, {2, 350, 0}, {3, 350, 270}, {4, 0, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        std::vector<nsSheetType> sheets = {Plain(1, 400.0, 300.0)};
        sheets[0].startCorner = c.corner;
        nsNestResult result;
        ASSERT_EQ(nsNest(parts, sheets, params, result), nsOutcome::done);
        ASSERT_EQ(result.layouts.size(), 1u);
        const nsPlacement& p = result.layouts[0].placements.at(0);
        EXPECT_NEAR(p.x + 10, c.x, 0.01);
        EXPECT_NEAR(p.y + 10, c.y, 0.01);
    }
}

TEST(nsNester, DirectionXFillsAColumnBeforeMovingAlongX) {
    std::vector<nsPartType> parts(1);
    parts[0].name = "Square";
    parts[0].rings = {Rect(0, 0, 100, 100)};
    parts[0].quantity = 3;
    nsParameters params;
    params.resolution = 0.0;
    for (char direction : {'X', 'Y'}) {
        std::vector<nsSheetType> sheets = {Plain(1, 1000.0, 1000.0)};
        sheets[0].direction = direction;
        nsNestResult result;
        ASSERT_EQ(nsNest(parts, sheets, params, result), nsOutcome::done);
        ASSERT_EQ(result.layouts.at(0).placements.size(), 3u);
        const nsPlacement& last = result.layouts[0].placements[2];
        EXPECT_NEAR(direction == 'X' ? last.x : last.y, 0.0, 0.01) << direction;
        EXPECT_NEAR(direction == 'X' ? last.y : last.x, 200.0, 0.05) << direction;
    }
}

TEST(nsNester, IdenticalSheetsAreReportedOnceWithTheirNumberAndTooLargePartsAreCounted) {
    std::vector<nsPartType> parts(2);
    parts[0].name = "Half";
    parts[0].rings = {Rect(0, 0, 100, 49.9)};
    parts[0].quantity = 6;  // two to a sheet, exactly as wide as it
    parts[1].name = "Huge";
    parts[1].rings = {Rect(0, 0, 500, 500)};
    parts[1].quantity = 2;
    const std::vector<nsSheetType> sheets = {Plain(999, 100.0, 100.0)};
    nsParameters params;
    params.resolution = 0.0;
    nsNestResult result;
    ASSERT_EQ(nsNest(parts, sheets, params, result), nsOutcome::done);
    ASSERT_EQ(result.layouts.size(), 1u);
    EXPECT_EQ(result.layouts[0].count, 3);
    EXPECT_EQ(result.layouts[0].placements.size(), 2u);
    EXPECT_EQ(result.unplaced, (std::vector<int>{0, 2}));
}

TEST(nsNester, TheSameInputGivesTheSamePlacementsAtAnyThreadCountAndACancelGivesNothing) {
    const std::vector<nsPartType> parts = ConcaveParts(5, 5);
    const std::vector<nsSheetType> sheets = {Plain(3, 300.0, 300.0)};
    nsNestResult a, b, cancelled;
    nsParameters one, many;
    one.threads = 1;
    many.threads = 8;
    ASSERT_EQ(nsNest(parts, sheets, one, a), nsOutcome::done);
    ASSERT_EQ(nsNest(parts, sheets, many, b), nsOutcome::done);
    ASSERT_EQ(a.layouts.size(), b.layouts.size());
    for (std::size_t i = 0; i < a.layouts.size(); ++i) {
        ASSERT_EQ(a.layouts[i].placements.size(), b.layouts[i].placements.size());
        for (std::size_t k = 0; k < a.layouts[i].placements.size(); ++k) {
            EXPECT_EQ(a.layouts[i].placements[k].x, b.layouts[i].placements[k].x);
            EXPECT_EQ(a.layouts[i].placements[k].y, b.layouts[i].placements[k].y);
        }
    }
    // The form's bar counts the calls: one per copy, however many passes run.
    int copies = 0, heard = 0;
    for (const nsPartType& p : parts) copies += p.quantity;
    nsNestResult full;
    auto count = [&](int tried) { EXPECT_EQ(tried, ++heard); return true; };
    ASSERT_EQ(nsNest(parts, sheets, nsParameters{}, full, nullptr, count), nsOutcome::done);
    EXPECT_EQ(heard, copies);
    int calls = 0;
    auto stopAtThird = [&](int tried) { ++calls; return tried < 3; };
    EXPECT_EQ(nsNest(parts, sheets, nsParameters{}, cancelled, nullptr, stopAtThird), nsOutcome::cancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(cancelled.layouts.empty());
}

TEST(nsNester, BadInputIsRefusedWithAReasonAndDegeneratePartsMakeNoPart) {
    const double nan = std::nan("");
    const double inf = INFINITY;
    nsPartType square{"S", 1, {Rect(0, 0, 10, 10)}, 90.0, false};
    struct Case {
        const char* what;
        std::vector<nsPartType> parts;
        std::vector<nsSheetType> sheets;
        nsParameters params;
    };
    nsParameters badCutter;
    badCutter.cutter = nan;
    nsParameters badGap;
    badGap.clearance = inf;
    nsPartType badAngle = square;
    badAngle.rotationStep = nan;
    nsPartType badPoint = square;
    badPoint.rings[0][1].x = inf;
    nsSheetType badBorder = Plain(1, 100, 100);
    badBorder.borderGap = nan;
    nsSheetType emptyShape = Plain(1, 0, 0);
    emptyShape.rings = {{{0, 0}, {10, 0}, {20, 0}}};
    const Case cases[] = {
        {"cutter", {square}, {Plain(1, 100, 100)}, badCutter},
        {"gap", {square}, {Plain(1, 100, 100)}, badGap},
        {"angle", {badAngle}, {Plain(1, 100, 100)}, {}},
        {"point", {badPoint}, {Plain(1, 100, 100)}, {}},
        {"no sheet", {square}, {}, {}},
        {"empty sheet", {square}, {Plain(1, 0, 100)}, {}},
        {"infinite sheet", {square}, {Plain(1, inf, 100)}, {}},
        {"border", {square}, {badBorder}, {}},
        {"flat shaped sheet", {square}, {emptyShape}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nsNestResult result;
        std::string reason;
        EXPECT_EQ(nsNest(c.parts, c.sheets, c.params, result, &reason), nsOutcome::refused);
        EXPECT_FALSE(reason.empty());
    }
    // A flat part and a bow tie: the bow tie's even-odd region is its two triangles.
    nsPartType flat{"Flat", 2, {{{0, 0}, {10, 0}, {20, 0}}}, 90.0, false};
    nsPartType bowTie{"Bow", 1, {{{0, 0}, {40, 40}, {40, 0}, {0, 40}}}, 360.0, false};
    nsNestResult result;
    ASSERT_EQ(nsNest({flat, bowTie}, {Plain(1, 45.0, 45.0)}, nsParameters{}, result), nsOutcome::done);
    EXPECT_EQ(result.unplaced, (std::vector<int>{2, 0}));
}

}  // namespace unity_nsNesterTest
