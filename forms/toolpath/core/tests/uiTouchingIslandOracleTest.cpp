// Islands that touch their boundary at points or along an edge, pocketed through
// the forms' Calculate (offset, raster and two-tool pockets, the V-carving's
// area clearance and the inlay pocket): each toolpath written through the
// shipped millimetre definition, read back by LinuxCNC's interpreter and judged
// by Shapely against the outer shape less its island. A snapped vertex must not
// turn the island into a second region that is milled away.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../../../../post/tests/ppIslandJudge.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "uiPocketMachineFormModel.h"
#include "uiProfileFormTestSupport.h"
#include "uiTapercutFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiTouchingIslandOracleTest {

namespace {

constexpr double kDiameter = 3.175;
constexpr double kDepth = 4;
// The pockets' chord tolerance (mm).
constexpr double kTol = 0.01;
// How far the tool may reach past the allowed region (mm): the chord tolerance,
// the four printed decimals and Shapely's polygons of the tool's discs.
constexpr double kReachTol = 0.02;
// The swept area outside the allowed region grown by kTol (mm²).
constexpr double kOutsideArea = 0.01;
// The V-carvings' flat depth (mm).
constexpr double kFlat = 1.5;

// The profiles' chord tolerance and the printed decimals (mm).
constexpr double kProfileTol = 0.02;

// How far a table's toolpaths may stray: the pockets' and V-carvings' reach
// past the region and the profiles' distance from the region's offset and
// gouge (mm), and the share of a pocket's region or a profile's wall left
// uncut (a profile's only judged where it runs round the region's outline).
struct Limits {
    double reach = kReachTol, profile = kProfileTol, left = 0.06, wallLeft = 1;
};

enum class Kind { Offset, Raster, TwoTool, VCarveClearance, Inlay };

// A drawing of an outer shape (a polygon, or with `circleOuter` the circle of
// radius 20 round (30, 30) drawn in arcs) and one or two closed shapes inside
// it, pocketed by every kind and judged against `region`: Python over O (the
// outer) and A, B (the others).
struct Drawing {
    std::string name;
    bool circleOuter;
    std::vector<gePoint2> outer;
    std::vector<std::vector<gePoint2>> others;
    const char* region;
    // An edge laid along the outline: the profiles run round each contour on its
    // own, not round the region's single outline, so only their gouge is judged.
    bool profilesApart = false;
    // The first other shape's edge from its vertex `curveAt` to the next as a
    // curve bowing out by `sag` at its middle, to the right of its direction
    // (with Straight, a line).
    enum class Edge { Straight, Arc, Bezier } firstEdge = Edge::Straight;
    double sag = 0;
    std::size_t curveAt = 0;
    // EveryStart starts the outer polygon at each of its vertices too.
    bool outerStarts = false;
    // A kind may refuse the drawing, with a message naming the crossing.
    bool mayRefuse = false;
};

// The cubic Bézier from a to b whose control points lie a third and two thirds
// along, moved right of a-b so that its middle bows out by sag.
std::array<gePoint2, 2> BezierControls(const gePoint2& a, const gePoint2& b, double sag) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = (b.y - a.y) / len, ny = -(b.x - a.x) / len;  // right of a-b
    // The middle of the curve lies 3/4 of the way from the chord to the controls.
    const double d = sag / 0.75;
    return {gePoint2{a.x + (b.x - a.x) / 3 + nx * d, a.y + (b.y - a.y) / 3 + ny * d},
            gePoint2{a.x + 2 * (b.x - a.x) / 3 + nx * d, a.y + 2 * (b.y - a.y) / 3 + ny * d}};
}

// The bulge of the arc from a to b bowing out by sag to the right of a-b.
double ArcBulge(const gePoint2& a, const gePoint2& b, double sag) {
    return 2 * sag / std::hypot(b.x - a.x, b.y - a.y);
}

// The outline of the first other shape with its curved edge as d draws it,
// the curve in 256 chords (for Shapely).
std::vector<gePoint2> FirstOutline(const Drawing& d) {
    const std::vector<gePoint2>& pts = d.others[0];
    if (d.firstEdge == Drawing::Edge::Straight) return pts;
    const gePoint2 a = pts[d.curveAt], b = pts[(d.curveAt + 1) % pts.size()];
    std::vector<gePoint2> out(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(d.curveAt) + 1);
    constexpr int kSteps = 256;
    const std::array<gePoint2, 2> c = BezierControls(a, b, d.sag);
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    const double nx = (b.y - a.y) / len, ny = -(b.x - a.x) / len;
    const double radius = (len * len / 4 + d.sag * d.sag) / (2 * d.sag);
    const gePoint2 centre{(a.x + b.x) / 2 - nx * (radius - d.sag), (a.y + b.y) / 2 - ny * (radius - d.sag)};
    const double a0 = std::atan2(a.y - centre.y, a.x - centre.x);
    const double sweep = 2 * std::asin(len / (2 * radius));  // anticlockwise, the centre left of a-b
    for (int k = 1; k < kSteps; ++k) {
        const double t = static_cast<double>(k) / kSteps;
        if (d.firstEdge == Drawing::Edge::Bezier) {
            const double u = 1 - t;
            out.push_back({u * u * u * a.x + 3 * u * u * t * c[0].x + 3 * u * t * t * c[1].x + t * t * t * b.x,
                           u * u * u * a.y + 3 * u * u * t * c[0].y + 3 * u * t * t * c[1].y + t * t * t * b.y});
        } else {
            const double ang = a0 + sweep * t;
            out.push_back({centre.x + radius * std::cos(ang), centre.y + radius * std::sin(ang)});
        }
    }
    out.insert(out.end(), pts.begin() + static_cast<std::ptrdiff_t>(d.curveAt) + 1, pts.end());
    return out;
}

