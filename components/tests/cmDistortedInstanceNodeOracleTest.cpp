// The distorted field through a curved envelope against SciPy: the master's
// corners are mapped into the envelope (the envelope mapping is tested on its
// own), SciPy's linear interpolation over the mapped points, with the heights
// scaled by the square root of the area ratio of the cells' triangles that NumPy
// works out itself, gives the field a second time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cmDistortedInstanceNode.h"
#include "cmDistortedInstanceTestScene.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "tpArchiveBytes.h"
#include "tpTestSupport.h"

namespace unity_cmDistortedInstanceNodeOracleTest {

using tp::testing::ToHex;

namespace {

constexpr std::int32_t kColumns = 100, kRows = 60;
constexpr float kCell = 0.2f;
constexpr double kTop = 3.0;   // the hill's height

// A smooth hill (no kink for the two triangulations to disagree on).
float Hill(std::int32_t column, std::int32_t row)
{
    const double x = (column - kColumns / 2) * kCell, y = (row - kRows / 2) * kCell;
    return static_cast<float>(kTop * std::exp(-(x * x + y * y) / 16.0));
}

// The master's corners mapped into the envelope, their heights and the field, as a
// Python literal.
std::string Describe(const cmDistortedInstanceNode& node, const cmMeshModel& relief, const cmMeshModel& field)
{
    std::vector<double> mapped;
    std::vector<float> heights;
    for (std::int32_t r = 0; r < relief.GetRows(); ++r)
        for (std::int32_t c = 0; c < relief.GetColumns(); ++c) {
            const gePoint2 local(relief.GetOriginX() + c * static_cast<double>(relief.GetCellX()),
                                 relief.GetOriginY() + r * static_cast<double>(relief.GetCellY()));
            gePoint3 out;
            node.GetDistorter()->MapPoint(out, gePoint3(node.GetMasterToUnit() * local, 0.0));
            mapped.push_back(out.x);
            mapped.push_back(out.y);
            heights.push_back(relief.GetHeight(c, r));
        }
    std::ostringstream o;
    o.precision(17);
    o << "{'columns': " << relief.GetColumns() << ", 'rows': " << relief.GetRows()
      << ", 'cellX': " << relief.GetCellX() << ", 'cellY': " << relief.GetCellY()
      << ", 'mapped': '" << ToHex(mapped.data(), mapped.size() * sizeof(double)) << "', 'heights': '"
      << ToHex(heights.data(), heights.size() * sizeof(float)) << "', 'field': {'columns': " << field.GetColumns()
      << ", 'rows': " << field.GetRows() << ", 'cx': " << field.GetCellX() << ", 'cy': " << field.GetCellY()
      << ", 'ox': " << field.GetOriginX() << ", 'oy': " << field.GetOriginY() << ", 'heights': '"
      << ToHex(field.GetHeights(), sizeof(float) * static_cast<std::size_t>(field.GetColumns()) * field.GetRows())
      << "'}}";
    return o.str();
}

// Prints the largest difference over the cells at least two cells inside the
// mapped master (griddata fills the convex hull, the arch's sag included), the
// number of such cells, how many of them have no data in the field, and the
// height factor.
const char* const kOracle = R"(
import sys, ast, numpy as np
from scipy.interpolate import griddata
from shapely.geometry import Polygon
from shapely.vectorized import contains
d = ast.literal_eval(sys.stdin.read())
cols, rows = d['columns'], d['rows']
P = np.frombuffer(bytes.fromhex(d['mapped']), '<f8').reshape(rows, cols, 2)
H = np.frombuffer(bytes.fromhex(d['heights']), '<f4').reshape(rows, cols).astype(np.float64)
A, B, C, D = P[:-1, :-1], P[:-1, 1:], P[1:, 1:], P[1:, :-1]
def area(p, q, s):
    return 0.5 * np.abs((q[..., 0] - p[..., 0]) * (s[..., 1] - p[..., 1]) - (q[..., 1] - p[..., 1]) * (s[..., 0] - p[..., 0]))
after = area(A, B, C).sum() + area(A, C, D).sum()
before = (rows - 1) * (cols - 1) * d['cellX'] * d['cellY']
k = np.sqrt(after / before)
f = d['field']
X, Y = np.meshgrid(f['ox'] + (np.arange(f['columns']) + 0.5) * f['cx'], f['oy'] + (np.arange(f['rows']) + 0.5) * f['cy'])
want = griddata(P.reshape(-1, 2), H.ravel() * k, (X, Y), method='linear')
got = np.frombuffer(bytes.fromhex(f['heights']), '<f4').reshape(f['rows'], f['columns']).astype(np.float64)
ring = np.concatenate([P[0, :], P[:, -1], P[-1, ::-1], P[::-1, 0]])
region = Polygon(ring).buffer(-2 * max(f['cx'], f['cy']))
inside = contains(region, X, Y) & ~np.isnan(want)
holes = inside & (got == 9999999.0)
ok = inside & ~holes
print(float(np.max(np.abs(got[ok] - want[ok]))), int(inside.sum()), int(holes.sum()), float(k))
)";

}  // namespace

TEST(cmDistortedInstanceOracle, ACurvedEnvelopeMatchesLinearInterpolationOfTheMappedCorners)
{
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    TP_REQUIRE_PYTHON_MODULE("shapely");
    cmDistortScene scene(kColumns, kRows, kCell, Hill, cmTestPlace(15, 1, 2, 1), 0.1);
    ASSERT_NE(scene.node, nullptr);
    const auto arch = cmTestArchDistorter(-12, -7, 26, 14);
    ASSERT_TRUE(scene.node->SetDistorter(arch.get()));
    const cmMeshModel* field = scene.node->GetDistortedField();
    ASSERT_NE(field, nullptr);
    const auto* master = dynamic_cast<const cmModelNode*>(scene.node->GetMaster());
    ASSERT_NE(master, nullptr);

    const auto result = tp::testing::RunPython(kOracle, Describe(*scene.node, *master->GetRelief(), *field));
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream in(result.out);
    double worst = 0.0, scale = 0.0;
    std::int64_t inside = 0, holes = 0;
    ASSERT_TRUE(in >> worst >> inside >> holes >> scale) << result.out;
    EXPECT_EQ(holes, 0) << result.out;
    EXPECT_GT(inside, 15000);   // most of the master's image at 0.1 a cell
    EXPECT_LT(worst, 0.01 * kTop * scale);
    // The factor is far enough from 1 that leaving it out would show above.
    EXPECT_GT(std::fabs(scale - 1.0), 0.02);
}

}  // namespace unity_cmDistortedInstanceNodeOracleTest
