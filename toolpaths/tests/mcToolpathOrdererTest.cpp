// Reordering cut sections and contours: the edge cases on hand-written streams,
// and shuffled profile and drilling toolpaths judged by LinuxCNC's interpreter
// before and after: the same cuts, traverses only at safe height or straight up
// to it, and no longer travel when the ordering may keep the given order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>

#include "mcDrillingToolpath.h"
#include "mcPocketTestState.h"
#include "mcProfileToolpath.h"
#include "mcRs274Harness.h"
#include "mcSequencingData.h"
#include "mcToolpathOrderer.h"
#include "utMessageBox.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "tpTestRun.h"

namespace unity_mcToolpathOrdererTest {

using namespace mctest;

namespace {

// Switches on the listed options and leaves the others at their defaults. In these tests 8 is the
// path ordering, 10 keeps the given order and 3 is not known to the orderer.
mcSequencingData Options(std::initializer_list<int> values) {
    mcSequencingData d;
    for (int v : values) d.SetSequenceType(v, true);
    return d;
}

// A section at safe Z 6 over (x, y): plunge to z, feed to (x + 5, y), retract.
void Section(ByteWriter& w, float x, float y, float z = -2, float zStart = 6) {
    // Only the start height follows zStart; the retract ends at 6 whatever it is. Each record
    // starts where the one before it ended.
    const mcMovePoint top{x, y, zStart, 0}, down{x, y, z, 0}, along{x + 5, y, z, 0}, up{x + 5, y, 6, 0};
    Point(w, mcMoveKind::SectionStart, top);
    Line(w, mcMoveKind::Plunge, top, down);
    Line(w, mcMoveKind::Feed, down, along);
    Line(w, mcMoveKind::Retract, along, up);
    Point(w, mcMoveKind::SectionEnd, up);
}

// Start at home, a rapid to each section, and a rapid home before the end.
Bytes Stream(const std::vector<std::pair<float, float>>& at) {
    // The expected results are built by this function too, so a comparison of bytes also checks
    // the rapids that the orderer writes between sections.
    ByteWriter w;
    Point(w, mcMoveKind::Start, kHome);
    mcMovePoint cur = kHome;
    for (const auto& [x, y] : at) {
        const mcMovePoint top{x, y, 6, 0};
            // Exact: a section that starts where the last one ended follows it directly.
        if (cur.X != top.X || cur.Y != top.Y || cur.Z != top.Z) Line(w, mcMoveKind::Rapid, cur, top);
        Section(w, x, y);
        // A section leaves the tool 5 to the right of its start, at safe height, and the next
        // rapid must begin there.
        cur = {x + 5, y, 6, 0};
    }
    Line(w, mcMoveKind::Rapid, cur, kHome);
    Point(w, mcMoveKind::End, kHome);
    return w.b;
}

class OrdererTest : public ::testing::Test {
protected:
    mcTestJob job;
    mcToolpathPosData pos;
};

TEST_F(OrdererTest, EdgeCasesOfTheSectionRewrite) {
    // Sections far apart in a zig-zag: the path ordering puts them in a sweep.
    const std::vector<std::pair<float, float>> zigzag = {{90, 0}, {10, 0}, {70, 0}, {30, 0}, {50, 0}};
    // Two complete sections whose starts differ by only 0.1 in height.
    ByteWriter heights;
    Point(heights, mcMoveKind::Start, kHome);
    Section(heights, 10, 0, -2, 6);
    Section(heights, 40, 0, -2, 5.9f);
    Point(heights, mcMoveKind::End, kHome);
    ByteWriter open;
    Point(open, mcMoveKind::Start, kHome);
    Section(open, 10, 0);
    // A start with no matching end before the stream closes.
    Point(open, mcMoveKind::SectionStart, {40, 0, 6, 0});
    Point(open, mcMoveKind::End, kHome);
    // The two sections before the bad record are sound, so the refusal can only come from that
    // record.
    ByteWriter broken;   // a length word the validator refuses
    Point(broken, mcMoveKind::Start, kHome);
    Section(broken, 10, 0);
    Section(broken, 40, 0);
    Line(broken, mcMoveKind::Feed, {}, {}, 7);
    Point(broken, mcMoveKind::End, kHome);

    // In the zig-zag the tool travels 85 + 55 + 45 + 15 = 200 between sections, for instance from
    // 95, where the first ends, back to 10. Swept from left to right it travels four times 15, or
    // 60. A true in reordered means that the stream was accepted and rewritten, even if the bytes
    // come out the same.
    struct Case {
        const char* name;
        Bytes input;
        mcSequencingData sequencing;
        bool reordered;
        bool message;
        Bytes expected;   // empty: only the checks below
    } cases[] = {
        {"one section is rebuilt to the same bytes", Stream({{20, 20}}), Options({8}), true, false,
         Stream({{20, 20}})},
        {"option 10 keeps the order, byte for byte", Stream(zigzag), Options({10}), true, false, Stream(zigzag)},
        {"the path ordering sweeps the zig-zag", Stream(zigzag), Options({8}), true, false,
         Stream({{10, 0}, {30, 0}, {50, 0}, {70, 0}, {90, 0}})},
        // Each section ends 5 to the right of its start: (10) ends where (15) starts.
        {"sections that meet need no rapid", Stream({{20, 0}, {10, 0}, {15, 0}}), Options({10, 8}), true, false,
         Stream({{10, 0}, {15, 0}, {20, 0}})},
        {"starts at different heights are refused with the message", heights.b, Options({8}), false, true, {}},
        {"a section left open is refused", open.b, Options({8}), false, false, {}},
        {"a stream the validator refuses is left alone", broken.b, Options({8}), false, false, {}},
        {"an unknown option is refused", Stream(zigzag), Options({3}), false, false, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell keeps its messages across cases, and the count below must cover this case
        // alone.
        job.shell.ClearRecords();
        mcToolpath tp("T", EndMill(), pos, nullptr);
        tp.SetMoveData(c.input);
        EXPECT_EQ(ReorderToolpathSections(tp, c.sequencing), c.reordered);
        const Bytes after(tp.GetMoveData(), tp.GetMoveData() + tp.GetMoveDataSize());
        // A refusal must leave the stream untouched, not partly rewritten.
        if (!c.reordered) {
            EXPECT_EQ(after, c.input);
        }
        if (!c.expected.empty()) {
            EXPECT_EQ(after, c.expected);
        }
        const auto messages = job.shell.Messages();
        // An assertion and not an expectation, because the text is read from messages[0] next.
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages[0].text, kOrdererDifferentHeightsText);
            EXPECT_EQ(messages[0].type, static_cast<unsigned>(utMB_OK));
        }
    }
}

TEST_F(OrdererTest, HeadAndTailRapidsFollowTheNewEnds) {
    // The head's rapid goes to the new first section, the tail's from the new last.
    mcToolpath tp("T", EndMill(), pos, nullptr);
    tp.SetMoveData(Stream({{90, 0}, {50, 0}, {10, 0}}));
    ASSERT_TRUE(ReorderToolpathSections(tp, Options({8})));
    std::vector<std::pair<mcMovePoint, mcMovePoint>> rapids;
    // Collects the rapids in stream order; returning true lets the walk go on to the next record.
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {}, [&](mcMoveRecord r) {
        if (r.Kind() == mcMoveKind::Rapid) rapids.emplace_back(r.Start(), r.End());
        return true;
    });
    // One from home, two between the three sections and one back home. The checks on front and
    // back need a list that is not empty.
    ASSERT_EQ(rapids.size(), 4u);
    EXPECT_EQ(rapids.front().second.X, 10.0f);
    // The new last section starts at 90 and ends 5 further on.
    EXPECT_EQ(rapids.back().first.X, 95.0f);
    EXPECT_EQ(rapids.back().second.Z, kHome.Z);
    std::string why;
    EXPECT_TRUE(ValidateMoveStream(tp.GetMoveData(), tp.GetMoveDataSize(), &why)) << why;
}

