/*
 * Checks the plate table and the two layout records by putting data in, saving it and reading it
 * back through a second object. Splitting and row access need no surroundings, while the list and
 * profile tests run on the PlateUnits fixture. Its static inMM flag is the shared state: the
 * conversion tests set it before saving and change it before loading, so that the saved and the
 * current units differ. The stored-form test starts from hand-built bytes instead, so that reading
 * and writing are checked against a fixed layout and not merely against each other.
 */
#include <gtest/gtest.h>

#include <climits>

#include "plTextData.h"
#include "rsStringTable.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "txtTestSupport.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utRecordingShell.h"

namespace unity_plTextDataTest {

using tp::testing::ByteWriter;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// Reads through GetFieldCount and GetField, so comparing the result checks the number of fields as
// well as their contents.
std::vector<std::string> Fields(const plTextLine& line) {
    std::vector<std::string> out;
    for (int i = 0; i < line.GetFieldCount(); ++i) out.push_back(line.GetField(i));
    return out;
}

using PlateUnits = txtTest::JobUnitsTest;

}  // namespace

TEST(PlTextLine, SplitsAtEverySeparatorWithoutQuotingOrTrimming) {
    using V = std::vector<std::string>;
    // The custom code counts only when the separator is outside 0 to 3, which is why the second
    // row leaves "a,b,c" whole despite its custom 124. A text of just "," gives one empty field,
    // but "" gives none. Code 0xA7 is two bytes in UTF-8, and both must go from between x and y.
    // The value 0x10000 + '|' would turn into '|' if it were cut to 16 bits, so the range has to
    // be tested on the full number.
    struct Case {
        const char* text;
        std::int32_t separator, custom;
        V fields;
    } cases[] = {
        {"a,b,c", 0, 124, {"a", "b", "c"}},
        {"a,b,c", 2, 124, {"a,b,c"}},
        {"a|b", 5, 124, {"a", "b"}},
        {"a\tb c", 1, 124, {"a", "b c"}},
        {" a ; b ", 2, 124, {" a ", " b "}},
        {"a,,b,", 0, 124, {"a", "", "b"}},
        {",a", 0, 124, {"", "a"}},
        {",", 0, 124, {""}},
        {"", 0, 124, {}},
        {"x\xC2\xA7y", 9, 0xA7, {"x", "y"}},
        // No character to split at: the whole line is one field.
        {"a\x01" "b", 7, 0, {"a\x01" "b"}},
        {"a|b", 7, 0x10000 + '|', {"a|b"}},
        {"a|b", 7, 0xD800, {"a|b"}},
        {"a|b", 7, -124, {"a|b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fields(plTextLine(c.text, c.separator, c.custom)), c.fields);
    }
    // The line has the single field 0, so -1 and 1 are the indexes just outside it on either side.
    EXPECT_EQ(plTextLine("a", 0, 0).GetField(-1), "");
    EXPECT_EQ(plTextLine("a", 0, 0).GetField(1), "");
}

TEST(PlTextData, RowsColumnsAndHeadings) {
    plTextData data;
    // An empty text has no fields, so it is refused and the table stays empty for the count below.
    EXPECT_FALSE(data.AddLine(""));
    data.firstLineIsHeadings = true;
    // With headings on and no lines held, the count stops at 0 and does not become -1.
    EXPECT_EQ(data.GetDataLineCount(), 0);
    ASSERT_TRUE(data.AddLine("  Name , Town"));
    ASSERT_TRUE(data.AddLine("Ann,Leeds,extra"));
    EXPECT_EQ(data.GetDataLineCount(), 1);
    EXPECT_EQ(data.GetField(0, 1), "Leeds");
    // Row 0 is the line after the headings, with fields 0 to 2, so column 3 is the first one
    // outside; row 1 is likewise the first row outside.
    EXPECT_EQ(data.GetField(0, 3), "");
    EXPECT_EQ(data.GetField(1, 0), "");
    EXPECT_EQ(data.GetField(-1, 0), "");
    EXPECT_EQ(data.GetColumnHeading(0, 1), "Name");
    // The heading line has only two fields, so column 2 falls back to the string with id 1,
    // formatted with the column number as given.
    EXPECT_EQ(data.GetColumnHeading(2, 1), rsFormatString(1, 2));
    int largest = -1, smallest = -1;
    data.GetFieldCountRange(largest, smallest);
    // The heading line takes part in the range: it supplies the smallest count, 2, and the data
    // line the largest, 3.
    EXPECT_EQ(largest, 3);
    EXPECT_EQ(smallest, 2);
    EXPECT_EQ(data.GetText(), "  Name , Town\r\nAnn,Leeds,extra\r\n");

    // Split at spaces, "  Name , Town" becomes "", "", "Name", "," and "Town". The name therefore
    // moves to column 2 and column 1 turns empty, while the data line has no space and stays
    // whole.
    EXPECT_TRUE(data.SetSeparator(3, 0));
    EXPECT_EQ(data.GetField(0, 0), "Ann,Leeds,extra");
    EXPECT_EQ(data.GetColumnHeading(2, 1), "Name");
    EXPECT_EQ(data.GetColumnHeading(1, 1), rsFormatString(1, 1));  // an empty heading

    data.Clear();
    data.GetFieldCountRange(largest, smallest);
    // Both outputs still hold 3 and 2 from the earlier call, so an empty table has to overwrite
    // them with 0.
    EXPECT_EQ(largest + smallest + data.GetLineCount(), 0);
    data.firstLineIsHeadings = false;
    EXPECT_EQ(data.GetColumnHeading(0, 1), rsFormatString(1, 0));
}

TEST_F(PlateUnits, TextDataKeysAndLoadingAppends) {
    plTextData data;
    data.firstLineIsHeadings = true;
    data.SetSeparator(2, 124);
    data.AddLine("a;b");
    data.AddLine("c");
    utParameterList list;
    ASSERT_TRUE(data.Save(&list));
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < list.GetCount(); ++i) keys.push_back(list.GetAt(i)->GetName());
    // The comparison covers the order of the keys as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"_pltdVersion", "_plpldFirstLineIsHeadings", "_plpldSeparator",
                                               "_plpldCustomSeparator", "_plpldData"}));
    // Lines in the list end in "\n" alone, unlike the "\r\n" of GetText.
    EXPECT_EQ(list.GetString("_plpldData", ""), "a;b\nc\n");

    // Four cases in one text: two good lines, an empty one that is skipped, and a tail without
    // "\n" that is dropped. The table starts with separator 0, so "y" is found below only if the
    // list's separator 2 was taken over.
    list.SetString("_plpldData", "x;y\n\nz;w\ntail");
    plTextData loaded;
    loaded.AddLine("kept");
    ASSERT_TRUE(loaded.Load(&list));
    EXPECT_EQ(loaded.GetText(), "kept\r\nx;y\r\nz;w\r\n");
    EXPECT_EQ(loaded.GetField(0, 1), "y");  // the heading line is the one held before

    utParameterList empty;
    plTextData untouched;
    untouched.AddLine("a");
    EXPECT_FALSE(untouched.Load(&empty));
    // Looking for the version key must not add anything to the list.
    EXPECT_EQ(empty.GetCount(), 0u);
    EXPECT_EQ(untouched.GetText(), "a\r\n");
}