// A drawing in a test's name and messages.
void PrintTo(const Drawing& d, std::ostream* os) { *os << d.name; }

// The drawing's name as the judge's one-word label.
std::string Label(const Drawing& d) {
    std::string label = d.name;
    std::replace(label.begin(), label.end(), ' ', '_');
    return label;
}

// A row's name as a test's: letters, digits and underscores.
std::string RowName(const testing::TestParamInfo<Drawing>& info) {
    std::string name = Label(info.param);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// The region a drawing's toolpaths may cut, as Shapely text.
std::string RegionText(const Drawing& d) {
    const std::string shape = d.circleOuter ? "Point(30, 30).buffer(20, 128)" : pptest::PolygonText(d.outer);
    const std::string second = d.others.size() > 1 ? pptest::PolygonText(d.others[1]) : "None";
    return std::string("(lambda O, A, B: ") + d.region + ")(" + shape + ", " + pptest::PolygonText(FirstOutline(d)) +
           ", " + second + ")";
}

const std::vector<gePoint2> kSquare = tp::testing::MakeRect(10, 10, 50, 50);
const std::vector<gePoint2> kDiamond = {{30, 10}, {38, 20}, {30, 30}, {22, 20}};

// The drawings with the other shapes (with `outerStarts` the outer polygon too)
// started at each of their vertices in turn (the k-th of each for k from
// `first` up to the largest count), a curved edge kept where it was drawn.
std::vector<Drawing> EveryStart(const std::vector<Drawing>& drawings, std::size_t first = 0) {
    std::vector<Drawing> out;
    for (const Drawing& d : drawings) {
        std::size_t most = d.outerStarts ? d.outer.size() : 0;
        for (const auto& o : d.others) most = std::max(most, o.size());
        for (std::size_t k = first; k < most; ++k) {
            Drawing started = d;
            const std::size_t n = d.others[0].size();
            started.curveAt = (d.curveAt + n - k % n) % n;
            if (d.outerStarts)
                std::rotate(started.outer.begin(),
                            started.outer.begin() + static_cast<std::ptrdiff_t>(k % d.outer.size()), started.outer.end());
            for (auto& o : started.others)
                std::rotate(o.begin(), o.begin() + static_cast<std::ptrdiff_t>(k % o.size()), o.end());
            started.name += " from " + std::to_string(k);
            out.push_back(std::move(started));
        }
    }
    return out;
}

// Islands touching the square's edges, and a shape outside touching it. Each
// touching island starts at the point it touches.
std::vector<Drawing> BoundaryTouches() {
    // The same square with a vertex in the middle of its bottom edge.
    const std::vector<gePoint2> splitSquare = {{10, 10}, {30, 10}, {50, 10}, {50, 50}, {10, 50}};
    return {
        {"vertex on edge", false, kSquare, {kDiamond}, "O.difference(A)"},
        {"vertex on vertex", false, splitSquare, {kDiamond}, "O.difference(A)"},
        {"edge along edge", false, kSquare, {{{20, 10}, {40, 10}, {40, 22}, {20, 22}}}, "O.difference(A)", true},
        {"touching at two points", false, kSquare, {{{30, 10}, {38, 30}, {30, 50}, {22, 30}}}, "O.difference(A)"},
        {"touching the corner", false, kSquare, {{{10, 10}, {28, 16}, {16, 28}}}, "O.difference(A)"},
        {"0.01 clear", false, kSquare, {{{30, 10.01}, {38, 20}, {30, 30}, {22, 20}}}, "O.difference(A)"},
        {"outside, touching", false, kSquare, {{{30, 10}, {22, 4}, {30, 0.5}, {38, 4}}}, "O.union(A)"},
    };
}

// Touches the nesting must see past: a vertex on an arc of the outline, an
// island touching the island it lies in at an edge or at a vertex, two islands
// touching each other and the outline, a vertex poking out past the outline by
// less than the tolerance, and the drawing mirrored (clockwise). Where the
// inner island hangs from its parent's vertex, its side vertices come within
// the tool's width of the parent's edges: the outside profile's short arcs
// about them were drawn as their chords, 0.042 mm into the island.
std::vector<Drawing> ArcAndIslandTouches() {
    const double c45 = 30 + 20 * std::sqrt(0.5);  // on the circle, up and right
    return {
        {"square's corner on the circle's arc", true, {}, {{{c45, c45}, {c45 - 10, c45}, {c45 - 10, c45 - 10}, {c45, c45 - 10}}},
         "O.difference(A)"},
        {"island in an island, touching it", false, kSquare,
         {tp::testing::MakeRect(18, 18, 42, 42), {{30, 18}, {34, 25}, {30, 32}, {26, 25}}}, "O.difference(A).union(B)"},
        {"island in an island, touching its vertex", false, kSquare,
         {{{30, 18}, {42, 30}, {30, 42}, {18, 30}}, {{30, 42}, {27.5, 32}, {30, 22}, {32.5, 32}}},
         "O.difference(A).union(B)"},
        {"two islands touching each other and the outline", false, kSquare,
         {kDiamond, {{30, 30}, {38, 40}, {30, 50}, {22, 40}}}, "O.difference(A).difference(B)"},
        {"0.0005 outside", false, kSquare, {{{30, 9.9995}, {38, 20}, {30, 30}, {22, 20}}}, "O.difference(A)"},
        {"clockwise", false, {kSquare.rbegin(), kSquare.rend()}, {{{30, 10}, {22, 20}, {30, 30}, {38, 20}}},
         "O.difference(A)"},
    };
}

// A diamond island in a circle drawn in arcs, touching it, 0.5 clear, and
// 2 clear of its top.
std::vector<Drawing> CircleDiamonds() {
    return {
        {"touching the circle", true, {}, {{{30, 10}, {36, 16}, {30, 22}, {24, 16}}}, "O.difference(A)"},
        {"0.5 clear", true, {}, {{{30, 10.5}, {36, 16}, {30, 22}, {24, 16}}}, "O.difference(A)"},
        {"2 clear of the top", true, {}, {{{30, 40}, {34, 44}, {30, 48}, {26, 44}}}, "O.difference(A)"},
    };
}

class TouchingIslandOracleTest : public uiTapercutFormTestSupport::TapercutDocumentTest {
protected:
    void SetUp() override {
        TapercutDocumentTest::SetUp();
        if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
        TP_REQUIRE_PYTHON_MODULE("shapely");
        RegisterProfileFormEditingDialog(nullptr);
    }

    // The pocket of the selection in the kind asked for; false when none was made.
    bool Pocket(Kind kind) {
        uiPocketMachineFormModel model(kind == Kind::Inlay ? POCKET_INLAY : POCKET_NORMAL);
        model.pocketTool = uiDrillFormTestSupport::Cutter(kDiameter, kDepth);
        model.pocketTool->Data.Stepover = model.pocketTool->Data.ClearStepover = 1.2;
        model.record.CutDepth = kDepth;
        model.record.Tolerance = kTol;
        model.record.DoRasterClearance = kind == Kind::Raster;
        if (kind == Kind::TwoTool) {
            model.clearanceTool = uiTapercutFormTestSupport::TapercutMill(6);
            model.record.UseAreaClearTool = true;
        }
        model.RebuildSequencing();
        return model.CreateToolpath(false, false) != nullptr;
    }

    // The V-carving of the selection with a flat bottom 1.5 deep cleared by a 4 mm
    // mill; false when none was made.
    bool VCarve() {
        auto model = Model(90, kFlat);
        return model->CreateToolpath(false, false) != nullptr;
    }

    // Every toolpath made, written and read back, as blocks for the oracle: each
    // with its tool's radius, or for a V-carving's clearance the distance it keeps
    // from the walls (the mill's radius and the cone's at the flat depth).
    void AddBlocks(Kind kind, const std::string& name, std::string& blocks) {
        mcToolpathManager& manager = GetToolpathManager();
        for (int i = 0; i < manager.GetCount(); ++i) {
            mcToolpath& tp = *manager.GetToolpath(i);
            double r = tp.GetTool()->GetRadius(true);
            if (kind == Kind::VCarveClearance) {
                if (Type(i) != "AreaClearToolpath") continue;
                r += kFlat;  // tan 45°
            }
            const std::string ngc = pptest::WriteThroughDefinition(tp, folder, "RS274_mm.pp", name + std::to_string(i));
            const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
            ASSERT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
            blocks += pptest::IslandBlock(name, r, kind == Kind::Inlay, kind != Kind::VCarveClearance, run.out);
        }
    }

    // Draws d afresh, the only selection, with no toolpaths made yet.
    void Draw(const Drawing& d) {
        appShell.ClearRecords();
        GetToolpathManager().DeleteAllToolpaths();
        doc->GetSelection()->Clear();
        doc->GetCadLayerManager().GetActiveLayer()->DeleteAllObjects();
        if (d.circleOuter) {
            Add(uiDrillFormTestSupport::Circle(30, 30, 20));
        } else {
            Add(uiDrillFormTestSupport::Polygon(d.outer));
        }
        for (std::size_t i = 0; i < d.others.size(); ++i) {
            const std::vector<gePoint2>& o = d.others[i];
            if (i > 0 || d.firstEdge == Drawing::Edge::Straight) {
                Add(uiDrillFormTestSupport::Polygon(o));
                continue;
            }
            auto c = std::make_unique<vdContour>(0.001);
            for (std::size_t j = 0; j < o.size(); ++j) {
                const gePoint2 a = o[j], b = o[(j + 1) % o.size()];
                if (j != d.curveAt) {
                    c->AppendLine(a, b);
                } else if (d.firstEdge == Drawing::Edge::Arc) {
                    c->AppendArc(a, b, ArcBulge(a, b, d.sag));
                } else {
                    const std::array<gePoint2, 2> k = BezierControls(a, b, d.sag);
                    c->AppendBezier(a, b, k[0], k[1]);
                }
            }
            Add(std::move(c));
        }
    }
    void JudgeEveryKind(const Drawing& d) {
        SCOPED_TRACE(d.name);
        const std::string region = RegionText(d);
        std::string blocks;
        for (Kind kind : {Kind::Offset, Kind::Raster, Kind::TwoTool, Kind::VCarveClearance, Kind::Inlay}) {
            Draw(d);
            const std::string name = kKindNames[static_cast<int>(kind)];
            const bool made = kind == Kind::VCarveClearance ? VCarve() : Pocket(kind);
            ASSERT_TRUE(made) << name << ": " << testing::PrintToString(appShell.MessageTexts());
            AddBlocks(kind, name, blocks);
        }
        const std::vector<pptest::IslandVerdict> verdicts = pptest::JudgeIslands(region, kTol, blocks);
        const std::string all = pptest::VerdictsText(verdicts);
        for (const pptest::IslandVerdict& v : verdicts) {
            EXPECT_LT(v.outside, kOutsideArea) << v.name << ": " << all;
            EXPECT_LT(v.reach, kReachTol) << v.name << ": " << all;
            if (v.left >= 0) {
                EXPECT_LT(v.left, 0.06) << v.name << ": " << all;  // the corners and pinches a round tool misses
            }
        }
        EXPECT_EQ(verdicts.size(), 6u + 4u) << all;
    }
    static constexpr const char* kKindNames[] = {"offset", "raster", "two-tools", "V-carve-clearance", "inlay"};

    // The profile of the selection on `side` with a 6 mm end mill, one pass 3 deep.
    mcToolpath* Profile(int side) {
        uiProfileMachineFormModel model(PROFILE_NORMAL);
        model.tool = uiDrillFormTestSupport::Cutter(6, 3);
        model.record.CutDepth = 3;
        model.record.SetProfileSide(side);
        model.record.CutDirection = CLIMB_DIRECTION;
        model.RecalculatePasses();
        return model.CreateToolpath(false, false);
    }

    // Every kind's toolpaths of d as one case for kTableJudge: the pockets, the
    // V-carving with a flat bottom (with `sharp` the one without too; their
    // V-bit's moves as cones, the clearance keeping its distance from the
    // walls), and the outside and inside profiles' deepest level.
    void AddTableCase(const Drawing& d, bool sharp, std::string& cases) {
        SCOPED_TRACE(d.name);
        std::string blocks = "### " + Label(d) + ' ' + RegionText(d) + '\n';
        for (Kind kind : {Kind::Offset, Kind::Raster, Kind::TwoTool, Kind::Inlay}) {
            Draw(d);
            const std::string name = kKindNames[static_cast<int>(kind)];
            if (!Made(Pocket(kind), d, name)) continue;
            AddBlocks(kind, name, blocks);
        }
        for (double flat : {kFlat, 0.0}) {
            if (flat == 0 && !sharp) continue;
            Draw(d);
            if (!Made(Model(90, flat)->CreateToolpath(false, false) != nullptr, d,
                      flat > 0 ? "V-carve-flat" : "V-carve"))
                continue;
            if (flat > 0) AddBlocks(Kind::VCarveClearance, "V-carve-clearance", blocks);
            mcToolpathManager& manager = GetToolpathManager();
            for (int i = 0; i < manager.GetCount(); ++i) {
                if (Type(i) == "AreaClearToolpath") continue;
                blocks += std::string("=== cone ") + (flat > 0 ? "V-carve-flat" : "V-carve") + " 1\n";
                for (const uiProfileFormTestSupport::CanonPoint& p :
                     uiProfileFormTestSupport::MachinePath(*manager.GetToolpath(i), folder.path))
                    blocks += p.feed ? Coordinates(p, true) : "-\n";
            }
        }
        for (int side : {PROFILE_OUTSIDE, PROFILE_INSIDE}) {
            Draw(d);
            mcToolpath* tp = Profile(side);
            if (!Made(tp != nullptr, d, side == PROFILE_OUTSIDE ? "profile-outside" : "profile-inside")) continue;
            const std::vector<uiProfileFormTestSupport::CanonPoint> path =
                uiProfileFormTestSupport::MachinePath(*tp, folder.path);
            const std::vector<double> levels = uiProfileFormTestSupport::CutLevels(path);
            ASSERT_FALSE(levels.empty());
            blocks += std::string("=== profile ") + (side == PROFILE_OUTSIDE ? "outside 3" : "inside -3") + '\n';
            for (const uiProfileFormTestSupport::CanonPoint& p : path)
                blocks += p.feed && std::fabs(p.z - levels.back()) < 1e-3 ? Coordinates(p, false) : "-\n";
        }
        cases += blocks;
    }
    // Whether the toolpath `name` of d was made; a kind that was not made fails
    // the test unless d may be refused and a message names the crossing.
    bool Made(bool made, const Drawing& d, const std::string& name) {
        if (made) return true;
        const std::vector<std::string> texts = appShell.MessageTexts();
        const bool named = std::any_of(texts.begin(), texts.end(), [](std::string t) {
            std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return std::tolower(ch); });
            return t.find("cross") != std::string::npos;
        });
        if (!d.mayRefuse || !named) ADD_FAILURE() << name << " refused: " << testing::PrintToString(texts);
        return false;
    }
    static std::string Coordinates(const uiProfileFormTestSupport::CanonPoint& p, bool z) {
        std::ostringstream s;
        s.precision(10);
        s << p.x << ' ' << p.y;
        if (z) s << ' ' << p.z;
        s << '\n';
        return s.str();
    }

    // Every start of each of the drawings (from vertex `first` on, EveryStart)
    // as a case of AddTableCase, judged by ExpectTableWithinTolerance.
    void ExpectEveryStartWithinTolerance(const std::vector<Drawing>& drawings, std::size_t first, bool sharp,
                                         const Limits& limits = {}) {
        const std::vector<Drawing> table = EveryStart(drawings, first);
        std::string cases;
        for (const Drawing& d : table) AddTableCase(d, sharp, cases);
        ExpectTableWithinTolerance(cases, table, limits);
    }

    // Each case of kTableJudge's verdicts within the limits; every case with a
    // toolpath made has its verdicts.
    static void ExpectTableWithinTolerance(const std::string& cases, const std::vector<Drawing>& table,
                                           const Limits& limits = {}) {
        const tp::testing::ProcessResult judged =
            tp::testing::RunPython(pptest::kReadCanonicalFeeds + kTableJudge, "arc_step = 1; tol = " + std::to_string(kTol) + "\n0\n" + cases);
        ASSERT_EQ(judged.exitCode, 0) << judged.out;
        std::size_t made = 0;
        for (std::size_t at = cases.find("### "); at != std::string::npos; at = cases.find("### ", at + 1))
            made += cases.compare(cases.find('\n', at) + 1, 4, "=== ") == 0;
        std::istringstream out(judged.out);
        std::size_t seen = 0;
        std::string last;
        for (std::string label, name; out >> label >> name;) {
            double outside = 0, reach = 0, left = 0;
            out >> outside >> reach >> left;
            const std::string what = label + ' ' + name;
            if (label != last) ++seen;
            last = label;
            const Drawing* d = nullptr;
            for (const Drawing& t : table) d = Label(t) == label ? &t : d;
            ASSERT_NE(d, nullptr) << label;
            if (name.rfind("profile-", 0) == 0) {
                if (!d->profilesApart) {
                    EXPECT_LT(outside, limits.profile) << what << " strays from the region's offset";
                    EXPECT_LE(left, limits.wallLeft) << what << " leaves the wall uncut";
                }
                EXPECT_LT(reach, limits.profile) << what << " gouges";
                continue;
            }
            EXPECT_LT(outside, kOutsideArea) << what;
            EXPECT_LT(reach, limits.reach) << what;
            if (left >= 0) {
                EXPECT_LT(left, limits.left) << what;  // the corners and pinches a round tool misses
            }
        }
        EXPECT_EQ(seen, made) << judged.out;
    }

    // Reads cases ("### label region" and the case's blocks: "=== kind name r"
    // and its moves) and prints a line a block, "label name outside reach left",
    // as kIslandOracle does for the pockets' blocks (pptest::IslandBlock). A cone
    // block is a V-bit's feed points "x y z" ("-" between runs) whose cut at the
    // surface reaches r times its depth round each point: its reach past the
    // region. A profile block is the deepest level's points "x y", whose
    // Hausdorff distance to the region's offset by r is printed as "outside",
    // how far it comes nearer the region's outline than |r| as "reach" and the
    // share of that offset farther than 0.05 from it as "left". A cone's
    // "outside" is the area its cut sweeps past the region grown by tol + 0.005
    // (the cut between two points the hull of their discs). A region may take
    // make_valid(P) for a polygon P that crosses itself: the simple polygons it
    // encloses by the even-odd rule.
    static constexpr const char* kTableJudge = R"(
