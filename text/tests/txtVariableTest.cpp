/*
 * Checks text variables from single values up to their stored bytes. The first tests drive one
 * variable through its setters, Increment and Reset and compare the text it shows. The next ones
 * look variables up in owning and borrowing lists, and collect them from blocks whose text marks a
 * field with "!!" on both sides. The last group writes archive bytes by hand, reads them, stores
 * the result again and expects the same bytes, then damages them and expects an error. A list
 * built by ListBytes serves both those tests and the fuzz seeds.
 */
#include <gtest/gtest.h>

#include "tpTestSupport.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <array>
#include <limits>
#include <locale.h>

#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "tpFuzzSeeds.h"
#include "plTextData.h"
#include "txtLayoutSettings.h"
#include "txtBlock.h"
#include "txtTestFont.h"
#include "txtTestSupport.h"
#include "txtVariable.h"
#include "tpTestRun.h"

namespace unity_txtVariableTest {

using tp::testing::ByteWriter;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// Reset comes last, so that the first text is made with the type and width already in place: width
// 3 shows "001".
txtVariable Counter(std::int32_t width) {
    txtVariable v;
    v.type = txtVariable::kCounter;
    v.SetWidth(width);
    v.Reset();
    return v;
}

}  // namespace

TEST(TxtVariable, CounterCountsFromItsStartAndResets) {
    txtVariable v = Counter(3);
    EXPECT_EQ(v.valueText, "001");
    v.Increment();
    EXPECT_EQ(v.valueText, "002");
    v.Reset();
    EXPECT_EQ(v.valueText, "001");

    // The counter adds to its real value and cuts only the text: 1, 1.5, 2, 2.5 and 3 show as 1,
    // 1, 2, 2 and 3. Adding to the shown text instead would never get past 1.
    txtVariable half = Counter(0);
    half.SetStartAndIncrement(1.0, 0.5);
    half.Reset();
    std::vector<std::string> shown{half.valueText};
    for (int i = 0; i < 4; ++i) {
        half.Increment();
        shown.push_back(half.valueText);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "1", "2", "2", "3"}));
}

TEST(TxtVariable, ValueTextByType) {
    txtVariable number;
    number.type = txtVariable::kNumber;
    number.SetDecimals(2);
    number.SetValueText("3.14159");
    EXPECT_EQ(number.valueText, "3.14");
    // Setting the text of a number leaves its current value alone.
    EXPECT_EQ(number.currentValue, 1.0);

    txtVariable text;
    text.SetValueText("ABC");
    text.Increment();
    text.Reset();
    EXPECT_EQ(text.valueText, "ABC");
    // This call rewrites the text even of a text variable, and shows 1, not the new start of 5. A
    // counter therefore needs a Reset afterwards to begin at its start.
    text.SetStartAndIncrement(5.0, 2.0);
    EXPECT_EQ(text.valueText, "1");
}

TEST(TxtVariable, NumbersAreReadInTheCLocaleWhateverTheProcessLocale) {
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    const std::string comma = tp::testing::CommaLocale();
    if (comma.empty() || !setlocale(LC_NUMERIC, comma.c_str()))
        TP_SKIP_MISSING() << "no locale with a decimal comma (install locales)";
    txtVariable v;
    v.type = txtVariable::kNumber;
    v.SetDecimals(1);
    v.SetValueText("  2.5 mm");
    // The old locale returns before the check, so a failure cannot leave the comma locale to later
    // tests. Reading by that locale would have stopped at the point and lost the .5.
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(v.valueText, "2.5");
}

