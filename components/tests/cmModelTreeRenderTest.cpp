// Rendering the tree into a height field: heights against SciPy's linear grid
// interpolation through the inverse placements, combined per mode in NumPy;
// colours; and the same bytes whatever the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cmModelTreeTestTree.h"
#include "q3dTextureImage.h"
#include "tpArchiveBytes.h"
#include "tpTestSupport.h"
#include "utParallelRows.h"
#include "utProgressBar.h"

namespace unity_cmModelTreeRenderTest {

using tp::testing::ToHex;

namespace {

// One master relief as plain numbers. The same row feeds the tree in BuildScene and the Python
// side in Describe, so both work from identical floats. The height is a plain function pointer of
// column and row, which is why the lambdas below capture nothing.
struct MasterSpec {
    std::int32_t columns, rows;
    float cell;
    std::int32_t mode;
    float heightScale, base;
    float (*height)(std::int32_t, std::int32_t);
};

// One placed node. The order of the rows matters twice: a group must come before its children,
// because BuildScene looks the parent up among the nodes already made, and the oracle combines
// siblings in list order, where swapping an add and a highest could change the result.
struct NodeSpec {
    const char* name;
    int parent;        // index of the group spec, -1 for the root
    int master;        // -1 for a group
    std::int32_t mode;
    float heightScale, offset;
    double angle, scale, x, y;
};

const MasterSpec kMasters[] = {
    {24, 18, 0.25f, 2, 1.0f, 0.0f,
     [](std::int32_t c, std::int32_t r) { return float(1.0 + 0.5 * std::sin(c * 0.4) + 0.3 * std::cos(r * 0.5)); }},
    {20, 20, 0.3f, 0, 1.5f, 0.2f, [](std::int32_t c, std::int32_t r) { return float(0.8 + 0.04 * c - 0.03 * r); }},
};

// Two components in add inside a group in highest mode, then one top-level
// component in each of the other modes.
const NodeSpec kNodes[] = {
    {"G", -1, -1, 2, 1.0f, 0.1f, 10, 1.0, 0.5, 0.3},
    {"A", 0, 0, 0, 0.8f, 0.05f, 30, 1.2, 1.0, 0.5},
    {"B", 0, 1, 0, 1.0f, 0.0f, -20, 0.8, 2.5, 1.0},
    {"C", -1, 0, 1, 0.5f, 0.0f, 45, 0.9, -2.0, -1.0},
    {"D", -1, 1, 3, 1.0f, -0.3f, 0, 1.1, -3.5, 1.5},
    {"E", -1, 0, 4, 0.3f, 1.0f, 90, 0.5, 3.0, -2.0},
};

// The tree owns the nodes and the vector only points at them, so the pointers last as long as the
// scene. Entry i of each vector belongs to row i of kMasters or kNodes; Describe and the tests
// index by that.
struct Scene {
    cmModelTree tree;
    std::vector<utUuid> masters;
    std::vector<cmObjectNode*> nodes;
};

void BuildScene(Scene& s)
{
    for (const MasterSpec& m : kMasters) {
        auto master = cmTestMaster(m.columns, m.rows, m.cell, m.height, m.mode);
        master->SetHeightScale(m.heightScale);
        master->SetBaseHeight(m.base);
        s.masters.push_back(cmTestAddMaster(s.tree, std::move(master)));
    }
    for (const NodeSpec& n : kNodes) {
        // An empty id stands for the root. For a child the group's id is taken from the node built
        // earlier in this same loop.
        const utUuid group = n.parent < 0 ? utUuid{} : s.nodes[static_cast<std::size_t>(n.parent)]->GetId();
        const geMatrix3 place = cmTestPlace(n.angle, n.scale, n.x, n.y);
        cmObjectNode* node = nullptr;
        if (n.master < 0) {
            node = cmTestAddGroup(s.tree, n.name, group);
            node->SetTransform(place, false);
            node->SetCombineMode(n.mode);
        } else {
            node = cmTestAddInstance(s.tree, s.masters[static_cast<std::size_t>(n.master)], place, n.mode, n.name, group);
        }
        // Height scale and offset come after the placement, because the stored offset depends on
        // the scale in force. For A, 0.05 at scale 1.2 is kept as about 0.0417.
        node->SetHeightScale(n.heightScale);
        node->SetBaseHeight(n.offset);   // stored divided by xyScale
        s.nodes.push_back(node);
    }
    // Done once all nodes are placed and before anything is rendered, so that the bounds cover the
    // finished scene.
    s.tree.RecalculateBounds();
}

// A field over the scene: a gentle slope with a patch of no data.
std::unique_ptr<cmMeshModel> Field(std::int32_t columns, std::int32_t rows)
{
    // The cell shrinks as the columns grow, so a field of 4 to 3 proportions covers the same 12.8
    // by 9.6 area: 64 columns give cells of 0.2, 320 give 0.04. The origin below centres that area
    // on (0, 0).
    const float cell = 12.8f / static_cast<float>(columns);
    auto field = std::make_unique<cmMeshModel>(columns, rows, cell * columns, cell * rows);
    field->SetOrigin(-6.4f, -4.8f, 0.0f);
    for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c) {
            // Whole-number scaling to a 64 by 48 raster keeps the patch in one place at either
            // size. At 64 by 48 it is columns 5 to 9 and rows 30 to 35; at 320 by 240 it is
            // columns 25 to 49 and rows 150 to 179.
            const bool hole = c * 64 / columns >= 5 && c * 64 / columns < 10 && r * 48 / rows >= 30 && r * 48 / rows < 36;
            field->SetHeight(c, r, hole ? cmNoDataHeight : 0.3f + 0.05f * (c * cell - 6.4f));
        }
    return field;
}

std::string Matrix(const geMatrix3& m)
{
    std::ostringstream o;
    // Seventeen significant digits bring a double back unchanged when Python parses it, so the
    // placements add no rounding difference to the comparison.
    o.precision(17);
    // Only the two upper rows are taken from the matrix. The last is written as 0, 0, 1, as it is
    // for any affine placement, and makes the matrix square so that it can be inverted.
    o << "[[" << m[0].x << "," << m[0].y << "," << m[0].z << "],[" << m[1].x << "," << m[1].y << "," << m[1].z
      << "],[0,0,1]]";
    return o.str();
}

// The scene and the field as a Python literal.
std::string Describe(const Scene& s, const cmMeshModel& field)
{
    std::ostringstream o;
    o.precision(17);
    // Heights travel as the hex of their raw bytes, not as decimals, so they arrive bit for bit,
    // the no-data value included. The oracle decodes them as little-endian 4-byte floats.
    o << "{'field': {'columns': " << field.GetColumns() << ", 'rows': " << field.GetRows()
      << ", 'cx': " << field.GetCellX() << ", 'cy': " << field.GetCellY() << ", 'ox': " << field.GetOriginX()
      << ", 'oy': " << field.GetOriginY() << ", 'heights': '"
      << ToHex(field.GetHeights(), sizeof(float) * static_cast<std::size_t>(field.GetColumns()) * field.GetRows())
      << "'}, 'masters': [";
    // Masters are described from their specs with raw heights. Scale and base go along as separate
    // numbers, because the oracle has to apply them itself to be an independent check.
    for (const MasterSpec& m : kMasters) {
        std::vector<float> h;
        // Rows outside, columns inside: the oracle reshapes the list to rows by columns, so the
        // other nesting would give it a scrambled relief.
        for (std::int32_t r = 0; r < m.rows; ++r)
            for (std::int32_t c = 0; c < m.columns; ++c) h.push_back(m.height(c, r));
        o << "{'columns': " << m.columns << ", 'rows': " << m.rows << ", 'cell': " << m.cell << ", 'mode': " << m.mode
          << ", 'hs': " << m.heightScale << ", 'base': " << m.base << ", 'heights': '"
          << ToHex(h.data(), h.size() * sizeof(float)) << "'},";
    }
    o << "], 'nodes': [";
    for (std::size_t i = 0; i < std::size(kNodes); ++i) {
        const NodeSpec& n = kNodes[i];
        // The oracle goes through the group's inverse first and the child's afterwards, so the
        // matrix given for a grouped node has to lead into its group's space and not straight into
        // the world.
        o << "{'parent': " << n.parent << ", 'master': " << n.master << ", 'mode': " << n.mode
          << ", 'hs': " << n.heightScale << ", 'offset': " << n.offset
          << ", 'toWorld': " << Matrix(s.nodes[i]->GetToWorld()) << "},";
    }
    o << "]}";
    return o.str();
}

// The oracle: each master a RegularGridInterpolator over its cell corners; each
// node's local points through the inverse of its placement (and its group's);
// the modes in NumPy with NaN for no data. Cells whose point lies within a
// hair of a master's edge (where the relief holds its last row or the box test
// decides) are left out.
const char* const kOracle = R"(
import sys, ast, numpy as np
from scipy.interpolate import RegularGridInterpolator
d = ast.literal_eval(sys.stdin.read())
f = d['field']
rows, cols = f['rows'], f['columns']
below = np.frombuffer(bytes.fromhex(f['heights']), '<f4').reshape(rows, cols).astype(np.float64)
below = np.where(below == 9999999.0, np.nan, below)
PX, PY = np.meshgrid(f['ox'] + np.arange(cols) * f['cx'], f['oy'] + np.arange(rows) * f['cy'])
EPS = 1e-3
unsure = np.zeros(PX.shape, bool)

def xy_scale(M):
    a = M @ np.array([0.7071, 0.7071, 1.0]); b = M @ np.array([0.0, 0.0, 1.0])
    return float(np.hypot(a[0] - b[0], a[1] - b[1]))

def combine(under, c, mode, scale, offset):
    has = ~np.isnan(c); r = c * scale + offset; nb = np.isnan(under)
    out = {0: np.where(nb, r, under + r), 1: np.where(nb, -r, under - r),
           2: np.where(nb | (under < r), r, under), 3: np.where(nb | (under > r), r, under),
           4: np.where(nb, np.nan, under * r)}[mode]
    return np.where(has, out, under)

masters = []
for m in d['masters']:
    h = np.frombuffer(bytes.fromhex(m['heights']), '<f4').reshape(m['rows'], m['columns']).astype(np.float64)
    x0 = -m['columns'] * m['cell'] / 2; y0 = -m['rows'] * m['cell'] / 2
    xs = x0 + np.arange(m['columns']) * m['cell']; ys = y0 + np.arange(m['rows']) * m['cell']
    m['rgi'] = RegularGridInterpolator((ys, xs), h, bounds_error=False, fill_value=np.nan)
    m['hull'] = (xs[0], ys[0], xs[-1], ys[-1])
    m['box'] = (x0, y0, x0 + m['columns'] * m['cell'], y0 + m['rows'] * m['cell'])
    masters.append(m)

nodes = d['nodes']
for n in nodes: n['M'] = np.array(n['toWorld'], dtype=float)

def node_height(i, px, py, under):
    global unsure
    n = nodes[i]
    inv = np.linalg.inv(n['M'])
    lx = inv[0, 0] * px + inv[0, 1] * py + inv[0, 2]
    ly = inv[1, 0] * px + inv[1, 1] * py + inv[1, 2]
    s = xy_scale(n['M'])
    if n['master'] < 0:
        h = np.full(px.shape, np.nan)
        for j, c in enumerate(nodes):
            if c['parent'] == i: h = node_height(j, lx, ly, h)
        return combine(under, h * s, n['mode'], n['hs'], n['offset'])
    m = masters[n['master']]
    bx0, by0, bx1, by1 = m['box']; hx0, hy0, hx1, hy1 = m['hull']
    near_box = (lx > bx0 - EPS) & (lx < bx1 + EPS) & (ly > by0 - EPS) & (ly < by1 + EPS)
    interior = (lx > hx0 + EPS) & (lx < hx1 - EPS) & (ly > hy0 + EPS) & (ly < hy1 - EPS)
    unsure = unsure | (near_box & ~interior)
    c = m['rgi']((ly, lx))
    answer = combine(np.full(px.shape, np.nan), c, m['mode'], m['hs'], m['base'])
    return combine(under, answer * s, n['mode'], n['hs'], n['offset'])

h = below.copy()
for i, n in enumerate(nodes):
    if n['parent'] < 0: h = node_height(i, PX, PY, h)
out = np.where(np.isnan(h), 9999999.0, h)
print(out.astype('<f4').tobytes().hex())
print(unsure.astype('<u1').tobytes().hex())
)";

