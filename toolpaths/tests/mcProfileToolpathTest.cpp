// The profile toolpath: orientation, passes, tabs, arcs, move-start, ramps,
// fluting and its stored form; and a run of random contours whose streams must
// validate, agree with their sizing and be accepted by LinuxCNC's interpreter.
#include "mcProfileToolpath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "arArchive.h"
#include "mcRs274Harness.h"
#include "mcRampWriters.h"
#include "mcToolpathDepths.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "vdContourTabs.h"
#include "tpTestRun.h"

namespace unity_mcProfileToolpathTest {

using namespace mctest;

namespace {

// Holds one stream record by value, so the tests can keep, index and filter moves after the walk
// over the stream is over.
struct Rec {
    std::int32_t kind;
    mcMovePoint start, end;
};

// The records of the stream, arcs as their chords (headers left out).
std::vector<Rec> Records(const mcToolpath& tp) {
    std::vector<Rec> out;
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {false, false}, [&](mcMoveRecord r) {
        // With the first option false an arc's chords arrive as records of their own, so the Arc
        // record itself is dropped here; keeping it would count the same cut twice and shift the
        // indexes that tests read.
        if (r.Kind() != mcMoveKind::Arc) out.push_back({r.Kind(), r.Start(), r.End()});
        return true;
    });
    return out;
}

// Calls fn(Rec) for every record, arcs as their chords, without keeping them.
template <class Fn>
void ForEachRec(const mcToolpath& tp, Fn&& fn) {
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {false, false}, [&](mcMoveRecord r) {
        if (r.Kind() != mcMoveKind::Arc) fn(Rec{r.Kind(), r.Start(), r.End()});
        return true;
    });
}

std::vector<std::int32_t> Kinds(const std::vector<Rec>& recs) {
    std::vector<std::int32_t> k;
    for (const Rec& r : recs) k.push_back(r.kind);
    return k;
}

int Count(const std::vector<Rec>& recs, std::int32_t kind) {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const Rec& r : recs) n += r.kind == kind;
    return n;
}

// Anticlockwise closed polygon through the points.
std::unique_ptr<vdContour> Polygon(const std::vector<gePoint2>& pts, bool closed = true) {
    // Needs at least two points, since the first side is drawn from pts[0] and pts[1]
    // unconditionally. The order of the points is kept as given, so the result is anticlockwise
    // just when the caller lists them that way. Closing adds one more side: four points give four
    // sides closed, three open.
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(pts[0], pts[1]);
    for (size_t i = 2; i < pts.size(); ++i) c->LineTo(pts[i]);
    if (closed) c->LineTo(pts[0]);
    return c;
}