TEST_F(PlateUnits, LayoutLoadedInOtherUnitsConvertsLengthsButNeverCounts) {
    plPlateLayoutData layout;
    layout.sheetWidth = 10;
    layout.plateHeight = 2;
    layout.margins.left = 1;
    layout.numPlatesX = 3;
    layout.numPlatesY = 4;
    txtTest::JobUnitsTest::inMM = false;
    utParameterList list;
    layout.Save(&list);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < list.GetCount(); ++i) keys.push_back(list.GetAt(i)->GetName());
    // The margins write their own version and unit flag in the middle of the layout's keys, so a
    // margin record can also be loaded alone.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "_plpldVersion", "_plpldInMM", "_plmVersion", "_plmInMM", "_plmMarginLeft",
                        "_plmMarginRight", "_plmMarginTop", "_plmMarginBottom", "_plmMarginXSpacing",
                        "_plmMarginYSpacing", "_plpldSheetWidth", "_plpldSheetHeight", "_plpldPlateWidth",
                        "_plpldPlateHeight", "_plpldNumPlatesX", "_plpldNumPlatesY"}));

    txtTest::JobUnitsTest::inMM = true;
    plPlateLayoutData mm;
    ASSERT_TRUE(mm.Load(&list));
    EXPECT_DOUBLE_EQ(mm.sheetWidth, 254.0);
    EXPECT_DOUBLE_EQ(mm.plateHeight, 50.8);
    // 1 x 25.4, converted once: the layout and the margins both carry a unit flag, and converting
    // in both places would give 645.16.
    EXPECT_DOUBLE_EQ(mm.margins.left, 25.4);
    EXPECT_EQ(mm.numPlatesX, 3);
    EXPECT_EQ(mm.numPlatesY, 4);

    utParameterList back;
    mm.Save(&back);
    txtTest::JobUnitsTest::inMM = false;
    plPlateLayoutData inches;
    ASSERT_TRUE(inches.Load(&back));
    // The product is about 4e-11 short of 10, too far off for a comparison with 10 to pass.
    EXPECT_DOUBLE_EQ(inches.sheetWidth, 254.0 * 0.03937007874);  // the rounded factor, kept

    utParameterList none;
    plMarginData margins;
    margins.left = 7;
    EXPECT_FALSE(margins.Load(&none));
    EXPECT_EQ(margins.left, 7);
}

