// Tiling: the split and border tables, moves clipped to panels judged by
// Shapely's intersection, the count-only pass, and the stored records (golden
// bytes, older versions, refused records).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

#include "arArchive.h"
#include "mcDicedPanel.h"
#include "mcToolpathManager.h"
#include "mcToolpathTestSupport.h"
#include "tpArchiveBytes.h"
#include "tpTestSupport.h"

namespace unity_mcDicedPanelTest {

using namespace mctest;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// The managers are given panel sizes but no block: they tile the block of the current job. Each
// test therefore calls Block before it builds a manager.
class DicedPanelTest : public ::testing::Test {
protected:
    mcTestJob job;
    // The block is 20 thick with Z zero at its top, so cuts have negative Z. A failed assertion
    // here returns only from this helper; the test body carries on.
    void Block(double x0, double y0, double w, double h) {
        ASSERT_TRUE(job.Block().Setup(true, w, h, 20, mcMBXYOrigin::BLC, gePoint2(x0, y0), mcMBZOrigin::Z_TOP));
    }
};

// Lists the inner splits only; the block's outer edges are not among them, so there is one split
// fewer than there are columns.
std::vector<double> SplitsX(const mcDicedPanelManager& m) {
    std::vector<double> s;
    for (int i = 0; i < m.GetSplitXCount(); ++i) s.push_back(m.GetSplitX(i));
    return s;
}

TEST_F(DicedPanelTest, SplitsAndBordersOfTheLayouts) {
    Block(0, 0, 100, 50);
    // At width 30, the splits 30, 60 and 90 leave a last column 10 wide; at 25 the fourth column
    // ends on the block's edge and no split is made there. With an overlap of 5 at split 60, mode
    // 0 widens both neighbours, to 65 and from 55, while mode 1 widens only the left one. Clip
    // rectangles stay at 0 and 100 on the outer edges.
    struct Case {
        const char* name;
        double width;
        int mode;
        double overlap;
        int columns;
        std::vector<double> splits;
        std::vector<std::pair<double, double>> clipX;   // each panel's clip rectangle in X
    } cases[] = {
        {"100 at 30: a narrow last column", 30, 0, 0, 4, {30, 60, 90}, {{0, 30}, {30, 60}, {60, 90}, {90, 100}}},
        {"100 at 25: no remainder column", 25, 0, 0, 4, {25, 50, 75}, {{0, 25}, {25, 50}, {50, 75}, {75, 100}}},
        {"grid overlap reaches both ways", 60, 0, 5, 2, {60}, {{0, 65}, {55, 100}}},
        {"strips overlap only to the right", 60, 1, 5, 2, {60}, {{0, 65}, {60, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mcDicedBorders b;
        b.OverlapX = b.OverlapY = c.overlap;
        b.OverlapXOn = b.OverlapYOn = true;
        // The panel height equals the block's 50, so there is a single row and the panel index is
        // also the column index.
        mcDicedPanelManager m(c.width, 50, c.mode, b);
        EXPECT_EQ(m.GetColumns(), c.columns);
        EXPECT_EQ(m.GetRows(), 1);
        EXPECT_EQ(SplitsX(m), c.splits);
        ASSERT_EQ(m.GetPanelCount(), c.columns);
        for (int i = 0; i < c.columns; ++i) {
            EXPECT_EQ(m.GetPanel(i)->Name, "T" + std::to_string(i + 1));
            EXPECT_DOUBLE_EQ(m.GetPanel(i)->ClipRect.MinX, c.clipX[static_cast<std::size_t>(i)].first) << i;
            EXPECT_DOUBLE_EQ(m.GetPanel(i)->ClipRect.MaxX, c.clipX[static_cast<std::size_t>(i)].second) << i;
        }
        EXPECT_EQ(m.GetCurrentPanel(), 0);
        // An index outside the split list, below or above, gives the block's far edge instead of
        // failing.
        EXPECT_DOUBLE_EQ(m.GetSplitX(-1), 100);
        EXPECT_DOUBLE_EQ(m.GetSplitX(c.columns), 100);
    }
}

TEST_F(DicedPanelTest, PanelsStartAtTheBlocksCorner) {
    // A DXF drawing puts the block's corner where the drawing's is.
    Block(-5, -3, 100, 50);
    // 100 / 30 rounds up to 4 columns and 50 / 20 to 3 rows, hence 12 panels. Splits are absolute
    // positions: -5 + 30 = 25, then 55 and 85.
    mcDicedPanelManager m(30, 20, 0, mcDicedBorders());
    ASSERT_EQ(m.GetPanelCount(), 12);
    EXPECT_EQ(SplitsX(m), (std::vector<double>{25, 55, 85}));
    // The plain rectangles, without overlap, must together span exactly the block.
    geBox2 covered;
    for (int i = 0; i < m.GetPanelCount(); ++i) covered.Merge(m.GetPanel(i)->Rect);
    EXPECT_EQ(covered, geBox2(gePoint2(-5, -3), gePoint2(95, 47)));
    // The offset is what must be added to bring the panel's corner to the origin: -5 + 5 = 0 and
    // -3 + 3 = 0.
    EXPECT_EQ(m.GetPanel(0)->Offset.x, 5);
    EXPECT_EQ(m.GetPanel(0)->Offset.y, 3);
    EXPECT_EQ(m.FindPanelAt(gePoint2(-4, -2)), 0);
    // A point on a split belongs to neither neighbour, so callers must be ready for -1 even inside
    // the block.
    EXPECT_EQ(m.FindPanelAt(gePoint2(25, 10)), -1);    // on a split
    EXPECT_EQ(m.FindPanelAt(gePoint2(26, 10)), 1);
    // Panels are numbered along X first. The first Y split is at -3 + 20 = 17, so y = 18 is in row
    // 1, and x = 26 in column 1: 1 * 4 + 1 = 5.
    EXPECT_EQ(m.FindPanelAt(gePoint2(26, 18)), 5);
    EXPECT_EQ(m.FindPanelAt(gePoint2(200, 10)), -1);
}

TEST_F(DicedPanelTest, BadSetUpsMakeNoPanelsAndSayWhy) {
    Block(0, 0, 1000, 500);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // 1 x 1 would need 1000 * 500 = 500000 panels, far over the limit, and 1e-9 gives counts too
    // large for an int. The zero, negative, NaN and infinite sizes have no usable count at all.
    for (auto [w, h] : {std::pair{0.0, 10.0}, {10.0, -1.0}, {nan, 10.0}, {10.0, inf}, {1.0, 1.0}, {1e-9, 1e-9}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // Starts from a valid layout of 50 panels, so that the zero count below shows that a
        // refused setup also discards the old panels.
        mcDicedPanelManager m(100, 100, 0, mcDicedBorders());
        EXPECT_FALSE(m.SetupTiling(w, h, 0, mcDicedBorders()));
        EXPECT_EQ(m.GetPanelCount(), 0);
        EXPECT_FALSE(m.GetSetupFault().empty());
    }
    // 1000 / 10 = 100 columns and 500 / 5 = 100 rows; the limit itself is still accepted.
    mcDicedPanelManager exactly(10, 5, 0, mcDicedBorders());   // 100 x 100: the most allowed
    EXPECT_EQ(exactly.GetPanelCount(), mcDicedPanelManager::kMaxPanels);
}

// ---- clipping ----------------------------------------------------------------------------

struct Seg {
    // One feed from a to b. Only the positions are compared, so the move kinds stored here do not
    // matter.
    mcToolpathMove a, b;
};

// Runs the moves through the panel in place (mode 2) into a recorder.
RecordingConsumer RunThrough(mcDicedPanel& panel, const std::vector<mcToolpathMove>& moves, bool countOnly = false) {
    RecordingConsumer rec;
    panel.SetOutput(2, &rec);
    // Set on each run, so a counting run does not leave the panel counting in the next one.
    panel.SetCountOnly(countOnly);
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    EXPECT_TRUE(panel.Begin(&info, nullptr, nullptr));
    for (const mcToolpathMove& m : moves) EXPECT_TRUE(panel.OutputMove(m, false));
    EXPECT_TRUE(panel.End());
    // The recorder is local to this function, so the panel must drop its pointer before the
    // return.
    panel.SetOutput(-1, nullptr);
    return rec;
}

// Random polylines below the surface, each entered by rapid and plunge from
// safe height and left by a retract; `margin` beyond the block on every side.
std::vector<mcToolpathMove> RandomCuts(std::mt19937& rng, double w, double h, double margin, std::vector<Seg>& feeds) {
    // Z stays between -6 and -0.5, so each feed cuts below the surface and has a slope to
    // interpolate along.
    std::uniform_real_distribution<double> x(-margin, w + margin), y(-margin, h + margin), z(-6, -0.5);
    std::vector<mcToolpathMove> moves;
    const double safe = mcToolpathPosData().GetSafeZ();
    for (int line = 0; line < 8; ++line) {
        mcToolpathMove p = Move(mcOutputMoveKind::Feed, x(rng), y(rng), z(rng));
        moves.push_back(Move(mcOutputMoveKind::Rapid, p.X, p.Y, safe));
        moves.push_back(Move(mcOutputMoveKind::Plunge, p.X, p.Y, p.Z));
        // Each feed starts where the last one ended. 8 lines of 6 feeds give 48 segments, kept in
        // `feeds` in the order they are output.
        for (int i = 0; i < 6; ++i) {
            const mcToolpathMove q = Move(mcOutputMoveKind::Feed, x(rng), y(rng), z(rng));
            feeds.push_back({p, q});
            moves.push_back(q);
            // Carries the end point forward, so that the retract after the loop rises straight
            // from the last cut.
            p = q;
        }
        moves.push_back(Move(mcOutputMoveKind::Retract, p.X, p.Y, safe));
    }
    return moves;
}

TEST_F(DicedPanelTest, FeedsAreShapelysIntersectionWithZInterpolatedAndARetractAtEachExit) {
    TP_REQUIRE_PYTHON_MODULE("shapely");
    Block(0, 0, 100, 60);
    mcDicedBorders b;
    b.OverlapX = b.OverlapY = 4;
    b.OverlapXOn = b.OverlapYOn = true;
    std::mt19937 rng(122);
    for (double overlap : {0.0, 4.0}) {
        SCOPED_TRACE(overlap);
        // The overlap widths stay at 4 in both passes; the flags alone switch them off, which
        // checks that a width without its flag has no effect.
        b.OverlapXOn = b.OverlapYOn = overlap > 0;
        // 100 / 40 gives 3 columns and 60 / 25 gives 3 rows. The generator is not reseeded between
        // passes, so the second one gets different cuts.
        mcDicedPanelManager m(40, 25, 0, b);
        ASSERT_EQ(m.GetPanelCount(), 9);
        std::vector<Seg> feeds;
        // Without overlap the cuts stay on the block, so that the panels share out
        // their whole length.
        const std::vector<mcToolpathMove> moves = RandomCuts(rng, 100, 60, overlap > 0 ? 10 : 0, feeds);
        const double safe = mcToolpathPosData().GetSafeZ();
        double inputLength = 0, outputLength = 0;
        for (const Seg& s : feeds) inputLength += std::hypot(s.b.X - s.a.X, s.b.Y - s.a.Y);

        std::ostringstream in;
        // 17 significant digits carry a double through text unchanged, so the script clips the
        // same coordinates as the panels do.
        in.precision(17);
        for (int i = 0; i < m.GetPanelCount(); ++i) {
            const geBox2& c = m.GetPanel(i)->ClipRect;
            in << "box " << c.MinX << ' ' << c.MinY << ' ' << c.MaxX << ' ' << c.MaxY << '\n';
        }
        for (const Seg& s : feeds) in << "seg " << s.a.X << ' ' << s.a.Y << ' ' << s.b.X << ' ' << s.b.Y << '\n';
        // Prints one line for each pair, boxes in the outer loop: 9 boxes by 48 segments make 432
        // lines. A dash means no overlap or a mere touch shorter than 1e-9. The ends of a piece
        // are swapped if needed so that the one nearer the segment's start comes first, matching
        // the cutting direction.
        const auto r = tp::testing::RunPython(R"(
import sys
from shapely.geometry import box, LineString
boxes, segs = [], []
for line in sys.stdin:
    f = line.split()
    v = [float(t) for t in f[1:]]
    (boxes if f[0] == 'box' else segs).append(v)
for b in boxes:
    clip = box(*b)
    for s in segs:
        piece = LineString([(s[0], s[1]), (s[2], s[3])]).intersection(clip)
        if piece.is_empty or piece.length < 1e-9:
            print('-')
            continue
        (x1, y1), (x2, y2) = piece.coords[0], piece.coords[-1]
        if (x1 - s[0]) ** 2 + (y1 - s[1]) ** 2 > (x2 - s[0]) ** 2 + (y2 - s[1]) ** 2:
            x1, y1, x2, y2 = x2, y2, x1, y1
        print('%.17g %.17g %.17g %.17g' % (x1, y1, x2, y2))
)",
                                              in.str());
        ASSERT_EQ(r.exitCode, 0);
        // Read on across all panels, one line per panel and segment, so the loops below must nest
        // in the same order as the script's.
        std::istringstream out(r.out);
        for (int i = 0; i < m.GetPanelCount(); ++i) {
            SCOPED_TRACE("panel " + std::to_string(i));
            mcDicedPanel& panel = *m.GetPanel(i);
            const RecordingConsumer rec = RunThrough(panel, moves);
            // The expected pieces, in input order, with Z along each segment.
            std::vector<Seg> expected;
            for (const Seg& s : feeds) {
                std::string line;
                std::getline(out, line);
                if (line == "-") continue;
                double x1, y1, x2, y2;
                ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf", &x1, &y1, &x2, &y2), 4);
                const double length = std::hypot(s.b.X - s.a.X, s.b.Y - s.a.Y);
                // Z follows the share of the XY length covered: halfway along a segment from -2 to
                // -4 it is -3.
                const auto zAt = [&](double x, double y) {
                    return s.a.Z + std::hypot(x - s.a.X, y - s.a.Y) / length * (s.b.Z - s.a.Z);
                };
                expected.push_back({Move(1, x1, y1, zAt(x1, y1)), Move(1, x2, y2, zAt(x2, y2))});
            }
            std::vector<Seg> got;
            // Holds the position after the last recorded move. A feed piece starts there, so a
            // wrong entry point shows up as a wrong start of the piece.
            mcToolpathMove at = Move(0, 0, 0, 20);   // home
            for (std::size_t k = 0; k < rec.moves.size(); ++k) {
                const mcToolpathMove& mv = rec.moves[k];
                if (mv.Kind == mcOutputMoveKind::Feed) {
                    got.push_back({at, mv});
                    outputLength += std::hypot(mv.X - at.X, mv.Y - at.Y);
                    // A piece that stops short of its segment's end has left the panel.
                    if (mv.Z < safe && !panel.ClipRect.IsInside(gePoint2(mv.X, mv.Y), -1e-9)) {
                        // A segment that truly ends on the border needs no retract, so ends that
                        // match an input point exactly are exempt.
                        const bool segmentEnd = std::any_of(feeds.begin(), feeds.end(), [&](const Seg& s) {
                            return s.b.X == mv.X && s.b.Y == mv.Y;
                        });
                        if (!segmentEnd) {
                            // Stops before the next index is read if the clipped feed was the last
                            // move recorded.
                            ASSERT_LT(k + 1, rec.moves.size());
                            EXPECT_EQ(rec.moves[k + 1].Kind, mcOutputMoveKind::Retract);
                            EXPECT_EQ(rec.moves[k + 1].X, mv.X);
                            EXPECT_EQ(rec.moves[k + 1].Z, safe);
                        }
                    }
                }
                // Moves between separate pieces inside the panel have to travel at safe height or
                // above.
                if (mv.Kind == mcOutputMoveKind::Rapid) {
                    EXPECT_GE(mv.Z, safe);
                }
                // Entry into the material must be vertical, at the point the rapid has already
                // reached.
                if (mv.Kind == mcOutputMoveKind::Plunge) {
                    EXPECT_EQ(mv.X, at.X);
                    EXPECT_EQ(mv.Y, at.Y);
                }
                at = mv;
            }
            // The pairs are compared by index below, which needs equal counts.
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                SCOPED_TRACE(k);
                for (auto [g, e] : {std::pair{got[k].a, expected[k].a}, {got[k].b, expected[k].b}}) {
                    EXPECT_NEAR(g.X, e.X, 1e-6);
                    EXPECT_NEAR(g.Y, e.Y, 1e-6);
                    EXPECT_NEAR(g.Z, e.Z, 1e-6);
                }
            }
        }
        // Without overlap each bit of cut falls to one panel, so the lengths add up to the input.
        // With overlap the shared strips are cut twice and cuts beyond the block are lost, so no
        // such sum holds.
        if (overlap == 0) {
            EXPECT_NEAR(outputLength, inputLength, 1e-6);
        }
    }
}

TEST_F(DicedPanelTest, MovesAtTheBorder) {
    Block(0, 0, 100, 50);
    mcDicedPanelManager m(50, 50, 0, mcDicedBorders());
    mcDicedPanel& left = *m.GetPanel(0);
    const double safe = mcToolpathPosData().GetSafeZ();
    // In at (10, 10), a feed across the split down from -2 to -4, out.
    const std::vector<mcToolpathMove> cut = {
        Move(0, 10, 10, safe), Move(4, 10, 10, -2), Move(1, 90, 10, -4), Move(5, 90, 10, safe)};
    RecordingConsumer rec = RunThrough(left, cut);
    // The kinds are 0 rapid, 1 feed, 4 plunge and 5 retract. The split at 50 is halfway from 10 to
    // 90, so the feed stops there at Z -3 and the retract rises from the border, not from x = 90.
    ASSERT_EQ(rec.Kinds(), (std::vector<int>{0, 4, 1, 5}));
    EXPECT_DOUBLE_EQ(rec.moves[2].X, 50);
    EXPECT_DOUBLE_EQ(rec.moves[2].Z, -3);
    EXPECT_DOUBLE_EQ(rec.moves[3].X, 50);
    EXPECT_DOUBLE_EQ(rec.moves[3].Z, safe);

    // The right panel enters at the border and, moved to its origin, starts at 0.
    mcDicedPanel& right = *m.GetPanel(1);
    RecordingConsumer moved;
    // Mode 4 shifts the output by the panel's offset, here -50 in X: entry at 50 becomes 0 and the
    // end at 90 becomes 40. The plunge goes to -3, the depth the cut has at the border.
    right.SetOutput(4, &moved);
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    ASSERT_TRUE(right.Begin(&info, nullptr, nullptr));
    for (const mcToolpathMove& mv : cut) ASSERT_TRUE(right.OutputMove(mv, false));
    ASSERT_EQ(moved.Kinds(), (std::vector<int>{0, 4, 1, 5}));
    EXPECT_DOUBLE_EQ(moved.moves[0].X, 0);
    EXPECT_DOUBLE_EQ(moved.moves[1].Z, -3);
    EXPECT_DOUBLE_EQ(moved.moves[2].X, 40);

    // A rapid at safe height that leaves passes nothing on.
    rec = RunThrough(left, {Move(0, 10, 10, safe), Move(4, 10, 10, -2), Move(5, 10, 10, safe), Move(0, 90, 40, safe)});
    EXPECT_EQ(rec.Kinds(), (std::vector<int>{0, 4, 5}));

    // A ramp down from where the tool stands is cut whole, not plunged at its end.
    rec = RunThrough(left, {Move(0, 10, 10, safe), Move(1, 30, 10, -3), Move(5, 30, 10, safe)});
    ASSERT_EQ(rec.Kinds(), (std::vector<int>{0, 1, 5}));
    EXPECT_DOUBLE_EQ(rec.moves[0].X, 10);
    EXPECT_DOUBLE_EQ(rec.moves[1].X, 30);

    // Counting: the right panel is not reached by cuts on the left.
    const std::vector<mcToolpathMove> leftOnly = {Move(0, 10, 10, safe), Move(4, 10, 10, -2), Move(1, 40, 10, -2),
                                                 Move(5, 40, 10, safe)};
    RunThrough(right, leftOnly, true);
    EXPECT_FALSE(right.HasCuttingMoves());
    EXPECT_EQ(right.FeedCount + right.PlungeCount, 0);
    // A counting run updates the counters but passes nothing to the consumer. The feeds of the
    // earlier runs through this panel are not included in the 1 expected below.
    const RecordingConsumer none = RunThrough(left, leftOnly, true);
    EXPECT_TRUE(none.moves.empty());
    EXPECT_TRUE(left.HasCuttingMoves());
    EXPECT_EQ(left.FeedCount, 1);
    EXPECT_EQ(left.PlungeCount, 1);
    EXPECT_FALSE(left.QueryCapability(1));
}

// ---- records ------------------------------------------------------------------------------

using tp::testing::ByteWriter;

ByteWriter& Wide(ByteWriter& w, const char* s) {
    // The wide string form of the archive: a marker, a one-byte length in characters, then 16-bit
    // units. It suits only short plain ASCII names such as the ones used here.
    w.u8(0xFF).u16(0xFFFE).u8(static_cast<std::uint8_t>(std::strlen(s)));
    for (const char* c = s; *c; ++c) w.u16(static_cast<std::uint16_t>(*c));
    return w;
}
ByteWriter& Borders(ByteWriter& w, std::vector<double> v, std::vector<std::uint8_t> flags) {
    // Border record version 2, then the widths and then the flags. Nothing here checks the sizes;
    // the callers pass six of each.
    w.i32(2);
    for (double d : v) w.f64(d);
    for (std::uint8_t f : flags) w.u8(f);
    return w;
}

// The layout of 60 x 50 panels over a 100 x 50 block with overlap 5 in X.
Bytes Golden(std::int32_t version, std::int32_t columns = 2, std::int32_t count = 2, double nanAt = 0) {
    ByteWriter w;
    // Rows are fixed at 1, so the record is consistent only when columns equals count; the tests
    // of refused records pass 3 and 2 to break that.
    w.i32(version).i32(columns).i32(1).i32(count);
    w.newClass("mcDicedPanel").i32(1);
    Wide(w, "T1").f64(0).f64(0).f64(60).f64(50);
    // T1 has its overlap of 5 on the side facing T2, so its clip rectangle ends at 65 while its
    // own rectangle ends at 60. `nanAt` takes the place of that clip rectangle's MinX.
    Borders(w, {0, 5, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0}).f64(0).f64(0);
    w.f64(nanAt).f64(0).f64(65).f64(50);
    // The second panel refers back to the class already written instead of repeating its name.
    w.u16(0x8001).i32(1);
    Wide(w, "T2").f64(60).f64(0).f64(100).f64(50);
    // T2 overlaps on the opposite side: its clip rectangle starts at 60 - 5 = 55. Its offset of
    // -60 brings its corner to the origin.
    Borders(w, {5, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0}).f64(-60).f64(0);
    w.f64(55).f64(0).f64(100).f64(50);
    // One split in X at 60 and none in Y, followed by the borders as given for the whole layout,
    // with only the X overlap switched on.
    w.i32(1).f64(60).i32(0);
    Borders(w, {0, 0, 0, 0, 5, 0}, {0, 0, 0, 0, 1, 0});
    w.i32(0).f64(60).f64(50);
    // Each later version only appends to the record: version 2 the enabled flag, version 3 one
    // more integer. Older records are therefore the same bytes cut short.
    if (version >= 2) w.u8(1);
    if (version >= 3) w.i32(0);
    return w.b;
}

TEST_F(DicedPanelTest, StoredLayoutBytes) {
    Block(0, 0, 100, 50);
    mcDicedBorders b;
    b.OverlapX = 5;
    b.OverlapXOn = true;
    mcDicedPanelManager m(60, 50, 0, b);
    // Enabled differs from what a version 1 record loads as, so the flag can be seen to come from
    // the stored byte.
    m.SetEnabled(true);
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { m.Serialize(ar); }), Golden(3));

    for (std::int32_t version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        mcDicedPanelManager back;
        const Bytes bytes = Golden(version);
        ASSERT_TRUE(tp::testing::LoadAll(bytes, [&](arArchive& ar) { back.Serialize(ar); }));
        EXPECT_EQ(back.IsEnabled(), version >= 2);
        EXPECT_EQ(back.GetMode(), 0);
        ASSERT_EQ(back.GetPanelCount(), 2);
        EXPECT_EQ(back.GetPanel(1)->Name, "T2");
        // Compared with the layout built directly, so a loaded panel must clip exactly as a fresh
        // one does.
        EXPECT_EQ(back.GetPanel(1)->ClipRect, m.GetPanel(1)->ClipRect);
        EXPECT_EQ(back.GetBorders(), b);
    }
}

TEST_F(DicedPanelTest, BadLayoutRecordsAreRefused) {
    const auto read = [](arArchive& ar) {
        mcDicedPanelManager m;
        m.Serialize(ar);
    };
    const std::string wrong = "mcDicedPanelManager::Serialize - wrong version";
    ByteWriter huge;
    // 1000 x 1000 agrees with the stored count, so the columns-by-rows check alone would accept
    // it. The manager's own error is expected, not one from running out of bytes.
    huge.i32(3).i32(1000).i32(1000).i32(1000000);
    const struct {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"a newer version", Golden(4), wrong},
        {"a million panels in a few bytes", huge.b, wrong},
        {"panels other than columns x rows", Golden(3, 3, 2), wrong},
        {"a clip rectangle that is not a number", Golden(3, 2, 2, std::numeric_limits<double>::quiet_NaN()),
         "mcDicedPanel::Serialize - wrong version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadError(c.bytes, read), c.error);
    }
    ByteWriter borders;
    // One above the border version written in the golden record.
    borders.i32(3);
    EXPECT_EQ(LoadError(borders.b, [](arArchive& ar) { mcDicedBorders().Serialize(ar); }),
              "mcDicedBorders::Serialize - wrong version");
}

TEST_F(DicedPanelTest, TheToolpathListStoresItsLayout) {
    Block(0, 0, 100, 50);
    mcToolpathManager m;
    // Passing true creates the layout if there is none yet; a new one has a single panel.
    mcDicedPanelManager* layout = m.GetDicedPanelManager(true);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetPanelCount(), 1);
    ASSERT_TRUE(layout->SetupTiling(30, 50, 1, mcDicedBorders()));
    const Bytes saved = StoreBytes([&](arArchive& ar) { m.Serialize(ar); });
    mcToolpathManager back;
    ASSERT_TRUE(tp::testing::LoadAll(saved, [&](arArchive& ar) { back.Serialize(ar); }));
    // Passing false here makes sure the layout came from the record and was not created by the
    // query.
    ASSERT_NE(back.GetDicedPanelManager(false), nullptr);
    EXPECT_EQ(back.GetDicedPanelManager(false)->GetPanelCount(), 4);
    EXPECT_EQ(back.GetDicedPanelManager(false)->GetMode(), 1);
}

