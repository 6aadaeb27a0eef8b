#pragma once
// Shared helpers of the text tests: archive strings written by hand, and a
// character without a font.
#include <memory>
#include <string>

#include "tpByteWriter.h"
#include "utAppShell.h"
#include <gtest/gtest.h>
#include "txtLine.h"
#include "vdContour.h"
#include "vdContourGroup.h"

namespace txtTest {

// A framework string in its wide form (ASCII text below 255 units).
inline tp::testing::ByteWriter& WideString(tp::testing::ByteWriter& w, const std::string& ascii) {
    w.u8(0xFF).u16(0xFFFE).u8(static_cast<std::uint8_t>(ascii.size()));
    for (const char c : ascii) w.u16(static_cast<std::uint16_t>(c));
    return w;
}

// A character whose outline is the box [left, left + width] x [0, top].
inline std::unique_ptr<txtChar> BoxChar(std::int32_t code, double left, double width, double advance,
                                        double top = 1.0, const std::string& description = "") {
    auto group = std::make_unique<vdContourGroup>(true);
    if (width > 0.0) {
        auto box = std::make_unique<vdContour>(-1, 0.001);
        box->AppendLine(gePoint2{left, 0.0}, gePoint2{left + width, 0.0});
        box->LineTo(gePoint2{left + width, top});
        box->LineTo(gePoint2{left, top});
        box->LineTo(gePoint2{left, 0.0});
        group->AddTail(std::move(box));
    }
    return std::make_unique<txtChar>(code, description, std::move(group), advance);
}

// A test whose job units it sets itself (millimetres unless a test says inMM = false).
class JobUnitsTest : public ::testing::Test {
protected:
    static inline bool inMM = true;
    static bool Units() { return inMM; }
    void SetUp() override { before_ = SetAppUnitsSource(&Units); }
    // The material block's source, which its library installed as it loaded.
    void TearDown() override {
        SetAppUnitsSource(before_);
        inMM = true;
    }

private:
    utAppUnitsSource before_ = nullptr;
};

}  // namespace txtTest
