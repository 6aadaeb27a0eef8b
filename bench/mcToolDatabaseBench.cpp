// Filling the tool database dialog's tree: 5,000 entries in 200 nested groups,
// against the toolkit's own floor, inserting the same items under parents already
// known into a plain QTreeWidget. The fill must stay within 1.5 times the floor.
//
//   build-bench/bench/tp_bench_mcToolDatabaseBench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>

#include "mcMachineRegistry.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolDatabaseModel.h"
#include "mcToolKinds.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace {

constexpr int kGroups = 200;
constexpr int kToolsPerGroup = 23;  // 200 starts + 200 ends + 4,600 tools = 5,000 entries

// A machine folder whose database nests 200 groups one inside the next.
struct Fixture {
    // The folder name carries the process id, so two runs at once do not share files. Within one
    // process the path is the same each time, so one Fixture must be gone before the next is
    // built; both benchmarks hold theirs as a local.
    Fixture() {
        folder = std::filesystem::temp_directory_path() / ("tpbench-tooldb-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Machines" / "Bench");
        mcToolData d;
        d.InMM = true;
        d.ToolDia = 6;
        d.Stepdown = 3;
        d.Stepover = d.ClearStepover = 2;
        d.FeedRate = 1000;
        d.PlungeRate = 300;
        d.SpindleSpeed = 18000;
        mcToolList list;
        // Each pass opens a group and closes none, so group g lies inside group g - 1 and the
        // tools of the last one have 200 groups above them. The end markers appended afterwards
        // close them all.
        for (int g = 0; g < kGroups; ++g) {
            list.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_START));
            for (int t = 0; t < kToolsPerGroup; ++t) list.Append(std::make_unique<mcEndMillTool>(d));
        }
        for (int g = 0; g < kGroups; ++g) list.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_END));
        WriteToolDatabase(list, (folder / "Machines/Bench/Bench.tool_db").string());
        mcMachineRegistry::Get().Init("tools.tool_db", 1, folder.string(), "Bench", nullptr);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

void BM_FillTree(benchmark::State& state) {
    Fixture fixture;
    // Declared after the fixture, so that it is destroyed before the folder is removed, and built
    // outside the loop, so that only FillTree is timed.
    mcToolDatabaseDialog dialog(nullptr, {0, 1, 11}, nullptr, "", true, true);
    for (auto _ : state) {
        dialog.FillTree();
        benchmark::DoNotOptimize(dialog.Tree()->topLevelItemCount());
    }
    state.counters["entries"] = static_cast<double>(dialog.Model().List().Size());
}
BENCHMARK(BM_FillTree)->Unit(benchmark::kMillisecond);

// The floor: the same items, names and parents known beforehand.
void BM_PlainTreeWidget(benchmark::State& state) {
    Fixture fixture;
    mcToolDatabaseModel model(nullptr, {0, 1, 11}, nullptr, "", true, true);
    const std::vector<std::ptrdiff_t> parents = McTreeParents(model.List());
    // Converted ahead of the loop, to keep the string conversion out of the floor's time.
    std::vector<QString> names;
    for (const auto& e : model.List().Entries()) names.push_back(QString::fromStdString(e->GetName()));
    QTreeWidget tree;
    std::vector<QTreeWidgetItem*> items(parents.size(), nullptr);
    for (auto _ : state) {
        tree.clear();
        // A parent must come before its children in the list: until this pass overwrites them,
        // items holds the pointers of the pass before, which clear() has deleted.
        for (std::size_t i = 0; i < parents.size(); ++i) {
            // Tested first, because the next line takes any negative index as top level and any
            // other as a real position in items.
            if (parents[i] == kNoTreeItem) continue;
            QTreeWidgetItem* parent = parents[i] < 0 ? nullptr : items[static_cast<std::size_t>(parents[i])];
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
            item->setText(0, names[i]);
            items[i] = item;
        }
        benchmark::DoNotOptimize(tree.topLevelItemCount());
    }
}
BENCHMARK(BM_PlainTreeWidget)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform plugin here, so the variable is set beforehand; the 0 keeps a value
    // the environment already has.
    QApplication app(argc, argv);
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
