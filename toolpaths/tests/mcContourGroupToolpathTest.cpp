// The contour-group toolpath: its pass orders, spans, ramped entry, stored form
// and the helpers that prepare groups for it. Streams go through the validator
// and LinuxCNC's interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "../../geometry/tests/geTestShapes.h"
#include "arArchive.h"
#include "cmMeshModel.h"
#include "mcContourGroupToolpath.h"
#include "mcToolpathDocument.h"
#include "mcToolpathStreamChecks.h"
#include "tpArchiveBytes.h"
#include "vdContourTransform.h"

namespace unity_mcContourGroupToolpathTest {

using namespace mctest;
using tp::testing::MakeGroup;
using tp::testing::MakeSquare;

namespace {

// Safe Z 6 and home (0, 0, 20) by the position data's defaults, millimetres.
class ContourGroupToolpathTest : public ::testing::Test {
protected:
    // Runs after every test, also when an assertion has ended the body early, so the document
    // registered by the Edit test, a local variable there, is not left behind as a dangling
    // pointer.
    void TearDown() override { SetToolpathDocument(nullptr); }

    static mcToolpathDepths Depths(std::vector<double> d, double start = 0.0) {
        mcToolpathDepths depths;
        depths.Depths = std::move(d);
        depths.StartDepth = start;
        return depths;
    }
    // Three 10 mm squares in a row, 20 mm apart, each linked to the next as asked.
    static std::unique_ptr<vdContourGroup> ThreeSquares(std::vector<bool> links) {
        std::vector<std::unique_ptr<vdContour>> v;
        for (int i = 0; i < 3; ++i) {
            // The squares start at X 0, 20 and 40, which leaves 10 mm between neighbours. `links`
            // needs an entry for each of the three.
            v.push_back(MakeSquare(20.0 * i, 0, 10));
            v.back()->SetCanJoinToParent(links[i]);
        }
        return MakeGroup(std::move(v));
    }
    // Uses the fixture's pos and ramp as they are at the moment of the call, so a test has to
    // change those before it builds.
    std::unique_ptr<mcContourGroupToolpath> Build(const vdContourGroup& g, const mcToolpathDepths& d, bool level,
                                                  bool whole) {
        return std::make_unique<mcContourGroupToolpath>("CG", EndMill(), d, level, whole, pos, ramp, &g, nullptr);
    }

