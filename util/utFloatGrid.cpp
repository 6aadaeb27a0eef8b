#include "utFloatGrid.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

utFloatGrid::~utFloatGrid() = default;

bool utFloatGrid::Allocate(std::int32_t width, std::int32_t height) {
    cells_.reset();
    width_ = height_ = 0;
    if (width <= 0 || height <= 0) return false;
    const std::int64_t n = std::int64_t{width} * height;
    if (n >= kMaxCells) return false;
    cells_.reset(new (std::nothrow) float[static_cast<std::size_t>(n)]);
    if (!cells_) return false;
    width_ = width;
    height_ = height;
    return true;
}

void utFloatGrid::Fill(float value) {
    if (cells_) std::fill_n(cells_.get(), static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), value);
}

// ---------------------------------------------------------------------------

utByteGrid::~utByteGrid() = default;

bool utByteGrid::CreateByteGrid(std::int32_t width, std::int32_t height) {
    cells_.reset();
    if (width <= 0 || height <= 0) return false;
    const std::int64_t n = std::int64_t{width} * height;
    if (n >= kMaxCells) return false;
    cells_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(n)]());
    if (!cells_) return false;
    width_ = width;
    height_ = height;
    return true;
}

void utByteGrid::ClearByteGrid() {
    if (cells_) std::memset(cells_.get(), 0, static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
}

void utByteGrid::FreeByteGrid() { cells_.reset(); }

void utByteGrid::FloodFillByteGrid(std::int32_t x, std::int32_t y, std::uint8_t newValue) {
    if (!cells_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::uint8_t oldValue = At(x, y);
    if (oldValue == newValue) return;

    // Scanline fill. Each seed is a cell of a run still to be filled; filling the
    // run pushes one seed per run of old cells directly above and below it. The
    // seeds live on the heap: the component code fills masks of many millions of
    // cells, whose regions would be far too deep for the call stack.
    struct Seed {
        std::int32_t x, y;
    };
    std::vector<Seed> stack;
    stack.push_back({x, y});
    auto seedRuns = [&](std::int32_t l, std::int32_t r, std::int32_t row) {
        const std::uint8_t* line = cells_.get() + Index(0, row);
        for (std::int32_t c = l; c <= r; ++c) {
            if (line[c] != oldValue) continue;
            stack.push_back({c, row});
            while (c <= r && line[c] == oldValue) ++c;  // one seed per run
        }
    };
    while (!stack.empty()) {
        const Seed s = stack.back();
        stack.pop_back();
        std::uint8_t* line = cells_.get() + Index(0, s.y);
        if (line[s.x] != oldValue) continue;  // filled through another seed meanwhile
        std::int32_t l = s.x, r = s.x;
        while (l > 0 && line[l - 1] == oldValue) --l;
        while (r < width_ - 1 && line[r + 1] == oldValue) ++r;
        std::memset(line + l, newValue, static_cast<std::size_t>(r - l + 1));
        if (s.y > 0) seedRuns(l, r, s.y - 1);
        if (s.y < height_ - 1) seedRuns(l, r, s.y + 1);
    }
}
