// The ring list's node storage: every value constructed is destroyed exactly once,
// whether erased, cleared or left to the list's end, and its large chunks go back
// to the chunk source.
#include "apxList.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace unity_apxListTest {

namespace {

using apx::ChunkSource;
using apx::RingList;

// Counts live values; a double destruction or a leak leaves the count off zero.
struct Tracked {
    static inline int live = 0;
    std::unique_ptr<int> payload;  // owning, as the element lists hold their elements
    Tracked() { ++live; }
    explicit Tracked(int v) : payload(std::make_unique<int>(v)) { ++live; }
    Tracked(const Tracked& o) : payload(o.payload ? std::make_unique<int>(*o.payload) : nullptr) { ++live; }
    Tracked(Tracked&& o) noexcept : payload(std::move(o.payload)) { ++live; }
    Tracked& operator=(const Tracked& o) {
        payload = o.payload ? std::make_unique<int>(*o.payload) : nullptr;
        return *this;
    }
    Tracked& operator=(Tracked&&) noexcept = default;
    ~Tracked() { --live; }
};

std::vector<int> Values(const RingList<Tracked>& list) {
    std::vector<int> out;
    for (const Tracked& t : list) out.push_back(t.payload ? *t.payload : -1);
    return out;
}

TEST(ApxList, ValuesLiveExactlyAsLongAsTheirNodesThroughEraseClearAndReuse) {
    // Enough nodes to fill the growing heap chunks and several from the chunk source.
    constexpr int kCount = 20000;
    const std::size_t chunksBefore = ChunkSource::InUse();
    {
        RingList<Tracked> list;
        const int headValues = Tracked::live;  // the head holds a value of its own
        std::vector<RingList<Tracked>::Node*> places;
        for (int i = 0; i < kCount; ++i) places.push_back(list.Append(Tracked(i)));
        EXPECT_GT(ChunkSource::InUse(), chunksBefore);
        EXPECT_EQ(Tracked::live - headValues, kCount);

        // Erase every other node: values reset at once, places of the rest stay valid.
        for (int i = 0; i < kCount; i += 2) list.Erase(places[i]);
        EXPECT_EQ(list.Size(), static_cast<std::size_t>(kCount / 2));
        EXPECT_EQ(*places[1]->value.payload, 1);
        EXPECT_EQ(*list.Last()->value.payload, kCount - 1);

        // Erased nodes are reused before new ones are cut; inserting keeps the order.
        {
            const Tracked copy(-5);
            list.InsertBefore(places[3], copy);
        }
        EXPECT_EQ(Values(list)[0], 1);
        EXPECT_EQ(Values(list)[1], -5);
        EXPECT_EQ(Values(list)[2], 3);

        // Clear keeps the chunks; the next values reuse them.
        const std::size_t chunksFilled = ChunkSource::InUse();
        list.Clear();
        EXPECT_TRUE(list.Empty());
        EXPECT_EQ(Tracked::live, headValues);
        for (int i = 0; i < kCount; ++i) list.Append(Tracked(i));
        EXPECT_EQ(ChunkSource::InUse(), chunksFilled);
        EXPECT_EQ(Values(list).back(), kCount - 1);
        EXPECT_EQ(list.Next(list.Last()), list.Head());
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(ChunkSource::InUse(), chunksBefore);
}

}  // namespace

}  // namespace unity_apxListTest