    mcTestJob job;
    mcToolpathPosData pos;
    mcRampingData ramp;
};

TEST_F(ContourGroupToolpathTest, PassOrdersFollowLinksDepthsAndChains) {
    // A square is four feeds. In the traces P is a plunge, F a feed, A an arc and U a retract, and
    // the brackets enclose a section; a single F between two squares is the link.
    const std::string square = "FFFF";
    struct Case {
        const char* name;
        std::vector<bool> links;
        std::vector<double> depths;
        bool level, whole;
        std::string trace;
    } cases[] = {
        {"one depth, linked 1-2-3: one section, feeds between", {true, true, false}, {1}, false, true,
         "SR(P" + square + "F" + square + "F" + square + "U)E"},
        {"two depths: a retract after every contour", {true, true, false}, {1, 2}, false, true,
         "SR(P" + square + "P" + square + "U)R(P" + square + "P" + square + "U)R(P" + square + "P" + square + "U)E"},
        {"depth by depth over linked contours", {true, true, true}, {1, 2}, true, true,
         "SR(P" + square + "F" + square + "F" + square + "U)R(P" + square + "F" + square + "F" + square + "U)E"},
        {"chains {1, 2} and {3}: every depth of a chain first", {true, false, false}, {1, 2}, true, false,
         "SR(P" + square + "F" + square + "URP" + square + "F" + square + "U)R(P" + square + "UP" + square + "U)E"},
    };
    // In the last case the chain {1, 2} ends on the second square, so a rapid (URP) has to bring
    // the tool back for the next depth. The lone third square is closed and ends where it began,
    // so its next depth follows the retract directly (UP).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = ThreeSquares(c.links);
        auto tp = Build(*g, Depths(c.depths), c.level, c.whole);
        EXPECT_EQ(KindTrace(*tp), c.trace);
        // Links feed at the pass depth, never through the air or below it.
        for (const CutSegment& s : CutSegments(*tp)) {
            if (s.kind != mcMoveKind::Feed) continue;
            // A feed may not change height, and its Z has to be one of the pass depths, as the
            // contours lie at Z 0.
            EXPECT_EQ(s.from.Z, s.to.Z);
            EXPECT_TRUE(s.to.Z == -1.0f || s.to.Z == -2.0f) << s.to.Z;
        }
        ExpectSoundStream(*tp);
    }
}

TEST_F(ContourGroupToolpathTest, ALinkStraightDownToTheNextContourIsAPlunge) {
    // The second line starts where the first ends, 1 lower: the link only goes down.
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(tp::testing::MakeCheckedPolyline({{0, 0}, {10, 0}}));
    v.push_back(tp::testing::MakeCheckedPolyline({{10, 0}, {20, 0}}));
    SetZHeight(*v[1], -1.0);
    v[0]->SetCanJoinToParent(true);
    auto g = MakeGroup(std::move(v));
    auto tp = Build(*g, Depths({1}), true, true);
    EXPECT_EQ(KindTrace(*tp), "SR(PFPFU)E");
    // The four cuts follow the trace P F P F, so index 2 is the link. The first line runs at -1;
    // the second lies at -1 itself and is cut 1 deeper, so the link goes from -1 down to -2 at the
    // same X and Y.
    const std::vector<CutSegment> cuts = CutSegments(*tp);
    ASSERT_EQ(cuts.size(), 4u);
    EXPECT_EQ(cuts[2].to.Z, -2.0f);
    ExpectSoundStream(*tp, false);
}

TEST_F(ContourGroupToolpathTest, FindChainEndStopsAtTheFirstUnlinkedContourOrTheGroupsEnd) {
    auto g = ThreeSquares({true, false, true});
    const auto members = tp::testing::GroupMembers(*g);
    // The first contour is linked and the second is not, so the chain that starts at the first
    // ends at the second. A null start gives null.
    EXPECT_EQ(mcContourGroupToolpath::FindChainEnd(*g, members[0]), members[1]);
    EXPECT_EQ(mcContourGroupToolpath::FindChainEnd(*g, members[2]), members[2]);  // linked, but last
    EXPECT_EQ(mcContourGroupToolpath::FindChainEnd(*g, nullptr), nullptr);
}

TEST_F(ContourGroupToolpathTest, PassesAddTheirDepthToTheContoursOwnZ) {
    struct Case {
        const char* name;
        double contourZ;
        double start;
        double depth;
        float lowest;
    } cases[] = {
        {"Z -2 at depth 3 below a start depth of 1", -2.0, 1.0, 3.0, -6.0f},
        {"flat contour, no start depth", 0.0, 0.0, 2.5, -2.5f},
    };
    // The expected Z is the contour's Z less start depth less pass depth: -2 - 1 - 3 = -6, and 0 -
    // 0 - 2.5 = -2.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = MakeGroup(MakeSquare(0, 0, 10));
        g->SetZHeight(c.contourZ);
        auto tp = Build(*g, Depths({c.depth}, c.start), true, true);
        for (const CutSegment& s : CutSegments(*tp)) EXPECT_EQ(s.to.Z, c.lowest);
    }
    // One depth below a start depth of |depth|; the copy is of the group as given.
    auto g = MakeGroup(MakeSquare(0, 0, 10));
    g->SetZHeight(-1.0);
    std::unique_ptr<vdContourGroup> copy;
    auto tool = EndMill();
    // The sign of the depth is dropped: -4 becomes a start depth of 4. With the contour at -1 the
    // cut lies at -1 - 4 = -5, so the single pass adds nothing of its own.
    auto tp = CreateContourGroupToolpathAtDepth(g.get(), "At", tool.get(), -4.0, ramp, pos, &copy, nullptr, true);
    ASSERT_TRUE(tp);
    EXPECT_TRUE(tp->GetLevelOrder());
    EXPECT_EQ(tp->GetDepths().StartDepth, 4.0);
    for (const CutSegment& s : CutSegments(*tp)) EXPECT_EQ(s.to.Z, -5.0f);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Count(), 1);
    // Still at -1: the depth goes into the toolpath and is not worked into the copied contours.
    EXPECT_EQ(copy->GetHead()->StartPoint3D().z, -1.0);
    // A depth that is not a number and a missing group both give null instead of a toolpath.
    // Passing null for the copy is allowed.
    EXPECT_FALSE(CreateContourGroupToolpathAtDepth(g.get(), "At", tool.get(), NAN, ramp, pos, nullptr, nullptr, true));
    EXPECT_FALSE(CreateContourGroupToolpathAtDepth(nullptr, "At", tool.get(), 1, ramp, pos, nullptr, nullptr, true));
}