// Runs counter-clockwise from (x, y), and the last line returns to that point to close the
// contour.
std::unique_ptr<vdContour> Square(double x, double y, double side) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{x, y}, gePoint2{x + side, y});
    c->LineTo(gePoint2{x + side, y + side});
    c->LineTo(gePoint2{x, y + side});
    c->LineTo(gePoint2{x, y});
    return c;
}
std::unique_ptr<vdContour> Circle(double cx, double cy, double r) {
    // The bulge of a quarter circle: the tangent of a quarter of its 90 degrees, about 0.4142. It
    // is positive because the arcs run counter-clockwise, from the right over the top.
    const double b = std::tan(3.14159265358979323846 / 8.0);
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendArc(gePoint2{cx + r, cy}, gePoint2{cx, cy + r}, b);
    c->ArcTo(gePoint2{cx - r, cy}, b);
    c->ArcTo(gePoint2{cx, cy - r}, b);
    c->ArcTo(gePoint2{cx + r, cy}, b);
    return c;
}

// The two functions treat an empty contour differently. The list version drops it, sorts the rest
// and returns true; the other returns false and leaves the group as it was, empty contour
// included.
TEST_F(OrdererTest, ContourGroupsWithAnEmptyContour) {
    for (bool list : {false, true}) {
        SCOPED_TRACE(list ? "list" : "contours");
        // The group does not own its contours here: three belong to the unique pointers and the
        // fourth is deleted at the end of the loop.
        vdContourGroup g(false);
        auto far = Square(90, 0, 5), empty = std::make_unique<vdContour>(0.001), near = Square(10, 0, 5);
        auto middle = Square(50, 0, 5);
        g.AddTail(far.get());
        g.AddTail(middle.get());
        g.AddTail(near.get());
        // AddTail drops empty contours; an archive can still hold one.
        g.AddTail(Square(50, 50, 1).release());
        // The pointer was released into the group, so it is fetched back from the tail. The spans
        // go only now, once the contour is a member.
        vdContour* placeholder = vdContourGroup::GetAt(g.GetTailPosition());
        placeholder->DeleteAllSpans();
        const mcSequencingData lk = Options({8});
        const bool done = list ? OrderContourListForMachining(g, lk, gePoint3(0, 0, 20))
                               : OrderContoursForMachining(g, lk, gePoint3(0, 0, 20));
        std::vector<vdContour*> members;
        for (auto p = g.GetHeadPosition(); p;) members.push_back(vdContourGroup::GetNext(p));
        if (list) {
            EXPECT_TRUE(done);
            // Sorted outwards from the start point at the origin: 10, 50, 90.
            EXPECT_EQ(members, (std::vector<vdContour*>{near.get(), middle.get(), far.get()}));
        } else {
            EXPECT_FALSE(done);
            EXPECT_EQ(members, (std::vector<vdContour*>{far.get(), middle.get(), near.get(), placeholder}));
        }
        // Needed in both passes, since neither function frees the contour, whether or not it
        // leaves the group.
        delete placeholder;
    }
}

