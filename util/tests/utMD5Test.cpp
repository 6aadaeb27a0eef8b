// Digests against Python's hashlib, on random buffers whose lengths straddle
// the 64-byte blocks and the padding boundary, and on float grids.
#include "utMD5.h"
#include "utFloatGrid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tpTestSupport.h"

namespace unity_utMD5Test {

namespace {

// Two lower-case digits per byte, high half first: 0x4A gives "4a". No bytes give "-", because the
// Python side reads one buffer per line or word and would otherwise have nothing to recognise an
// empty buffer by.
std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s.empty() ? "-" : s;
}

// Accepts exactly 32 upper-case hexadecimal digits, the form the digest functions return; the
// Python scripts call upper() to match it.
bool IsDigestText(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

}  // namespace

TEST(MD5Test, KnownDigestsAndReuse) {
    utMD5 md5;
    // RFC 1321's own test suite.
    EXPECT_STREQ(md5.DigestText(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_STREQ(md5.DigestText("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_STREQ(md5.DigestText("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
    const char* first = md5.DigestText("12345678901234567890123456789012345678901234567890123456789012345678901234567890");
    EXPECT_STREQ(first, "57EDF4A22BE3C955AC49DA2E2107B67A");
    // The second digest replaces the first in the same buffer.
    const char* second = md5.DigestBytes("a", 1);
    // Compares the pointers, not the texts: a caller who keeps a returned pointer sees the next
    // digest through it. The tests below copy each result into a std::string for that reason.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "0CC175B9C0F1B6A831C399E269772661");
    EXPECT_STREQ(md5.DigestBytes(nullptr, 0), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_STREQ(md5.DigestText(nullptr), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(MD5Test, RandomBuffersMatchHashlib) {
    TP_REQUIRE_PYTHON_MODULE("hashlib");
    // A fixed seed makes the buffers the same on every run, so a failure can be repeated.
    std::mt19937 rng(1321);
    // MD5 appends one marker byte and an 8-byte length. 55 bytes plus 9 fill a 64-byte block
    // exactly, while 56 spill into a second one; 119 and 120 are the same edge one block later.
    const std::vector<std::size_t> lengths = {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65537};
    std::vector<std::string> ours;
    std::string input;
    utMD5 md5;
    for (std::size_t len : lengths) {
        std::vector<std::uint8_t> buf(len);
        for (auto& b : buf) b = static_cast<std::uint8_t>(rng());
        ours.emplace_back(md5.DigestBytes(buf.data(), buf.size()));
        EXPECT_TRUE(IsDigestText(ours.back())) << ours.back();
        input += Hex(buf.data(), buf.size()) + "\n";
    }
    const auto r = tp::testing::RunPython(
        "import sys, hashlib\n"
        "for line in sys.stdin:\n"
        "    h = line.strip()\n"
        "    print(hashlib.md5(b'' if h == '-' else bytes.fromhex(h)).hexdigest().upper())\n",
        input);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    // Python prints one digest per input line in the same order, so index i pairs the two results.
    // If output ran short, expected would stay empty and the comparison would fail.
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::string expected;
        out >> expected;
        EXPECT_EQ(ours[i], expected) << "length " << lengths[i];
    }
}

TEST(MD5Test, FloatGridDigestsItsCellsRowByRowAsLittleEndianFloats) {
    TP_REQUIRE_PYTHON_MODULE("hashlib");
    utFloatGrid small;
    ASSERT_TRUE(small.Allocate(3, 2));
    const float values[6] = {0.0f, -1.5f, 3.25f, 1e-30f, 9999999.0f, -0.0f};
    // The values include -0.0, which equals 0.0 but has its sign bit set, so the digest would
    // expose a cell rewritten on the way.
    std::memcpy(small.Cells(), values, sizeof values);

    // Wider than any internal piece, with random bit patterns (NaNs included).
    utFloatGrid wide;
    ASSERT_TRUE(wide.Allocate(700, 3));
    std::mt19937 rng(7);
    for (int i = 0; i < 700 * 3; ++i) {
        const std::uint32_t u = static_cast<std::uint32_t>(rng());
        // Copying the bits avoids any float conversion, which could alter the payload of a NaN and
        // make the digest depend on the processor.
        std::memcpy(&wide.Cells()[i], &u, 4);
    }

    utMD5 md5;
    // The result must be copied here, since the next call on the same object overwrites the
    // buffer.
    const std::string smallDigest = md5.DigestFloatGrid(&small);
    const std::string wideDigest = md5.DigestFloatGrid(&wide);
    // Byte counts are cells times 4: 24 for the 3 by 2 grid and 8400 for the 700 by 3 one.
    std::string input = Hex(reinterpret_cast<const std::uint8_t*>(small.Cells()), 24) + "\n" +
                        Hex(reinterpret_cast<const std::uint8_t*>(wide.Cells()), 700 * 3 * 4) + "\n";
    const auto r = tp::testing::RunPython(
        "import sys, hashlib, struct\n"
        "lines = sys.stdin.read().split()\n"
        "# the small grid from its values, row 0 first\n"
        "print(hashlib.md5(struct.pack('<6f', 0.0, -1.5, 3.25, 1e-30, 9999999.0, -0.0)).hexdigest().upper())\n"
        "print(hashlib.md5(bytes.fromhex(lines[0])).hexdigest().upper())\n"
        "print(hashlib.md5(bytes.fromhex(lines[1])).hexdigest().upper())\n",
        input);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    std::string fromValues, fromBytes, wideExpected;
    out >> fromValues >> fromBytes >> wideExpected;
    // Python packs these values itself as little-endian floats, so this check covers cell order
    // and byte order. The next one hashes the grid's own memory and would not notice a mistake
    // shared by both sides.
    EXPECT_EQ(smallDigest, fromValues);
    EXPECT_EQ(smallDigest, fromBytes);
    EXPECT_EQ(wideDigest, wideExpected);

    // No grid, or one without cells, digests nothing.
    utFloatGrid none;
    // A zero width makes Allocate fail and leaves a grid without cells. Its digest, like that of a
    // null grid, equals the digest of empty input.
    EXPECT_FALSE(none.Allocate(0, 5));
    EXPECT_STREQ(md5.DigestFloatGrid(&none), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_STREQ(md5.DigestFloatGrid(nullptr), "D41D8CD98F00B204E9800998ECF8427E");
}

}  // namespace unity_utMD5Test
