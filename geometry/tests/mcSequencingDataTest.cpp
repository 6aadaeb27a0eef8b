// Cutting-order options: the text form (a reader of text from files), parameter
// lists and the profile.
#include "mcSequencingData.h"

#include <gtest/gtest.h>

#include "utParameter.h"
#include "utParameterList.h"
#include "utRecordingShell.h"
#include "vdContour.h"

namespace unity_mcSequencingDataTest {

namespace {

using Types = std::vector<std::int32_t>;

// A refused text goes with an empty list, even when a good value came before the bad one, as the 3
// does in V1|2|3|11|.
TEST(mcSequencingData, TextsReadAsTheListTheyHoldOrAreRefused) {
    struct Case {
        const char* text;
        bool ok;
        Types list;
    };
    // The fields are V with a version number, a count, then the types, split by bars. In V1|5|6|6|
    // the 5 is passed over, the first 6 is stored and the second adds nothing, which leaves {6}.
    const Case cases[] = {
        {"V1|3|0|2|6|", true, {0, 2, 6}},
        {"V1|0|", true, {}},
        {"V1|5|6|6|", true, {6}},
        {"V1|2|8|x|10|", true, {8}},            // reading stops at the first token that is no number
        {"V1", true, {}},
        {"V1|9|10", true, {10}},               // the last token needs no bar after it
        {"", false, {}},
        {"V2|1|0|", false, {}},
        {"1|1|0|", false, {}},
        {"V|1|0|", false, {}},
        {"V1|2|3|11|", false, {}},             // a value above 10 empties the list
        {"V1|1|99999999999999999999999|", false, {}},
        {"V99999999999999999999|1|0|", false, {}},
        {"V1|-1|4|", true, {4}},               // the count is not used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mcSequencingData s;
        EXPECT_EQ(s.FromText(c.text), c.ok);
        EXPECT_EQ(s.SequenceTypes(), c.list);
    }
}

TEST(mcSequencingData, DefaultsAndTextRoundTrip) {
    mcSequencingData s;
    s.SetDefaults(4);
    EXPECT_EQ(s.SequenceTypes(), (Types{0, 2, 6}));
    EXPECT_EQ(s.ToText(), "V1|3|0|2|6|");
    // Each call replaces the list: kind 0 comes right after kind 4 and must leave type 0 alone,
    // not 0, 2 and 6.
    const std::pair<int, Types> kinds[] = {{0, {0}}, {1, {2}}, {2, {6}}, {3, {}}, {5, {}}};
    for (const auto& [kind, list] : kinds) {
        s.SetDefaults(kind);
        EXPECT_EQ(s.SequenceTypes(), list) << kind;
    }
    // Kind 3 empties the list for the switching steps. Turning 8 on twice stores it once, and
    // turning off 3, which is absent, changes nothing, so the text counts two types, 8 and 10.
    s.SetDefaults(3);
    EXPECT_EQ(s.ToText(), "V1|0|");
    s.SetSequenceType(8, true);
    s.SetSequenceType(10, true);
    s.SetSequenceType(8, true);
    s.SetSequenceType(3, false);
    EXPECT_EQ(s.ToText(), "V1|2|8|10|");
    s.SetSequenceType(8, false);
    EXPECT_EQ(s.SequenceTypes(), (Types{10}));
}

TEST(mcSequencingData, ParameterListsCarryOptionsAndContourUuid) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    // Set before the save, which records the unit. The later read passes true as its default, so
    // only a stored false can satisfy it.
    shell.inMM = false;
    mcSequencingData s;
    s.SetDefaults(4);
    utUuid u{};
    u.bytes[0] = 7;
    s.SetSequenceContourUuid(u);
    auto c = std::make_unique<vdContour>();
    c->AppendLine(gePoint2{0, 0}, gePoint2{1, 0});
    s.SetAttachedContour(std::move(c));

    utParameterList list;
    EXPECT_FALSE(mcSequencingData::HasParameters(list));
    mcSequencingData other;
    other.SetDefaults(0);
    EXPECT_FALSE(other.LoadParameters(&list));
    EXPECT_EQ(other.SequenceTypes(), (Types{0}));  // untouched

    s.SaveParameters(&list);
    EXPECT_TRUE(mcSequencingData::HasParameters(list));
    EXPECT_EQ(list.GetString("_mcsdSequenceOptions", ""), "V1|3|0|2|6|");
    EXPECT_FALSE(list.GetBool("_mcsdInMM", true));
    ASSERT_TRUE(other.LoadParameters(&list));
    EXPECT_EQ(other.SequenceTypes(), (Types{0, 2, 6}));
    EXPECT_EQ(other.SequenceContourUuid(), u);
    EXPECT_FALSE(other.NewerVersion());
    // A higher version still loads; it only raises the flag that stayed down for the list as
    // saved.
    list.SetInt("_mcsdVersion", 2);
    ASSERT_TRUE(other.LoadParameters(&list));
    EXPECT_TRUE(other.NewerVersion());

    // The copy must hold a contour at another address, since each object owns its contour and
    // clearing one may not free the other's.
    mcSequencingData copy(s);
    ASSERT_NE(copy.AttachedContour(), nullptr);
    EXPECT_NE(copy.AttachedContour(), s.AttachedContour());
    EXPECT_EQ(copy.SequenceTypes(), s.SequenceTypes());
    copy.Clear();
    EXPECT_EQ(copy.AttachedContour(), nullptr);
    EXPECT_EQ(copy.GetSequenceTypeCount(), 0);
}

TEST(mcSequencingData, ProfileKeepsOptionsAndIgnoresSectionsWithoutVersion) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    mcSequencingData s;
    s.SetDefaults(4);
    s.SaveToProfile("ProfileSequencing");
    mcSequencingData other;
    other.SetDefaults(1);
    // Nothing was saved under either name, so both loads must leave type 2 in place rather than
    // empty the list.
    other.LoadFromProfile("Elsewhere");
    other.LoadFromProfile("");
    EXPECT_EQ(other.SequenceTypes(), (Types{2}));
    other.LoadFromProfile("ProfileSequencing");
    EXPECT_EQ(other.SequenceTypes(), (Types{0, 2, 6}));
}

}  // namespace

}  // namespace unity_mcSequencingDataTest
