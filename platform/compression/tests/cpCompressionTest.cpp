#include "cpCompression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tpLzmaZeros.h"
#include "tpRefuseNew.h"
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
    EXPECT_EQ(cpLzmaUncompress(packed.data(), packed.size(), grown, std::size_t{1} << 40, props.data()),
              cpLzmaInputEnded);
    EXPECT_TRUE(grown.empty());
    Bytes small;
    EXPECT_EQ(cpLzmaCompress(raw.data(), raw.size(), small, 10, props), cpLzmaOutputFull);
}

// The hand-made runs of zeros that the readers' tests use are LZMA as Python's
// module reads it, so they show what a real encoder's data does.
TEST(cpCompression, HandMadeZeroRunsAreLzmaAsPythonReadsIt)
{
    TP_REQUIRE_PYTHON_MODULE("lzma");
    const Bytes head = {'h', 'e', 'a', 'd', 1, 2, 3, 0};
    const Bytes packed = tp::testing::LzmaHeadThenZeros(head, 100000);
    const auto r = tp::testing::RunPython(
        "import lzma, sys\n"
        "f = [{'id': lzma.FILTER_LZMA1, 'dict_size': 1 << 20, 'lc': 3, 'lp': 0, 'pb': 2}]\n"
        "d = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=f)\n"
        "raw = d.decompress(bytes.fromhex(sys.stdin.read()), max_length=100008)\n"
        "print(len(raw), raw[:8].hex(), raw[8:].count(0))\n",
        ToHex(packed));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "100008 6865616401020300 100000\n");
    Bytes out(head.size() + 100000);
    ASSERT_EQ(cpLzmaUncompress(packed.data(), packed.size(), out.data(), out.size(),
                               tp::testing::kLzmaZerosProperties.data()),
              cpLzmaOK);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.begin()));
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), 100000 + 1);
}

// What a decode costs follows from what the data can decode to, not from the
// size it claims: a claim its length cannot reach is refused before anything is
// allocated, data that ends early is refused where it ends, the output is the
// caller's buffer of the final size and the dictionary no larger than the output.
TEST(cpCompression, LzmaDecodeCostsNoMoreThanItsDataStandsFor)
{
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const Bytes gigabyte = tp::testing::LzmaHeadThenZeros({0}, kGiB - 1);
    // The most an encoder packs is within the bound, and not far below it.
    EXPECT_GE(cpLzmaMaxDecodedLength(gigabyte.size()), kGiB);
    EXPECT_LT(cpLzmaMaxDecodedLength(gigabyte.size() * 98 / 100), kGiB);
    const Bytes sample = Sample(200000);
    std::array<std::uint8_t, 5> props{};
    const Bytes packed = Compress(sample, props);
    const std::uint8_t hugeDictionary[5] = {0x5D, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        const char* name;
        Bytes data;
        std::uint64_t claimed;
        const std::uint8_t* properties;
        int code;
        std::size_t peak;  // bytes held at most while decoding
    };
    const Case cases[] = {
        {"a gigabyte of zeros cut short", Bytes(gigabyte.begin(), gigabyte.begin() + 136 * 1024), kGiB,
         props.data(), cpLzmaInputEnded, 1u << 16},
        {"a small stream claiming a terabyte", packed, std::uint64_t{1} << 40, props.data(), cpLzmaInputEnded, 1u << 16},
        {"a stream cut in half", Bytes(packed.begin(), packed.begin() + packed.size() / 2), sample.size(),
         props.data(), cpLzmaInputEnded, sample.size() + (1u << 20) + (1u << 16)},
        {"a whole stream", packed, sample.size(), props.data(), cpLzmaOK, sample.size() + (1u << 20) + (1u << 16)},
        // The property bytes ask for 4 GiB; the output is all the window needs.
        {"a whole stream claiming a huge dictionary", packed, sample.size(), hugeDictionary, cpLzmaOK,
         2 * sample.size() + (1u << 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        std::size_t peak = 0;
        int code = 0;
        {
            tp::testing::NewCeiling ceiling(std::size_t{1} << 28);
            code = cpLzmaUncompress(c.data.data(), c.data.size(), out, c.claimed, c.properties);
            peak = ceiling.Peak();
        }
        EXPECT_EQ(code, c.code);
        EXPECT_LE(peak, c.peak);
        if (c.code == cpLzmaOK) EXPECT_EQ(out, sample);
        else EXPECT_TRUE(out.empty());
    }
    // The decoder stops where the data ends, not at the size it was told.
    const Bytes half(packed.begin(), packed.begin() + packed.size() / 2);
    cpLzmaDecoder decoder(half.data(), half.size(), sample.size(), props.data());
    Bytes out(sample.size());
    EXPECT_EQ(decoder.Read(out.data(), 100), cpLzmaOK);
    EXPECT_EQ(decoder.Read(out.data() + 100, out.size() - 100), cpLzmaInputEnded);
    EXPECT_GT(decoder.Decoded(), sample.size() / 4);
    EXPECT_LT(decoder.Decoded(), sample.size() * 3 / 4);
    EXPECT_EQ(decoder.Read(out.data(), 1), cpLzmaInputEnded);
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
    // zlib's own densest stream (a megabyte of zeros) sits within the bound.
    const auto dense = tp::testing::RunPython("import zlib\nprint(len(zlib.compress(bytes(1 << 20), 9)))\n", "");
    ASSERT_EQ(dense.exitCode, 0);
    const std::size_t denseLength = static_cast<std::size_t>(std::stoul(dense.out));
    EXPECT_GE(cpZlibMaxInflatedLength(denseLength), std::uint64_t{1} << 20);
    EXPECT_LT(cpZlibMaxInflatedLength(denseLength), std::uint64_t{2} << 20);
}

}  // namespace unity_cpCompressionTest
