// The float grid's allocation, and the byte grid's flood fill against SciPy's
// connected-component labelling (4-connectivity).
#include "utFloatGrid.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tpTestSupport.h"

namespace unity_utFloatGridTest {

TEST(FloatGridTest, AllocateAndFill) {
    utFloatGrid g;
    EXPECT_FALSE(g.Allocate(0, 5));
    EXPECT_FALSE(g.HasCells());
    EXPECT_FALSE(g.Allocate(5, -1));
    EXPECT_FALSE(g.Allocate(1 << 15, 1 << 15));  // 2^30 cells
    EXPECT_FALSE(g.HasCells());
    g.Fill(1.0f);  // harmless without cells

    ASSERT_TRUE(g.Allocate(4, 3));
    EXPECT_EQ(g.Width(), 4);
    EXPECT_EQ(g.Height(), 3);
    g.Fill(2.5f);
    g.At(3, 2) = -1.0f;
    EXPECT_EQ(g.Cells()[11], -1.0f);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(g.Cells()[i], 2.5f);
    // A failed allocation drops the old cells.
    EXPECT_FALSE(g.Allocate(0, 0));
    EXPECT_FALSE(g.HasCells());
}

TEST(ByteGridTest, CreateClearFree) {
    utByteGrid g;
    EXPECT_FALSE(g.CreateByteGrid(0, 3));
    g.FloodFillByteGrid(0, 0, 1);  // harmless without cells
    ASSERT_TRUE(g.CreateByteGrid(5, 4));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(g.Cells()[i], 0);
    g.At(2, 3) = 7;
    g.ClearByteGrid();
    EXPECT_EQ(g.At(2, 3), 0);
    g.FreeByteGrid();
    EXPECT_FALSE(g.HasCells());
    EXPECT_EQ(g.Width(), 5);
}

TEST(ByteGridTest, FloodFillSmallCases) {
    utByteGrid g;
    ASSERT_TRUE(g.CreateByteGrid(6, 6));
    // Checkerboard: diagonal neighbours are not connected.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) g.At(x, y) = static_cast<std::uint8_t>((x + y) % 2);
    g.FloodFillByteGrid(2, 3, 5);
    int changed = 0;
    for (int i = 0; i < 36; ++i) changed += g.Cells()[i] == 5;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(g.At(2, 3), 5);

    // Same value, or a seed outside the grid: nothing changes.
    g.FloodFillByteGrid(0, 0, 0);
    g.FloodFillByteGrid(-1, 0, 9);
    g.FloodFillByteGrid(6, 0, 9);
    g.FloodFillByteGrid(0, 6, 9);
    for (int i = 0; i < 36; ++i) EXPECT_NE(g.Cells()[i], 9);

    // A band from the left border to the right one fills whole from a border cell.
    g.ClearByteGrid();
    for (int x = 0; x < 6; ++x) g.At(x, 2) = g.At(x, 3) = 1;
    g.At(3, 4) = 1;
    g.FloodFillByteGrid(5, 2, 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool band = y == 2 || y == 3 || (x == 3 && y == 4);
            EXPECT_EQ(g.At(x, y), band ? 4 : 0) << x << "," << y;
        }
}

TEST(ByteGridTest, FloodFillMatchesScipyLabelling) {
    TP_REQUIRE_PYTHON_MODULE("numpy");
    TP_REQUIRE_PYTHON_MODULE("scipy");
    struct Case {
        int w, h, values, x, y;
        std::vector<std::uint8_t> cells;
    };
    std::mt19937 rng(136);
    std::vector<Case> cases;
    for (int i = 0; i < 40; ++i) {
        Case c;
        c.w = 1 + static_cast<int>(rng() % 60);
        c.h = 1 + static_cast<int>(rng() % 60);
        c.values = 2 + static_cast<int>(rng() % 2);
        c.cells.resize(static_cast<std::size_t>(c.w * c.h));
        // Mostly one value, so that regions wind about and are large.
        for (auto& v : c.cells) v = static_cast<std::uint8_t>(rng() % 10 < 6 ? 0 : 1 + rng() % (c.values - 1));
        c.x = static_cast<int>(rng() % c.w);
        c.y = static_cast<int>(rng() % c.h);
        cases.push_back(std::move(c));
    }
    std::string input;
    for (const Case& c : cases) {
        input += std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(c.x) + " " +
                 std::to_string(c.y) + " ";
        for (auto v : c.cells) input += static_cast<char>('0' + v);
        input += "\n";
    }
    const auto r = tp::testing::RunPython(
        "import sys, numpy as np\n"
        "from scipy import ndimage\n"
        "for line in sys.stdin:\n"
        "    w, h, x, y, cells = line.split()\n"
        "    w, h, x, y = int(w), int(h), int(x), int(y)\n"
        "    g = np.array([int(c) for c in cells], dtype=np.uint8).reshape(h, w)\n"
        "    labels, _ = ndimage.label(g == g[y, x])  # default structure: 4-connected\n"
        "    print(''.join('1' if v else '0' for v in (labels == labels[y, x]).ravel()))\n",
        input);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string mask;
        out >> mask;
        ASSERT_EQ(mask.size(), c.cells.size()) << "case " << i;
        utByteGrid g;
        ASSERT_TRUE(g.CreateByteGrid(c.w, c.h));
        std::copy(c.cells.begin(), c.cells.end(), g.Cells());
        g.FloodFillByteGrid(c.x, c.y, 9);
        for (std::size_t k = 0; k < c.cells.size(); ++k) {
            const std::uint8_t expected = mask[k] == '1' ? 9 : c.cells[k];
            ASSERT_EQ(g.Cells()[k], expected) << "case " << i << " cell " << k % c.w << "," << k / c.w;
        }
    }
}

TEST(ByteGridTest, FloodFillOfAHugeWindingRegion) {
    // A 4000 x 4000 serpentine: walls down every odd column with a gap at the top
    // or bottom in turn, so that the region is one corridor of millions of runs,
    // far deeper than the call stack could follow.
    constexpr int n = 4000;
    utByteGrid g;
    ASSERT_TRUE(g.CreateByteGrid(n, n));
    long long free = 0;
    for (int x = 1; x < n; x += 2) {
        const int gap = (x / 2) % 2 == 0 ? n - 1 : 0;
        for (int y = 0; y < n; ++y)
            if (y != gap) g.At(x, y) = 1;
    }
    for (long long i = 0; i < static_cast<long long>(n) * n; ++i) free += g.Cells()[i] == 0;
    g.FloodFillByteGrid(0, 0, 2);
    long long filled = 0, walls = 0;
    for (long long i = 0; i < static_cast<long long>(n) * n; ++i) {
        filled += g.Cells()[i] == 2;
        walls += g.Cells()[i] == 1;
    }
    EXPECT_EQ(filled, free);
    EXPECT_EQ(walls, static_cast<long long>(n) * n - free);
    EXPECT_EQ(g.At(n - 2, n - 1), 2);  // the far end of the corridor
}

}  // namespace unity_utFloatGridTest