TEST_F(ContourGroupToolpathTest, SpansBecomeArcsFeedsPlungesOrNothingByKind) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint3{0, 0, 0}, gePoint3{10, 0, 0});
    c->AppendArc(gePoint3{10, 0, 0}, gePoint3{10, 10, 0}, 1.0);  // a half circle of radius 5
    c->AppendLine(gePoint3{10, 10, 0}, gePoint3{10, 10, -1});
    c->GetLastSpan()->SetAttribute(16);                           // a drop
    auto point = std::make_unique<vdContour>(0.001);
    // A contour made of one point has no spans to follow.
    point->AppendPoint(gePoint3{30, 30, 0});
    std::vector<std::unique_ptr<vdContour>> v;
    v.push_back(std::move(c));
    v.push_back(std::move(point));
    auto g = MakeGroup(std::move(v));
    auto tp = Build(*g, Depths({1}), false, true);
    const std::string trace = KindTrace(*tp);
    EXPECT_EQ(trace, "SR(PFAPU)R(PU)E");  // the lone point: plunge and retract, nothing more
    // Chords of the half circle within 1 % of the tool's radius (3 mm).
    int chords = 0;
    ForEachMoveRecord(tp->GetMoveData(), tp->GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        // The contours hold a single arc, so this ends up with its chord count.
        if (r.Kind() == mcMoveKind::Arc) chords = r.Arc().ChordCount;
        return true;
    });
    // A half circle in n chords has a half angle of pi / (2n) per chord, and the chord's greatest
    // distance from the arc is r * (1 - cos(half angle)). For r = 5 and a limit of 0.03, 14 chords
    // miss by 0.0314 and 15 pass with 0.0274.
    const double sagitta = 5.0 * (1 - std::cos(3.14159265358979 / (2.0 * chords)));
    EXPECT_GT(chords, 10);
    EXPECT_LE(sagitta, 0.03 + 1e-9);
    ExpectSoundStream(*tp);
}

