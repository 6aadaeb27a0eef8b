/*
 * Checks what fonts have in common: their description text, the text height, the kerning pairs and
 * the stored record. Descriptions are tested in both directions, written from a font and read back
 * into height, ascent, descent and the vertical flag. Stored records are spelled out byte by byte,
 * compared with what Serialize writes and then fed back to it, so both directions are held to the
 * same layout. Damaged records must fail with a given message.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "tpTestSupport.h"
#include "txtFont.h"
#include "txtTestFont.h"
#include "txtTestSupport.h"
#include "tpTestRun.h"

namespace unity_txtFontTest {

using tp::testing::ByteWriter;
using tp::testing::LoadAll;
using tp::testing::LoadError;
using tp::testing::StoreBytes;
using txtTest::WideString;

namespace {
// Height 1, scale 0.001, ascent 0.8, descent 0.2 and reference height 1000. The first test expects
// this text from a font, and the second reads it back.
constexpr const char* kEngrave =
    "3,1Engrave,,1.0000,0.001000,0.800000,0.200000,1000.000000,1.0000,0,400,0,1,7,";
}

TEST(TxtFont, DescriptionOfASingleLineFontWhateverTheLocale) {
    txtTestFont font("Engrave");
    EXPECT_EQ(font.GetDescription(), kEngrave);
    const std::string comma = tp::testing::CommaLocale();
    if (comma.empty()) TP_SKIP_MISSING() << "no locale with a decimal comma (install locales)";
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, comma.c_str());
    const std::string underComma = font.GetDescription();
    // Restored before the comparison, so that the tests that follow do not run under the comma
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(underComma, kEngrave);
}

TEST(TxtFont, ReadingDescriptionsBack) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        double height, ascent, descent;
        bool vertical;
    };
    // Height, ascent and descent are the fourth, sixth and seventh comma-separated fields. A
    // number ends at the first character that cannot belong to it, so "3E-1x" reads as 0.3. In the
    // version 2 text the 1 in twelfth place must not be taken for the vertical flag.
    const Case cases[] = {
        {"the engraving font", kEngrave, true, 1.0, 0.8, 0.2, false},
        {"a vertical font", "3,0@Face,,2.5000,1,0.9,0.1,1,1,0,400,1,1,", true, 2.5, 0.9, 0.1, true},
        {"version 2 has no vertical field", "2,0Face,,1.0,1,0.7,0.3,1,1,0,400,1,", true, 1.0, 0.7, 0.3, false},
        {"version 4 is refused", "4,0Face,,1.0,1,0.7,0.3,1,1,0,400,1,", false, -1, -1, -1, false},
        {"signs and exponents", "3,1,,+1.5e1,1,-2,3E-1x,", true, 15.0, -2.0, 0.3, false},
        {"fields without numbers read 0", "3,1,,abc,,,", true, 0.0, 0.0, 0.0, false},
        {"no commas at all", "garbage", true, 0.0, 0.0, 0.0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The -1 values show whether the outputs were written: a refused version must leave them
        // alone. The vertical flag starts as the opposite of what is expected, so a success that
        // forgets to set it fails.
        double h = -1, a = -1, d = -1;
        bool vertical = !k.vertical;
        EXPECT_EQ(ReadFontDescription(k.text, h, a, d, &vertical), k.ok);
        EXPECT_DOUBLE_EQ(h, k.height);
        EXPECT_DOUBLE_EQ(a, k.ascent);
        EXPECT_DOUBLE_EQ(d, k.descent);
        if (k.ok) {
            EXPECT_EQ(vertical, k.vertical);
        }
    }
}

// A refused height must leave the old one in place, hence the check for 1.0 before the valid call.
// Height 2 over the reference height of 1000 gives the scale 0.002.
TEST(TxtFont, TextHeightRefusesWhatCannotScale) {
    txtTestFont font;
    EXPECT_FALSE(font.SetTextHeight(-1));
    EXPECT_FALSE(font.SetTextHeight(std::nan("")));
    EXPECT_FALSE(font.SetTextHeight(INFINITY));
    EXPECT_DOUBLE_EQ(font.GetTextHeight(), 1.0);
    EXPECT_TRUE(font.SetTextHeight(2.0));
    EXPECT_DOUBLE_EQ(font.GetScale(), 0.002);
}

TEST(TxtFont, KerningPairsRecord) {
    txtKerningPairs pairs({{'A', 'V', -120}, {'T', 'o', 40}}, 0.5);
    // Values are multiplied by the pairs' scale: -120 * 0.5 = -60. A pair is ordered, so 'V'
    // before 'A' is a different pair and, not being listed, gives 0.
    EXPECT_DOUBLE_EQ(pairs.GetKerning('A', 'V'), -60);
    EXPECT_DOUBLE_EQ(pairs.GetKerning('V', 'A'), 0);
    const auto expected = ByteWriter().i32(1).i32(2).f64(0.5).u16('A').u16('V').i32(-120).u16('T').u16('o').i32(40).b;
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { pairs.Serialize(ar); }), expected);
    txtKerningPairs read;
    ASSERT_TRUE(LoadAll(expected, [&](arArchive& ar) { read.Serialize(ar); }));
    EXPECT_DOUBLE_EQ(read.GetKerning('T', 'o'), 20);

    const std::pair<std::vector<std::uint8_t>, const char*> bad[] = {
        {ByteWriter().i32(2).i32(0).f64(1).b, "txtKerningPairs::Serialize - wrong version"},
        {ByteWriter().i32(1).i32(-1).f64(1).b, "txtKerningPairs::Serialize - invalid value"},
        {ByteWriter().i32(1).i32(0).f64(INFINITY).b, "txtKerningPairs::Serialize - invalid value"},
    };
    for (const auto& [bytes, error] : bad) EXPECT_EQ(LoadError(bytes, [&](arArchive& ar) { read.Serialize(ar); }), error);
    // A count the bytes cannot hold is refused before anything is allocated.
    EXPECT_FALSE(LoadError(ByteWriter().i32(1).i32(0x7FFFFFFF).f64(1).b, [&](arArchive& ar) {
                     read.Serialize(ar);
                 }).empty());
}

TEST(TxtFont, SharedFieldsRecord) {
    txtTestFont font("Engrave");
    ByteWriter w;
    // Version 3, the layout with the trailing byte for vertical text.
    w.i32(3).i32(1);
    WideString(w, "Engrave");
    w.f64(1.0).f64(0.001).f64(0.8).f64(0.2).f64(1000).f64(1.0);
    w.newClass("txtKerningPairs").i32(1).i32(1).f64(0.001).u16('A').u16('V').i32(-100);
    w.i32(0).i32(400).u8(0);
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { font.SerializeVersionInfo(ar); }), w.b);

    // Version 1 stops after the kerning object; the rest keep their defaults.
    ByteWriter v1;
    // The u16 of 0 is a null kerning object, after which a version 1 record ends.
    v1.i32(1).i32(1);
    WideString(v1, "Old");
    v1.f64(2.0).f64(0.5).f64(0.7).f64(0.3).f64(4).f64(1.0).u16(0);
    txtTestFont read;
    // Set beforehand, so that a version 1 record resetting the flag would show up below.
    read.SetVertical(true);
    ASSERT_TRUE(LoadAll(v1.b, [&](arArchive& ar) { read.SerializeVersionInfo(ar); }));
    EXPECT_EQ(read.GetName(), "Old");
    EXPECT_DOUBLE_EQ(read.GetTextHeight(), 2.0);
    EXPECT_EQ(read.GetKerningPairs(), nullptr);
    EXPECT_TRUE(read.IsVertical());  // untouched by a version 1 record
    // Four bytes are enough here, because the version is refused before any further field is read.
    EXPECT_EQ(LoadError(ByteWriter().i32(4).b, [&](arArchive& ar) { read.SerializeVersionInfo(ar); }),
              "txtFont::SerializeVersionInfo - wrong version");
}

}  // namespace unity_txtFontTest
