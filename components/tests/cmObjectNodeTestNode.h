#pragma once
// A node whose own height is a closed-form surface, for the node tests: a plane
// z = a + b x + c y over a local box, combined like every node kind combines
// (scale, offset, effects, then CombineHeight with the node's colour), and the
// reader of the stored-form fixtures.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmMeshModel.h"
#include "cmObjectNode.h"

// The bytes of a fixture written by tests/data/node/make_node_fixtures.py.
inline std::vector<std::uint8_t> cmReadNodeFixture(const char* name)
{
    const std::string path = std::string(TP_TEST_DATA_DIR) + "/node/" + name;
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

class cmTestPlaneNode : public cmObjectNode {
public:
    double a = 1.0, b = 0.0, c = 0.0;
    // Points with x below this answer no data (a hole in the surface).
    double holeBelowX = -1e300;

    explicit cmTestPlaneNode(const geBox2& box = geBox2(gePoint2(0, 0), gePoint2(10, 5)))
    {
        localBox_ = box;
        CalculateBoundingBox(worldBox_);
    }

    // The tests reach the stored fields the readers fill.
    using cmObjectNodeProperties::baseHeight_;
    using cmObjectNodeProperties::colour_;
    using cmObjectNodeProperties::localBox_;
    using cmObjectNodeProperties::maxZ_;
    using cmObjectNodeProperties::minZ_;
    using cmObjectNodeProperties::previewId_;
    using cmObjectNodeProperties::tiltAngle_;
    using cmObjectNodeProperties::worldBox_;
    using cmObjectNodeProperties::xyScale_;

    float Surface(const gePoint2& local) const
    {
        if (local.x < holeBelowX) return cmNoDataHeight;
        return static_cast<float>(a + b * local.x + c * local.y);
    }

    float GetLocalHeight(const gePoint2& local, float below, std::uint32_t* colour, bool, bool,
                         const cmCellIndex&) const override
    {
        if (!localBox_.IsInsideOrOn(local, 0.0)) return below;
        float h = Surface(local);
        if (cmHasData(h)) h *= heightScale_;
        float offset = GetEffectiveBaseHeight();
        ApplyEffects(h, offset, local);
        return CombineHeight(below, h, combineMode_, 1.0f, offset, colour_, colour);
    }

    void CalculateBoundingBox(geBox2& box) override
    {
        worldBox_.SetInvalid();
        for (const gePoint2& p : {localBox_.BLC(), localBox_.BRC(), localBox_.TRC(), localBox_.TLC()})
            worldBox_.Merge(toWorld_ * p);
        box = worldBox_;
    }
};
