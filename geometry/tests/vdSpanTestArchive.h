#pragma once
// Archive round trips shared by the span tests.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "arArchive.h"
#include "tpByteWriter.h"
#include "vdSpan.h"

namespace tp::testing {

// The spans written one after another into one archive.
inline Bytes StoreSpans(std::initializer_list<const vdSpan*> spans) {
    Bytes out;
    arArchive ar(out);
    for (const vdSpan* s : spans) ar.WriteObject(s);
    return out;
}

// Reads one span that must take up all the bytes.
inline std::unique_ptr<vdSpan> LoadOneSpan(const Bytes& bytes) {
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    auto s = ReadSpan(ar);
    EXPECT_EQ(ar.Remaining(), 0u);
    return s;
}

// The text of the error reading one span gives, or "no error".
inline std::string LoadSpanError(const Bytes& bytes) {
    try {
        LoadOneSpan(bytes);
    } catch (const arException& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace tp::testing
