#pragma once
// Two plain rectangular grids: floats (the base of a relief height field) and
// bytes (a mask of marked cells).
//
// Cells lie row after row: cell (x, y) is at index y * width + x. A grid that
// holds no cells answers every operation harmlessly (a fill does nothing).
#include <cstdint>
#include <memory>
#include <utility>

class utFloatGrid {
public:
    utFloatGrid() = default;
    utFloatGrid(const utFloatGrid&) = delete;
    utFloatGrid& operator=(const utFloatGrid&) = delete;
    virtual ~utFloatGrid();

    // Drops the cells, then makes width x height uninitialised cells. False, with
    // no cells and both sizes 0, for a size of 0 or below, for 2^30 cells or more,
    // or when memory runs out.
    bool Allocate(std::int32_t width, std::int32_t height);
    // Every cell takes the value.
    void Fill(float value);
    // Exchanges cells and sizes with another grid.
    void SwapCells(utFloatGrid& other) noexcept {
        cells_.swap(other.cells_);
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
    }

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool HasCells() const { return cells_ != nullptr; }
    float* Cells() { return cells_.get(); }
    const float* Cells() const { return cells_.get(); }
    // Not checked: the caller keeps (x, y) inside an allocated grid.
    float& At(std::int32_t x, std::int32_t y) { return cells_[Index(x, y)]; }
    float At(std::int32_t x, std::int32_t y) const { return cells_[Index(x, y)]; }

    static constexpr std::int64_t kMaxCells = std::int64_t{1} << 30;

private:
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    std::unique_ptr<float[]> cells_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

class utByteGrid {
public:
    utByteGrid() = default;
    utByteGrid(const utByteGrid&) = delete;
    utByteGrid& operator=(const utByteGrid&) = delete;
    ~utByteGrid();

    // Makes width x height cells, all 0, in place of any it had. False for a size
    // of 0 or below, for 2^31 cells or more, or when memory runs out: the grid
    // then holds no cells and keeps its former sizes.
    bool CreateByteGrid(std::int32_t width, std::int32_t height);
    // Every cell 0.
    void ClearByteGrid();
    // Gives `newValue` to the 4-connected region of cells that hold the value of
    // cell (x, y), that cell included. Nothing happens when the new value is that
    // value already, or when (x, y) lies outside the grid. Works through a stack
    // of its own, not the call stack, so a region of any size fills.
    void FloodFillByteGrid(std::int32_t x, std::int32_t y, std::uint8_t newValue);
    // Frees the cells; the sizes stay.
    void FreeByteGrid();

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool HasCells() const { return cells_ != nullptr; }
    std::uint8_t* Cells() { return cells_.get(); }
    const std::uint8_t* Cells() const { return cells_.get(); }
    // Not checked: the caller keeps (x, y) inside a grid with cells.
    std::uint8_t& At(std::int32_t x, std::int32_t y) { return cells_[Index(x, y)]; }
    std::uint8_t At(std::int32_t x, std::int32_t y) const { return cells_[Index(x, y)]; }

    static constexpr std::int64_t kMaxCells = std::int64_t{1} << 31;

private:
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::unique_ptr<std::uint8_t[]> cells_;
};
