// The output walk: arcs whole or as chords, the plunge split, pausing per section
// and per step, refusal, rotary toolpaths, feed-rate units and the drawing.
#include "mcToolpathOutput.h"

#include <gtest/gtest.h>

#include <limits>

#include "gePoint.h"
#include "mcDicedPanel.h"
#include "mcDrillingToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathTestSupport.h"
#include "q3dGraphicsView.h"

namespace unity_mcToolpathOutputTest {

using namespace mctest;

namespace {

// Builds small toolpaths in memory, runs them through Output, Draw or Simulate, and compares what
// a recording consumer or view received with a list worked out by hand. A consumer states its
// capabilities when it is made, and the walk shapes its moves to suit them. A cursor carries the
// walk's mode and status from one Output call to the next; tests that pass none get the whole
// toolpath in a single call. In the lists of kinds, 0 is a rapid, 1 a feed, 3 a whole arc, 4 a
// plunge and 5 a retract. The fixture's job must exist before its position data, because default
// gaps follow the job's units; the expected heights rest on the millimetre default of 6.
class OutputTest : public ::testing::Test {
protected:
    mcTestJob job;
    mcToolpathPosData pos;
};

TEST_F(OutputTest, ArcsArriveWholeOnlyWhenTheConsumerTakesThem) {
    mcToolpath tp("Arc", EndMill(), pos, nullptr);
    tp.SetMoveData(ArcStream(tp));
    int chords = 0;
    // The chord count is read from the stream itself, so the expected list follows whatever number
    // of chords the arc was built with.
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        if (r.Kind() == mcMoveKind::Arc) chords = r.Arc().ChordCount;
        return true;
    });
    // Also fails when no arc was found, since chords then stays 0. More than two chords keeps the
    // two expected lists clearly different in length.
    ASSERT_GT(chords, 2);
    RecordingConsumer plain, arcs({mcCapability::Arcs});
    ASSERT_TRUE(tp.Output(&plain, 0, nullptr, 0));
    ASSERT_TRUE(tp.Output(&arcs, 0, nullptr, 0));
    // rapid, plunge, feed, the arc, feed, retract
    std::vector<int> expectPlain = {0, 4, 1};
    // Chords reach a plain consumer as ordinary feeds. With 3 chords the full list would be 0 4 1,
    // then 1 1 1, then 1 5.
    expectPlain.insert(expectPlain.end(), static_cast<std::size_t>(chords), 1);
    expectPlain.insert(expectPlain.end(), {1, 5});
    EXPECT_EQ(plain.Kinds(), expectPlain);
    EXPECT_EQ(arcs.Kinds(), (std::vector<int>{0, 4, 1, 3, 1, 5}));
    const mcToolpathMove& arc = arcs.moves[3];
    EXPECT_EQ(arc.CentreX, 50.0);
    EXPECT_EQ(arc.StartX, 70.0);
    EXPECT_NEAR(arc.SweepDegrees, 90.0, 1e-9);
    // The retract ends at the safe height: a gap of 6 above a surface at Z 0.
    EXPECT_EQ(plain.moves.back().Z, 6.0);
    EXPECT_EQ(plain.firstRapids.front(), true);
}

TEST_F(OutputTest, PlungeFromSafeHeightSplitsOnlyWhenAsked) {
    // The safe gap stays at its default of 6, so a start gap of 2 leaves a stretch to cover by
    // rapid, while a start gap of 6 leaves none and the plunge stays whole even with the
    // capability.
    struct Case {
        const char* name;
        double startGap;
        std::vector<int> caps;
        std::vector<int> kinds;
    } cases[] = {
        {"capability 9, safe Z above the start height", 2.0, {mcCapability::RapidToStartZ}, {0, 0, 4, 5}},
        {"without capability 9", 2.0, {}, {0, 4, 5}},
        {"safe Z not above the start height", 6.0, {mcCapability::RapidToStartZ}, {0, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcToolpathPosData p;
        p.StartZGap = c.startGap;
        mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(10, 10, -5)}, p, 0.0, 0.0, 2.0, nullptr);
        RecordingConsumer out(c.caps);
        ASSERT_TRUE(drill.Output(&out, 0, nullptr, 0));
        EXPECT_EQ(out.Kinds(), c.kinds);
        // Only the split case has four moves; there the second rapid must stop at the start
        // height, 2 above the surface, and the plunge goes on from it.
        if (c.kinds.size() == 4) {
            EXPECT_EQ(out.moves[1].Z, 2.0);
        }
    }
}