// Logs each notification as a number: 0 created, 1 destroyed, 2 set up, 3 selected, 4 enabled
// changed, 5 in-place display changed.
struct Recorder : mcDicedPanelMonitor {
    std::vector<int> events;
    bool OnPanelManagerCreated(mcDicedPanelManager*) override { return Add(0); }
    bool OnPanelManagerDestroyed(mcDicedPanelManager*) override { return Add(1); }
    bool OnPanelsSetUp(mcDicedPanelManager*) override { return Add(2); }
    bool OnPanelSelected(mcDicedPanelManager*) override { return Add(3); }
    bool OnTilingEnabledChanged(mcDicedPanelManager*) override { return Add(4); }
    bool OnShowInPlaceChanged(mcDicedPanelManager*) override { return Add(5); }
    bool Add(int e) {
        events.push_back(e);
        return true;
    }
};

TEST_F(DicedPanelTest, MonitorsHearEveryChange) {
    Block(0, 0, 100, 50);
    // The recorder is never handed to the manager, so constructing it is what makes it listen. It
    // has to exist before the manager for the creation event to be heard.
    Recorder r;
    {
        mcDicedPanelManager m(50, 50, 0, mcDicedBorders());
        EXPECT_TRUE(m.SelectPanel(1));
        // With two panels the valid indices are 0 and 1, so 2 is refused; -1 is accepted and means
        // that no panel is selected.
        EXPECT_FALSE(m.SelectPanel(2));
        EXPECT_TRUE(m.SelectPanel(-1));
        EXPECT_EQ(m.GetCurrentPanel(), -1);
        m.SetEnabled(true);
        m.SetShowInPlace(false);
    }
    // Checked after the inner scope has ended, so the destruction event 1 comes last. The
    // constructor alone accounts for 0 and 2, the refused select adds nothing, and the two
    // accepted ones leave a single 3.
    EXPECT_EQ(r.events, (std::vector<int>{0, 2, 3, 4, 5, 1}));
}

}  // namespace

}  // namespace unity_mcDicedPanelTest