// Starts at the lower left corner and draws the bottom side first. The expected coordinates in the
// tests depend on both, for example a first feed from (10, 10) to (30, 10) for Square(10, 10, 20).
std::unique_ptr<vdContour> Square(double x, double y, double side) {
    return Polygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// Anticlockwise circle of four quarter arcs, started at its rightmost point.
std::unique_ptr<vdContour> Circle(double cx, double cy, double r) {
    // A bulge is the tangent of a quarter of the arc's angle. A quarter circle spans 90 degrees,
    // so this is tan(22.5 degrees), about 0.414, and the positive sign makes the arc turn
    // anticlockwise.
    const double b = std::tan(3.14159265358979323846 / 8.0);
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendArc(gePoint2{cx + r, cy}, gePoint2{cx, cy + r}, b);
    c->ArcTo(gePoint2{cx - r, cy}, b);
    c->ArcTo(gePoint2{cx, cy - r}, b);
    c->ArcTo(gePoint2{cx + r, cy}, b);
    return c;
}

// The default pair, outside and conventional, needs no reversal for an anticlockwise contour, so
// tests that leave it alone see their shapes cut in the order they were drawn.
mcProfileToolpathData Passes(std::vector<double> depths, std::int32_t side = PROFILE_OUTSIDE,
                             std::int32_t direction = CONVENTIONAL_DIRECTION) {
    mcProfileToolpathData d;
    d.Side = side;
    d.Direction = direction;
    d.PassDepths = std::move(depths);
    return d;
}

// Everything Build passes on for one toolpath. A test changes just the fields it is about; the
// ramp and lead settings otherwise keep the defaults of their own classes.
struct Settings {
    mcProfileToolpathData pass = Passes({1, 2, 3});
    mcRampingData ramp;
    mcLeadInOutData leads;
    bool moveStart = false;
    double tolerance = 0.001;
    bool fluting = false;
};

// Ramp settings for a given type and constraint. The distance or angle stays at its default unless
// the test sets it afterwards.
Settings Ramped(std::vector<double> depths, std::int32_t type, std::int32_t constraint) {
    Settings s;
    s.pass = Passes(std::move(depths));
    s.ramp.DoRamping = true;
    s.ramp.RampType = type;
    s.ramp.RampConstraint = constraint;
    return s;
}

// Builds from a group the caller keeps, for tests that inspect the contours afterwards or need
// several of them. The units come from the running job, so the fixture's job has to exist first. A
// non-null skipped receives whether a lead was left out.
std::unique_ptr<mcProfileToolpath> Build(vdContourGroup& group, const Settings& s, bool* skipped = nullptr) {
    mcToolpathPosData pos;
    pos.InMM = IsAppInMM();
    return std::make_unique<mcProfileToolpath>("Profile", EndMill(), s.pass, s.ramp, s.leads, pos, &group, nullptr,
                                               s.moveStart, s.tolerance, skipped, s.fluting, nullptr);
}

std::unique_ptr<mcProfileToolpath> Build(std::unique_ptr<vdContour> c, const Settings& s) {
    // This group is gone when the function returns, so callers may look at the finished stream but
    // not at the contour. Tests that check the contour use the other overload.
    vdContourGroup g(true);
    g.AddTail(std::move(c));
    return Build(g, s);
}

void ExpectValid(const mcToolpath& tp) {
    std::string why;
    // A failure prints the validator's reason and lets the test go on, so the later coordinate
    // checks still report.
    EXPECT_TRUE(ValidateMoveStream(tp.GetMoveData(), tp.GetMoveDataSize(), &why)) << why;
}

void ExpectAt(const mcMovePoint& p, double x, double y, double z) {
    EXPECT_NEAR(p.X, x, 1e-4);
    EXPECT_NEAR(p.Y, y, 1e-4);
    EXPECT_NEAR(p.Z, z, 1e-4);
}

class ProfileToolpathTest : public ::testing::Test {
protected:
    // GoogleTest creates a new fixture object for each test, so each one starts with a job of its
    // own, built before the body runs.
    mcTestJob job;
};

// ---- orientation -------------------------------------------------------------------

TEST_F(ProfileToolpathTest, ProfileOrientationRuleTable) {
    // The rows encode one rule: outside and on the line, conventional runs anticlockwise and climb
    // clockwise; inside, the two swap. A contour is reversed when the wanted sense differs from
    // the one the input is said to have.
    struct Case {
        std::int32_t side, direction;
        bool anticlockwiseInput, reversed;
    };
    const Case cases[] = {
        {PROFILE_OUTSIDE, CLIMB_DIRECTION, true, true},         {PROFILE_OUTSIDE, CONVENTIONAL_DIRECTION, true, false},
        {PROFILE_INSIDE, CLIMB_DIRECTION, true, false},         {PROFILE_INSIDE, CONVENTIONAL_DIRECTION, true, true},
        {PROFILE_ON, CLIMB_DIRECTION, true, true},              {PROFILE_ON, CONVENTIONAL_DIRECTION, true, false},
        {PROFILE_OUTSIDE, CONVENTIONAL_DIRECTION, false, true}, {PROFILE_INSIDE, CLIMB_DIRECTION, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.direction << " " << c.anticlockwiseInput);
        Settings s;
        s.pass = Passes({1}, c.side, c.direction);
        // The flag states the sense of the input and is not measured from the shape. The square
        // below is drawn anticlockwise in each row, so the rows with false expect a turn purely
        // because the flag says so.
        s.pass.ContoursAnticlockwise = c.anticlockwiseInput;
        EXPECT_EQ(s.pass.NeedsReversal(), c.reversed);
        vdContourGroup g(true);
        g.AddTail(Square(10, 10, 20));
        auto tp = Build(g, s);
        const auto recs = Records(*tp);
        // The first feed leaves (10, 10) along the bottom when kept, up the left side when reversed.
        for (const Rec& r : recs) {
            if (r.kind != mcMoveKind::Feed) continue;
            ExpectAt(r.end, c.reversed ? 10 : 30, c.reversed ? 30 : 10, -1);
            break;
        }
        // The caller's contours are turned back once the stream is built.
        EXPECT_TRUE(g.GetHead()->IsAntiClockwise());
    }
}

// On the line with climb calls for a reversal in the table above. An open contour still keeps its
// drawn start (0, 0), and is turned to begin at its other end (20, 5) when starts may move.
TEST_F(ProfileToolpathTest, ProfileOnTheLineKeepsOpenContoursUnlessStartsMove) {
    for (const bool moveStart : {false, true}) {
        Settings s;
        s.pass = Passes({1}, PROFILE_ON, CLIMB_DIRECTION);
        s.moveStart = moveStart;
        vdContourGroup g(true);
        g.AddTail(Polygon({{0, 0}, {20, 0}, {20, 5}}, false));
        auto tp = Build(g, s);
        const auto recs = Records(*tp);
        // The first section starts at the open contour's drawn start unless it was turned.
        for (const Rec& r : recs) {
            if (r.kind != mcMoveKind::SectionStart) continue;
            EXPECT_NEAR(r.end.X, moveStart ? 20 : 0, 1e-6);
            EXPECT_NEAR(r.end.Y, moveStart ? 5 : 0, 1e-6);
            break;
        }
    }
}

// ---- passes ---------------------------------------------------------------------------

TEST_F(ProfileToolpathTest, ProfileClosedContourThreePassesPlungesAtTheStart) {
    auto tp = Build(Square(10, 10, 20), Settings{});
    ExpectValid(*tp);
    const auto recs = Records(*tp);
    using namespace mcMoveKind;
    // A closed contour ends where it began, so the next pass plunges straight from there with no
    // retract. Each pass is one plunge and four feeds, which puts the plunges at indexes 3, 8 and
    // 13.
    const std::vector<std::int32_t> expected = {Start, Rapid,  SectionStart, Plunge, Feed, Feed,   Feed, Feed,
                                                Plunge, Feed,  Feed,         Feed,   Feed, Plunge, Feed, Feed,
                                                Feed,   Feed,  Retract,      SectionEnd};
    EXPECT_EQ(Kinds(recs), expected);
    ExpectAt(recs[1].end, 10, 10, 6);
    // The integer division is intended and turns the index into a pass number: 3 gives -1, 8 gives
    // -1 - 5 / 5 = -2, and 13 gives -3.
    for (int i : {3, 8, 13}) ExpectAt(recs[i].end, 10, 10, -1 - (i - 3) / 5);
}

TEST_F(ProfileToolpathTest, ProfileOpenContourRetractsAndComesBackForEachPass) {
    Settings s;
    s.pass = Passes({1, 2});
    auto tp = Build(Polygon({{0, 0}, {20, 0}, {20, 10}}, false), s);
    const auto recs = Records(*tp);
    using namespace mcMoveKind;
    // The end of an open contour is away from its start, so each pass finishes with a retract, and
    // a rapid brings the tool back over (0, 0) at Z 6 before the second plunge.
    const std::vector<std::int32_t> expected = {Start, Rapid,   SectionStart, Plunge, Feed,    Feed,      Retract,
                                                Rapid, Plunge,  Feed,         Feed,   Retract, SectionEnd};
    EXPECT_EQ(Kinds(recs), expected);
    ExpectAt(recs[7].end, 0, 0, 6);
    ExpectAt(recs[8].end, 0, 0, -2);
}

TEST_F(ProfileToolpathTest, ProfileTabRidesOnlyThePassesBelowItsTop) {
    // A 12 mm cut in 4 passes with a 3 mm tab on the right side.
    auto c = Square(0, 0, 40);
    // The tab is 10 long around (40, 20), so it covers Y 15 to 25 on the right side. Being 3 high
    // above a cut of 12, its top lies at Z -9.
    ASSERT_TRUE(CreateTab(*c, {40, 20}, 10, 3, false, 1.0));
    // Gives the contour its vertical moves at the tab's ends. The plunge counted below, from the
    // tab's top back down to the pass, is one of them.
    ASSERT_TRUE(AddZMovesToTabs(*c, false));
    Settings s;
    s.pass = Passes({3, 6, 9, 12});
    auto tp = Build(std::move(c), s);
    ExpectValid(*tp);
    std::vector<float> zOnTab;
    int plungesOnTabEdge = 0;
    for (const Rec& r : Records(*tp)) {
        // The feed along the tab, one per pass.
        if (r.kind == mcMoveKind::Feed && std::fabs(r.end.X - 40) < 1e-4 && std::fabs(r.end.Y - 25) < 1e-3 &&
            r.start.Y < 24)
            zOnTab.push_back(r.end.Z);
        if (r.kind == mcMoveKind::Plunge && std::fabs(r.end.X - 40) < 1e-4 && std::fabs(r.end.Y - 25) < 1e-3) {
            // Leaving the tab on the last pass, the tool drops from the tab's top at -9 to the
            // pass at -12. The other passes are at or above the top and need no such drop, hence a
            // count of one.
            EXPECT_NEAR(r.start.Z, -9, 1e-4);
            EXPECT_NEAR(r.end.Z, -12, 1e-4);
            ++plungesOnTabEdge;
        }
    }
    // Exact comparison works because these whole numbers have exact float values. The passes at
    // -3, -6 and -9 are not lifted, since -9 is level with the top; the one at -12 is held at -9
    // along the tab.
    EXPECT_EQ(zOnTab, (std::vector<float>{-3, -6, -9, -9}));
    EXPECT_EQ(plungesOnTabEdge, 1);
}

TEST_F(ProfileToolpathTest, ProfileMoveStartRestartsAtTheNearestPoint) {
    Settings s;
    s.pass = Passes({1});
    s.moveStart = true;
    vdContourGroup g(true);
    g.AddTail(Circle(0, 0, 10));
    g.AddTail(Circle(50, 0, 10));  // drawn from (60, 0), its far side
    auto tp = Build(g, s);
    std::vector<mcMovePoint> starts;
    for (const Rec& r : Records(*tp))
        if (r.kind == mcMoveKind::SectionStart) starts.push_back(r.end);
    ASSERT_EQ(starts.size(), 2u);
    // The first circle starts and ends at (10, 0). The point of the second circle nearest to that
    // is (40, 0), in the middle of its outline as drawn, so the contour has to be restarted there.
    ExpectAt(starts[1], 40, 0, 6);
}

TEST_F(ProfileToolpathTest, ProfileArcsWholeOrAsChordsByTheChordTolerance) {
    Settings s;
    s.pass = Passes({1});
    // Tolerance 0: chords at 1 % of the 3 mm tool radius, no arc records.
    s.tolerance = 0;
    auto chords = Build(Circle(0, 0, 10), s);
    int arcs = 0;
    // The first option is true here so that arcs are delivered as Arc records and can be counted;
    // Records asks for chords and would hide them.
    ForEachMoveRecord(chords->GetMoveData(), chords->GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        arcs += r.Kind() == mcMoveKind::Arc;
        return true;
    });
    EXPECT_EQ(arcs, 0);
    double maxSagitta = 0;
    for (const Rec& r : Records(*chords)) {
        if (r.kind != mcMoveKind::Feed) continue;
        // The largest gap between a chord and its arc is R - sqrt(R * R - h * h), with h half the
        // chord length. For R = 10 a chord about 1.55 long has h near 0.774 and a gap of about
        // 0.03.
        const double half = 0.5 * std::hypot(r.end.X - r.start.X, r.end.Y - r.start.Y);
        maxSagitta = std::max(maxSagitta, 10 - std::sqrt(100 - half * half));
    }
    EXPECT_LE(maxSagitta, 0.03 + 1e-4);
    // The lower bound catches needlessly fine chords. The gap grows with the square of the chord
    // length, so a quarter of the limit corresponds to chords half as long as allowed, or twice as
    // many as needed.
    EXPECT_GT(maxSagitta, 0.03 / 4);

    // A positive tolerance keeps arcs whole, and makes an arc within it of its chord one feed.
    s.tolerance = 0.01;
    auto whole = Build(Circle(0, 0, 10), s);
    arcs = 0;
    ForEachMoveRecord(whole->GetMoveData(), whole->GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        arcs += r.Kind() == mcMoveKind::Arc;
        return true;
    });
    EXPECT_EQ(arcs, 4);
    auto flat = std::make_unique<vdContour>(0.001);
    // The gap is the bulge times half the chord, 0.001 * 1 = 0.001, which is under the tolerance
    // of 0.01. The arc therefore becomes a single feed, and the line after it makes the second.
    flat->AppendArc(gePoint2{0, 0}, gePoint2{2, 0}, 0.001);  // sagitta 0.001
    flat->LineTo(gePoint2{2, 5});
    auto tp = Build(std::move(flat), s);
    const auto recs = Records(*tp);
    EXPECT_EQ(Count(recs, mcMoveKind::Feed), 2);
}

