// Pass depths: the pass schedule, list editing, the archive record (golden bytes
// written by hand) and the parameter-list form with its text of depths.
#include "mcToolpathDepths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

#include "arArchive.h"
#include "mcMaterialBlock.h"
#include "mcRecordTestValues.h"
#include "../../tools/tests/mcTestJob.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "tpTestSupport.h"
#include "utAppShell.h"
#include "utParameterList.h"
#include "utRecordingShell.h"

namespace unity_mcToolpathDepthsTest {

using tp::testing::FromHex;
using tp::testing::LoadAll;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

using Depths = std::vector<double>;

void ExpectDepths(const Depths& actual, const Depths& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << "pass " << i;
}

class DepthsTest : public ::testing::Test {
protected:
    mcTestJob job;
};

}  // namespace

TEST_F(DepthsTest, PassSchedules) {
    const struct {
        double total, step;
        bool keep;
        Depths expected;
    } cases[] = {
        {10, 3, true, {3, 6, 9, 10}},
        {10, 3, false, {2.5, 5, 7.5, 10}},
        {3.03, 3, false, {3.03}},           // 1.01 steps: one pass
        {3.15, 3, false, {3.15}},           // 1.05 steps: a remainder of 10 % or less adds no pass
        {3.6, 3, false, {1.8, 3.6}},        // 1.2 steps: two equal passes
        {9.2, 3, true, {3, 6, 9, 9.2}},     // a thin last pass is kept with keep-stepdown
        {9.2, 3, false, {3.0666666666666667, 6.1333333333333333, 9.2}},  // 7 % remainder: no extra pass
        {9.02, 3, true, {3.0066666666666667, 6.0133333333333333, 9.02}},  // under 1 %: equal passes
        {0, 3, false, {0}},
        {-2, 3, true, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << " by " << c.step << (c.keep ? " keep" : ""));
        mcToolpathDepths d;
        d.Depths = {42};
        ASSERT_TRUE(d.CalculateDepths(c.total, c.step, c.keep));
        ExpectDepths(d.Depths, c.expected);
    }

    // Refused: nothing changes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [total, step] : {std::pair{10.0, 0.0}, {10.0, -1.0}, {nan, 1.0}, {1.0, nan}, {1e9, 1e-6}}) {
        mcToolpathDepths d;
        d.Depths = {42};
        EXPECT_FALSE(d.CalculateDepths(total, step, true));
        ExpectDepths(d.Depths, {42});
    }
}

TEST_F(DepthsTest, PassDepthsWithALastPassThickness) {
    mcToolpathDepthData d;
    d.UseLastPassThickness = true;
    d.LastPassThickness = 1.0;
    EXPECT_TRUE(d.CalculatePassDepths(10, 3));
    ExpectDepths(d.Depths.Depths, {3, 6, 9, 10});
    EXPECT_TRUE(d.Calculated);

    // A last pass thicker than the cut: the full depth in one pass.
    mcToolpathDepthData thick = d;
    thick.Calculated = false;
    thick.LastPassThickness = 12.0;
    EXPECT_FALSE(thick.CalculatePassDepths(10, 3));
    ExpectDepths(thick.Depths.Depths, {10});
    EXPECT_FALSE(thick.Calculated);

    mcToolpathDepthData noStep;
    EXPECT_FALSE(noStep.CalculatePassDepths(10, 0));
    ExpectDepths(noStep.Depths.Depths, {10});

    mcToolpathDepthData keep;
    keep.KeepToolStepdown = true;
    EXPECT_TRUE(keep.CalculatePassDepths(10, 3));
    ExpectDepths(keep.Depths.Depths, {3, 6, 9, 10});
}

TEST_F(DepthsTest, EditingTheList) {
    mcToolpathDepths d;
    d.StartDepth = 1.0;
    EXPECT_EQ(d.GetLastDepth(), 0.0);
    EXPECT_EQ(d.FindNearestDepth(3), -1);
    EXPECT_TRUE(d.AddDepth(0.500001));
    EXPECT_FALSE(d.AddDepth(0.5));  // within 1e-5 of a stored depth
    EXPECT_TRUE(d.AddDepth(4.0));
    EXPECT_TRUE(d.AddDepth(2.0));
    EXPECT_EQ(d.GetDepth(1), 5.0);
    EXPECT_EQ(d.GetLastDepth(), 3.0);

    EXPECT_FALSE(d.SetPassDepth(3, 1.0));
    EXPECT_FALSE(d.SetPassDepth(-1, 1.0));
    EXPECT_FALSE(d.SetPassDepth(0, -1.0));
    EXPECT_FALSE(d.SetPassDepth(0, 4.000001));
    EXPECT_TRUE(d.SetPassDepth(0, 3.0));

    EXPECT_EQ(d.FindNearestDepth(2.5), 0);  // 3 and 2 are equally near: the first
    EXPECT_EQ(d.FindNearestDepth(100), 1);
    EXPECT_TRUE(d.ContainsDepth(2.05, 0.1));
    EXPECT_FALSE(d.ContainsDepth(2.5, 0.1));
    d.Sort();
    ExpectDepths(d.Depths, {2, 3, 4});
}