// Runs the walk call by call in `mode`, answering the kinds each call output.
std::vector<std::vector<int>> Calls(mcToolpath& tp, mcCursorMode mode, std::vector<mcCursorStatus>* statuses = nullptr) {
    RecordingConsumer out;
    auto cursor = OpenToolpathOutputCursor(&tp, &out, nullptr);
    // The mode is set on the open cursor before the first Output call, which is the first to act
    // on it.
    cursor->Mode = mode;
    std::vector<std::vector<int>> calls;
    // The cap of 1000 calls makes a walk that never reaches Finished end in a failed comparison
    // instead of a hang.
    for (int guard = 0; guard < 1000 && cursor->Status != mcCursorStatus::Finished; ++guard) {
        // The consumer keeps adding to one list over all calls, so the moves from this index on
        // are those of the current call.
        const std::size_t before = out.moves.size();
        EXPECT_TRUE(tp.Output(&out, 0, cursor.get(), 0));
        // Added even when the call outputs nothing, so that an empty step still counts as a call.
        calls.emplace_back();
        for (std::size_t i = before; i < out.moves.size(); ++i) calls.back().push_back(out.moves[i].Kind);
        if (statuses) statuses->push_back(cursor->Status);
    }
    return calls;
}

TEST_F(OutputTest, SectionModePausesBeforeEachRapidAfterACut) {
    mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(10, 10, -5), gePoint3(30, 10, -5)}, pos, 0.0, 0.0, 2.0,
                             nullptr);
    std::vector<mcCursorStatus> statuses;
    const auto calls = Calls(drill, mcCursorMode::StopPerSection, &statuses);
    // The first call stops in front of the second hole's rapid and reports MovesRemain. The second
    // call runs through the closing records too, so no empty third call follows.
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 4, 5}, {0, 4, 5}}));
    EXPECT_EQ(statuses, (std::vector<mcCursorStatus>{mcCursorStatus::MovesRemain, mcCursorStatus::Finished}));
}

TEST_F(OutputTest, SingleStepCountsAnArcAsOneStep) {
    mcToolpath tp("Arc", EndMill(), pos, nullptr);
    tp.SetMoveData(ArcStream(tp));
    const auto calls = Calls(tp, mcCursorMode::SingleStep);
    std::size_t chords = 0;
    ForEachMoveRecord(tp.GetMoveData(), tp.GetMoveDataSize(), {true, false}, [&](mcMoveRecord r) {
        if (r.Kind() == mcMoveKind::Arc) chords = static_cast<std::size_t>(r.Arc().ChordCount);
        return true;
    });
    // rapid | plunge | feed to the arc | the arc's chords together | feed | retract |
    // the section end and end records, which output nothing
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_TRUE(calls[6].empty());
    EXPECT_EQ(calls[2], (std::vector<int>{1}));
    // All chords come out in one call, so a single step never leaves the tool part of the way
    // round an arc.
    EXPECT_EQ(calls[3], std::vector<int>(chords, 1));
    EXPECT_EQ(calls[5], (std::vector<int>{5}));
}

TEST_F(OutputTest, RefusedMovesAndUnfitConsumersStopTheWalk) {
    mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(10, 10, -5)}, pos, 0.0, 0.0, 2.0, nullptr);
    RecordingConsumer refusing;
    refusing.refuseAfter = 1;
    auto cursor = OpenToolpathOutputCursor(&drill, &refusing, nullptr);
    EXPECT_FALSE(drill.Output(&refusing, 0, cursor.get(), 0));
    EXPECT_EQ(cursor->Status, mcCursorStatus::Refused);
    // The rapid is accepted and the plunge refused; the refused move is in the consumer's list as
    // well, which makes two. The retract is never offered.
    EXPECT_EQ(refusing.moves.size(), 2u);

    drill.SetBool("IsRotaryToolpath", true);
    RecordingConsumer flat, rotary({mcCapability::RotaryAxis});
    // A rotary toolpath is turned down before any move is handed over when the consumer lacks the
    // rotary capability.
    EXPECT_FALSE(drill.Output(&flat, 0, nullptr, 0));
    EXPECT_TRUE(flat.moves.empty());
    EXPECT_TRUE(drill.Output(&rotary, 0, nullptr, 0));

    mcToolpath noTool;
    // Opening still returns a cursor for a toolpath that cannot be run, so callers have to look at
    // Invalid and not only at the pointer.
    EXPECT_TRUE(OpenToolpathOutputCursor(&noTool, &flat, nullptr)->Invalid);
}