// ---- ramps -------------------------------------------------------------------------------

TEST_F(ProfileToolpathTest, RampLinearRestartsWhereItEndsAndLoopsFromThere) {
    // The ramp of 30 uses the whole 25 of the bottom side and 5 of the right side. At the corner
    // it has fallen 3 * 25 / 30 = 2.5, so the first piece ends at Z -2.5 and the second at -3 in
    // (25, 5).
    Settings s = Ramped({3}, RAMP_LINEAR, CONSTRAIN_DISTANCE);
    s.ramp.RampDistance = 30;
    auto tp = Build(Square(0, 0, 25), s);  // 100 mm round
    ExpectValid(*tp);
    const auto recs = Records(*tp);
    std::vector<Rec> ramp, feeds;
    for (const Rec& r : recs) {
        // Sloping ramp moves are stored as plunges too. The depth condition leaves out the plunge
        // that merely reaches the surface at Z 0.
        if (r.kind == mcMoveKind::Plunge && r.end.Z < -1e-4) ramp.push_back(r);
        if (r.kind == mcMoveKind::Feed) feeds.push_back(r);
    }
    ASSERT_EQ(ramp.size(), 2u);
    ExpectAt(ramp[0].end, 25, 0, -3 + 3 * 5.0 / 30);
    ExpectAt(ramp[1].end, 25, 5, -3);
    // The flat loop runs from the ramp's end all the way round back to it.
    ASSERT_EQ(feeds.size(), 5u);
    ExpectAt(feeds.front().start, 25, 5, -3);
    ExpectAt(feeds.back().end, 25, 5, -3);
}

