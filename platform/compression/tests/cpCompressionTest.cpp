#include "cpCompression.h"

#include <gtest/gtest.h>

#include <string>

#include "tpTestSupport.h"

namespace unity_cpCompressionTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string ToHex(const Bytes& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

Bytes FromHex(const std::string& s)
{
    Bytes b;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

// Something with both repeats and noise, like a relief block.
Bytes Sample(std::size_t n)
{
    Bytes b(n);
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (i / 64) % 3 == 0 ? static_cast<std::uint8_t>(i) : static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

Bytes Compress(const Bytes& raw, std::array<std::uint8_t, 5>& props)
{
    Bytes packed;
    EXPECT_EQ(cpLzmaCompress(raw.data(), raw.size(), packed, 2 * raw.size() + 64, props), cpLzmaOK);
    return packed;
}

}  // namespace

TEST(cpCompression, LzmaWritesTheDocumentsPropertyBytesAndRoundTrips)
{
    const Bytes raw = Sample(20000);
    std::array<std::uint8_t, 5> props{};
    const Bytes packed = Compress(raw, props);
    EXPECT_EQ(props, (std::array<std::uint8_t, 5>{0x5D, 0x00, 0x00, 0x10, 0x00}));
    EXPECT_LT(packed.size(), raw.size());
    Bytes out(raw.size());
    ASSERT_EQ(cpLzmaUncompress(packed.data(), packed.size(), out.data(), out.size(), props.data()), cpLzmaOK);
    EXPECT_EQ(out, raw);
    Bytes grown;
    ASSERT_EQ(cpLzmaUncompress(packed.data(), packed.size(), grown, raw.size(), props.data()), cpLzmaOK);
    EXPECT_EQ(grown, raw);
}

// The LZMA "alone" format is our raw stream behind a 13-byte header (the five
// property bytes and the u64 size), so Python's lzma module and xz read it.
TEST(cpCompression, LzmaDataReadsInPythonAndXz)
{
    TP_REQUIRE_PYTHON_MODULE("lzma");
    const Bytes raw = Sample(5000);
    std::array<std::uint8_t, 5> props{};
    const Bytes packed = Compress(raw, props);
    Bytes alone(props.begin(), props.end());
    for (int i = 0; i < 8; ++i) alone.push_back(static_cast<std::uint8_t>(std::uint64_t{raw.size()} >> (8 * i)));
    alone.insert(alone.end(), packed.begin(), packed.end());
    const std::string path = tp::testing::WriteTempFile(std::string(alone.begin(), alone.end()), ".lzma");
    const auto r = tp::testing::RunPython(
        "import lzma, subprocess, sys\n"
        "data = bytes.fromhex(sys.stdin.read())\n"
        "raw = lzma.decompress(data, format=lzma.FORMAT_ALONE)\n"
        "xz = subprocess.run(['xz', '--format=lzma', '-d', '-c', '" + path + "'], capture_output=True)\n"
        "print(raw.hex())\n"
        "print('xz-same' if xz.returncode == 0 and xz.stdout == raw else 'xz-differs %d' % xz.returncode)\n",
        ToHex(alone));
    std::remove(path.c_str());
    ASSERT_EQ(r.exitCode, 0);
    const auto newline = r.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(FromHex(r.out.substr(0, newline)), raw);
    EXPECT_EQ(r.out.substr(newline + 1), "xz-same\n");
}

TEST(cpCompression, LzmaReadsPythonsData)
{
    TP_REQUIRE_PYTHON_MODULE("lzma");
    const Bytes raw = Sample(3000);
    const auto r = tp::testing::RunPython(
        "import lzma, sys\n"
        "raw = bytes.fromhex(sys.stdin.read())\n"
        "f = [{'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 20, 'lc': 3, 'lp': 0, 'pb': 2}]\n"
        "print(lzma.compress(raw, format=lzma.FORMAT_ALONE, filters=f).hex())\n",
        ToHex(raw));
    ASSERT_EQ(r.exitCode, 0);
    const Bytes alone = FromHex(r.out);
    ASSERT_GT(alone.size(), 13u);
    Bytes out(raw.size());
    // Python writes an end marker after the data; the size we know stops the read first.
    ASSERT_EQ(cpLzmaUncompress(alone.data() + 13, alone.size() - 13, out.data(), out.size(), alone.data()), cpLzmaOK);
    EXPECT_EQ(out, raw);
}

TEST(cpCompression, LzmaRefusesDamagedInput)
{
    const Bytes raw = Sample(4000);
    std::array<std::uint8_t, 5> props{};
    const Bytes packed = Compress(raw, props);
    Bytes out(raw.size());
    EXPECT_NE(cpLzmaUncompress(packed.data(), packed.size() / 2, out.data(), out.size(), props.data()), cpLzmaOK);
    const std::uint8_t badProps[5] = {225, 0, 0, 16, 0};
    EXPECT_EQ(cpLzmaUncompress(packed.data(), packed.size(), out.data(), out.size(), badProps), cpLzmaBadParameter);
    // A huge dictionary in the property bytes costs no more than the output needs.
    const std::uint8_t hugeDictionary[5] = {0x5D, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(cpLzmaUncompress(packed.data(), packed.size(), out.data(), out.size(), hugeDictionary), cpLzmaOK);
    EXPECT_EQ(out, raw);
    // A claimed size far beyond the data fails without reserving it.
    Bytes grown;
    EXPECT_NE(cpLzmaUncompress(packed.data(), packed.size(), grown, std::size_t{1} << 40, props.data()), cpLzmaOK);
    EXPECT_LE(grown.size(), std::size_t{1} << 21);
    Bytes small;
    EXPECT_EQ(cpLzmaCompress(raw.data(), raw.size(), small, 10, props), cpLzmaOutputFull);
}

TEST(cpCompression, ZlibInflatesPythonsStreamWithinItsCapacity)
{
    TP_REQUIRE_PYTHON_MODULE("zlib");
    const Bytes raw = Sample(1000);
    const auto r = tp::testing::RunPython(
        "import zlib, sys\nprint(zlib.compress(bytes.fromhex(sys.stdin.read())).hex())\n", ToHex(raw));
    ASSERT_EQ(r.exitCode, 0);
    const Bytes packed = FromHex(r.out);
    Bytes out(raw.size());
    std::size_t length = out.size();
    ASSERT_TRUE(cpZlibUncompress(packed.data(), packed.size(), out.data(), length));
    EXPECT_EQ(length, raw.size());
    EXPECT_EQ(out, raw);
    length = raw.size() - 1;
    EXPECT_FALSE(cpZlibUncompress(packed.data(), packed.size(), out.data(), length));
    length = raw.size();
    EXPECT_FALSE(cpZlibUncompress(packed.data(), packed.size() - 3, out.data(), length));
}

}  // namespace unity_cpCompressionTest