// Version 2: count 2, the depths 3 and 6, start depth 2.
TEST_F(DepthsTest, ArchiveRecordGoldenBytes) {
    const auto golden = FromHex("02000000 02000000 0000000000000840 0000000000001840 0000000000000040");
    mcToolpathDepths d;
    d.Depths = {3, 6};
    d.StartDepth = 2;
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { d.Serialize(ar); }), golden);

    // Reading appends.
    mcToolpathDepths back;
    back.Depths = {1};
    ASSERT_TRUE(LoadAll(golden, [&](arArchive& ar) { back.Serialize(ar); }));
    ExpectDepths(back.Depths, {1, 3, 6});
    EXPECT_EQ(back.StartDepth, 2.0);

    // Version 1 ends after the depths and keeps the start depth.
    mcToolpathDepths v1;
    v1.StartDepth = 7;
    ASSERT_TRUE(LoadAll(FromHex("01000000 01000000 0000000000000840"), [&](arArchive& ar) { v1.Serialize(ar); }));
    ExpectDepths(v1.Depths, {3});
    EXPECT_EQ(v1.StartDepth, 7.0);
}

TEST_F(DepthsTest, DamagedArchiveRecords) {
    mcToolpathDepths d;
    const auto read = [&](arArchive& ar) { d.Serialize(ar); };
    EXPECT_EQ(LoadError(FromHex("03000000 00000000"), read), "mcToolpathDepths::Serialize - wrong version");
    EXPECT_EQ(LoadError(FromHex("02000000 ffffffff"), read), "mcToolpathDepths::Serialize - negative depth count");
    // A count far beyond the bytes is refused before anything is made.
    EXPECT_NE(LoadError(FromHex("02000000 ffffff7f 0000000000000840"), read), "");
    EXPECT_NE(LoadError(FromHex("02000000 02000000 0000000000000840 00000000"), read), "");
    EXPECT_TRUE(d.Depths.empty());
}

TEST_F(DepthsTest, NonNumbersAndAbsurdDepthsAreRefusedWhereverTheyComeFrom) {
    const auto& bad = mctest::kBadRecordValues;
    for (const double v : bad) {
        SCOPED_TRACE(v);
        // The archive: a bad depth or start depth is the record's error, the list untouched.
        for (const bool inStart : {false, true}) {
            tp::testing::ByteWriter w;
            w.i32(2).i32(2).f64(3).f64(inStart ? 6.0 : v).f64(inStart ? v : 2.0);
            mcToolpathDepths d;
            d.Depths = {1};
            d.StartDepth = 5;
            EXPECT_EQ(LoadError(w.b, [&](arArchive& ar) { d.Serialize(ar); }),
                      "mcToolpathDepths::Serialize - wrong version");
            ExpectDepths(d.Depths, {1});
            EXPECT_EQ(d.StartDepth, 5.0);

            // Such a list is not written either.
            mcToolpathDepths out;
            out.Depths = {3, inStart ? 6.0 : v};
            out.StartDepth = inStart ? v : 2.0;
            std::vector<std::uint8_t> bytes;
            arArchive ar(bytes);
            EXPECT_THROW(out.Serialize(ar), arException);
        }

        // Editing and calculating.
        mcToolpathDepths d;
        d.Depths = {1, 2};
        EXPECT_FALSE(d.AddDepth(v));
        EXPECT_FALSE(d.SetPassDepth(1, v));
        EXPECT_FALSE(d.CalculateDepths(v, 3, false));
        EXPECT_FALSE(d.CalculateDepths(10, v, false));
        ExpectDepths(d.Depths, {1, 2});
        mcToolpathDepthData data;
        EXPECT_FALSE(data.CalculatePassDepths(v, 3));
        EXPECT_EQ(data.Depths.GetNumDepths(), 0);

        // The parameter list: Invalid, the record's values kept.
        for (const char* key : {"_mctddLastPassThickness", "_mctddStartDepth"}) {
            SCOPED_TRACE(key);
            mcToolpathDepthData good;
            good.Depths.Depths = {1, 2};
            utParameterList list;
            good.SaveParameters(list);
            list.SetDouble(key, v);
            mcToolpathDepthData loaded;
            loaded.LastPassThickness = 0.5;
            loaded.Depths.StartDepth = 0.25;
            EXPECT_FALSE(loaded.LoadParameters(list));
            EXPECT_TRUE(loaded.Invalid);
            EXPECT_EQ(loaded.LastPassThickness, 0.5);
            EXPECT_EQ(loaded.Depths.StartDepth, 0.25);
        }
    }
}

TEST_F(DepthsTest, DepthTextIsWrittenWithAPointWhateverTheLocale) {
    mcToolpathDepths d;
    d.Depths = {2.5, 10, 0.00004};
    const std::string comma = tp::testing::CommaLocale();
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!comma.empty()) std::setlocale(LC_NUMERIC, comma.c_str());
    const std::string text = d.DepthsToText();
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "2.5000;10.0000;0.0000;");
}