TEST_F(ProfileToolpathTest, RampSpiralWalksOnlyTheLastPassAndFlutingOnlyRamps) {
    Settings s = Ramped({1, 2, 3}, RAMP_SPIRAL, CONSTRAIN_DISTANCE);
    auto tp = Build(Square(0, 0, 20), s);
    ExpectValid(*tp);
    std::vector<Rec> feeds;
    float lastZ = 1e9f;
    for (const Rec& r : Records(*tp)) {
        if (r.kind == mcMoveKind::Plunge) {
            // Holds across passes as well as within one: the spiral goes on from pass to pass
            // without coming up. The small allowance is for float rounding.
            EXPECT_LE(r.end.Z, lastZ + 1e-5f);  // always going down
            lastZ = r.end.Z;
        }
        if (r.kind == mcMoveKind::Feed) feeds.push_back(r);
    }
    // Just the flat loop at the final depth is made of feeds, one per side of the square. The
    // levels at -1 and -2 are passed through on the way down and get no loop of their own.
    EXPECT_EQ(feeds.size(), 4u);
    for (const Rec& r : feeds) EXPECT_NEAR(r.end.Z, -3, 1e-5);

    // Fluting on the line: an open contour gets one continuous descent per pass, no walk.
    s.fluting = true;
    s.pass = Passes({1, 2}, PROFILE_ON);
    s.ramp.RampType = RAMP_LINEAR;
    s.ramp.RampDistance = 0;  // the whole length
    auto flute = Build(Polygon({{0, 0}, {50, 0}}, false), s);
    ExpectValid(*flute);
    const auto recs = Records(*flute);
    EXPECT_EQ(Count(recs, mcMoveKind::Feed), 0);
    std::vector<Rec> ramps;
    for (const Rec& r : recs)
        if (r.kind == mcMoveKind::Plunge && r.end.X > 1) ramps.push_back(r);
    ASSERT_EQ(ramps.size(), 2u);
    ExpectAt(ramps[0].end, 50, 0, -1);
    ExpectAt(ramps[1].end, 50, 0, -2);
}

TEST_F(ProfileToolpathTest, RampZigZagLegsByAngleAndOpenContours) {
    // 10 degrees, 6 mm down, longest leg 5 mm: four pairs of legs over 5 mm.
    Settings s = Ramped({6}, RAMP_ZIG_ZAG, CONSTRAIN_ANGLE);
    s.ramp.RampAngle = 10;
    s.ramp.RampMaxAngleDist = 5;
    auto tp = Build(Square(0, 0, 30), s);
    ExpectValid(*tp);
    std::vector<Rec> legs;
    for (const Rec& r : Records(*tp))
        if (r.kind == mcMoveKind::Plunge && r.end.Z < -1e-4 && r.end.Z > -6 - 1e-4) legs.push_back(r);
    ASSERT_EQ(legs.size(), 8u);
    for (std::size_t i = 0; i < legs.size(); ++i) {
        SCOPED_TRACE(i);
        // Even legs run out to X 5 and odd legs come back to X 0, so the last one ends at the
        // contour's start at Z -6, where the flat pass can begin.
        ExpectAt(legs[i].end, i % 2 == 0 ? 5 : 0, 0, -0.75 * static_cast<double>(i + 1));
    }

    // A linear ramp on an open contour becomes one pair over the ramp length.
    s.ramp.RampType = RAMP_LINEAR;
    s.ramp.RampConstraint = CONSTRAIN_DISTANCE;
    s.ramp.RampDistance = 10;
    s.pass = Passes({2});
    auto open = Build(Polygon({{0, 0}, {40, 0}}, false), s);
    std::vector<Rec> pair;
    for (const Rec& r : Records(*open))
        if (r.kind == mcMoveKind::Plunge && r.end.Z < -1e-4) pair.push_back(r);
    ASSERT_EQ(pair.size(), 2u);
    ExpectAt(pair[0].end, 10, 0, -1);
    ExpectAt(pair[1].end, 0, 0, -2);

    // A contour 0.9 mm round is too short to ramp on: straight down at its start.
    auto tiny = Build(Polygon({{0, 0}, {0.3, 0}, {0.3, 0.15}, {0, 0.15}}), Ramped({2}, RAMP_LINEAR, CONSTRAIN_DISTANCE));
    std::vector<Rec> down;
    for (const Rec& r : Records(*tiny))
        if (r.kind == mcMoveKind::Plunge && r.end.Z < -1e-4) down.push_back(r);
    ASSERT_EQ(down.size(), 1u);
    // The straight descent begins at the surface, Z 0, since the filter above removed the move
    // that brought the tool there.
    ExpectAt(down[0].start, 0, 0, 0);
    ExpectAt(down[0].end, 0, 0, -2);
}