// A stream built in memory is never read through the validator: a lead of 1e30
// from a record gave a rapid that a machine file printed as X0. The walk stops
// at such a record, hands over nothing of it and says why.
TEST_F(OutputTest, AMoveNoMachineCanTakeStopsTheWalkBeforeTheConsumer) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const mcMovePoint down{10, 10, -1, 0};
    struct Case {
        const char* name;
        mcMovePoint target;       // the feed's end after the plunge at (10, 10, -1)
        double radius;            // an arc header after the feed when not 0
        bool arcs;                // the consumer takes arcs whole
        // 2 stands for the rapid and the plunge; the arc cases reach 3 because the feed before the
        // arc is good.
        std::size_t handedOver;   // moves before the bad one
        const char* why;
    } cases[] = {
        {"feed to Z NaN", {20, 10, nan, 0}, 0, false, 2, "feed record: end Z is not a finite number"},
        {"feed to Z -1e31", {20, 10, -1e31f, 0}, 0, false, 2, "feed record: end Z is out of range"},
        {"feed to Y +inf", {20, inf, -1, 0}, 0, false, 2, "feed record: end Y is not a finite number"},
        {"lead of 1e30 in X", {1e30f, 10, -1, 0}, 0, false, 2, "feed record: end X is out of range"},
        {"arc header with a NaN radius", {20, 10, -1, 0}, nan, true, 3, "arc record: radius is not a finite number"},
        {"arc header with a radius of 1e30", {20, 10, -1, 0}, 1e30, true, 3, "arc record: radius is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcToolpath tp("Lead", EndMill(), pos, nullptr);
        tp.SetMoveData(mcBuildMoveStream([&](auto& sink) {
            mcMovePoint cur = kHome;
            std::size_t at = WritePointMove(sink, mcMoveKind::Start, kHome, 0);
            // WriteMoveTo returns the new position in the stream, hence the plain assignment,
            // while the line, arc and point writers return the length they wrote and are added to
            // it.
            at = tp.WriteMoveTo(sink, cur, down, at);  // rapid, plunge
            at += WriteLineMove(sink, mcMoveKind::Feed, down, c.target, at);
            // NaN compares unequal to 0, so the NaN radius takes this branch too.
            if (c.radius != 0) {
                mcArcFields arc;
                arc.Radius = c.radius;
                arc.Bulge = 1;
                arc.ChordCount = 1;
                const mcMovePoint end{30, 10, -1, 0};
                at += WriteArcMove(sink, c.target, end, arc, at);
                // The one chord that the header's ChordCount of 1 announces, with the same start
                // and end as the arc.
                at += WriteLineMove(sink, mcMoveKind::Feed, c.target, end, at);
            }
            at += WriteLineMove(sink, mcMoveKind::Retract, c.target, {c.target.X, c.target.Y, 6, 0}, at);
            return at + WritePointMove(sink, mcMoveKind::End, kHome, at);
        }));
        RecordingConsumer consumer(c.arcs ? std::vector<int>{mcCapability::Arcs} : std::vector<int>{});
        auto cursor = OpenToolpathOutputCursor(&tp, &consumer, nullptr);
        EXPECT_FALSE(tp.Output(&consumer, 0, cursor.get(), 0));
        EXPECT_EQ(cursor->Status, mcCursorStatus::Refused);
        // Here the walk itself refuses, so unlike a move refused by the consumer, the bad one does
        // not appear in the list.
        EXPECT_EQ(consumer.moves.size(), c.handedOver);
        EXPECT_EQ(consumer.ValueFault, c.why);
    }
}

TEST_F(OutputTest, FeedRatesConvertToTheConsumersUnits) {
    RecordingConsumer out;
    ToolpathOutputInfo info;
    // The consumer holds a pointer to info, so changing the rate units inside the loop takes
    // effect without attaching it again.
    out.Info = &info;
    struct Case {
        mcFeedRateUnits units;
        bool mm;
        double expect;
    } cases[] = {
        {mcFeedRateUnits::FEET_MIN, false, 12.0},         {mcFeedRateUnits::FEET_MIN, true, 304.8},
        {mcFeedRateUnits::MM_SEC, true, 60.0},            {mcFeedRateUnits::METRES_MIN, true, 1000.0},
        {mcFeedRateUnits::INCHES_MIN, true, 25.4},        {mcFeedRateUnits::INCHES_SEC, false, 60.0},
        {mcFeedRateUnits::MM_MIN, false, 0.03937007874},  {static_cast<mcFeedRateUnits>(9), true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.units));
        info.ToolData.RateUnits = c.units;
        out.InMM = c.mm;
        // The tolerance demands double precision factors: 25.4 held as a float is off by about
        // 4e-7 and would fail.
        EXPECT_NEAR(ConvertFeedRateUnits(&out, 1.0), c.expect, 1e-12);
    }
}

