#pragma once
// The profile form's tests: the drilling tests' document (a 100 x 100 x 20 mm
// block, surface at Z 0), a model factory and the interpreter's reading of a
// profile toolpath's machine file (shipped RS-274 definition into LinuxCNC's
// rs274), with arcs sampled into points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "mcProfileToolpath.h"
#include "mcToolpath.h"
#include "tpTestSupport.h"
#include "uiDrillFormTestSupport.h"
#include "uiProfileMachineFormModel.h"

namespace uiProfileFormTestSupport {

struct CanonPoint {
    double x = 0, y = 0, z = 0;
    bool feed = false;  // reached by a feed (straight or arc), not a traverse
};

// Every point the machine passes, arcs sampled every 2 degrees, in order.
inline std::vector<CanonPoint> MachinePath(mcToolpath& toolpath, const std::string& folder) {
    std::vector<CanonPoint> path;
    CanonPoint at;
    std::istringstream lines(uiDrillFormTestSupport::InterpretedMoves(toolpath, folder, "profile"));
    for (std::string line; std::getline(lines, line);) {
        const bool traverse = line.find("STRAIGHT_TRAVERSE(") != std::string::npos;
        const bool straight = line.find("STRAIGHT_FEED(") != std::string::npos;
        const bool arc = line.find("ARC_FEED(") != std::string::npos;
        if (!traverse && !straight && !arc) continue;
        const char* args = line.c_str() + line.find('(') + 1;
        if (arc) {
            double ex, ey, cx, cy, z;
            int turn;
            if (std::sscanf(args, "%lf , %lf , %lf , %lf , %d , %lf", &ex, &ey, &cx, &cy, &turn, &z) != 6) continue;
            const double r = std::hypot(at.x - cx, at.y - cy);
            const double a0 = std::atan2(at.y - cy, at.x - cx);
            double a1 = std::atan2(ey - cy, ex - cx);
            const double twoPi = 2 * std::acos(-1.0);
            if (turn > 0) { while (a1 <= a0 + 1e-12) a1 += twoPi; }
            else { while (a1 >= a0 - 1e-12) a1 -= twoPi; }
            const int steps = std::max(2, static_cast<int>(std::fabs(a1 - a0) / (twoPi / 180)));
            for (int i = 1; i <= steps; ++i) {
                const double a = a0 + (a1 - a0) * i / steps;
                const double t = static_cast<double>(i) / steps;
                path.push_back({cx + r * std::cos(a), cy + r * std::sin(a), at.z + (z - at.z) * t, true});
            }
            at = {ex, ey, z, true};
            path.back() = at;
            continue;
        }
        CanonPoint p;
        if (std::sscanf(args, "%lf , %lf , %lf", &p.x, &p.y, &p.z) != 3) continue;
        p.feed = straight;
        path.push_back(p);
        at = p;
    }
    return path;
}

// The distinct Z levels of feed moves that stay level (to 1e-3), high to low.
inline std::vector<double> CutLevels(const std::vector<CanonPoint>& path) {
    std::vector<double> levels;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!path[i].feed || std::fabs(path[i].z - path[i - 1].z) > 1e-6) continue;
        bool known = false;
        for (double l : levels) known = known || std::fabs(l - path[i].z) < 1e-3;
        if (!known) levels.push_back(path[i].z);
    }
    std::sort(levels.begin(), levels.end(), std::greater<double>());
    return levels;
}

// The feed points at one Z level, as "x y" lines for an oracle.
inline std::string PointsAt(const std::vector<CanonPoint>& path, double z) {
    std::ostringstream out;
    out.precision(10);
    for (const CanonPoint& p : path)
        if (p.feed && std::fabs(p.z - z) < 1e-3) out << p.x << ' ' << p.y << '\n';
    return out.str();
}

// One Python start judges many cases (importing Shapely costs more than the
// judging): the program's output on the blocks, read back into `count` records.
template <class T, class Read>
std::vector<T> JudgeBlocks(const std::string& program, const std::string& blocks, std::size_t count, Read read) {
    const tp::testing::ProcessResult r = tp::testing::RunPython(program, blocks);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<T> out(count);
    std::istringstream lines(r.out);
    for (T& t : out) read(lines, t);
    return out;
}

class ProfileDocumentTest : public uiDrillFormTestSupport::DrillDocumentTest {
protected:
    void SetUp() override {
        DrillDocumentTest::SetUp();
        RegisterProfileFormEditingDialog(nullptr);
    }
    // A plain profile (or the mode's) with a 6 mm end mill, stepdown 3.
    static std::unique_ptr<uiProfileMachineFormModel> Profile(double cut, int side, int direction,
                                                              int mode = PROFILE_NORMAL, double stepdown = 3) {
        auto m = std::make_unique<uiProfileMachineFormModel>(mode);
        m->tool = uiDrillFormTestSupport::Cutter(6, stepdown);
        m->record.CutDepth = cut;
        if (mode == PROFILE_NORMAL) m->record.SetProfileSide(side);
        m->record.CutDirection = direction;
        m->RecalculatePasses();
        return m;
    }
};

}  // namespace uiProfileFormTestSupport