TEST_F(ProfileToolpathTest, RampOnTheLeadInLeavesTheLeadOutOfThePass) {
    Settings s;
    s.pass = Passes({2}, PROFILE_OUTSIDE, CONVENTIONAL_DIRECTION);
    s.ramp.DoRamping = true;
    s.ramp.RampOnLeadIn = true;
    s.leads.DoLeadIn = true;
    s.leads.LeadType = LINEAR_LEAD;
    s.leads.LeadLength = 10;
    // Starts true so that the check below proves the build writes false, rather than leaving the
    // caller's value alone.
    bool skipped = true;
    vdContourGroup g(true);
    g.AddTail(Square(0, 0, 20));
    auto tp = Build(g, s, &skipped);
    EXPECT_FALSE(skipped);
    ExpectValid(*tp);
    const auto recs = Records(*tp);
    // The tool enters 10 mm right of the start (outside an anticlockwise square
    // is its right) and ramps along the lead to the start.
    const Rec* section = nullptr;
    for (const Rec& r : recs)
        if (r.kind == mcMoveKind::SectionStart) section = &r;
    ASSERT_NE(section, nullptr);
    ExpectAt(section->end, 0, -10, 6);
    std::vector<Rec> ramp, feeds;
    for (const Rec& r : recs) {
        if (r.kind == mcMoveKind::Plunge && r.end.Z < -1e-4) ramp.push_back(r);
        if (r.kind == mcMoveKind::Feed) feeds.push_back(r);
    }
    // One record drops the full 2 while travelling the 10 of the lead, so the tool reaches depth
    // exactly at the contour's start.
    ASSERT_EQ(ramp.size(), 1u);
    ExpectAt(ramp[0].end, 0, 0, -2);
    // With the descent finished at the start, the pass is the four sides of the square and nothing
    // else. The lead lies at negative Y, so a feed going back over it would fail the check on Y.
    ASSERT_EQ(feeds.size(), 4u);
    for (const Rec& r : feeds) EXPECT_GT(r.end.Y, -1e-4);  // never back along the lead
}

TEST_F(ProfileToolpathTest, ProfileWritingPassNeverRunsPastTheSizedBuffer) {
    // A writing pass that meets more than the sizing saw stops at the buffer's
    // end and says so, which fails the calculation instead of corrupting memory.
    Settings s;
    s.ramp.DoRamping = true;
    // This toolpath just supplies the object and its settings; the groups passed to BuildMoves
    // below are the ones that count.
    auto tp = Build(Square(0, 0, 20), s);
    vdContourGroup small(true), large(true);
    small.AddTail(Square(0, 0, 20));
    large.AddTail(Square(0, 0, 20));
    large.AddTail(Circle(50, 0, 10));
    mcRampingData ramp = s.ramp;
    // Without a sink BuildMoves writes nothing and returns the number of bytes the moves need. The
    // real build depends on this figure matching the writing pass that follows.
    const std::size_t size = tp->BuildMoves(small, nullptr, false, ramp, false, false);
    std::vector<std::uint8_t> bytes(size);
    mcBufferSink sink(bytes.data(), bytes.size());
    // The larger group stands for a writing pass that finds an extra contour. The result counts
    // the bytes wanted, not those stored, so it exceeds the size while the sink refuses to go past
    // its end.
    const std::size_t written = tp->BuildMoves(large, &sink, false, ramp, false, false);
    EXPECT_TRUE(sink.Overflowed());
    EXPECT_GT(written, size);
}

TEST_F(ProfileToolpathTest, ProfileDamagedSettingsStillGiveFiniteStreams) {
    // Values a damaged list or a script can bring: each feature falls back
    // (plunge, no lead, fallback tolerance, pass left out) instead of NaN moves.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    using Change = void (*)(Settings&, double);
    const std::pair<const char*, Change> changes[] = {
        {"pass depth", [](Settings& s, double v) { s.pass.PassDepths[1] = v; }},
        {"start depth", [](Settings& s, double v) { s.pass.DepthOffset = v; }},
        {"chord tolerance", [](Settings& s, double v) { s.tolerance = v; }},
        {"ramp distance", [](Settings& s, double v) { s.ramp.RampDistance = v; }},
        {"ramp angle", [](Settings& s, double v) {
             // The angle matters under the angle constraint, so this change selects it as well;
             // otherwise the bad value might not be reached. The zig-zag and lead radius entries
             // set their type for the same reason.
             s.ramp.RampConstraint = CONSTRAIN_ANGLE;
             s.ramp.RampAngle = v;
         }},
        {"zig-zag leg", [](Settings& s, double v) {
             s.ramp.RampType = RAMP_ZIG_ZAG;
             s.ramp.RampConstraint = CONSTRAIN_ANGLE;
             s.ramp.RampMaxAngleDist = v;
         }},
        {"lead length", [](Settings& s, double v) { s.leads.LeadLength = v; }},
        {"lead radius", [](Settings& s, double v) {
             s.leads.LeadType = CIRCULAR_LEAD;
             s.leads.CirularLeadRadius = v;
         }},
        {"overcut", [](Settings& s, double v) { s.leads.OvercutDistance = v; }},
    };
    for (const auto& [what, change] : changes) {
        // Each value gets past a different simple guard: NaN fails comparisons in both directions,
        // infinity is greater than zero, and 1e-12 is positive but would lead to enormous counts
        // if used as a divisor or step.
        for (const double v : {nan, inf, -inf, -2.0, 1e-12}) {
            SCOPED_TRACE(testing::Message() << what << " " << v);
            Settings s;
            s.pass = Passes({1, 2});
            s.ramp.DoRamping = true;
            s.leads.DoLeadIn = s.leads.DoLeadOut = true;
            change(s, v);
            vdContourGroup g(true);
            // One closed and one open contour, so each bad value meets both ways of linking
            // passes.
            g.AddTail(Circle(0, 0, 10));
            g.AddTail(Polygon({{30, 0}, {50, 0}, {50, 10}}, false));
            auto tp = Build(g, s);
            ASSERT_FALSE(tp->IsEmpty());
            ExpectValid(*tp);
            // Collected over the whole stream and checked once, so a bad case reports one failure
            // instead of one per move.
            bool finite = true;
            ForEachRec(*tp, [&](const Rec& r) {
                finite = finite && std::isfinite(r.end.X) && std::isfinite(r.end.Y) && std::isfinite(r.end.Z);
            });
            EXPECT_TRUE(finite);
        }
    }
}

