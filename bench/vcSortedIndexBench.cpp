// The UUID-sorted object index of a layer manager against a hash map by UUID:
// built once and searched for every object, as selecting a large entity group
// does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <unordered_map>

#include "vcCadLayer.h"

namespace {

// Mixes both 8-byte halves of the id. The second is multiplied first, so ids whose two halves are
// equal do not all hash to 0, as they would under a plain xor.
struct UuidHash {
    std::size_t operator()(const utUuid& u) const {
        std::size_t a, b;
        std::memcpy(&a, u.bytes, sizeof a);
        std::memcpy(&b, u.bytes + 8, sizeof b);
        return a ^ (b * 0x9E3779B97F4A7C15ull);
    }
};

// Deals the objects out to the 10 layers in turn, so objects 0 and 10 both land in layer 0, and
// appends their ids in creation order, the order in which both benchmarks look them up.
std::unique_ptr<vcCadLayerManager> Manager(int count, std::vector<utUuid>& ids) {
    auto m = std::make_unique<vcCadLayerManager>();
    for (int l = 0; l < 10; ++l) m->AddLayer(new vcCadLayer("layer"), -1);
    for (int i = 0; i < count; ++i) {
        auto* o = new vcCadObject;
        ids.push_back(o->GetId());
        m->GetLayerAt(i % 10)->AddObject(o, false);
    }
    return m;
}

void SortedIndex(benchmark::State& state) {
    std::vector<utUuid> ids;
    auto m = Manager(static_cast<int>(state.range(0)), ids);
    for (auto _ : state) {
        // The build and the release are timed with the searches, so one iteration is a whole use
        // of the index.
        m->BuildSortedObjectIndex();
        for (const utUuid& id : ids) benchmark::DoNotOptimize(m->FindInSortedObjectIndex(id));
        m->FreeSortedObjectIndex();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SortedIndex)->Arg(100000)->Unit(benchmark::kMillisecond);

void HashMapByUuid(benchmark::State& state) {
    std::vector<utUuid> ids;
    auto m = Manager(static_cast<int>(state.range(0)), ids);
    for (auto _ : state) {
        // Made anew in each iteration with no reserve, so rehashing while it grows and its
        // destruction are timed too.
        std::unordered_map<utUuid, vcCadObject*, UuidHash> map;
        for (int l = 0; l < m->GetCount(); ++l)
            m->GetLayerAt(l)->GetObjects().ForEach([&](vcCadObject* o) { map.emplace(o->GetId(), o); });
        for (const utUuid& id : ids) benchmark::DoNotOptimize(map.find(id));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(HashMapByUuid)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