from shapely.validation import make_valid
def runs_of(moves, dims):
    runs, run = [], []
    for l in moves:
        v = l.split()
        if len(v) == dims:
            run.append(tuple(float(x) for x in v))
        elif run:
            runs.append(run)
            run = []
    if run:
        runs.append(run)
    return runs
def dense(run, step):
    out = [run[0]]
    for a, b in zip(run, run[1:]):
        n = max(1, int(math.dist(a[:2], b[:2]) / step))
        out += [tuple(a[k] + (b[k] - a[k]) * i / n for k in range(len(a))) for i in range(1, n + 1)]
    return out
def far(x, y):
    return max(y.distance(x.interpolate(x.length * i / max(2, int(x.length / 0.25)))) for g in [x] for i in range(max(2, int(x.length / 0.25)) + 1))
def far_all(x, y):
    return max(far(g, y) for g in getattr(x, 'geoms', [x]))
cases = []
for line in lines[2:]:
    if line.startswith('### '):
        label, expr = line[4:].split(' ', 1)
        cases.append([label, eval(expr), []])
    elif line.startswith('=== '):
        head = line[4:].split()
        if len(head) == 4:  # a pocket's block, as pptest::IslandBlock heads it
            name, rb, inlay, clearing = head
            kind = 'inlay' if inlay == '1' else 'clear' if clearing == '1' else 'keep'
        else:
            kind, name, rb = head
        cases[-1][2].append([kind, name, float(rb), []])
    elif cases and cases[-1][2]:
        cases[-1][2][-1][3].append(line)