TEST_F(DepthsTest, DepthsFromText) {
    const struct {
        int count;
        const char* text;
        double factor;
        bool ok;
        Depths expected;
    } cases[] = {
        {3, "1.0000;2.5000;4.0000;", 1, true, {1, 2.5, 4}},
        {2, " 1;+2;", 2, true, {2, 4}},
        {2, "1;2", 1, false, {1}},            // the last item has no ";"
        {2, "1;;2;", 1, false, {1}},          // an empty item stops the reading
        {1, ";1;", 1, false, {}},             // a text that starts with ";" holds nothing
        {2, "x;3abc;", 1, true, {0, 3}},      // as atof reads: no number is 0, the number's start counts
        {5, "1;2;", 1, false, {1, 2}},        // fewer than counted
        {1, "1;2;", 1, false, {1, 2}},        // more than counted
        {2, "1;1e999;2;", 1, false, {1}},     // not a finite number
        {2, "1;nan;2;", 1, false, {1}},
        {2, "1;1e30;2;", 1, false, {1}},      // a depth no job means
        {1, "1e6;", 25.4, false, {}},         // ... once in the job's units
        {2147483647, "1;", 1, false, {1}},    // the count is never trusted for memory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        mcToolpathDepths d;
        d.Depths = {42};
        EXPECT_EQ(d.DepthsFromText(c.count, c.text, c.factor), c.ok);
        ExpectDepths(d.Depths, c.expected);
    }
    mcToolpathDepths untouched;
    untouched.Depths = {42};
    EXPECT_TRUE(untouched.DepthsFromText(0, "1;", 1));
    ExpectDepths(untouched.Depths, {42});
}

TEST_F(DepthsTest, ParameterListRoundTripAcrossUnits) {
    mcToolpathDepthData d;
    d.UseLastPassThickness = true;
    d.LastPassThickness = 1.27;
    d.KeepToolStepdown = true;
    d.Depths.StartDepth = 2.54;
    d.Depths.Depths = {6.35, 12.7};
    utParameterList list;
    ASSERT_TRUE(d.SaveParameters(list));
    EXPECT_EQ(list.GetInt("_mctddVersion", 0), 1);
    EXPECT_TRUE(list.GetBool("_mctddInMM", false));
    EXPECT_EQ(list.GetInt("_mctddNumPasses", 0), 2);
    EXPECT_EQ(list.GetString("_mctddDepthValues", ""), "6.3500;12.7000;");
    EXPECT_TRUE(mcToolpathDepthData::HasDepthData(list));

    mcToolpathDepthData same;
    EXPECT_TRUE(same.LoadParameters(list));
    EXPECT_TRUE(same.Calculated);
    ExpectDepths(same.Depths.Depths, {6.35, 12.7});

    // A millimetre list loaded in an inch job is divided by 25.4, start depth included.
    job.UseInches();
    mcToolpathDepthData inches;
    ASSERT_TRUE(inches.LoadParameters(list));
    EXPECT_NEAR(inches.Depths.StartDepth, 0.1, 1e-9);
    EXPECT_NEAR(inches.LastPassThickness, 0.05, 1e-9);
    ExpectDepths(inches.Depths.Depths, {6.35 * 0.03937007874, 12.7 * 0.03937007874});
    EXPECT_TRUE(inches.UseLastPassThickness && inches.KeepToolStepdown);

    // And back: inches into millimetres.
    utParameterList inchList;
    inches.SaveParameters(inchList);
    job.Block().InMM = true;
    mcToolpathDepthData mm;
    ASSERT_TRUE(mm.LoadParameters(inchList));
    EXPECT_NEAR(mm.Depths.StartDepth, 2.54, 1e-9);
}

TEST_F(DepthsTest, LoadingBrokenDepthDataMarksItInvalid) {
    mcToolpathDepthData none;
    utParameterList empty;
    EXPECT_FALSE(none.LoadParameters(empty));
    EXPECT_TRUE(none.Invalid);

    mcToolpathDepthData d;
    d.Depths.Depths = {1, 2};
    utParameterList list;
    d.SaveParameters(list);
    list.SetInt("_mctddNumPasses", 3);
    mcToolpathDepthData mismatch;
    EXPECT_FALSE(mismatch.LoadParameters(list));
    EXPECT_TRUE(mismatch.Invalid);
    EXPECT_FALSE(mismatch.Calculated);

    // A later good load clears the mark; Copy never carries it.
    list.SetInt("_mctddNumPasses", 2);
    EXPECT_TRUE(mismatch.LoadParameters(list));
    EXPECT_FALSE(mismatch.Invalid);
    mcToolpathDepthData copy;
    copy.Copy(none);
    EXPECT_FALSE(copy.Invalid);
}

}  // namespace unity_mcToolpathDepthsTest
