#pragma once
// The body the archive fuzz targets share: read an object from the fuzzer's
// bytes and, when the read is accepted, use it and write it again. A refused
// read (an arException) ends the input quietly; anything else that goes wrong
// (a crash, a hang, an allocation the data cannot fill) is what the fuzzer finds.
//
//     tp::testing::FuzzReadAndRewrite<triModel>(data, size, [](triModel& m) { (void)m.TriangleCount(); });
//
// Header-only, for the fuzz programs (they link only the library they test).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arArchive.h"

namespace tp::testing {

template <class T, class Use>
void FuzzReadAndRewrite(const std::uint8_t* data, std::size_t size, Use&& use) {
    T object;
    try {
        arArchive in{std::span<const std::uint8_t>(data, size)};
        object.Serialize(in);
    } catch (const arException&) {
        return;
    }
    use(object);
    std::vector<std::uint8_t> out;
    arArchive again(out);
    object.Serialize(again);
}

// Read and write again, nothing in between.
template <class T>
void FuzzReadAndRewrite(const std::uint8_t* data, std::size_t size) {
    FuzzReadAndRewrite<T>(data, size, [](T&) {});
}

}  // namespace tp::testing
