#pragma once
// Shared by the tests that judge written toolpaths with independent tools: the
// toolpath written through a shipped definition, and the Python prelude that
// reads LinuxCNC's interpreter (rs274) output into the feed moves Shapely then
// measures.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mcConfigPostProcessor.h"
#include "mcTool.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "ppTestFolder.h"
#include "tpTestSupport.h"

namespace pptest {

// A millimetre end mill of the given radius, 3 mm down and 2.4 mm over a pass.
inline mcEndMillTool MillimetreEndMill(double radius) {
    mcToolData data;
    data.InMM = true;
    data.ToolDia = 2 * radius;
    data.Stepdown = 3;
    data.Stepover = 2.4;
    data.FeedRate = 1000;
    data.PlungeRate = 300;
    data.RateUnits = mcFeedRateUnits::MM_MIN;
    return mcEndMillTool(data);
}

// Writes `tp` in millimetres through data/PostP/<definition> into
// <folder>/<name>.ngc; returns the file's path.
inline std::string WriteThroughDefinition(mcToolpath& tp, const ppTestFolder& folder, const std::string& definition,
                                          const std::string& name) {
    ToolpathOutputInfo info;
    InitToolpathOutputInfo(info);
    info.FileName = folder.path + "/" + name + ".ngc";
    info.InMM = true;
    info.ToolData.FeedRate = 1200;
    info.ToolData.PlungeRate = 400;
    info.ToolData.RateUnits = mcFeedRateUnits::MM_MIN;
    info.ToolData.ToolNumber = 1;
    info.ToolData.SpindleSpeed = 18000;
    info.ToolData.Name = "End Mill (6 mm)";
    info.PosData.HomeX = 0, info.PosData.HomeY = 0, info.PosData.HomeZ = 20;
    mcConfigPostProcessor post(std::string(TP_DATA_DIR) + "/PostP/" + definition, nullptr);
    EXPECT_FALSE(post.IsInvalid());
    EXPECT_TRUE(post.Begin(&info, nullptr, nullptr));
    EXPECT_TRUE(tp.Output(&post, 0, nullptr, 0));
    EXPECT_TRUE(post.End());
    return info.FileName;
}

// Writes `tp` through the definition as <name>.ngc, reads it back with the
// interpreter and runs `judge` (kReadCanonicalFeeds and what follows it) on its
// moves, with `shapes` as the first line and `r` as the tool radius: the judge's
// result. A file the interpreter refuses fails the test and gives exit code -1.
inline tp::testing::ProcessResult JudgeThroughInterpreter(mcToolpath& tp, const ppTestFolder& folder,
                                                          const std::string& definition, const std::string& name,
                                                          const std::string& judge, const std::string& shapes,
                                                          double r);

// Python reading stdin: the first line is executed (it defines the shapes the
// test's own code measures), the second is the tool radius `r`, the rest the
// interpreter's canonical moves. Leaves `segments`, the feed moves as point
// lists (arcs walked in steps of a tenth of a degree, or of `arc_step` degrees
// when the first line sets it, points on the true arc), and `read_feeds`, which
// reads any list of canonical lines so.
inline const std::string kReadCanonicalFeeds = R"(
import sys, math
from shapely.geometry import Polygon, Point, LineString, MultiLineString, box
from shapely.ops import unary_union
# The feed moves of a list of canonical lines, as point lists.
def read_feeds(moves):
    x = y = None
    segments = []
    for line in moves:
        for kind in ('STRAIGHT_TRAVERSE(', 'STRAIGHT_FEED(', 'ARC_FEED('):
            at = line.find(kind)
            if at < 0:
                continue
            v = [float(f) for f in line[at + len(kind):line.index(')', at)].split(',')]
            if kind == 'ARC_FEED(':
                ex, ey, cx, cy, rot = v[0], v[1], v[2], v[3], int(v[4])
                a0 = math.atan2(y - cy, x - cx)
                sweep = math.atan2(ey - cy, ex - cx) - a0
                if rot > 0 and sweep <= 0: sweep += 2 * math.pi
                if rot < 0 and sweep >= 0: sweep -= 2 * math.pi
                rad = math.hypot(x - cx, y - cy)
                n = max(2, int(abs(sweep) / math.radians(globals().get("arc_step", 0.1))))
                pts = [(cx + rad * math.cos(a0 + sweep * k / n), cy + rad * math.sin(a0 + sweep * k / n)) for k in range(n + 1)]
                pts[-1] = (ex, ey)
                segments.append(pts)
                x, y = ex, ey
            else:
                if kind == 'STRAIGHT_FEED(' and x is not None and (v[0], v[1]) != (x, y):
                    segments.append([(x, y), (v[0], v[1])])
                x, y = v[0], v[1]
    return segments
lines = sys.stdin.read().split('\n')
exec(lines[0])
r = float(lines[1])
segments = read_feeds(lines[2:])
)";

inline tp::testing::ProcessResult JudgeThroughInterpreter(mcToolpath& tp, const ppTestFolder& folder,
                                                          const std::string& definition, const std::string& name,
                                                          const std::string& judge, const std::string& shapes,
                                                          double r) {
    const std::string ngc = WriteThroughDefinition(tp, folder, definition, name);
    const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc);
    EXPECT_EQ(run.exitCode, 0) << ppTestFolder::Read(ngc);
    if (run.exitCode != 0) return {-1, run.out};
    std::ostringstream input;
    input.precision(17);
    input << shapes << '\n' << r << '\n' << run.out;
    return tp::testing::RunPython(judge, input.str());
}

}  // namespace pptest
