/*
 * Checks three separate helpers: error numbers turned into text, a table-driven square root
 * compared with std::sqrt, and a list of command files looked up by number. The list outlives a
 * single call, so its test clears it before and after use.
 */
#include "utSysUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace unity_utSysUtilTest {

TEST(SysUtilTest, SystemErrorTexts) {
    // The number in parentheses is the low 16 bits in decimal: 0x80004005 keeps 0x4005, which is
    // 16389.
    EXPECT_EQ(GetSystemErrorText(0x80004005u), "Unknown error 0x80004005 (16389)");
    EXPECT_EQ(GetSystemErrorText(99999u), "Unknown error 0x0001869f (34463)");  // the low 16 bits
    EXPECT_EQ(GetSystemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(GetSystemErrorText(EACCES), "Permission denied");
}

TEST(SysUtilTest, FastSqrtExactValues) {
    EXPECT_EQ(FastSqrt(4.0f), 2.0f);
    EXPECT_EQ(FastSqrt(0.25f), 0.5f);
    EXPECT_EQ(FastSqrt(0.0f), 0.0f);
    EXPECT_EQ(FastSqrt(1.0f), 1.0f);
    EXPECT_EQ(FastSqrt(1e6f), 1000.0f);
}

// The table against the C library's correctly rounded square root, entry by entry.
TEST(SysUtilTest, FastSqrtTableMatchesTheLibrary) {
    for (std::uint32_t i = 0; i < 65536; ++i) {
        // The top index bit is the lowest exponent bit and the other 15 are the leading mantissa
        // bits. Entries 0 to 32767 therefore cover 2 up to 4, and the rest cover 1 up to 2.
        const std::uint32_t bits = i < 32768 ? (0x40000000u | (i << 8)) : (0x3F800000u | ((i - 32768) << 8));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        const float root = std::sqrt(value);
        std::uint32_t rootBits;
        std::memcpy(&rootBits, &root, sizeof rootBits);
        // Every root here lies from 1 up to 2, so the exponent is constant and the table needs
        // only the 23 mantissa bits.
        ASSERT_EQ(utFastSqrtTable[i], rootBits & 0x7FFFFFu) << i;
    }
    // Values between table points: 15 mantissa bits are used, so the relative error
    // stays within 2^-16 of a unit.
    for (float x = 1e-6f; x < 1e7f; x *= 1.0137f) {
        const float expected = std::sqrt(x);
        EXPECT_NEAR(FastSqrt(x), expected, expected * 1.6e-5f) << x;
    }
}

TEST(SysUtilTest, CommandFiles) {
    ClearCommandFiles();
    auto add = [](std::uint32_t number, const char* path) {
        auto f = std::make_unique<utFFL_FileData>();
        f->commandNumber = number;
        f->path = path;
        AddCommandFile(std::move(f));
    };
    add(33001, "/opt/a.txt");
    add(33002, "/opt/b.txt");
    add(33002, "/opt/second.txt");
    // When a number was added twice, the earlier entry wins.
    EXPECT_EQ(FindCommandFile(33002), "/opt/b.txt");
    EXPECT_EQ(FindCommandFile(33001), "/opt/a.txt");
    EXPECT_EQ(FindCommandFile(1), "");
    AddCommandFile(nullptr);
    // Three entries remain: the duplicate 33002 is stored as well, while the null pointer adds
    // nothing.
    EXPECT_EQ(GetCommandFiles().size(), 3u);
    ClearCommandFiles();
    EXPECT_EQ(FindCommandFile(33001), "");
}

}  // namespace unity_utSysUtilTest