// ---- stored form ---------------------------------------------------------------------------

TEST_F(ProfileToolpathTest, ProfileArchivesRoundTripAndRefuseLaterVersions) {
    Settings s;
    s.pass = Passes({1, 2}, PROFILE_INSIDE, CLIMB_DIRECTION);
    s.pass.Spare = 0.25;
    s.tolerance = 0.004;
    auto tp = Build(Square(0, 0, 10), s);
    std::vector<std::uint8_t> bytes;
    {
        // The inner scope ends the writing archive before its bytes are read back.
        arArchive out(bytes);
        out.WriteObject(tp.get());
    }
    arArchive in{std::span<const std::uint8_t>(bytes)};
    auto back = in.ReadObjectAs<mcProfileToolpath>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->PassData().Side, PROFILE_INSIDE);
    EXPECT_EQ(back->PassData().Direction, CLIMB_DIRECTION);
    EXPECT_EQ(back->PassData().Spare, 0.25);
    EXPECT_EQ(back->PassData().PassDepths, (std::vector<double>{1, 2}));
    EXPECT_EQ(back->ChordTolerance(), 0.004);
    EXPECT_EQ(back->GetMoveDataSize(), tp->GetMoveDataSize());

    // The record alone: version 3 refused, version 1 without the orientation flag,
    // a depth count the bytes cannot hold refused.
    auto record = [](std::int32_t version, std::int32_t count, bool flag) {
        std::vector<std::uint8_t> b;
        {
            arArchive out(b);
            out << version << std::int32_t{1} << std::int32_t{0} << 0.0 << count;
            if (count == 1) out << 4.0;
            if (version >= 2) out << flag;
        }
        return b;
    };
    // A null error text means that the refusal matters but its wording does not. The count must be
    // rejected with an arException, not by way of a huge allocation.
    for (const auto& [version, count, error] :
         std::vector<std::tuple<std::int32_t, std::int32_t, const char*>>{
             {3, 1, "mcProfileToolpathData::Serialize - wrong version"}, {2, 1000000, nullptr}}) {
        const auto b = record(version, count, false);
        arArchive in2(b);
        mcProfileToolpathData d;
        try {
            d.Serialize(in2);
            ADD_FAILURE() << "accepted version " << version;
        } catch (const arException& e) {
            if (error) {
                EXPECT_STREQ(e.what(), error);
            }
        }
    }
    const auto v1 = record(1, 1, false);
    arArchive in1(v1);
    mcProfileToolpathData d;
    // Set to false beforehand so that a reader which filled in true for an old record would be
    // noticed. The version 1 record above carries no flag.
    d.ContoursAnticlockwise = false;
    d.Serialize(in1);
    EXPECT_EQ(d.Side, PROFILE_INSIDE);
    EXPECT_EQ(d.PassDepths, std::vector<double>{4.0});
    EXPECT_FALSE(d.ContoursAnticlockwise);  // untouched by a version 1 record

    // A pass depth no job can mean is refused on reading, and changes nothing.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e30, -1e31}) {
        SCOPED_TRACE(bad);
        std::vector<std::uint8_t> b;
        {
            arArchive out(b);
            out << std::int32_t{2} << std::int32_t{1} << std::int32_t{0} << 0.0 << std::int32_t{2} << 1.0 << bad
                << true;
        }
        // The vector is not const here, and a plain vector is what the writing archive takes, so
        // the read-only span is spelled out to get a reader.
        arArchive damaged{std::span<const std::uint8_t>(b)};
        mcProfileToolpathData kept = Passes({1, 2});
        EXPECT_THROW(kept.Serialize(damaged), arException);
        // The first stored depth is good and the second bad. A reader that filled the list as it
        // went would leave a changed list behind, so the values have to be checked before they
        // replace the old ones.
        EXPECT_EQ(kept.PassDepths, (std::vector<double>{1, 2}));
    }
}

// ---- random contours ----------------------------------------------------------------------------