for label, region, blocks in cases:
    everything = box(-1000, -1000, 1000, 1000)
    rest = everything.difference(region)
    cuts = {}
    for kind, name, rb, moves in blocks:
        if kind == 'cone':
            worst = -1e9
            past = []
            for run in runs_of(moves, 3):
                prev = None
                for x, y, z in dense(run, 0.2):
                    r = max(0, -z * rb)
                    poke = r - rest.distance(Point(x, y))
                    worst = max(worst, poke if z < 0 else -1e9)
                    disc = (x, y, r, poke > tol + 0.005) if r > 0 else None
                    if disc and prev and (disc[3] or prev[3]):
                        past.append(unary_union([Point(c[:2]).buffer(c[2], 8) for c in (disc, prev)]).convex_hull)
                    prev = disc
            area = unary_union(past).difference(region.buffer(tol + 0.005, 8)).area if past else 0
            print(label, name, area, worst, -1)
        elif kind == 'profile':
            path = MultiLineString([r for r in runs_of(moves, 2) if len(r) > 1])
            expected = region.buffer(rb, resolution=64).boundary
            print(label, 'profile-' + name, max(far_all(path, expected), far_all(expected, path)),
                  abs(rb) - region.boundary.distance(path), expected.difference(path.buffer(0.05, 8)).length / expected.length)
        else:
            allowed = region.buffer(rb, 32).buffer(-2 * rb, 32).buffer(rb, 32) if kind == 'inlay' else region
            paths = MultiLineString(read_feeds(moves))
            # A run at a time: GEOS took 15 s over a V-carving's 1,157 runs at once.
            cut = unary_union([g.buffer(rb, 16) for g in paths.geoms])
            if kind != 'keep':
                cuts.setdefault(name, [allowed, []])[1].append(cut)
            print(label, name, cut.difference(allowed.buffer(tol, 8)).area,
                  rb - everything.difference(allowed).distance(paths), -1)
    for name, (allowed, parts) in cuts.items():
        print(label, name, 0, 0, allowed.difference(unary_union(parts)).area / allowed.area)
)";
};