// ---- stored forms ----------------------------------------------------------------------------

namespace {

// One line with the raw text "a|b" under the custom separator '|'. The versions are parameters so
// that a test can spoil either one alone.
std::vector<std::uint8_t> DataBytes(std::int32_t dataVersion, std::int32_t lineVersion) {
    ByteWriter w;
    w.newClass("plTextData").i32(dataVersion).u8(1).i32(5).i32(124).i32(1);
    w.newClass("plTextLine").i32(lineVersion);
    txtTest::WideString(w, "a|b").i32(2);
    // Fields as stored, not as the raw text would split.
    txtTest::WideString(w, "p");
    txtTest::WideString(w, "q");
    return w.b;
}

}  // namespace

TEST(PlTextDataStored, GoldenBytesAndWrongVersions) {
    const auto bytes = DataBytes(1, 1);
    arArchive reader{std::span<const std::uint8_t>(bytes)};
    auto data = reader.ReadObjectAs<plTextData>();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->firstLineIsHeadings);
    std::int32_t custom = 0;
    EXPECT_EQ(data->GetSeparator(custom), 5);
    EXPECT_EQ(custom, 124);
    // Splitting the raw text again would give "b" here.
    EXPECT_EQ(data->GetColumnHeading(1, 1), "q");
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { ar.WriteObject(data.get()); }), bytes);

    auto read = [](arArchive& ar) { ar.ReadObjectAs<plTextData>(); };
    EXPECT_EQ(LoadError(DataBytes(0, 1), read), "plTextData::Serialize - wrong version");
    EXPECT_EQ(LoadError(DataBytes(1, 2), read), "plTextLine::Serialize - wrong version");

    // A count of INT_MAX with no bytes behind it, first for the lines and then for the fields of
    // one line. Only the refusal matters, so the message text is left open.
    ByteWriter huge;
    huge.newClass("plTextData").i32(1).u8(0).i32(0).i32(124).i32(INT_MAX);
    EXPECT_FALSE(LoadError(huge.b, read).empty());
    ByteWriter fields;
    fields.newClass("plTextData").i32(1).u8(0).i32(0).i32(124).i32(1);
    fields.newClass("plTextLine").i32(1).u8(0).i32(INT_MAX);
    EXPECT_FALSE(LoadError(fields.b, read).empty());
}

TEST_F(PlateUnits, ProfileKeepsSettingsButNoLinesAndConvertsUnits) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    plPlateLayoutData layout;
    layout.sheetWidth = 10;
    layout.margins.top = 0.5;
    layout.numPlatesY = 6;
    plTextData data;
    data.firstLineIsHeadings = true;
    data.SetSeparator(4, '#');
    data.AddLine("a#b");
    txtTest::JobUnitsTest::inMM = false;
    // Both objects write to the same section, and each must read back its own values from it.
    layout.SaveToProfile("Plates");
    data.SaveToProfile("Plates");
    layout.SaveToProfile("");  // nothing

    txtTest::JobUnitsTest::inMM = true;
    plPlateLayoutData mm;
    mm.LoadFromProfile("Plates");
    EXPECT_NEAR(mm.sheetWidth, 254.0, 1e-6);
    EXPECT_NEAR(mm.margins.top, 12.7, 1e-6);
    EXPECT_EQ(mm.numPlatesY, 6);
    plTextData back;
    back.LoadFromProfile("Plates");
    std::int32_t custom = 0;
    EXPECT_EQ(back.GetSeparator(custom), 4);
    EXPECT_EQ(custom, '#');
    EXPECT_TRUE(back.firstLineIsHeadings);
    EXPECT_EQ(back.GetLineCount(), 0);
}

}  // namespace unity_plTextDataTest