// A random star-shaped outline of lines and gentle arcs around (cx, cy).
std::unique_ptr<vdContour> RandomOutline(std::mt19937& rng, double cx, double cy, bool& tabbed) {
    std::uniform_real_distribution<double> u(0, 1);
    // The draw is below 1, so the cast gives 0 to 5 and the outline has 3 to 8 corners.
    const int n = 3 + static_cast<int>(u(rng) * 6);
    std::vector<gePoint2> pts;
    for (int i = 0; i < n; ++i) {
        // Each corner moves forward by at most 0.3 of a step, so the angles keep increasing and
        // the corners run anticlockwise. Even with 3 corners the widest gap is 1.3 * 120 = 156
        // degrees, which keeps the centre inside the straight-sided outline.
        const double a = 2 * 3.14159265358979323846 * (i + 0.3 * u(rng)) / n;
        // Corners lie 8 to 20 from the centre. The caller places centres 60 apart, which leaves
        // room between neighbours for arcs that bow outwards.
        const double r = 8 + 12 * u(rng);
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    auto c = std::make_unique<vdContour>(0.001);
    for (int i = 0; i < n; ++i) {
        const gePoint2 a = pts[i], b = pts[(i + 1) % n];
        // About two sides in five become arcs, with a bulge between -0.4 and 0.4, so they bow
        // either way by at most 0.4 of half their chord.
        const double bulge = u(rng) < 0.4 ? (u(rng) - 0.5) * 0.8 : 0.0;
        // The first side has no previous end to continue from and needs both its points; the later
        // ones carry on from the last point.
        if (i == 0) {
            if (bulge != 0) c->AppendArc(a, b, bulge); else c->AppendLine(a, b);
        } else if (bulge != 0) {
            c->ArcTo(b, bulge);
        } else {
            c->LineTo(b);
        }
    }
    if (u(rng) < 0.3) {  // an open one now and then
        // The last side has already returned to the first point, so this contour counts as open
        // although its ends meet.
        c->SetForceOpen(true);
    } else if (u(rng) < 0.5) {
        const gePoint2 mid = c->GetSpanAt(0)->PointAtParameter(0.5, 0.001);
        // The tab may be refused, and then no Z moves are added. The flag is set just on success
        // and is not cleared here, so it tells the caller whether at least one outline of the run
        // has a tab.
        if (CreateTab(*c, mid, 3, 1 + u(rng) * 3, u(rng) < 0.5, 1.0)) {
            AddZMovesToTabs(*c, u(rng) < 0.5);
            tabbed = true;
        }
    }
    return c;
}

// One program of arcs and one of chords for all the toolpaths (the interpreter
// is slow to start): both must run, the arc program must reach every stream end
// point, and the chord program must pass through each of them in order.
void CheckAgainstInterpreterAndChords(const std::vector<std::unique_ptr<mcProfileToolpath>>& toolpaths) {
    GcodeConsumer arcs(true), chords(false);
    std::vector<mcMovePoint> ends;
    for (const auto& tp : toolpaths) {
        // The assertions leave this helper when they fail, not the calling test, which goes on
        // with its remaining runs.
        ASSERT_TRUE(tp->Output(&arcs, 0, nullptr, 0));
        ASSERT_TRUE(tp->Output(&chords, 0, nullptr, 0));
        const std::vector<mcMovePoint> e = StreamEnds(*tp);
        ends.insert(ends.end(), e.begin(), e.end());
    }
    const Run a = Interpret(arcs.Program()), c = Interpret(chords.Program());
    ASSERT_EQ(a.exitCode, 0) << arcs.Program();
    ASSERT_EQ(c.exitCode, 0) << chords.Program();
    // The arc program must give exactly one move per stream end, so the two lists can be compared
    // index by index.
    ASSERT_EQ(a.moves.size(), ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        EXPECT_NEAR(a.moves[i].x, ends[i].X, 1.5e-4);
        EXPECT_NEAR(a.moves[i].y, ends[i].Y, 1.5e-4);
        EXPECT_NEAR(a.moves[i].z, ends[i].Z, 1.5e-4);
    }
    // The chord program has extra points between the ends, so j moves forward until it meets the
    // next one and does not go back, which enforces the order. It stays on a match, so two equal
    // points in a row may share one chord move.
    std::size_t j = 0;
    for (const Canon& m : a.moves) {
        while (j < c.moves.size() && !(std::fabs(c.moves[j].x - m.x) < 1.5e-4 &&
                                       std::fabs(c.moves[j].y - m.y) < 1.5e-4 && std::fabs(c.moves[j].z - m.z) < 1.5e-4))
            ++j;
        ASSERT_LT(j, c.moves.size()) << "chord walk never reaches " << m.x << ", " << m.y << ", " << m.z;
    }
}

TEST_F(ProfileToolpathTest, ProfileRandomContoursGiveSoundStreams) {
    // The fixed seed lets a failure be repeated with the same build, and the run number in the
    // trace tells which shape it was.
    std::mt19937 rng(18);
    std::uniform_real_distribution<double> u(0, 1);
    int built = 0;
    std::vector<std::unique_ptr<mcProfileToolpath>> sample;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        // The collected toolpaths are output and interpreted while the job is still in
        // millimetres, the units they were built in, so this has to come before the switch to
        // inches.
        if (run == 100) {
            if (access(kInterpreter, X_OK) == 0) CheckAgainstInterpreterAndChords(sample);
            job.UseInches();  // the same shapes read as inches
        }
        Settings s;
        const double depth = 2 + 10 * u(rng);
        mcToolpathDepths depths;
        depths.CalculateDepths(depth, 1 + 3 * u(rng), false);
        s.pass.SetDepths(depths);
        // Scaling a draw below 1 by the number of choices and cutting off the fraction gives 0, 1
        // or 2 here, and 0 or 1 for the direction. The ramp and lead types are picked the same
        // way.
        s.pass.Side = static_cast<std::int32_t>(u(rng) * 3);
        s.pass.Direction = static_cast<std::int32_t>(u(rng) * 2);
        s.tolerance = u(rng) < 0.3 ? 0.0 : 0.01;
        s.moveStart = u(rng) < 0.5;
        s.ramp.DoRamping = u(rng) < 0.7;
        s.ramp.RampType = static_cast<std::int32_t>(u(rng) * 3);
        s.ramp.RampConstraint = static_cast<std::int32_t>(u(rng) * 2);
        // One run in five uses 0, which stands for the whole length of the contour; the others get
        // up to 40.
        s.ramp.RampDistance = u(rng) < 0.2 ? 0 : 40 * u(rng);
        s.ramp.RampAngle = 10 + 35 * u(rng);
        s.ramp.RampMaxAngleDist = 3 + 10 * u(rng);
        s.ramp.RampOnLeadIn = u(rng) < 0.3;
        s.leads.DoLeadIn = u(rng) < 0.5;
        s.leads.DoLeadOut = u(rng) < 0.5;
        s.leads.LeadType = static_cast<std::int32_t>(u(rng) * 2);
        s.leads.LeadLength = 2 + 8 * u(rng);
        s.leads.CirularLeadRadius = 2 + 8 * u(rng);
        s.leads.OvercutDistance = u(rng) < 0.3 ? 5 * u(rng) : 0;
        // Fluting is tried just where it has a meaning in these tests: on the line and with
        // ramping on.
        s.fluting = s.pass.Side == PROFILE_ON && s.ramp.DoRamping && u(rng) < 0.2;

        vdContourGroup g(true);
        bool tabbed = false;
        // Puts five outlines in a row 60 apart, with the row's Y set by the run number, so the
        // tool has to link several separate contours.
        for (int k = 0; k < 5; ++k) g.AddTail(RandomOutline(rng, 60.0 * k, 60.0 * (run % 3), tabbed));
        auto tp = Build(g, s);
        ASSERT_FALSE(tp->IsEmpty()) << "the writing pass disagreed with the sizing";
        ++built;
        std::string why;
        ASSERT_TRUE(ValidateMoveStream(tp->GetMoveData(), tp->GetMoveDataSize(), &why)) << why;

        // Feeds (the walk) lie at a pass Z, or on a tab (above the bottom, at most
        // at the top); nothing goes below the last pass.
        std::set<float> levels;
        // The depths go through the same conversion as the stream's Z values, so the exact float
        // lookup further down works without a tolerance.
        for (const double d : s.pass.PassDepths) levels.insert(DepthToStreamZ(d));
        const float bottom = DepthToStreamZ(s.pass.PassDepths.back());
        const float top = DepthToStreamZ(s.pass.DepthOffset);
        int faults = 0;
        ForEachRec(*tp, [&](const Rec& r) {
            const bool finite = std::isfinite(r.end.X) && std::isfinite(r.end.Y) && std::isfinite(r.end.Z);
            // Fluted runs are left out of the level check, because their passes descend along the
            // contour instead of walking it at one depth.
            const bool walk = r.kind == mcMoveKind::Feed && !s.fluting;
            // With a tab a feed may lie between the levels, but strictly above the bottom: a tab
            // with no height left would not be a tab. The top is the start depth, which is 0 or
            // the offset.
            const bool level = levels.count(r.end.Z) > 0 || (tabbed && r.end.Z > bottom && r.end.Z <= top);
            if (!finite || r.end.Z < bottom - 1e-4 || (walk && !level)) {
                // Reports the first bad move of a run and merely counts the rest, so one faulty
                // stream does not flood the log.
                if (++faults == 1) ADD_FAILURE() << "move " << r.kind << " to " << r.end.X << ", " << r.end.Y << ", " << r.end.Z;
            }
        });
        // A sample of the millimetre runs for the interpreter.
        if (run < 100 && run % 10 == 0) sample.push_back(std::move(tp));
    }
    EXPECT_EQ(built, 200);
    // Skipping comes at the very end, so the checks that do not need the interpreter have run on
    // all the shapes even where it is not installed.
    if (access(kInterpreter, X_OK) != 0) TP_SKIP_MISSING() << "oracle missing: " << kInterpreter;
}

}  // namespace