TEST_F(TouchingIslandOracleTest, AnIslandTouchingTheBoundaryIsLeftStandingByEveryPocketKind) {
    const struct {
        const char* name;
        Kind kind;
        double minCover;  // the corners and the pinch a round tool cannot reach
    } kinds[] = {
        {"offset", Kind::Offset, 0.97},
        {"raster", Kind::Raster, 0.95},
        {"two-tools", Kind::TwoTool, 0.97},
        {"V-carve-clearance", Kind::VCarveClearance, 0},
        {"inlay", Kind::Inlay, 0.97},
    };
    for (const Drawing& c : BoundaryTouches()) {
        SCOPED_TRACE(c.name);
        const std::string region = RegionText(c);
        std::string blocks;
        for (const auto& k : kinds) {
            Draw(c);
            const bool made = k.kind == Kind::VCarveClearance ? VCarve() : Pocket(k.kind);
            ASSERT_TRUE(made) << k.name << ": " << testing::PrintToString(appShell.MessageTexts());
            AddBlocks(k.kind, k.name, blocks);
        }
        const std::vector<pptest::IslandVerdict> verdicts = pptest::JudgeIslands(region, kTol, blocks);
        const std::string all = pptest::VerdictsText(verdicts);
        for (const pptest::IslandVerdict& v : verdicts) {
            EXPECT_LT(v.outside, kOutsideArea) << v.name << ": " << all;
            EXPECT_LT(v.reach, kReachTol) << v.name << ": " << all;
            for (const auto& k : kinds)
                if (v.left >= 0 && v.name == k.name) {
                    EXPECT_LT(v.left, 1 - k.minCover) << v.name << ": " << all;
                }
        }
        EXPECT_EQ(verdicts.size(), 6u + 4u) << all;  // six toolpaths, four of them clearing
    }
}


