#pragma once
// Archive round trips for golden-byte tests: bytes from hand-written hex, what a
// write produces, and the error text a read throws. Header-only; the test program
// links the archive through the library it tests.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arArchive.h"

namespace tp::testing {

// "05 00 00 00 01" -> bytes; spaces and line breaks between pairs are ignored.
inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    int high = -1;
    for (const char c : hex) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// Bytes as lower-case hex without separators (for Python oracles: bytes.fromhex).
inline std::string ToHex(const void* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<const std::uint8_t*>(data)[i];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

inline std::vector<std::uint8_t> StoreBytes(const std::function<void(arArchive&)>& write) {
    std::vector<std::uint8_t> out;
    arArchive ar(out);
    write(ar);
    return out;
}

// Reads the bytes; true when the read consumed them all without throwing.
inline bool LoadAll(const std::vector<std::uint8_t>& in, const std::function<void(arArchive&)>& read) {
    arArchive ar{std::span<const std::uint8_t>(in)};
    read(ar);
    return ar.Remaining() == 0;
}

// The text of the arException the read throws; empty when it throws none.
inline std::string LoadError(const std::vector<std::uint8_t>& in, const std::function<void(arArchive&)>& read) {
    try {
        arArchive ar{std::span<const std::uint8_t>(in)};
        read(ar);
    } catch (const arException& e) {
        return e.what();
    }
    return {};
}

}  // namespace tp::testing