// ---- leads the chord walk cannot afford ------------------------------------------------------

TEST_F(ProfileToolpathTest, LeadsBeyondTheChordBudgetAreSkippedAndTheSquareIsCutInFull) {
    // Each lead either lies beyond any job's lengths or needs more chords than a
    // span may have at the walk's tolerance; the walk used to stop at it (or
    // write the lead's far end), leaving the square uncut and nothing reported.
    struct Case {
        // The last case is finite but too costly: at radius 1e5 a chord within 1e-7 of its arc is
        // about 2 * sqrt(2 * 1e5 * 1e-7) = 0.28 long, so an arc of length 1e5 would take over
        // 350,000 chords.
        const char* what;
        mcLeadType type;
        double length, radius, tolerance;
    } cases[] = {
        {"linear lead of 1e30", LINEAR_LEAD, 1e30, 50, 0.001},
        {"linear lead of 1e30, arcs as chords", LINEAR_LEAD, 1e30, 50, 0.0},
        {"circular lead of radius 1e12", CIRCULAR_LEAD, 25, 1e12, 0.001},
        {"circular lead of radius 1e12 and length 1e12", CIRCULAR_LEAD, 1e12, 1e12, 0.001},
        {"circular lead over the chord budget", CIRCULAR_LEAD, 1e5, 1e5, 1e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.pass = Passes({2});
        s.tolerance = c.tolerance;
        s.leads.DoLeadIn = s.leads.DoLeadOut = true;
        s.leads.LeadType = c.type;
        s.leads.LeadLength = c.length;
        s.leads.CirularLeadRadius = c.radius;
        vdContourGroup g(true);
        g.AddTail(Square(0, 0, 50));
        // Starts false, so the build itself has to report that it left a lead out.
        bool skipped = false;
        auto tp = Build(g, s, &skipped);
        ASSERT_FALSE(tp->IsEmpty());
        ExpectValid(*tp);
        EXPECT_TRUE(skipped);
        // Every side of the square is fed at the pass depth, and nothing leaves
        // the square's plan box (no lead was cut).
        std::set<int> sides;
        ForEachRec(*tp, [&](const Rec& r) {
            // Allows X from -0.001 to 50.001, and Y likewise. Rapids and plunges are checked too,
            // so an approach to the far end of a lead would show.
            EXPECT_LE(std::fabs(r.end.X - 25.0f), 25.001f);
            EXPECT_LE(std::fabs(r.end.Y - 25.0f), 25.001f);
            if (r.kind != mcMoveKind::Feed || std::fabs(r.end.Z + 2.0f) > 1e-4f) return;
            // The midpoint decides the side because a corner belongs to two. The feed from (0, 0)
            // to (50, 0) has its middle at (25, 0) and counts for the bottom alone, while its end
            // would also match the right side.
            const float mx = 0.5f * (r.start.X + r.end.X), my = 0.5f * (r.start.Y + r.end.Y);
            if (std::fabs(my) < 1e-3f) sides.insert(0);
            if (std::fabs(mx - 50.0f) < 1e-3f) sides.insert(1);
            if (std::fabs(my - 50.0f) < 1e-3f) sides.insert(2);
            if (std::fabs(mx) < 1e-3f) sides.insert(3);
        });
        EXPECT_EQ(sides.size(), 4u);
    }
}

}  // namespace unity_mcProfileToolpathTest