TEST_F(TouchingIslandOracleTest, IslandsTouchingArcsIslandsAndEachOtherAreLeftStanding) {
    for (const Drawing& d : ArcAndIslandTouches()) JudgeEveryKind(d);
}

// The offset pocket of a circle drawn in arcs with a diamond island cut up to
// a stepover into the island (1.35 mm² at stepover 1.2), whether the diamond
// touched the circle, lay 0.5 mm clear or sat elsewhere: the offset about the
// vertex facing the circle's middle, running from one of the circle's arcs to
// another, was taken for the circle's own, and a ring was left whole where
// that vertex's offset clips it. Below the circle's top the two-tool pocket
// and the V-carving's clearance, which step their rings the same way, cut
// into the island too.
TEST_F(TouchingIslandOracleTest, AnOffsetPocketOfACircleKeepsOffADiamondIsland) {
    for (const Drawing& d : CircleDiamonds()) JudgeEveryKind(d);
}

// Whether a contour lies in another is decided by the contour as a whole, so
// each drawing gives the same toolpaths whichever vertex of its islands it was
// started at: the diamond whose lowest vertex pokes below the square's edge by
// 0.0005 to 0.02 mm (as it does when drawn from a snap near the edge) was taken
// for a shape of its own when started there, milled away by the pockets and
// carved as a shape by the V-carvings, and the profiles ran round it the wrong
// way. Where outlines cross, the V-carvings followed the island's edge out past
// the square (0.053 mm for a poke of 0.02) wherever it started, and so too where
// the square's edge pokes up into the diamond; a diamond in a hole poking out of
// it is carved within its region as well. Each drawing's starts judged by one
// Shapely process, a drawing a test so that they spread over the program's
// shards; the touching tables' pockets from their first vertex are the tests
// above.
std::vector<Drawing> PokesPastTheEdge() {
    std::vector<Drawing> pokes;
    for (double e : {0.0005, 0.001, 0.005, 0.02}) {
        std::ostringstream name;
        name << e << " below";
        pokes.push_back({name.str(), false, kSquare, {{{30, 10 - e}, {38, 20}, {30, 30}, {22, 20}}}, "O.difference(A)"});
    }
    pokes.push_back({"edge 0.02 into the island", false, {{10, 10}, {30, 10.02}, {50, 10}, {50, 50}, {10, 50}},
                     {kDiamond}, "O.difference(A)"});
    pokes.push_back({"0.02 out of its hole", false, kSquare,
                     {tp::testing::MakeRect(18, 18, 42, 42), {{30, 17.98}, {34, 25}, {30, 32}, {26, 25}}},
                     "O.difference(A).union(B)"});
    return pokes;
}

