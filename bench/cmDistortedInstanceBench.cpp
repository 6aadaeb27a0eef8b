// Rebuilding a distorted instance: a 1000 x 1000 master of sine hills bent into a
// curved four-sided envelope (a band between two sagging arcs) at the master's
// own cell size, against a reference written here that maps the same corners and
// rasterises the same triangles one after another with the plain serial
// RasteriseTriangle on one thread, then scales by the same area ratio. The ratio
// of the two in one run is the figure to watch: at most 1.3 on one thread (the
// cost of the atomic maximum), at most 0.4 on four (taskset -c 2-5).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cmDistortedInstanceNode.h"
#include "cmInstanceNode.h"
#include "cmMeshModel.h"
#include "cmModelNode.h"
#include "cmModelTree.h"
#include "geMatrix.h"
#include "utParallelRows.h"
#include "vdContour.h"
#include "vdEnvelopeDistorter.h"

namespace {

constexpr std::int32_t kMasterCells = 1000;
constexpr float kMasterCell = 0.05f;   // 50 x 50 units
constexpr double kFieldCell = 0.05;

struct Scene {
    cmModelTree tree;
    cmDistortedInstanceNode* node = nullptr;
    const cmMeshModel* relief = nullptr;

    Scene()
    {
        auto relief0 = std::make_unique<cmMeshModel>(kMasterCells, kMasterCells, kMasterCells * kMasterCell,
                                                     kMasterCells * kMasterCell);
        for (std::int32_t r = 0; r < kMasterCells; ++r)
            for (std::int32_t c = 0; c < kMasterCells; ++c)
                relief0->SetHeight(c, r, static_cast<float>(1.5 + std::sin(c * 0.03) * std::cos(r * 0.05)));
        relief0->SetOrigin(-kMasterCells * kMasterCell / 2, -kMasterCells * kMasterCell / 2, 0.0f);
        relief = relief0.get();
        std::unique_ptr<cmObjectNode> master = std::make_unique<cmModelNode>(std::move(relief0), 0, "hills");
        const utUuid id = master->GetId();
        tree.AddMaster(master);
        auto instance = std::make_unique<cmInstanceNode>(id, &tree);
        cmInstanceNode* source = instance.get();
        std::unique_ptr<cmObjectNode> owned = std::move(instance);
        tree.AddNode(owned, true);
        auto distorted = std::make_unique<cmDistortedInstanceNode>(*source, kFieldCell);
        node = distorted.get();
        owned = std::move(distorted);
        tree.AddNode(owned, true);

        // A band 60 wide and 30 high whose sides sag by a fifth of their chord.
        constexpr double kBulge = 0.4;
        vdContour envelope(1e-6);
        envelope.AppendPoint(-30, -15);
        envelope.ArcTo(gePoint2(30, -15), kBulge);
        envelope.LineTo(gePoint2(30, 15));
        envelope.ArcTo(gePoint2(-30, 15), -kBulge);
        envelope.LineTo(gePoint2(-30, -15));
        const vdEnvelopeDistorter arch(&envelope, 0, 1, 2, 3, 100);
        node->SetDistorter(&arch);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Rebuild(benchmark::State& state)
{
    Scene& scene = TheScene();
    const utScopedParallelThreads threads(static_cast<std::int32_t>(state.range(0)));
    for (auto _ : state) {
        const bool built = scene.node->Rebuild();
        benchmark::DoNotOptimize(built);
    }
    state.counters["cells"] = static_cast<double>(scene.node->GetDistortedField()->GetColumns()) *
                              scene.node->GetDistortedField()->GetRows();
}
BENCHMARK(Rebuild)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same field made serially: every corner mapped, each cell's triangles by the
// same data rules written with RasteriseTriangle (keep higher), then scaled.
void SerialReference(benchmark::State& state)
{
    Scene& scene = TheScene();
    const cmMeshModel& relief = *scene.relief;
    const vdEnvelopeDistorter& distorter = *scene.node->GetDistorter();
    const geMatrix3 toUnit = scene.node->GetMasterToUnit();
    const geBox2 box = distorter.EnvelopeBoundingBox();
    const auto columns = static_cast<std::int32_t>(std::round(box.XLength() / kFieldCell));
    const auto rows = static_cast<std::int32_t>(std::round(box.YLength() / kFieldCell));
    auto corner = [&](std::int32_t c, std::int32_t r) {
        const gePoint2 local(relief.GetOriginX() + c * static_cast<double>(relief.GetCellX()),
                             relief.GetOriginY() + r * static_cast<double>(relief.GetCellY()));
        gePoint3 out;
        distorter.MapPoint(out, gePoint3(toUnit * local, relief.GetHeight(c, r)));
        return out;
    };
    auto area = [](const gePoint3& a, const gePoint3& b, const gePoint3& c) {
        return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5;
    };
    for (auto _ : state) {
        cmMeshModel field(columns, rows, static_cast<float>(kFieldCell * columns),
                          static_cast<float>(kFieldCell * rows));
        field.SetOrigin(static_cast<float>(box.MinX), static_cast<float>(box.MinY), 0.0f);
        const double cellArea = static_cast<double>(relief.GetCellX()) * relief.GetCellY() * 0.5;
        double before = 0.0, after = 0.0;
        for (std::int32_t c = 0; c + 1 < relief.GetColumns(); ++c)
            for (std::int32_t r = 1; r < relief.GetRows(); ++r) {
                const gePoint3 a = corner(c, r - 1), b = corner(c + 1, r - 1), cc = corner(c + 1, r),
                               d = corner(c, r);
                field.RasteriseTriangle(a, b, cc, true);
                field.RasteriseTriangle(a, cc, d, true);
                before += 2.0 * cellArea;
                after += area(a, b, cc) + area(a, cc, d);
            }
        field.ScaleHeights(static_cast<float>(std::sqrt(after / before)));
        benchmark::DoNotOptimize(field.GetHeights());
    }
}
BENCHMARK(SerialReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
