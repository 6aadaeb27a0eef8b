// The tool the progress monitor draws while a simulation cuts: the tool's own
// side outline down to the depth of the cut, as wide at its top as the tool cuts.
#include "mcToolpathProgressMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "../../geometry/tests/q3dRecordingView.h"
#include "../../tools/tests/mcTestJob.h"
#include "../../tools/tests/mcToolTestSupport.h"
#include "mcToolKinds.h"
#include "utRecordingShell.h"

namespace unity_mcToolpathProgressMonitorTest {

using namespace mctest;

namespace {

// Keeps every outline it is asked to draw, and where.
class OutlineSink : public q3dRecordingView {
public:
    std::vector<std::vector<gePoint2>> outlines;
    std::vector<gePoint3> places;
    q3dPixelRect DrawToolOutline(const std::vector<gePoint2>& outline, const gePoint3& at) override {
        outlines.push_back(outline);
        places.push_back(at);
        return q3dRecordingView::DrawToolOutline(outline, at);
    }
};

TEST(mcToolpathProgressMonitorOutline, TheOutlineReachesTheToolsWidthAtTheDepthOfTheCut) {
    mcTestJob job;
    mcEndMillTool endMill(Data(true, 6));
    mcVBitTool vBit(90.0, Data(true, 12));
    mcBallNoseTool ball(Data(true, 6));
    struct Case {
        const char* name;
        mcTool* tool;
        bool jobInMM;
        double depth;                         // below the top at z 0, in the job's units
        std::function<double(double)> width;  // the tool's width at a height above its tip
        double tol;
    };
    const auto flat = [](double) { return 3.0; };
    const Case cases[] = {
        {"end mill, shallow", &endMill, true, 1.0, flat, 1e-3},
        {"end mill, deep", &endMill, true, 4.0, flat, 1e-3},
        {"end mill in an inch job", &endMill, false, 0.1, [](double) { return 3.0 / 25.4; }, 1e-5},
        {"90-degree V-bit, shallow", &vBit, true, 1.0, [](double h) { return h; }, 1e-3},
        {"90-degree V-bit, deep", &vBit, true, 4.0, [](double h) { return h; }, 1e-3},
        {"V-bit below its cone", &vBit, true, 9.0, [](double h) { return std::min(h, 6.0); }, 1e-3},
        // A ball's width comes from the tool's table of its flattened arc, which
        // runs up to about a hundredth of a millimetre inside the sphere.
        {"ball nose", &ball, true, 1.5, [](double h) { return std::sqrt(9.0 - (3.0 - h) * (3.0 - h)); }, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutlineSink view;
        mcToolpathProgressMonitor monitor(c.tool, nullptr, 0.0f, &view, 100, true, "t", 100, 0, nullptr, nullptr,
                                          c.jobInMM);
        const gePoint3 tip{2.0, 3.0, -c.depth};
        monitor.CutAt(tip, 1.0);
        ASSERT_EQ(view.outlines.size(), 1u);
        EXPECT_EQ(view.places[0], tip);
        const std::vector<gePoint2>& outline = view.outlines[0];
        ASSERT_GE(outline.size(), 2u);
        EXPECT_EQ(outline.front(), (gePoint2{0, 0}));   // from the axis at the tip
        const double tol = c.tol;
        EXPECT_NEAR(outline.back().y, c.depth, tol);
        EXPECT_NEAR(outline.back().x, c.width(c.depth), tol);
        for (std::size_t i = 1; i < outline.size(); ++i) {
            const gePoint2& p = outline[i];
            EXPECT_GE(p.y, outline[i - 1].y) << i;
            EXPECT_LE(p.y, c.depth + tol) << i;
            // Near a ball's tip its tabulated width bends too fast to compare.
            if (p.y >= 0.1 * c.depth) {
                EXPECT_NEAR(p.x, c.width(p.y), tol) << i << " at height " << p.y;
            }
        }
    }
}

TEST(mcToolpathProgressMonitorOutline, AToolAtOrAboveTheTopShowsOnlyItsTip) {
    mcTestJob job;
    mcEndMillTool endMill(Data(true, 6));
    OutlineSink view;
    mcToolpathProgressMonitor monitor(&endMill, nullptr, 0.0f, &view, 100, true, "t", 100, 0, nullptr, nullptr, true);
    EXPECT_EQ(monitor.ToolOutline(-2.0), (std::vector<gePoint2>{{0, 0}, {3, 0}}));
    EXPECT_EQ(monitor.ToolOutline(std::nan("")), (std::vector<gePoint2>{{0, 0}, {3, 0}}));
    // A stray depth draws no more than the profile has corners.
    EXPECT_LE(monitor.ToolOutline(1e300).size(), 8u);
}

TEST(mcToolpathProgressMonitorBar, ThePercentageStaysWithinTheBarWhateverThePosition) {
    mcTestJob job;
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    mcEndMillTool endMill(Data(true, 6));
    {
        // A total of 0 counts as 1: a cut length of kilometres is far past it.
        mcToolpathProgressMonitor monitor(&endMill, nullptr, 0.0f, nullptr, 0, false, "Cut", 0.0, 0, nullptr);
        for (const double position : {0.5, 1e12, -1e12, std::nan(""), 3e9})
            EXPECT_TRUE(monitor.SetProgress(position));
    }
    const auto bars = shell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].percents, (std::vector<int>{50, 100, 0, 100}));
}

}  // namespace

}  // namespace unity_mcToolpathProgressMonitorTest