// Whole numbers are cut towards zero, and padding zeros go in front of the sign, so -5 at width 4
// is "00-5". NaN and values outside the int range, such as 1e20 and -3e9, count as 0. The text
// stops at 255 characters however large the width, and a negative width pads nothing.
TEST(TxtVariable, FormatValueCases) {
    struct Case {
        double value;
        std::int32_t width, decimals;
        std::string text;
    } cases[] = {
        {-5, 4, 0, "00-5"},
        {7.9, 0, 0, "7"},
        {-7.9, 0, 0, "-7"},
        {2.5, 0, 3, "2.500"},
        {2.5, 6, 1, "2.5"},  // width only pads whole numbers
        {std::numeric_limits<double>::quiet_NaN(), 2, 0, "00"},
        {1e20, 0, 0, "0"},
        {-3e9, 3, 0, "000"},
        {static_cast<double>(INT_MAX), 0, 0, "2147483647"},
        {1e16, 0, 2, "1e+16"},  // shown as stored, as the shared formatter shows it
        {4, INT_MAX, 0, std::string(254, '0') + "4"},
        {4, -3, 0, "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        txtVariable v;
        // The fields are set directly, so no setter can adjust the extreme widths before
        // FormatValue sees them.
        v.width = c.width;
        v.decimals = c.decimals;
        v.FormatValue(c.value);
        EXPECT_EQ(v.valueText, c.text);
    }
}

// The last constructor argument is the type, used here to tell the two variables named "x" apart:
// the lookup must return the one added first.
TEST(TxtVariableList, FindsByExactNameInListOrder) {
    txtVariableList list(true);
    list.Add(std::make_unique<txtVariable>("Name", utUuid{}, txtPosition{}, txtPosition{}, 0));
    list.Add(std::make_unique<txtVariable>("x", utUuid{}, txtPosition{}, txtPosition{}, 1));
    list.Add(std::make_unique<txtVariable>("x", utUuid{}, txtPosition{}, txtPosition{}, 2));
    EXPECT_EQ(list.FindByName("name"), nullptr);
    EXPECT_EQ(list.FindByName(""), nullptr);
    ASSERT_NE(list.FindByName("x"), nullptr);
    EXPECT_EQ(list.FindByName("x")->type, 1);

    // Declared before the borrowing list, so it outlives the list that only points to it.
    txtVariable kept("k", utUuid{}, txtPosition{}, txtPosition{}, 0);
    txtVariableList borrowing(false);
    EXPECT_TRUE(borrowing.Add(&kept));
    EXPECT_FALSE(list.Add(&kept));  // an owning list takes only what it is handed
    EXPECT_FALSE(borrowing.Add(std::make_unique<txtVariable>()));
    EXPECT_EQ(borrowing.GetCount(), 1);
}

TEST(TxtBlockVariables, CollectsFieldsOnOneLine) {
    txtTestFont font;
    font.SetGlyph('!', {});
    // Positions include the marks at both ends, and runs of spaces count as words. In "X !! a b !!
    // Y" the opening marks are word 2 and the closing ones word 8, and the name loses its outer
    // blanks. Four marks in a row between names close one field and open the next, while a field
    // that is blank or runs over a line end is not collected.
    struct Case {
        const char* text;
        std::vector<std::string> names;
        std::vector<std::array<int, 6>> spans;  // start line/word/char, end line/word/char
    } cases[] = {
        {"!!a!!", {"a"}, {{0, 0, 0, 0, 0, 4}}},
        {"!!!!", {}, {}},
        {"!! !!", {}, {}},
        {"!!ab\r\ncd!!", {}, {}},
        {"X !! a b !! Y", {"a b"}, {{0, 2, 0, 0, 8, 1}}},
        {"!!a!!!!b!!", {"a", "b"}, {{0, 0, 0, 0, 0, 4}, {0, 0, 5, 0, 0, 9}}},
        {"P\r\n!!Q!!", {"Q"}, {{1, 0, 0, 1, 0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        txtBlock block(c.text, font, 0, 0, {1, 0}, false);
        txtVariableList list(true);
        // True even for a block without fields; only an empty block or a null list gives false, as
        // the end of the test shows.
        EXPECT_TRUE(block.CollectVariables(&list));
        ASSERT_EQ(list.GetCount(), static_cast<int>(c.names.size()));
        for (int i = 0; i < list.GetCount(); ++i) {
            const txtVariable& v = *list.GetAt(i);
            EXPECT_EQ(v.name, c.names[static_cast<std::size_t>(i)]);
            EXPECT_EQ(v.type, txtVariable::kText);
            EXPECT_EQ(v.textId, block.GetId());
            const auto& s = c.spans[static_cast<std::size_t>(i)];
            EXPECT_EQ((std::array<int, 6>{v.start.line, v.start.word, v.start.character, v.end.line, v.end.word,
                                          v.end.character}),
                      s);
        }
    }
    txtBlock empty;
    txtVariableList list(true);
    EXPECT_FALSE(empty.CollectVariables(&list));
    EXPECT_FALSE(empty.CollectVariables(nullptr));
}

// ---- stored forms --------------------------------------------------------------------------

namespace {

void Position(ByteWriter& w, std::int32_t l, std::int32_t wd, std::int32_t c) { w.i32(1).i32(l).i32(wd).i32(c); }

// The versions are parameters so that a test can make just one of them wrong. Nearly every field
// has a value of its own, so two fields read in the wrong order would show.
std::vector<std::uint8_t> ListBytes(std::int32_t listVersion, std::int32_t variableVersion) {
    ByteWriter w;
    w.newClass("txtVariableList").i32(listVersion).u8(1).i32(1);
    w.newClass("txtVariable").i32(variableVersion);
    txtTest::WideString(w, "serial").i32(2);
    txtTest::WideString(w, "007");
    for (int i = 0; i < 16; ++i) w.u8(static_cast<std::uint8_t>(i));
    Position(w, 0, 1, 2);
    Position(w, 0, 1, 8);
    w.i32(3).i32(0).f64(5).f64(2).f64(7).i32(-1);
    return w.b;
}

}  // namespace

TEST(TxtVariableStored, GoldenBytesAndWrongVersions) {
    const auto bytes = ListBytes(1, 1);
    arArchive reader{std::span<const std::uint8_t>(bytes)};
    auto list = reader.ReadObjectAs<txtVariableList>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1);
    const txtVariable& v = *list->GetAt(0);
    EXPECT_EQ(v.name, "serial");
    EXPECT_EQ(v.type, 2);
    EXPECT_EQ(v.valueText, "007");
    EXPECT_EQ(v.textId.bytes[15], 15);
    EXPECT_EQ(v.end.character, 8);
    EXPECT_EQ(v.width, 3);
    EXPECT_EQ(v.startValue, 5);
    EXPECT_EQ(v.increment, 2);
    EXPECT_EQ(v.currentValue, 7);
    EXPECT_EQ(v.column, -1);
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { ar.WriteObject(list.get()); }), bytes);

    auto read = [](arArchive& ar) { ar.ReadObjectAs<txtVariableList>(); };
    EXPECT_EQ(LoadError(ListBytes(2, 1), read), "txtVariableList::Serialize - wrong version");
    // The list's version is right here, so reading gets as far as the variable and the message
    // must name that class.
    EXPECT_EQ(LoadError(ListBytes(1, 0), read), "txtVariable::Serialize - wrong version");
}

TEST(TxtVariableStored, CountsBeyondTheBytesAndSecondReferencesAreRefused) {
    auto read = [](arArchive& ar) { ar.ReadObjectAs<txtVariableList>(); };
    // Announces INT_MAX variables and then ends, so the reader has to fail on the missing bytes.
    ByteWriter huge;
    huge.newClass("txtVariableList").i32(1).u8(1).i32(INT_MAX);
    EXPECT_FALSE(LoadError(huge.b, read).empty());

    // The same variable twice: indices 1 list class, 2 list, 3 variable class, 4 variable.
    auto twice = ListBytes(1, 1);
    // The count lies at byte 26: 21 bytes of class header, 15 of them the class name, then the
    // 4-byte version and one more byte. It becomes 2, low byte first.
    std::memcpy(twice.data() + 2 + 2 + 2 + 15 + 4 + 1, "\x02\x00\x00\x00", 4);
    // The second entry is the 16-bit index 4, low byte first, which points back to the variable
    // already read.
    twice.push_back(0x04);
    twice.push_back(0x00);
    EXPECT_FALSE(LoadError(twice, read).empty());
}

// The number given to Write goes with the kind of record: 0 for variable lists, 1 for a text
// table, 2 for constraints.
TEST(FuzzSeeds, txtPlateRecordsFuzz) {
    tp::testing::FuzzSeeds seeds("txtPlateRecordsFuzz");
    if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
    seeds.Write("variables", 0, ListBytes(1, 1));
    txtVariableList list(true);
    for (const char* name : {"a", "serial"}) {
        auto v = std::make_unique<txtVariable>(name, utUuid{}, txtPosition{}, txtPosition{}, 2);
        v->SetWidth(4);
        list.Add(std::move(v));
    }
    seeds.Write("two-variables", 0, StoreBytes([&](arArchive& ar) { ar.WriteObject(&list); }));
    plTextData table;
    table.firstLineIsHeadings = true;
    table.AddLine("Name,Town");
    table.AddLine("Ann,Leeds");
    // An empty field in the middle and a comma at the end give this row more fields than there are
    // headings.
    table.AddLine("Bo,,York,");
    seeds.Write("table", 1, StoreBytes([&](arArchive& ar) { ar.WriteObject(&table); }));
    const txtConstraints constraints(2, 1, 2, 1);
    seeds.Write("constraints", 2, StoreBytes([&](arArchive& ar) { ar.WriteObject(&constraints); }));
}

}  // namespace unity_txtVariableTest
