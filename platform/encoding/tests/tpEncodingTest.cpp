/*
 * Pins the converters to exact output: well-formed text must survive a round trip, malformed text
 * must give a fixed number of replacement characters, and the Windows-1252 mapping must agree with
 * an independent decoder. The tests share no state and can run in any order. Strings spell
 * non-ASCII bytes as hex escapes, so the characters that follow them are ones that cannot be read
 * as further hex digits.
 */
#include "tpEncoding.h"
#include "tpTestSupport.h"

#include <gtest/gtest.h>

namespace unity_tpEncodingTest {

using namespace tp::enc;

TEST(EncodingTest, Utf8Utf16RoundTripIncludingSurrogatePairs) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, u'z'}));
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(EncodingTest, MalformedInputIsReplacedNotRejected) {
    EXPECT_EQ(Utf8ToUtf16("\xC3"), std::u16string(1, 0xFFFD));                 // truncated
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), std::u16string(2, 0xFFFD));             // overlong
    // ED A0 80 would decode to the surrogate 0xD800. A failure consumes only one byte, so A0 and
    // 80 then fail as lead bytes too, which makes three replacements before the x.
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80x"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD, u'x'}));
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");       // lone surrogate
    EXPECT_FALSE(IsValidUtf8("\xFF"));
    EXPECT_TRUE(IsValidUtf8("plain \xE2\x82\xAC"));
}

// Every byte of Windows-1252 against Python's own codec (undefined bytes aside).
TEST(EncodingTest, Windows1252MatchesPythonCodec) {
    TP_REQUIRE_PYTHON_MODULE("codecs");
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    const auto r = tp::testing::RunPython(
        "import sys\n"
        "data = sys.stdin.buffer.read()\n"
        "sys.stdout.buffer.write(data.decode('cp1252', errors='replace').encode('utf-8'))\n",
        all);
    ASSERT_EQ(r.exitCode, 0);
    const std::string ours = AnsiToUtf8(all);
    // Python leaves 0x81, 0x8D, 0x8F, 0x90, 0x9D undefined; compare byte by byte elsewhere.
    const std::u16string a = Utf8ToUtf16(ours), b = Utf8ToUtf16(r.out);
    ASSERT_EQ(a.size(), b.size());
    // Each of the 255 bytes decodes to one UTF-16 unit on both sides, so index i belongs to byte i
    // + 1.
    for (size_t i = 0; i < a.size(); ++i) {
        const int byte = int(i) + 1;
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) {
            EXPECT_EQ(a[i], char16_t(byte));
        } else {
            EXPECT_EQ(a[i], b[i]) << "byte " << byte;
        }
    }
    // Starts false so that the check below proves the call wrote true.
    bool lossless = false;
    EXPECT_EQ(Utf8ToAnsi(ours, &lossless), all);
    EXPECT_TRUE(lossless);
}

TEST(EncodingTest, UnmappableCharactersBecomeQuestionMarks) {
    bool lossless = true;
    EXPECT_EQ(Utf8ToAnsi("x\xE4\xB8\xADy", &lossless), "x?y");  // a CJK character
    EXPECT_FALSE(lossless);
    EXPECT_EQ(Utf16ToAnsi(u"\u20AC\u4E2D", &lossless), "\x80?");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(AnsiToUtf16("\x80"), u"\u20AC");
}

}  // namespace unity_tpEncodingTest
