#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "apxHugePages.h"

namespace unity_apxHugePagesTest {

namespace {

// Large blocks start on a 2 MiB boundary (else no huge page could back their first
// bytes), and both sizes hold what is written to them through a growing vector.
TEST(ApxHugePages, LargeBlocksAreAlignedToAHugePageAndAllBlocksHoldTheirData) {
    using Alloc = apx::HugePageAllocator<std::uint64_t>;
    Alloc alloc;
    std::uint64_t* big = alloc.allocate((Alloc::kHugePage + 8) / 8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % Alloc::kHugePage, 0u);
    alloc.deallocate(big, (Alloc::kHugePage + 8) / 8);

    for (std::size_t n : {std::size_t{10}, std::size_t{300000}}) {
        std::vector<std::uint64_t, Alloc> v;
        for (std::size_t i = 0; i < n; ++i) v.push_back(i);
        EXPECT_EQ(std::accumulate(v.begin(), v.end(), std::uint64_t{0}), n * (n - 1) / 2);
    }
    EXPECT_THROW((void)alloc.allocate(static_cast<std::size_t>(-1) / 4), std::bad_array_new_length);
}

}  // namespace

}  // namespace unity_apxHugePagesTest