class PokingPastTheEdgeOracleTest : public TouchingIslandOracleTest, public testing::WithParamInterface<Drawing> {};

TEST_P(PokingPastTheEdgeOracleTest, IsKeptWhereverItStarts) { ExpectEveryStartWithinTolerance({GetParam()}, 0, true); }

INSTANTIATE_TEST_SUITE_P(AnIsland, PokingPastTheEdgeOracleTest, testing::ValuesIn(PokesPastTheEdge()), RowName);

// An island whose bottom edge is a curve sagging below the square's edge: the
// diagrams took the outlines as drawn, and the square's edge, lying inside the
// island where the flattened curve crossed it, faced the island's inside as if
// it were the region. For a Bézier sagging 0.0005 mm past the edge the two-tool
// pocket cut 12.9 mm² into the island, the V-carving was refused as 25.5 mm
// deep and the outside profile closed the ring inside the island with a
// diagonal, leaving its left wall uncut; at 0.2 mm the arc did the same. The
// crossing outlines now go to every diagram as the simple outlines of their
// region.
TEST_F(TouchingIslandOracleTest, ACurvedIslandSaggingPastTheEdgeIsKept) {
    std::vector<Drawing> table;
    for (Drawing::Edge edge : {Drawing::Edge::Arc, Drawing::Edge::Bezier})
        for (double e : {0.0005, 0.2}) {
            std::ostringstream name;
            name << (edge == Drawing::Edge::Arc ? "arc " : "bezier ") << e << " below";
            Drawing d{name.str(), false, kSquare, {{{20, 10.5}, {40, 10.5}, {40, 30}, {20, 30}}}, "O.difference(A)"};
            d.firstEdge = edge;
            d.sag = 0.5 + e;
            table.push_back(d);
        }
    std::string cases;
    for (const Drawing& d : table) AddTableCase(d, true, cases);
    ExpectTableWithinTolerance(cases, table);
}

// Islands that genuinely cross, 0.003 to 3 mm, each other or the outline: the
// V-carving cut 5.96 mm deep into two islands crossing by 1 mm and 0.020 mm
// past the region where they poked 0.003 mm into each other (0.067 at 0.01),
// and the inlay 1.49 mm deep past its region for an island crossing the
// outline by 3 mm; where one of two crossing islands touched the outline, the
// inlay took their overlap for its region (28 mm² past it: the holes went to
// the clipper as one polygon, read even-odd). Every kind cuts the outline less
// the islands' union. The crossings' windows in the outline are 0.7, 1.5, 1.8
// and 3.7 mm wide: the outside profile's offsets about a window's two tips
// meet there, and short arcs of them were drawn as their chords (0.036 mm into
// the part).
TEST_F(TouchingIslandOracleTest, IslandsCrossingEachOtherOrTheOutlineAreLeftStanding) {
    std::vector<Drawing> table;
    const std::vector<gePoint2> rectangle = tp::testing::MakeRect(15, 15, 30, 45);
    for (double e : {0.003, 0.01, 1.0, 3.0}) {
        std::ostringstream into;
        into << "island " << e << " into an island";
        table.push_back({into.str(), false, kSquare, {rectangle, {{30 - e, 30}, {38, 17}, {46, 30}, {38, 43}}},
                         "O.difference(A).difference(B)"});
        if (e < 1) continue;
        for (double half : {4.0, 8.0}) {
            std::ostringstream out;
            out << "island " << e << " out of the outline, " << 2 * half << " wide";
            table.push_back({out.str(), false, kSquare, {{{30, 10 - e}, {30 + half, 20}, {30, 30}, {30 - half, 20}}},
                             "O.difference(A)"});
        }
    }
    // Two diamonds overlapping by 7 mm, one with its lowest vertex on the outline.
    table.push_back({"two islands crossing by 7, one touching the outline", false, kSquare,
                     {{{30, 12}, {38, 20}, {30, 30}, {22, 20}}, {{31, 20}, {38, 10}, {46, 20}, {38, 30}}},
                     "O.difference(A).difference(B)"});
    std::string cases;
    for (const Drawing& d : table) AddTableCase(d, true, cases);
    ExpectTableWithinTolerance(cases, table);
}

TEST_F(TouchingIslandOracleTest, EveryStartOfAnIslandTouchingTheBoundaryGivesTheSameCut) {
    ExpectEveryStartWithinTolerance(BoundaryTouches(), 1, false);
}

TEST_F(TouchingIslandOracleTest, EveryStartOfIslandsTouchingArcsIslandsAndEachOtherGivesTheSameCut) {
    ExpectEveryStartWithinTolerance(ArcAndIslandTouches(), 1, false);
}

