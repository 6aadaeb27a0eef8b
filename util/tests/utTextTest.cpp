#include "utText.h"

#include <gtest/gtest.h>

namespace unity_utTextTest {

TEST(TextTest, AnsiInputLengthLimit) {
    const std::string fits(63999, 'a');
    EXPECT_EQ(utChar_LPCTSTR(fits), fits);
    const std::string tooLong(64000, 'a');
    EXPECT_EQ(utChar_LPCTSTR(tooLong), "Invalid message (too long) passed to utChar_LPCTSTR");
    // The script host's conversion has no limit.
    EXPECT_EQ(ToWideSecondBuffer(tooLong), tooLong);
    EXPECT_EQ(utChar_LPCTSTR(static_cast<const char*>(nullptr)), "");
}

TEST(TextTest, AnsiIsWindows1252) {
    // 0x80 euro, 0xE9 e-acute, 0x9F Y-diaeresis.
    EXPECT_EQ(utChar_LPCTSTR("\x80 caf\xE9 \x9F"), "\xE2\x82\xAC caf\xC3\xA9 \xC5\xB8");
    bool lossless = false;
    EXPECT_EQ(utChar_LPCSTR("\xE2\x82\xAC caf\xC3\xA9 \xC5\xB8", &lossless), "\x80 caf\xE9 \x9F");
    EXPECT_TRUE(lossless);
    EXPECT_EQ(utChar_LPCSTR(u"\u20AC\u4E2D", &lossless), "\x80?");  // no CJK in Windows-1252
    EXPECT_FALSE(lossless);
}

TEST(TextTest, AnsiOutputLengthLimit) {
    bool lossless = false;
    // Two bytes of UTF-8 per character, one of ANSI: the limit is on the ANSI form.
    std::string text;
    for (int i = 0; i < 63998; ++i) text += "\xC3\xA9";
    EXPECT_EQ(utChar_LPCSTR(text, &lossless).size(), 63998u);
    EXPECT_TRUE(lossless);
    text += "\xC3\xA9";
    EXPECT_EQ(utChar_LPCSTR(text, &lossless), "");
    EXPECT_FALSE(lossless);
    EXPECT_EQ(utChar_LPCSTR(std::u16string(63999, u'x')), "");
}

TEST(TextTest, CopiesAreWhole) {
    const std::string big(70000, 'z');
    EXPECT_EQ(CopyToWideBuffer(big), big);
    // Each result is its own: a later conversion leaves an earlier one intact.
    const std::string name = utChar_LPCTSTR("name");
    const std::string value = utChar_LPCTSTR("value");
    EXPECT_EQ(name, "name");
    EXPECT_EQ(value, "value");
}

}  // namespace unity_utTextTest