struct RecordingView : q3dGraphicsView {
    void Redraw(bool) override {}
    void DrawBackground() override {}
    bool IsReady() const override { return true; }
    void SetDrawColour(std::uint32_t c) override { colour = c; }
    bool DrawPolyline2D(const std::vector<gePoint2>&, double, int) override { return true; }
    void DrawPolyline(const std::vector<gePoint3>& points, int) override {
        // Stores the colour in force at the time of the call, so a line drawn before its colour is
        // set shows up under the previous one.
        lines.push_back({colour, points.size()});
    }
    std::uint32_t colour = 0;
    std::vector<std::pair<std::uint32_t, std::size_t>> lines;
};

// Keeps each line's points.
struct RecordingPointsView : RecordingView {
    void DrawPolyline(const std::vector<gePoint3>& points, int) override { lines.push_back({colour, points}); }
    // Hides the base's list of the same name, which stays empty here; read the lines through this
    // type and not through a RecordingView reference.
    std::vector<std::pair<std::uint32_t, std::vector<gePoint3>>> lines;
};

TEST_F(OutputTest, DrawingColoursEachKindAndHonoursTheSwitches) {
    mcToolpathPosData p;
    p.StartZGap = 2.0;
    mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(10, 10, -5)}, p, 0.0, 0.0, 2.0, nullptr);
    RecordingView view;
    ASSERT_TRUE(drill.Draw(&view));
    using L = std::pair<std::uint32_t, std::size_t>;
    // rapid over the hole; the plunge drawn from the start height, with a rapid down to it; the retract
    EXPECT_EQ(view.lines, (std::vector<L>{{mcMoveColour::Rapid, 2}, {mcMoveColour::Rapid, 2},
                                          {mcMoveColour::Plunge, 2}, {mcMoveColour::Retract, 2}}));
    view.lines.clear();
    // Switching rapids off also drops the rapid down to the start height, so both rapid lines go.
    view.SetShowRapids(false);
    view.SetShowRetracts(false);
    drill.Draw(&view);
    EXPECT_EQ(view.lines, (std::vector<L>{{mcMoveColour::Plunge, 2}}));

    mcToolpathDrawer drawer(&view);
    view.lines.clear();
    ASSERT_TRUE(drill.Simulate(&drawer, nullptr));
    // The view's switches are still off from above, yet simulating through the drawer gives 3
    // lines where Draw gave 1.
    EXPECT_EQ(view.lines.size(), 3u);
}

// With tiling on, the 3D view draws a toolpath through the current panel, as
// the simulation cuts it: only the panel's part, moved to the origin unless
// every panel is shown in place.
TEST_F(OutputTest, TheDrawingShowsOnlyTheCurrentPanelsPartWhileTilingIsOn) {
    mcToolpathPosData p;
    mcDrillingToolpath drill("Drill", EndMill(), {gePoint3(10, 10, -5), gePoint3(70, 10, -5)}, p, 0.0, 0.0, 2.0,
                             nullptr);
    ASSERT_TRUE(job.Block().Setup(true, 100, 50, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP));
    const auto plunges = [&] {
        // A new view for each call keeps the lines of one drawing out of the next.
        RecordingPointsView view;
        EXPECT_TRUE(drill.Draw(&view));
        std::vector<double> xs;
        for (const auto& [colour, points] : view.lines)
            if (colour == mcMoveColour::Plunge) xs.push_back(points.back().x);
        return xs;
    };
    EXPECT_EQ(plunges(), (std::vector<double>{10, 70})) << "no tiling: the whole toolpath";
    mcDicedPanelManager* tiling = GetToolpathManager().GetDicedPanelManager(true);
    ASSERT_TRUE(tiling->SetupTiling(50, 50, 0, mcDicedBorders{}));
    // Panels of 50 by 50 divide the 100 by 50 block into two, side by side in X.
    ASSERT_EQ(tiling->GetPanelCount(), 2);
    tiling->SetEnabled(true);
    // Panels count from 0, so this is the one from X 50 to 100, which holds only the hole at 70.
    ASSERT_TRUE(tiling->SelectPanel(1));
    EXPECT_EQ(plunges(), (std::vector<double>{70})) << "every panel in place: the second panel's hole where it is";
    tiling->SetPreviewAllPanels(false);
    // Moving the panel to the origin takes its left edge off the hole's position: 70 - 50 = 20.
    EXPECT_EQ(plunges(), (std::vector<double>{20})) << "the second panel moved to the origin";
    tiling->SetEnabled(false);
    EXPECT_EQ(plunges(), (std::vector<double>{10, 70}));
    // The panel manager does not belong to the fixture, so it is removed here to keep the tiling
    // from reaching a later test.
    GetToolpathManager().DeletePanelManager();
}

}  // namespace

}  // namespace unity_mcToolpathOutputTest