TEST_F(ContourGroupToolpathTest, RampedEntryZigZagsDownAlongTheStartOfTheContour) {
    struct Case {
        const char* name;
        // Where a ramp is expected, the side is longer than the ramp distance, so the whole ramp
        // stays on the first edge and the check for Y 0 below holds. In the third case the
        // perimeter of 4 is less than a tenth of 100, so there is no ramp.
        double side;          // of the square
        double rampDistance;
        double depth;
        std::int32_t type;
        bool ramps;
    } cases[] = {
        {"spiral asked: zig-zag all the same", 20, 10, 3, RAMP_SPIRAL, true},
        {"linear", 20, 15, 2, RAMP_LINEAR, true},
        {"contour shorter than a tenth of the ramp", 1, 100, 3, RAMP_ZIG_ZAG, false},
        {"descent below 0.001", 20, 10, 0.0005, RAMP_ZIG_ZAG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ramp settings have to be in place before Build, which hands them to the toolpath's
        // constructor.
        ramp.DoRamping = true;
        ramp.RampType = c.type;
        ramp.RampConstraint = CONSTRAIN_DISTANCE;
        ramp.RampDistance = c.rampDistance;
        auto g = MakeGroup(MakeSquare(0, 0, c.side));
        auto tp = Build(*g, Depths({c.depth}), true, true);
        int plunges = 0;
        float lastZ = 0;
        for (const CutSegment& s : CutSegments(*tp)) {
            // Leaves out the plunge that comes down from safe Z, so only plunges that begin at or
            // below the surface are counted. An entry without a ramp is one plunge from above and
            // counts as none.
            if (s.kind != mcMoveKind::Plunge || s.from.Z > 0.0f) continue;  // from the surface down
            ++plunges;
            // No leg of the zig-zag may climb, and none may go below the pass depth; 1e-6 allows
            // for rounding.
            EXPECT_LE(s.to.Z, s.from.Z + 1e-6f);
            EXPECT_GE(s.to.Z, static_cast<float>(-c.depth) - 1e-6f);
            // Along the first ramp distance of the contour: its bottom edge.
            EXPECT_NEAR(s.to.Y, 0.0, 1e-6);
            EXPECT_LE(s.to.X, c.rampDistance + 1e-6);
            lastZ = s.to.Z;
        }
        if (c.ramps) {
            EXPECT_GE(plunges, 2);
            // The ramp has to finish exactly on the pass depth, or the contour would begin too
            // high.
            EXPECT_EQ(lastZ, static_cast<float>(-c.depth));
        } else {
            EXPECT_EQ(plunges, 0);  // straight down from above: the plunge starts at safe Z
        }
        ExpectSoundStream(*tp);
    }
}

TEST_F(ContourGroupToolpathTest, StoredFormRoundTripsAndRefusesBadRecords) {
    auto g = ThreeSquares({false, false, false});
    // 2.5 and 0.5 have exact binary forms, and the start depth differs from both pass depths, so
    // mixed-up fields would show.
    auto tp = Build(*g, Depths({1, 2.5}, 0.5), true, true);
    const tp::testing::Bytes bytes = tp::testing::StoreBytes([&](arArchive& ar) { ar.WriteObject(tp.get()); });
    {
        arArchive in{std::span<const std::uint8_t>(bytes)};
        std::unique_ptr<mcToolpath> back = in.ReadObjectAs<mcToolpath>();
        auto* cg = dynamic_cast<mcContourGroupToolpath*>(back.get());
        ASSERT_NE(cg, nullptr);
        EXPECT_EQ(cg->GetDepths().Depths, (std::vector<double>{1, 2.5}));
        EXPECT_EQ(cg->GetDepths().StartDepth, 0.5);
        EXPECT_TRUE(cg->GetLevelOrder());
        EXPECT_EQ(cg->GetMoveDataSize(), tp->GetMoveDataSize());
        // Storing what was read must give the same bytes again, which also covers the parts of the
        // record not compared above.
        EXPECT_EQ(tp::testing::StoreBytes([&](arArchive& ar) { ar.WriteObject(back.get()); }), bytes);
    }
    // The record ends: i32 version, i32 2, i32 count, two f64 depths, f64 start, u8 level order.
    const std::size_t versionAt = bytes.size() - 1 - 8 - 16 - 4 - 4 - 4;
    {
        // Version 1 had no level-order byte: contour by contour.
        tp::testing::Bytes v1(bytes.begin(), bytes.end() - 1);
        // The shortened record came from a toolpath with level order on, so the false read below
        // comes from the reader's default for version 1 and not from the data.
        v1[versionAt] = 1;
        arArchive in{std::span<const std::uint8_t>(v1)};
        std::unique_ptr<mcToolpath> back = in.ReadObjectAs<mcToolpath>();
        auto* cg = dynamic_cast<mcContourGroupToolpath*>(back.get());
        ASSERT_NE(cg, nullptr);
        EXPECT_FALSE(cg->GetLevelOrder());
        EXPECT_EQ(cg->GetDepths().Depths, (std::vector<double>{1, 2.5}));
    }
    // The version and the i32 that follows it take 4 bytes each, so the depth count begins 8 bytes
    // after the version.
    const std::size_t countAt = versionAt + 8;
    struct Bad {
        const char* what;
        std::size_t at;
        std::uint8_t byte;
        const char* text;
    } bads[] = {
        {"version 3", versionAt, 3, "mcContourGroupToolpath::Serialize - wrong version"},
        {"depth count beyond the bytes", countAt + 3, 0x10, ""},
    };
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        // Each case starts from a fresh copy, so only one byte is wrong at a time.
        tp::testing::Bytes bad = bytes;
        bad[b.at] = b.byte;
        arArchive in{std::span<const std::uint8_t>(bad)};
        try {
            in.ReadObjectAs<mcToolpath>();
            ADD_FAILURE() << "no error";
        } catch (const arException& e) {
            EXPECT_NE(std::string(e.what()).find(b.text), std::string::npos) << e.what();
        }
    }
}

