#pragma once
// Shapes and archive helpers shared by the design tests.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arArchive.h"
#include "tpArchiveBytes.h"
#include "vcCadObject.h"
#include "vdContour.h"

namespace vcTest {

// A closed square from (x, y) with the given side, anticlockwise.
inline std::unique_ptr<vdContour> Square(double x, double y, double side) {
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{x, y}, gePoint2{x + side, y});
    c->LineTo(x + side, y + side);
    c->LineTo(x, y + side);
    c->LineTo(x, y);
    return c;
}

// An open polyline through the points.
inline std::unique_ptr<vdContour> Open(std::initializer_list<gePoint2> points) {
    auto c = std::make_unique<vdContour>(0.001);
    const gePoint2* p = points.begin();
    c->AppendLine(p[0], p[1]);
    for (std::size_t i = 2; i < points.size(); ++i) c->LineTo(p[i]);
    return c;
}

inline utUuid FixedId(std::uint8_t first) {
    utUuid u;
    for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(first + i);
    return u;
}

inline std::vector<std::uint8_t> Write(const arObject* o) {
    return tp::testing::StoreBytes([o](arArchive& ar) { ar.WriteObject(o); });
}

template <class T>
std::unique_ptr<T> Read(const std::vector<std::uint8_t>& bytes) {
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    return ar.ReadObjectAs<T>();
}

template <class T>
std::string ReadError(const std::vector<std::uint8_t>& bytes) {
    return tp::testing::LoadError(bytes, [](arArchive& ar) { ar.ReadObjectAs<T>(); });
}

inline void PatchU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t v) {
    std::memcpy(bytes.data() + offset, &v, sizeof v);
}

// Offset of the new-class tag (0xFFFF) of the named class.
inline std::size_t FindClassTag(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    for (std::size_t i = 0; i + 6 + name.size() <= bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xFF && bytes[i + 4] == name.size() &&
            std::memcmp(bytes.data() + i + 6, name.data(), name.size()) == 0)
            return i;
    return 0;
}

// Bytes of the object fields of vcCadObject after its class tag.
constexpr std::size_t kObjectFieldBytes = 66;

}  // namespace vcTest
