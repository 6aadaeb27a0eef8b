#pragma once
// Small relief models shared by the component tests.
#include <memory>

#include "cmMeshModel.h"

// 7 x 5 cells over 3.5 x 2.5 at origin (1, -2, 0.5): heights 0.25 * (column - row),
// with no data where column + row is a multiple of 4.
inline std::unique_ptr<cmMeshModel> cmTestSampleModel()
{
    auto m = std::make_unique<cmMeshModel>(7, 5, 3.5f, 2.5f);
    for (std::int32_t r = 0; r < 5; ++r)
        for (std::int32_t c = 0; c < 7; ++c) m->SetHeight(c, r, (c + r) % 4 == 0 ? cmNoDataHeight : 0.25f * (c - r));
    m->SetOrigin(1.0f, -2.0f, 0.5f);
    return m;
}