// ---- the interpreter's view ---------------------------------------------------------

struct Cut {
    // Holds the canonical move's name together with the rounded start point, so two cuts that
    // share an end but come from different places do not compare equal.
    std::string kind;
    long x, y, z, cx, cy;
    int rotation;
    // Supplies both the order for sorting and the equality for comparing the vectors, member by
    // member from kind on.
    auto operator<=>(const Cut&) const = default;
};
// A feed or arc as a key: from where, to where, rounded to 0.001.
std::vector<Cut> Cuts(const Run& run) {
    std::vector<Cut> cuts;
    double px = 0, py = 0, pz = 0;
    // Whole thousandths compare exactly: 12.3456 becomes 12346, so noise far below that step
    // rarely matters.
    const auto r = [](double v) { return std::lround(v * 1000.0); };
    for (const Canon& m : run.moves) {
        if (m.kind != "STRAIGHT_TRAVERSE")
            cuts.push_back({m.kind + " from " + std::to_string(r(px)) + "," + std::to_string(r(py)) + "," +
                                std::to_string(r(pz)),
                            r(m.x), r(m.y), r(m.z), r(m.cx), r(m.cy), m.rotation});
        // Updated for traverses as well, although they are not recorded, because the next cut
        // starts where the traverse ended.
        px = m.x, py = m.y, pz = m.z;
    }
    // Sorting removes the order of machining, which is allowed to change. Duplicates stay, so a
    // cut that is lost or made twice still shows.
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

// Adds up the length of the traverses in space. onlySafe is only ever cleared here, so the caller
// must set it to true beforehand.
double TraverseLength(const Run& run, double safeZ, bool& onlySafe) {
    double length = 0, px = 0, py = 0, pz = 0;
    bool first = true;
    for (const Canon& m : run.moves) {
        // The first move is left out because the zero position before it is a placeholder, not a
        // place the tool has been.
        if (m.kind == "STRAIGHT_TRAVERSE" && !first) {
            length += std::sqrt((m.x - px) * (m.x - px) + (m.y - py) * (m.y - py) + (m.z - pz) * (m.z - pz));
            const bool vertical = std::fabs(m.x - px) < 1e-4 && std::fabs(m.y - py) < 1e-4;
            // Both ends must be at safe height. With safeZ 6, a traverse from (0, 0, 5) to (10, 0,
            // 6) clears the flag, while one from (0, 0, 5) to (0, 0, 6) passes as vertical.
            const bool atSafe = m.z >= safeZ - 1e-3 && pz >= safeZ - 1e-3;
            if (!vertical && !atSafe) onlySafe = false;
        }
        first = false;
        px = m.x, py = m.y, pz = m.z;
    }
    return length;
}

Run Interpreted(mcToolpath& tp) {
    GcodeConsumer g(true);
    // An expectation, because gtest's assertions return without a value and cannot be used in a
    // function that returns a Run.
    EXPECT_TRUE(tp.Output(&g, 0, nullptr, 0));
    return Interpret(g.Program());
}

// Through the interpreter before and after reordering with options 8 and 10:
// the same feeds and arcs, traverses only at safe height or straight up, and no
// longer travel (option 10 keeps the given order in the running).
void ExpectSameCutsAfterReorder(mcToolpath& tp) {
    ASSERT_FALSE(tp.IsEmpty());
    // Taken first, since the reordering rewrites the toolpath's own stream and the old order is
    // then gone.
    const mctest::Run before = Interpreted(tp);
    ASSERT_EQ(before.exitCode, 0);
    ASSERT_TRUE(ReorderToolpathSections(tp, Options({8, 10})));
    const mctest::Run after = Interpreted(tp);
    ASSERT_EQ(after.exitCode, 0);
    EXPECT_EQ(Cuts(after), Cuts(before));
    bool safeBefore = true, safeAfter = true;
    const double safeZ = tp.GetPosData().GetSafeZ();
    const double travelBefore = TraverseLength(before, safeZ, safeBefore);
    const double travelAfter = TraverseLength(after, safeZ, safeAfter);
    // Checks the toolpath as it was generated, so that a failure of the next line alone points to
    // the reordering.
    EXPECT_TRUE(safeBefore);
    EXPECT_TRUE(safeAfter);
    // The small allowance absorbs rounding in the printed coordinates when the order stays the
    // same.
    EXPECT_LE(travelAfter, travelBefore + 1e-3);
}

TEST_F(OrdererTest, ShuffledToolpathsKeepTheirCutsUnderTheInterpreter) {
    if (access(kInterpreter, X_OK) != 0)
        TP_SKIP_MISSING() << "oracle missing: " << kInterpreter << " (install linuxcnc-uspace)";
    // A fixed seed gives the same layout on each run with a given standard library, so a failure
    // can be repeated.
    std::mt19937 rng(61);
    std::uniform_real_distribution<double> coord(0, 200);
    std::vector<std::unique_ptr<mcToolpath>> toolpaths;
    {
        // This group owns its contours and ends with the block, before the toolpath is output
        // below.
        vdContourGroup g(true);
        for (int i = 0; i < 12; ++i) {
            const double x = coord(rng), y = coord(rng);
            // Squares and circles alternate, so the comparison covers straight feeds as well as
            // arcs.
            g.AddTail(i % 2 ? Circle(x, y, 4) : Square(x, y, 6));
        }
        mcProfileToolpathData pass;
        pass.Side = PROFILE_ON;
        // Two depths, so sections at the same place but different Z have to survive the
        // reordering.
        pass.PassDepths = {1, 2};
        // Set on the fixture's position data before either toolpath is made, so it applies to the
        // drilling as well.
        pos.InMM = true;
        toolpaths.push_back(std::make_unique<mcProfileToolpath>("Profile", EndMill(), pass, mcRampingData{},
                                                                mcLeadInOutData{}, pos, &g, nullptr, false, 0.001,
                                                                nullptr, false, nullptr));
    }
    std::vector<gePoint3> holes;
    for (int i = 0; i < 25; ++i) holes.emplace_back(coord(rng), coord(rng), -4);
    toolpaths.push_back(std::make_unique<mcDrillingToolpath>("Drill", EndMill(), holes, pos, 0.0, 0.0, 2.0, nullptr));

    for (auto& tp : toolpaths) {
        SCOPED_TRACE(tp->GetName());
        ExpectSameCutsAfterReorder(*tp);
    }
}


// Takes the shared pocket state as a base and brackets each test with its Begin and End.
class PocketOrderTest : public ::testing::Test, protected PocketState {
protected:
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }
};

