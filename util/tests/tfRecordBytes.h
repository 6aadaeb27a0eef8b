#pragma once
// The bytes of tagged records written one after another by their own writers,
// as a file of them holds them (tests and fuzz seeds of several folders).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tfStreamIO.h"
#include "tfTaggedRecord.h"

namespace tp::testing {

inline std::vector<std::uint8_t> RecordBytes(const std::vector<tfTaggedRecord*>& records) {
    tfMemoryIO out;
    for (tfTaggedRecord* r : records) EXPECT_EQ(r->Write(&out), tfResultOK);
    return out.Bytes();
}

}  // namespace tp::testing