// Takes two digits at a time and drops a single character left at the end. That is how the line
// break after the oracle's last line disappears: "0aff" with a line break has five characters and
// gives the two bytes 0x0A and 0xFF.
std::vector<std::uint8_t> Bytes(const std::string& hex)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

TEST(cmModelTreeRender, HeightsMatchLinearInterpolationThroughTheInversePlacements)
{
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    Scene scene;
    BuildScene(scene);
    auto field = Field(64, 48);
    // Taken before the render, which changes the field in place. Described afterwards, the result
    // would be handed to the oracle as the height below.
    const std::string description = Describe(scene, *field);
    std::vector<std::uint16_t> owners(64 * 48);
    // The map only points into the vector, so the vector must have 64 * 48 = 3072 entries and
    // outlive the render.
    cmOwnerMap map{64, 48, owners.data()};
    ASSERT_TRUE(scene.tree.RenderTree(field.get(), nullptr, &map, false, nullptr));

    const auto result = tp::testing::RunPython(kOracle, description);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    // The oracle prints two lines: first the heights, four bytes a cell, then one byte a cell
    // telling whether the cell is too close to an edge to be judged.
    const std::size_t newline = result.out.find('\n');
    const std::vector<std::uint8_t> expectedBytes = Bytes(result.out.substr(0, newline));
    const std::vector<std::uint8_t> unsure = Bytes(result.out.substr(newline + 1));
    ASSERT_EQ(expectedBytes.size(), 4u * 64 * 48);
    ASSERT_EQ(unsure.size(), 64u * 48);
    std::size_t compared = 0, withData = 0;
    for (std::size_t i = 0; i < unsure.size(); ++i) {
        if (unsure[i]) continue;
        float expected;
        // Copied byte by byte because the buffer holds plain bytes with no promise of float
        // alignment.
        std::memcpy(&expected, expectedBytes.data() + 4 * i, 4);
        const float h = field->GetHeights()[i];
        ++compared;
        // If either side has no data the two must be equal exactly. A hole on one side only
        // therefore fails here, and the tolerance below is left for real heights.
        if (!cmHasData(expected) || !cmHasData(h)) {
            EXPECT_EQ(h, expected) << "cell " << i;
            continue;
        }
        ++withData;
        EXPECT_NEAR(h, expected, 1e-4) << "cell " << i;
    }
    // Most cells are decided, and the components cover a good part of them.
    EXPECT_GT(compared, unsure.size() * 8 / 10);
    EXPECT_GT(withData, compared / 2);
    std::size_t owned = 0;
    for (const std::uint16_t o : owners) owned += o != cmNoOwner;
    // At least some owners must have been written: more than 3072 / 5 = 614 cells have to name a
    // component.
    EXPECT_GT(owned, owners.size() / 5);
}