TEST_F(PocketOrderTest, ScatteredPocketsKeepTheirCutsUnderTheInterpreter) {
    if (access(kInterpreter, X_OK) != 0)
        TP_SKIP_MISSING() << "oracle missing: " << kInterpreter << " (install linuxcnc-uspace)";
    vdContourGroup g(true);
    for (auto [x, y] : {std::pair{150.0, 20.0}, {10.0, 120.0}, {160.0, 140.0}, {20.0, 10.0}, {90.0, 80.0}})
        g.AddTail(Square(x, y, 15));
    // Has to come before Pocket, which is given only the tool and takes the geometry from the
    // state left here.
    Compute(g);
    const std::unique_ptr<mcTool> tool = EndMill();
    tool->Data.Stepover = 2.4;
    std::unique_ptr<mcContourGroupToolpath> tp = Pocket(tool.get());
    ASSERT_TRUE(tp);
    // Guards against an empty success: with fewer sections than pockets there would be little to
    // reorder and the comparison would prove nothing.
    int sections = 0;
    ForEachMoveRecord(tp->GetMoveData(), tp->GetMoveDataSize(), {}, [&](mcMoveRecord r) {
        sections += r.Kind() == mcMoveKind::SectionStart;
        return true;
    });
    EXPECT_GE(sections, 5);   // one a pocket at least
    ExpectSameCutsAfterReorder(*tp);
}

}  // namespace

}  // namespace unity_mcToolpathOrdererTest
