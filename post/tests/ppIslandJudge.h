#pragma once
// Judges pockets of a shape with islands from their machine files: the feed
// moves as LinuxCNC's interpreter reads them, swept with the tool by Shapely and
// measured against the region a pocket may cut (the outer shape less its
// islands). Shared by the tests that calculate pockets headless and on screen.
//
//     std::string blocks = pptest::IslandBlock("offset", r, false, true, rs274Output);
//     for (const pptest::IslandVerdict& v : pptest::JudgeIslands(region, 0.01, blocks)) ...
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gePoint.h"
#include "ppRs274Oracle.h"

namespace pptest {

// After the shapes, blocks of canonical moves, each headed "=== name r inlay
// clearing": one toolpath, its tool's radius, whether it is an inlay pocket (the
// allowed region is then the inlay boundary Shapely draws: out r, in 2r, out r)
// and whether it clears the region (else it keeps off the walls, as a
// V-carving's clearance does). Prints a line per block: its name, the swept area
// outside the allowed region grown by `tol`, how far the tool's edge reaches
// past the region at worst and, for the clearing blocks of one name together,
// the share of the allowed region left uncut (-1 for the others).
inline const std::string kIslandOracle = kReadCanonicalFeeds + R"(
blocks = []
for line in lines[2:]:
    if line.startswith('=== '):
        name, rb, inlay, clearing = line[4:].split()
        blocks.append([name, float(rb), inlay == '1', clearing == '1', []])
    elif blocks:
        blocks[-1][4].append(line)
cuts = {}
for name, rb, inlay, clearing, moves in blocks:
    allowed = region.buffer(rb, 32).buffer(-2 * rb, 32).buffer(rb, 32) if inlay else region
    paths = MultiLineString(read_feeds(moves))
    cut = paths.buffer(rb, 16)
    rest = box(-1000, -1000, 1000, 1000).difference(allowed)
    if clearing:
        cuts.setdefault(name, [allowed, []])[1].append(cut)
    print(name, cut.difference(allowed.buffer(tol, 8)).area, rb - rest.distance(paths), -1)
for name, (allowed, parts) in cuts.items():
    print(name, 0, 0, allowed.difference(unary_union(parts)).area / allowed.area)
)";

// A closed outline as Shapely text.
inline std::string PolygonText(const std::vector<gePoint2>& pts) {
    std::ostringstream s;
    s.precision(17);
    s << "Polygon([";
    for (const gePoint2& p : pts) s << "(" << p.x << ", " << p.y << "), ";
    s << "])";
    return s.str();
}

// One toolpath's interpreter output as a block for the judge (its name need
// not be unique: clearing blocks of one name are measured together).
inline std::string IslandBlock(const std::string& name, double r, bool inlay, bool clearing,
                               const std::string& canonical) {
    std::ostringstream head;
    head.precision(17);
    head << "=== " << name << ' ' << r << ' ' << inlay << ' ' << clearing << '\n';
    return head.str() + canonical + '\n';
}

// A line of the judge: `left` is -1 but on the summary line of a name's
// clearing blocks.
struct IslandVerdict {
    std::string name;
    double outside = 0, reach = 0, left = -1;
};

// The verdicts a line each, for a failure's message.
inline std::string VerdictsText(const std::vector<IslandVerdict>& verdicts) {
    std::ostringstream s;
    for (const IslandVerdict& v : verdicts) s << v.name << ' ' << v.outside << ' ' << v.reach << ' ' << v.left << '\n';
    return s.str();
}

// The verdicts on `blocks` against `region` (Shapely text), grown by `tol`;
// empty, with a test failure, when the judge did not run.
inline std::vector<IslandVerdict> JudgeIslands(const std::string& region, double tol, const std::string& blocks) {
    std::ostringstream shapes;
    shapes << "region = " << region << "; tol = " << tol << "; arc_step = 1";
    const tp::testing::ProcessResult judged = tp::testing::RunPython(kIslandOracle, shapes.str() + "\n0\n" + blocks);
    EXPECT_EQ(judged.exitCode, 0) << judged.out;
    std::vector<IslandVerdict> verdicts;
    if (judged.exitCode != 0) return verdicts;
    std::istringstream out(judged.out);
    for (IslandVerdict v; out >> v.name >> v.outside >> v.reach >> v.left;) verdicts.push_back(v);
    return verdicts;
}

}  // namespace pptest