TEST(cmModelTreeRender, TheSameBytesOnOneAndEightThreads)
{
    std::vector<float> heights[2];
    std::vector<std::uint16_t> owners[2];
    std::vector<std::uint32_t> texels[2];
    const std::int32_t threads[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
        // The thread count holds until the end of the loop body, so scene, render and read-back of
        // one run all happen under it.
        const utScopedParallelThreads scoped(threads[run]);
        Scene scene;
        BuildScene(scene);
        for (const std::size_t i : {1, 3}) {   // A and C in colours of their own
            // The shift is worked out in whole numbers: i = 1 gives 4 and the colour 0x000FF0, i =
            // 3 gives 12 and 0x0FF000. The last check of the test looks for the second one.
            scene.nodes[i]->SetColour(0x0000FF << (8 * i / 2));
            ASSERT_TRUE(scene.nodes[i]->SetColourMode(1));
        }
        auto field = Field(320, 240);
        q3dTextureImage texture(320, 240);
        texture.Fill(0x102030);
        owners[run].assign(320 * 240, 0);
        cmOwnerMap map{320, 240, owners[run].data()};
        ASSERT_TRUE(scene.tree.RenderTree(field.get(), &texture, &map, false, nullptr));
        // Copied out because the field is gone after this run, while the comparison needs both
        // runs side by side.
        heights[run].assign(field->GetHeights(), field->GetHeights() + 320 * 240);
        for (std::int32_t r = 0; r < 239; ++r)   // the last row and column are never read back
            for (std::int32_t c = 0; c < 319; ++c) texels[run].push_back(texture.GetTexelColour(c, r));
    }
    // Compares bits and not values, so even a zero of the other sign would count as a difference
    // between the thread counts.
    EXPECT_EQ(std::memcmp(heights[0].data(), heights[1].data(), heights[0].size() * sizeof(float)), 0);
    EXPECT_EQ(owners[0], owners[1]);
    EXPECT_EQ(texels[0], texels[1]);
    // Two untouched textures would also be equal, so this makes sure that a component's colour did
    // reach the texels.
    EXPECT_NE(std::count(texels[0].begin(), texels[0].end(), 0x0FF000u), 0);   // C's colour came back
}

