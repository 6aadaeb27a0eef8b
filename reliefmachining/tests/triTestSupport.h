#pragma once
// What the relief machining tests share: reliefs made from a height function, a
// progress recorder that can cancel, and the job's material block reset around
// each test.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mcMaterialBlock.h"
#include "rlfDrawableRelief.h"
#include "utProgressBar.h"

namespace tritest {

// columns x rows cells of `cell` units from (x0, y0), origin Z z0, each cell's height
// (relative to z0) height(x, y) at its centre.
inline std::unique_ptr<rlfDrawableRelief> MakeRelief(int columns, int rows, double cell, double x0, double y0,
                                                     double z0, const std::function<double(double, double)>& height) {
    auto relief = std::make_unique<rlfDrawableRelief>(columns, rows, static_cast<float>(columns * cell),
                                                      static_cast<float>(rows * cell));
    relief->SetOrigin(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(z0));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            relief->SetHeight(c, r, static_cast<float>(height(x0 + (c + 0.5) * cell, y0 + (r + 0.5) * cell)));
    relief->OnHeightsChanged(false);
    return relief;
}

// Records percents and texts; cancels once a percent at or above cancelAt is set.
class RecordingProgress : public utProgressBar {
public:
    explicit RecordingProgress(int cancelAt = 1000) : cancelAt_(cancelAt) {}
    bool SetPercent(int percent) override {
        percents.push_back(percent);
        if (percent >= cancelAt_) cancelled_ = true;
        return !cancelled_;
    }
    bool Step() override { return !cancelled_; }
    bool IsCancelled() override { return cancelled_; }
    bool SetText(const std::string& text, bool) override {
        texts.push_back(text);
        return true;
    }
    std::vector<int> percents;
    std::vector<std::string> texts;

private:
    int cancelAt_;
    bool cancelled_ = false;
};

// The job's block, put back as it was after the test.
class MaterialBlockGuard {
public:
    MaterialBlockGuard() : saved_(GetAppMaterialBlock()) {}
    ~MaterialBlockGuard() { GetAppMaterialBlock() = saved_; }

private:
    mcMaterialBlock saved_;
};

}  // namespace tritest
