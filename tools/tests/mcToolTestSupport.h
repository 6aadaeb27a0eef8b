#pragma once
// Shared fixtures of the tool tests: cutting data, flat grids and archive round trips.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "mcToolData.h"

namespace mctest {

// Cutting data with every value positive.
inline mcToolData Data(bool inMM, double diameter) {
    mcToolData d;
    d.InMM = inMM;
    d.ToolDia = diameter;
    d.Stepdown = diameter / 2;
    d.Stepover = diameter / 4;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    d.SpindleSpeed = 18000;
    d.ToolNumber = 3;
    return d;
}

// columns x rows cells of `cell` size from the origin, every cell at `height`.
inline std::unique_ptr<cmMeshModel> FlatGrid(std::int32_t columns, std::int32_t rows, float cell, float height,
                                             float originX = 0, float originY = 0) {
    auto g = std::make_unique<cmMeshModel>(columns, rows, static_cast<float>(columns) * cell,
                                           static_cast<float>(rows) * cell);
    g->SetOrigin(originX, originY, 0);
    g->FillAndInvalidate(height);
    return g;
}

inline std::vector<std::uint8_t> Store(arObject& o) {
    std::vector<std::uint8_t> bytes;
    arArchive ar(bytes);
    o.Serialize(ar);
    return bytes;
}

inline std::vector<std::uint8_t> StoreObject(const arObject* o) {
    std::vector<std::uint8_t> bytes;
    arArchive ar(bytes);
    ar.WriteObject(o);
    return bytes;
}

template <class T>
std::unique_ptr<T> LoadObject(const std::vector<std::uint8_t>& bytes) {
    arArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    return ar.ReadObjectAs<T>();
}

// FastSqrt keeps 15 mantissa bits: its relative error stays below 2^-14.
inline constexpr double kFastSqrtRelative = 1.0 / 16384.0;

}  // namespace mctest