TEST(cmModelTreeRender, InstancesAnswerTheirMasterOnlyInsideAPass)
{
    cmModelTree tree;
    // The last argument is the master's own combine mode, separate from the mode 0 given to its
    // instance below.
    const utUuid multiply = cmTestAddMaster(tree, cmTestMaster(4, 4, 0.5f, [](auto, auto) { return 2.0f; }, 4));
    const utUuid flat = cmTestAddMaster(tree, cmTestFlatMaster(1.5f));
    cmInstanceNode* m = cmTestAddInstance(tree, multiply, IdentityMatrix2D(), 0, "m");
    cmInstanceNode* f = cmTestAddInstance(tree, flat, IdentityMatrix2D(), 0, "f");
    tree.RecalculateBounds();
    const gePoint2 p(0.1, 0.1);
    const cmCellIndex cell;
    EXPECT_EQ(f->GetHeightAtPoint(p, 0.25f, nullptr, false, false, cell), 0.25f);   // no pass: below
    tree.GetRoot().BeginRender();
    // A master in multiply mode combines onto no data: nothing to add.
    EXPECT_EQ(m->GetHeightAtPoint(p, 0.25f, nullptr, false, false, cell), 0.25f);
    // Inside the pass the flat master's 1.5 is added to the height below: 0.25 + 1.5 = 1.75.
    EXPECT_NEAR(f->GetHeightAtPoint(p, 0.25f, nullptr, false, false, cell), 1.75f, 1e-4);
    tree.GetRoot().EndRender();
    // Ending the pass takes the master's answer away again, so the instance falls back to the
    // height below, as it did before the pass.
    EXPECT_EQ(f->GetHeightAtPoint(p, 0.25f, nullptr, false, false, cell), 0.25f);
}

