#pragma once
// Builds file bytes by hand, field by field, as a format's tables give them, so
// that golden-byte tests do not depend on the writer they check.
#include <cstdint>
#include <cstring>
#include <vector>

namespace tp::testing {

using Bytes = std::vector<std::uint8_t>;

struct ByteWriter {
    Bytes b;
    ByteWriter& raw(const void* p, std::size_t n) {
        auto c = static_cast<const std::uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    ByteWriter& u8(std::uint8_t v) { return raw(&v, 1); }
    ByteWriter& u16(std::uint16_t v) { return raw(&v, 2); }
    ByteWriter& i16(std::int16_t v) { return raw(&v, 2); }
    ByteWriter& i32(std::int32_t v) { return raw(&v, 4); }
    ByteWriter& u32(std::uint32_t v) { return raw(&v, 4); }
    ByteWriter& i64(std::int64_t v) { return raw(&v, 8); }
    ByteWriter& f64(double v) { return raw(&v, 8); }
    ByteWriter& str(const char* s) { return raw(s, std::strlen(s)); }
    ByteWriter& pt(double x, double y, double z) { return f64(x).f64(y).f64(z); }
    // An archive's record of a class seen for the first time: tag, schema, name.
    ByteWriter& newClass(const char* name, std::uint16_t schema = 1) {
        return u16(0xFFFF).u16(schema).u16(static_cast<std::uint16_t>(std::strlen(name))).str(name);
    }
};

}  // namespace tp::testing