TEST_F(TouchingIslandOracleTest, EveryStartOfADiamondInACircleGivesTheSameCut) {
    ExpectEveryStartWithinTolerance(CircleDiamonds(), 1, false);
}

// Contours that cross where they meet only at vertices lying on the other, or
// along an edge that then parts, and contours that cross themselves: each
// drawn as a user snaps it. The crossing search took a vertex on an edge, an
// arc or a vertex for a touch wherever it met, so the island dipping below the
// square's edge through two vertices on it was opened to the two-tool pocket
// (40.7 mm² past the outline), the flat V-carving (52 mm²) and the outside
// profile (89 % of its wall uncut), and the V-carving refused it as deeper
// than the material; a diamond entering a rectangle island through two of
// its vertices was carved 14 mm deep into the rectangle, an island through
// two vertices on a circle pocketed 91 mm² past it, and a figure-eight island
// milled whole. Every kind must cut the region Shapely draws, or refuse the
// drawing with a message naming the crossing.
std::vector<Drawing> VertexCrossings() {
    const std::vector<gePoint2> dip = {{25, 20}, {30, 10}, {30, 5}, {36, 5}, {36, 10}, {41, 20}};
    const std::vector<gePoint2> diamond = {{30, 25}, {24, 30}, {30, 35}, {42, 30}};
    const auto onCircle = [](double degrees) {
        const double a = degrees * std::acos(-1.0) / 180;
        return gePoint2{30 + 20 * std::cos(a), 30 + 20 * std::sin(a)};
    };
    std::vector<Drawing> table = {
        {"dip through two vertices on the edge", false, kSquare, {dip}, "O.difference(A)"},
        {"dip through two vertices on its vertices", false, {{10, 10}, {30, 10}, {36, 10}, {50, 10}, {50, 50}, {10, 50}},
         {dip}, "O.difference(A)"},
        {"diamond into an island through two vertices on its edge", false, kSquare,
         {tp::testing::MakeRect(15, 15, 30, 45), diamond}, "O.difference(A).difference(B)"},
        {"diamond into an island through two vertices on its vertices", false, kSquare,
         {{{15, 15}, {30, 15}, {30, 25}, {30, 35}, {30, 45}, {15, 45}}, diamond}, "O.difference(A).difference(B)"},
        {"island through two vertices on the circle", true, {},
         {{{22, 22}, onCircle(250), {26, 5}, {34, 5}, onCircle(290), {38, 22}}}, "O.difference(A)"},
        {"edge along the edge that parts below it", false, kSquare,
         {{{20, 22}, {20, 10}, {28, 10}, {32, 5}, {38, 5}, {42, 10}, {46, 10}, {46, 22}}}, "O.difference(A)"},
        {"figure-eight island", false, kSquare, {{{20, 20}, {40, 40}, {40, 20}, {20, 40}}},
         "O.difference(make_valid(A))"},
        {"figure-eight outline", false, {{10, 10}, {50, 50}, {50, 10}, {10, 50}},
         {tp::testing::MakeRect(38, 27, 42, 33)}, "make_valid(O).difference(A)"},
        // Lobes of unequal areas, so that the contour's signed area is not nought.
        // (No gap in these is the profiles' 6 mm: Shapely's offset drops a strip
        // of width nought that the profile runs along.)
        {"uneven figure-eight island", false, kSquare, {{{20, 20}, {42, 42}, {42, 20}, {20, 36}}},
         "O.difference(make_valid(A))"},
        {"uneven figure-eight outline", false, {{10, 10}, {50, 50}, {50, 10}, {10, 40}},
         {tp::testing::MakeRect(38, 27, 42, 33)}, "make_valid(O).difference(A)"},
    };

    // The dip's bottom as a curve from one vertex on the edge to the other.
    for (Drawing::Edge edge : {Drawing::Edge::Arc, Drawing::Edge::Bezier}) {
        Drawing d{edge == Drawing::Edge::Arc ? "arc through two vertices on the edge"
                                             : "bezier through two vertices on the edge",
                  false, kSquare, {{{30, 10}, {36, 10}, {41, 20}, {25, 20}}}, "O.difference(A)"};
        d.firstEdge = edge;
        d.sag = 3;
        table.push_back(d);
    }
    for (Drawing& d : table) {
        d.outerStarts = !d.circleOuter;
        d.mayRefuse = true;
    }
    return EveryStart(table);
}

// A row at a time, so that the table spreads over the test program's shards.
class CrossingAtVerticesOracleTest : public TouchingIslandOracleTest, public testing::WithParamInterface<Drawing> {};

TEST_P(CrossingAtVerticesOracleTest, IsCutAsTheRegionOrRefusedNamingTheCrossing) {
    std::string cases;
    AddTableCase(GetParam(), true, cases);
    // The tolerance and 0.005 past the region; 5 % of a region or a wall uncut.
    Limits limits;
    limits.reach = limits.profile = kTol + 0.005;
    limits.left = limits.wallLeft = 0.05;
    ExpectTableWithinTolerance(cases, {GetParam()}, limits);
}

INSTANTIATE_TEST_SUITE_P(Kept, CrossingAtVerticesOracleTest, testing::ValuesIn(VertexCrossings()), RowName);

}  // namespace

}  // namespace unity_uiTouchingIslandOracleTest