TEST(cmModelTreeRender, ColoursFollowTheColourModes)
{
    constexpr std::uint32_t kBelow = 0x112233, kOwn = 0x0000FF, kMaster = 0x00FF00;
    // The colour variable starts out as kBelow, so a reported value of kBelow means that the
    // instance left it alone.
    struct Case {
        const char* name;
        std::int32_t instanceMode;   // colour mode of the instance
        std::int32_t combine;
        float below;
        std::uint32_t reported;
    };
    // The flat master is 1.0 high. In the third case 1.0 loses against 5.0 in highest mode, so the
    // instance does not provide the height and does not give its colour either.
    const Case cases[] = {
        {"own colour", 1, 0, 0.0f, kOwn},
        {"material keeps the colour below", 0, 0, 0.0f, kBelow},
        {"lower than below in highest: nothing reported", 1, 2, 5.0f, kBelow},
        {"multiply never reports", 1, 4, 2.0f, kBelow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cmModelTree tree;
        auto master = cmTestFlatMaster(1.0f);
        // The master gets a colour different from both others, so one that came through from the
        // master would show up as 0x00FF00 and fail the case.
        master->SetColour(kMaster);
        master->SetColourMode(1);
        const utUuid id = cmTestAddMaster(tree, std::move(master));
        cmInstanceNode* instance = cmTestAddInstance(tree, id, IdentityMatrix2D(), c.combine, "i");
        instance->SetColour(kOwn);
        EXPECT_TRUE(instance->SetColourMode(c.instanceMode));
        tree.RecalculateBounds();
        // Needed because an instance outside a pass returns the height below without asking its
        // master, and no colour could then be reported.
        tree.GetRoot().BeginRender();
        std::uint32_t colour = kBelow;
        instance->GetHeightAtPoint(gePoint2(0.1, 0.1), c.below, &colour, false, false, cmCellIndex{});
        tree.GetRoot().EndRender();
        EXPECT_EQ(colour, c.reported);
    }
}

namespace {
// Cancels by counting SetPercent calls. Started with 3, it answers true, true and then false, and
// from that call on IsCancelled is true. Step and SetText do not count.
class CancelAfter : public utProgressBar {
public:
    explicit CancelAfter(int rows) : rows_(rows) {}
    bool SetPercent(int) override { return --rows_ > 0; }
    bool Step() override { return true; }
    bool IsCancelled() override { return rows_ <= 0; }
    bool SetText(const std::string&, bool) override { return true; }

private:
    int rows_;
};
}  // namespace

TEST(cmModelTreeRender, ACancelledPassAnswersFalseAndDropsTheCachedMasters)
{
    const utScopedParallelThreads oneThread(1);   // progress after every row
    Scene scene;
    BuildScene(scene);
    auto field = Field(64, 48);
    CancelAfter cancel(3);
    // With one thread the third progress report stops the render, long before the field's 48 rows
    // are done.
    EXPECT_FALSE(scene.tree.RenderTree(field.get(), nullptr, nullptr, false, &cancel));
    // Outside a pass an instance answers the height below again.
    const gePoint2 p(1.0, 0.5);
    const cmObjectNode& a = *scene.nodes[1];
    // Node 1 is A, which sits inside group G, so this also shows that the end of the pass reaches
    // nested instances after a cancel.
    EXPECT_EQ(a.GetHeightAtPoint(p, 0.125f, nullptr, false, false, cmCellIndex{}), 0.125f);
    EXPECT_FALSE(scene.tree.RenderTree(nullptr, nullptr, nullptr, false, nullptr));
}

TEST(cmModelTreeRender, TexelsGoInAsColoursBelowAndReportedColoursComeBack)
{
    constexpr std::uint32_t kRed = 0x0000FF;
    cmModelTree tree;
    const utUuid master = cmTestAddMaster(tree, cmTestFlatMaster(1.0f));
    // The two instances of one master stand 4 apart. Cell 2 at x = 3 therefore hits the material
    // instance at the same local point, x = -1, as cell 0 hits `own`, and the two differ only in
    // how they are coloured.
    cmInstanceNode* own = cmTestAddInstance(tree, master, cmTestPlace(0, 1, 0, 0), 0, "own");
    own->SetColour(kRed);
    ASSERT_TRUE(own->SetColourMode(1));
    // Made after the master took mode 1 from `own`, so set back to the material.
    ASSERT_TRUE(cmTestAddInstance(tree, master, cmTestPlace(0, 1, 4, 0), 0, "material")->SetColourMode(0));
    tree.RecalculateBounds();
    cmMeshModel field(4, 1, 8.0f, 2.0f);   // cells at x = -1, 1 (on the relief's far edge: no data), 3, 5
    field.SetOrigin(-1.0f, 0.0f, 0.0f);
    q3dTextureImage texture(4, 1);
    texture.Fill(0x112233);
    std::vector<std::uint16_t> owners(4);
    cmOwnerMap map{4, 1, owners.data()};
    ASSERT_TRUE(tree.RenderTree(&field, &texture, &map, false, nullptr));
    EXPECT_EQ(texture.GetTexelColour(0, 0), kRed);
    EXPECT_EQ(texture.GetTexelColour(1, 0), 0x112233u);   // no component
    EXPECT_EQ(texture.GetTexelColour(2, 0), 0x112233u);   // material keeps the texel
    // The material instance leaves the texel alone but still raises the relief, so colour and
    // height are decided separately.
    EXPECT_NEAR(field.GetHeight(2, 0), 1.0f, 1e-4);

    // Half a pixel a cell: cells 0 and 1 share pixel 0, whatever the threads.
    for (const std::int32_t threads : {1, 8}) {
        const utScopedParallelThreads scoped(threads);
        cmMeshModel tall(4, 8, 8.0f, 2.0f);
        tall.SetOrigin(-1.0f, -1.0f, 0.0f);
        q3dTextureImage coarse(3, 5);
        coarse.SetTargetSize(4, 8);
        // The image has 3 pixels for 4 cells across, 0.75, and 5 for 8 down, 0.625. The scale is
        // the smaller of the two and serves both directions: cell 1 falls at 0.625, still in pixel
        // 0, and cell 2 at 1.25, in pixel 1.
        ASSERT_EQ(coarse.GetScale(), 0.625f);
        coarse.Fill(0x112233);
        ASSERT_TRUE(tree.RenderTree(&tall, &coarse, nullptr, false, nullptr));
        // Cell 1 has no component but shares this pixel with cell 0. It must not write its own
        // colour below over the red, whichever of them is handled last.
        EXPECT_EQ(coarse.GetTexelColour(0, 0), kRed);
        EXPECT_EQ(coarse.GetTexelColour(2, 0), 0x112233u);
    }
}

}  // namespace unity_cmModelTreeRenderTest
