/*
 * Checks the tool data class from outside: its binary record, unit conversion, validation, rate
 * unit texts and profile storage. Record tests build the expected bytes by hand from a shared
 * head, then compare them with what the class stores or feed them through one reading helper, so a
 * layout change shows up on whichever side moved. Tests that show a message or use a profile
 * install a recording shell first, and it stays in place until the test ends.
 */
#include "mcToolData.h"

#include <gtest/gtest.h>

#include <cstring>

#include "arArchive.h"
#include "mcToolTestSupport.h"
#include "rsStringTable.h"
#include "tpByteWriter.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_mcToolDataTest {

using tp::testing::ByteWriter;

namespace {

// Besides decoding, this proves the record was consumed to its last byte, so a field the reader
// skips fails here even when the test never looks at it. The check is an EXPECT because an ASSERT
// cannot be used in a function that returns a value. Damaged input leaves by exception before the
// check is reached.
mcToolData Read(const std::vector<std::uint8_t>& bytes) {
    mcToolData d;
    arArchive ar(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    d.Serialize(ar);
    EXPECT_EQ(ar.Remaining(), 0u);
    return d;
}

// The fixed part of a record up to the name length.
ByteWriter Head(std::int32_t version) {
    // The order is version, InMM, diameter, stepdown, stepover, feed rate, plunge rate, rate
    // units, spindle speed and tool number. The values match what the tests expect back, so
    // changing one here means changing those too.
    ByteWriter w;
    w.i32(version).u8(1).f64(6).f64(3).f64(1.5).f64(1000).f64(300).i32(1).i32(18000).i32(7);
    return w;
}

}  // namespace

TEST(mcToolDataTest, VersionOneRecordTakesTheStepoverAsClearanceAndEmptyTexts) {
    ByteWriter w = Head(1);
    // The length counts the terminating zero, so the four letters of "Ball" are stored as 5.
    // Nothing follows in version 1, which is why ClearStepover has to come from the 1.5 stepover.
    w.i32(5).str("Ball").u8(0);
    const mcToolData d = Read(w.b);
    EXPECT_TRUE(d.InMM);
    EXPECT_EQ(d.ToolDia, 6);
    EXPECT_EQ(d.Stepdown, 3);
    EXPECT_EQ(d.Stepover, 1.5);
    EXPECT_EQ(d.ClearStepover, 1.5);
    EXPECT_EQ(d.FeedRate, 1000);
    EXPECT_EQ(d.PlungeRate, 300);
    EXPECT_EQ(d.RateUnits, mcFeedRateUnits::MM_MIN);
    EXPECT_EQ(d.SpindleSpeed, 18000);
    EXPECT_EQ(d.ToolNumber, 7);
    ASSERT_NE(d.GetName(), nullptr);
    EXPECT_STREQ(d.GetName(), "Ball");
    EXPECT_TRUE(d.Notes.empty());
    EXPECT_TRUE(d.GroupPath.empty());
    EXPECT_EQ(d.GetParameters().GetCount(), 0u);
}

TEST(mcToolDataTest, VersionFiveRecordIsWrittenFieldByField) {
    mcToolData d = mctest::Data(true, 6);
    d.Stepdown = 3;
    d.Stepover = 1.5;
    d.ClearStepover = 2;
    d.ToolNumber = 7;
    d.SetName("Fr\xC3\xA4se");  // UTF-8 in the program, one Windows-1252 byte in the file
    d.Notes = "n";
    d.GroupPath = "A | B";
    ByteWriter w = Head(5);
    // The length is that of the converted text: five Windows-1252 bytes and the zero make 6, while
    // the UTF-8 form would make 7. The clearance stepover follows the name.
    w.i32(6).str("Fr\xE4se").u8(0).f64(2);
    w.i32(1).i32(1).i32(0);  // parameters: version 1, then the list's version 1 and count 0
    // Notes and GroupPath are stored as UTF-16 behind a three-byte prefix and a one-byte count.
    // The count is in characters, not bytes: "A | B" has count 5 and takes ten bytes.
    w.u8(0xFF).u16(0xFFFE).u8(1).u16('n');
    w.u8(0xFF).u16(0xFFFE).u8(5).u16('A').u16(' ').u16('|').u16(' ').u16('B');
    EXPECT_EQ(mctest::Store(d), w.b);

    const mcToolData back = Read(w.b);
    EXPECT_STREQ(back.GetName(), "Fr\xC3\xA4se");
    EXPECT_EQ(back.ClearStepover, 2);
    EXPECT_EQ(back.Notes, "n");
    EXPECT_EQ(back.GroupPath, "A | B");
}

TEST(mcToolDataTest, EmptyNameWritesLengthZeroAndParametersRoundTrip) {
    mcToolData d = mctest::Data(false, 0.25);
    d.SetLocked(true);
    std::vector<std::uint8_t> bytes = mctest::Store(d);
    // The name length follows the fixed fields (4 + 1 + 5 x 8 + 3 x 4 bytes).
    std::int32_t nameLength = -1;
    std::memcpy(&nameLength, bytes.data() + 57, 4);
    EXPECT_EQ(nameLength, 0);
    const mcToolData back = Read(bytes);
    // A stored length of 0 comes back as a null name, not as an empty string, so callers have to
    // test the pointer before using the text.
    EXPECT_EQ(back.GetName(), nullptr);
    EXPECT_TRUE(back.IsLocked());
    EXPECT_FALSE(mcToolData().IsLocked());
}

TEST(mcToolDataTest, BadRecordsGiveTheClassText) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    // The length promises 1000 bytes and three follow. Such a length, like a negative one, must
    // end in the class's own exception text.
    ByteWriter longName = Head(1);
    longName.i32(1000).str("abc");
    ByteWriter negativeName = Head(1);
    negativeName.i32(-5);
    // The head alone is enough here, because the version is refused before the lack of a name
    // could matter.
    ByteWriter newer = Head(6);
    ByteWriter truncated = Head(2);
    truncated.i32(0);  // no clearance stepover follows
    const Case cases[] = {
        {"name longer than the record", longName.b, "mcToolData::Serialize - out of memory"},
        {"negative name length", negativeName.b, "mcToolData::Serialize - out of memory"},
        {"newer version", newer.b, "mcToolData::Serialize - wrong version"},
        {"truncated", truncated.b, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Read(c.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const arException& e) {
            // A null text means any arException will do: the truncated record has to fail, but its
            // wording is left open. An exception of another type is not caught here and fails the
            // test.
            if (c.text) {
                EXPECT_STREQ(e.what(), c.text);
            }
        }
    }
}

TEST(mcToolDataTest, CopyInUnitsConvertsOnlyTheLengths) {
    mcToolData mm = mctest::Data(true, 25.4);
    mm.ClearStepover = 12.7;
    mm.SetName("T");
    mcToolData inches;
    // 25.4 mm becomes 1 inch and 12.7 mm becomes 0.5. Feed and plunge rates keep their numbers,
    // since their unit is held separately in RateUnits.
    inches.CopyInUnits(mm, false);
    EXPECT_FALSE(inches.InMM);
    EXPECT_NEAR(inches.ToolDia, 1.0, 1e-9);
    EXPECT_NEAR(inches.Stepdown, 0.5, 1e-9);
    EXPECT_NEAR(inches.Stepover, 0.25, 1e-9);
    EXPECT_NEAR(inches.ClearStepover, 0.5, 1e-9);
    EXPECT_EQ(inches.FeedRate, mm.FeedRate);
    EXPECT_EQ(inches.PlungeRate, mm.PlungeRate);
    EXPECT_STREQ(inches.GetName(), "T");
    // Source and target are the same object, so the conversion must not read a field after
    // overwriting it or lose the name while copying.
    inches.CopyInUnits(inches, true);  // in place
    EXPECT_NEAR(inches.ToolDia, 25.4, 1e-7);
}

TEST(mcToolDataTest, ValidateReportsEachFailureInOrder) {
    mcToolData ok = mctest::Data(true, 6);
    ok.Stepover = 6;  // equal to the diameter passes
    ok.ClearStepover = 3;
    // The starting "x" proves that Validate clears the string instead of appending to it, even
    // when nothing is wrong.
    std::string problems = "x";
    EXPECT_TRUE(ok.Validate(false, true, true, &problems));
    EXPECT_TRUE(problems.empty());

    mcToolData wide = ok;
    wide.Stepover = 6.0001;
    EXPECT_FALSE(wide.Validate(false, true, true, &problems));
    EXPECT_EQ(problems, rsGetString(533) + "\n");  // the clearance test is skipped after a failed stepover
    EXPECT_TRUE(wide.Validate(false, false, false));

    mcToolData bad;
    bad.ClearStepover = 1;
    EXPECT_FALSE(bad.Validate(false, true, true, &problems));
    std::string expected;
    // The order of the lines is part of the contract and is not the numeric order of the ids, as
    // 234 comes last. Text 534 is absent although a clearance is set, because the stepover has
    // already failed.
    for (unsigned id : {231u, 233u, 533u, 235u, 236u, 234u}) expected += rsGetString(id) + "\n";
    EXPECT_EQ(problems, expected);

    utRecordingShell shell;
    utScopedAppShell scope(shell);
    mcToolData noClear = ok;
    noClear.ClearStepover = 0;
    EXPECT_FALSE(noClear.Validate(true, true, true));
    ASSERT_EQ(shell.Messages().size(), 1u);
    // With the first argument true the problems go into one message box. Its text opens with text
    // 230, which the problem strings above do not contain.
    EXPECT_EQ(shell.Messages()[0].text, rsGetString(230) + "\n" + rsGetString(534) + "\n");
    EXPECT_EQ(shell.Messages()[0].type, 0x80u);
}

TEST(mcToolDataTest, RateUnitTexts) {
    mcToolData d;
    for (std::int32_t code = 0; code <= 5; ++code) {
        d.RateUnits = static_cast<mcFeedRateUnits>(code);
        EXPECT_EQ(d.GetRateUnitsText(), rsGetString(174 + static_cast<unsigned>(code)));
        // The comparison above would also pass if both sides returned the same placeholder, so
        // this makes sure the text really exists.
        EXPECT_EQ(d.GetRateUnitsText().find("<missing"), std::string::npos);
    }
    d.RateUnits = static_cast<mcFeedRateUnits>(6);
    EXPECT_EQ(d.GetRateUnitsText(), "?");
}

TEST(mcToolDataTest, ProfileSectionRoundTripAndDefaults) {
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    mcToolData d = mctest::Data(true, 6);
    d.ClearStepover = 2.5;
    d.RateUnits = mcFeedRateUnits::FEET_MIN;
    d.SaveToProfile("ToolForm");
    mcToolData back;
    back.LoadFromProfile("ToolForm");
    EXPECT_TRUE(back.InMM);
    EXPECT_EQ(back.ToolDia, 6);
    EXPECT_EQ(back.Stepdown, 3);
    EXPECT_EQ(back.Stepover, 1.5);
    EXPECT_EQ(back.ClearStepover, 2.5);
    EXPECT_EQ(back.FeedRate, 1000);
    EXPECT_EQ(back.PlungeRate, 300);
    EXPECT_EQ(back.RateUnits, mcFeedRateUnits::FEET_MIN);
    EXPECT_EQ(back.SpindleSpeed, 18000);
    EXPECT_EQ(back.ToolNumber, 3);

    // An empty section keeps the current values; the clearance stepover
    // defaults to the stepover just read.
    mcToolData kept = mctest::Data(false, 0.5);
    // The 9 differs from the stepover on purpose: if loading kept the old clearance, the last
    // check would notice.
    kept.ClearStepover = 9;
    kept.LoadFromProfile("NoSuchForm");
    EXPECT_FALSE(kept.InMM);
    EXPECT_EQ(kept.ToolDia, 0.5);
    EXPECT_EQ(kept.ClearStepover, kept.Stepover);
}

}  // namespace unity_mcToolDataTest