// A record written by this version (three 10 mm squares, depths 1 and 2.5 below
// 0.5, level order) must stay readable and be written back unchanged.
TEST_F(ContourGroupToolpathTest, StoredRecordOfVersionTwoStaysReadable) {
    const std::string path = TP_TEST_DATA_DIR "/contour_group_v2.bin";
    // The variable's value is the path to write to. The test still reads the file in the data
    // directory afterwards, so a record written elsewhere is not the one being checked.
    if (const char* out = std::getenv("TP_WRITE_CONTOUR_GROUP_RECORD")) {  // regenerates the file on request
        auto g = ThreeSquares({true, false, false});
        auto tp = Build(*g, Depths({1, 2.5}, 0.5), true, false);
        const tp::testing::Bytes b = tp::testing::StoreBytes([&](arArchive& ar) { ar.WriteObject(tp.get()); });
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
    const tp::testing::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    std::unique_ptr<mcToolpath> back = ar.ReadObjectAs<mcToolpath>();
    auto* cg = dynamic_cast<mcContourGroupToolpath*>(back.get());
    ASSERT_NE(cg, nullptr);
    EXPECT_EQ(cg->GetDepths().Depths, (std::vector<double>{1, 2.5}));
    EXPECT_EQ(cg->GetDepths().StartDepth, 0.5);
    EXPECT_TRUE(cg->GetLevelOrder());
    // Nine feeds are two linked squares, 4 + 1 + 4. That chain is cut at both depths in the first
    // section, then the third square at both depths in the second.
    EXPECT_EQ(KindTrace(*cg), "SR(PFFFFFFFFFURPFFFFFFFFFU)R(PFFFFUPFFFFU)E");
    ExpectSoundStream(*cg, false);
    // Fails as soon as the written layout changes, even if old records can still be read. A change
    // of layout therefore needs a new version number and a reader that keeps accepting this one.
    EXPECT_EQ(tp::testing::StoreBytes([&](arArchive& a) { a.WriteObject(back.get()); }), bytes);
}

TEST_F(ContourGroupToolpathTest, EditSelectsTheSourceVectorsWhenThereAreAny) {
    // Only the selection is recorded. The starting value of -1 tells "never called" from a call
    // with an empty group, which would leave 0.
    struct Document : mcToolpathDocument {
        void SelectEntityGroup(const veEntityGroup& g) override { selected = g.GetCount(); }
        void ActivateSelectTool() override {}
        void RedrawDesignView() override {}
        bool HasToolpathPreview(const utUuid&) override { return false; }
        int selected = -1;
    } document;
    auto g = MakeGroup(MakeSquare(0, 0, 10));
    auto sources = std::make_unique<veEntityGroup>();
    sources->AddGuid(utUuid{{1}});
    mcContourGroupToolpath with("CG", EndMill(), Depths({1}), true, true, pos, ramp, g.get(), std::move(sources));
    mcContourGroupToolpath without("CG", EndMill(), Depths({1}), true, true, pos, ramp, g.get(), nullptr);
    // Source vectors alone are not enough: with no document registered there is nothing to select
    // in.
    EXPECT_FALSE(with.Edit());  // no document
    SetToolpathDocument(&document);
    // Without source vectors Edit reports false and leaves the document's selection untouched, as
    // the -1 shows.
    EXPECT_FALSE(without.Edit());
    EXPECT_EQ(document.selected, -1);
    EXPECT_TRUE(with.Edit());
    EXPECT_EQ(document.selected, 1);
}

TEST_F(ContourGroupToolpathTest, EmptyGroupsLeaveNoMoves) {
    vdContourGroup empty(true);
    // An empty group and a missing one are both accepted by the constructor and give a toolpath
    // that reports itself as empty.
    EXPECT_TRUE(Build(empty, Depths({1}), true, true)->IsEmpty());
    mcContourGroupToolpath none("CG", EndMill(), Depths({1}), true, true, pos, ramp, nullptr, nullptr);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(ContourGroupToolpathTest, AppendContourGroupCopyMakesOrExtendsTheOutGroup) {
    auto g = ThreeSquares({false, false, false});
    std::unique_ptr<vdContourGroup> out;
    // A missing source or a missing destination makes the call do nothing; in particular, no empty
    // group is created.
    AppendContourGroupCopy(nullptr, &out, false);
    AppendContourGroupCopy(g.get(), nullptr, false);
    EXPECT_FALSE(out);
    AppendContourGroupCopy(g.get(), &out, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Count(), 3);
    // The destination exists by now, so the three copies are added behind those already there,
    // this time reversed.
    AppendContourGroupCopy(g.get(), &out, true);
    ASSERT_EQ(out->Count(), 6);
    // Reversed: each contour runs the other way round.
    const auto members = tp::testing::GroupMembers(*out);
    // The square's first side runs along X and ends at X 10. Reversed, it starts by going up the
    // other side, so its first span ends at X 0.
    EXPECT_EQ(members[0]->GetFirstSpan()->EndPoint2D().x, 10.0);
    EXPECT_EQ(members[3]->GetFirstSpan()->EndPoint2D().x, 0.0);
    // Reversing and appending work on copies, so the source group keeps its three contours.
    EXPECT_EQ(g->Count(), 3);
}

// A hemisphere of radius 40 about (50, 50), sampled at the grid's nodes, with the
// grid's Z origin at 5; nothing outside the hemisphere.
class ContourGroupProjectionTest : public ContourGroupToolpathTest {
protected:
    static constexpr double kR = 40, kOriginZ = 5;
    // Height above the grid's own origin, which the test adds separately. The rim itself counts as
    // outside, as only distances below the radius get a height.
    static double Surface(double x, double y) {
        const double r2 = (x - 50) * (x - 50) + (y - 50) * (y - 50);
        return r2 < kR * kR ? std::sqrt(kR * kR - r2) : cmNoDataHeight;
    }
    void SetUp() override {
        // With cells of 1 mm and the origin at (0, 0), the column and row numbers are the X and Y
        // of the node.
        for (int row = 0; row < 100; ++row)
            for (int col = 0; col < 100; ++col) model.SetHeight(col, row, static_cast<float>(Surface(col, row)));
        // Lifts the whole surface by 5, so the top of the dome lies at 45 and a projection that
        // ignored the origin would miss by 5.
        model.SetOrigin(0, 0, static_cast<float>(kOriginZ));
    }
    cmMeshModel model{100, 100, 100.0f, 100.0f};  // 1 mm cells: a step of 1.2 mm
};

TEST_F(ContourGroupProjectionTest, PointsLieOnTheSurfaceEveryStepAndAtSafeZOffIt) {
    auto g = std::make_unique<vdContourGroup>(true);
    g->AddTail(tp::testing::MakeCheckedPolyline({{47, 50}, {53, 50}}));   // 6 mm on the dome
    g->AddTail(tp::testing::MakeCheckedPolyline({{150, 0}, {156, 0}}));   // 6 mm beyond the grid
    auto projected = ProjectGroupOntoModel(g.get(), &model, pos);
    ASSERT_TRUE(projected);
    const auto members = tp::testing::GroupMembers(*projected);
    ASSERT_EQ(members.size(), 2u);
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        // The start point plus the end of each span: five spans give the six points checked next.
        std::vector<gePoint3> points{members[which]->StartPoint3D()};
        for (vdSpan* s : tp::testing::ContourSpans(*members[which])) points.push_back(s->EndPoint3D());
        ASSERT_EQ(points.size(), 6u);  // 6 mm in five steps of 1.2
        for (std::size_t k = 0; k < points.size(); ++k) {
            const gePoint3& p = points[k];
            EXPECT_NEAR(p.x, (which == 0 ? 47.0 : 150.0) + 1.2 * k, 1e-9);
            // At X 47 the dome is sqrt(1600 - 9) = 39.89 high, 44.89 with the origin. The second
            // line has no surface below it, so its points take safe Z and the contour is kept
            // rather than dropped.
            const double want = which == 0 ? Surface(p.x, p.y) + kOriginZ : pos.GetSafeZ();
            // The tolerance is there because points such as X 48.2 fall between the 1 mm nodes at
            // which the dome was sampled.
            EXPECT_NEAR(p.z, want, 0.02);
        }
    }
    // Cut at the projected heights below a start depth.
    auto tool = EndMill();
    // With a depth of 0 the heights come from the projection alone; passing the model makes the
    // call project the group itself.
    auto tp = CreateContourGroupToolpathAtDepth(g.get(), "P", tool.get(), 0, ramp, pos, nullptr, &model, true);
    ASSERT_TRUE(tp);
    ExpectSoundStream(*tp);

    cmMeshModel empty;
    // A model without any grid gives null, as does a zero as the third argument of
    // ProjectContourOntoModel. The last check shows that a failed projection also stops the
    // toolpath from being built, instead of cutting the flat contours.
    EXPECT_FALSE(ProjectGroupOntoModel(g.get(), &empty, pos));
    EXPECT_FALSE(ProjectContourOntoModel(members[0], &model, 0.0, pos));
    EXPECT_FALSE(CreateContourGroupToolpathAtDepth(g.get(), "P", tool.get(), 0, ramp, pos, nullptr, &empty, true));
}

}  // namespace

}  // namespace unity_mcContourGroupToolpathTest
