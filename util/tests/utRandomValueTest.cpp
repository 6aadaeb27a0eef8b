/*
 * Tests a random value: a number with a minimum and a maximum ratio, from which draws between
 * value x minimum and value x maximum are made. The generator is pinned first, because the later
 * tests seed it to get known draws. The remaining tests send the three numbers through parameter
 * records, the profile and the binary archive, and check that missing, refused or damaged input
 * leaves the current numbers alone.
 */
#include "utRandomValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "arArchive.h"
#include "utParameterList.h"
#include "utProfile.h"
#include "utRecordingShell.h"

namespace unity_utRandomValueTest {

namespace {

// The order is value, minimum ratio, maximum ratio; the last two are factors, not absolute limits.
utRandomValue Make(double v, double lo, double hi) {
    utRandomValue r;
    r.Set(v, lo, hi);
    return r;
}

// Takes a non-const reference because the same Serialize both writes and reads, depending on the
// archive it is given.
std::vector<std::uint8_t> Stored(utRandomValue& r) {
    std::vector<std::uint8_t> bytes;
    arArchive out(bytes);
    r.Serialize(out);
    return bytes;
}

}  // namespace

TEST(utRandomValueTest, TheGeneratorRunsTheClassicSequence) {
    // The sequence every C library of this family gives for seed 1, and where each
    // thread starts unseeded.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    utSeedRandom(1);
    for (int e : expected) EXPECT_EQ(utRand(), e);
    std::vector<int> fresh;
    // The calling thread has already drawn ten numbers, so getting 41 again shows that each thread
    // has its own state. The join comes before fresh is read, which makes sharing it by reference
    // sound.
    std::thread([&] {
        for (int i = 0; i < 3; ++i) fresh.push_back(utRand());
    }).join();
    EXPECT_EQ(fresh, (std::vector<int>{41, 18467, 6334}));
    // The whole range is reached and never left.
    utSeedRandom(12345);
    // Both start at the opposite end, so only real draws can bring them to the limits. The fixed
    // seed gives the same numbers each run, so reaching both ends is not a matter of luck.
    int lo = utRandMax, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        const int r = utRand();
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, utRandMax);
}

TEST(utRandomValueTest, DrawsLieBetweenTheRatiosOfTheValue) {
    utRandomValue defaults;
    EXPECT_EQ(defaults.GetValue(), 0.0);
    EXPECT_EQ(defaults.GetMinRatio(), 1.0);
    EXPECT_EQ(defaults.GetMaxRatio(), 1.0);
    EXPECT_EQ(defaults.GetRandomValue(), 0.0);
    // Only the value changes; both ratios are still 1, so the range is the single point 3.5.
    defaults.SetValue(3.5);
    EXPECT_EQ(defaults.GetRandomValue(), 3.5);

    // The first draw after seeding 1 is 41.
    utSeedRandom(1);
    // The range runs from 2 x 0.5 = 1 to 2 x 1.5 = 3, so the draw is scaled by its width of 2: 1 +
    // 41 / 32767 x 2, about 1.0025.
    EXPECT_DOUBLE_EQ(Make(2.0, 0.5, 1.5).GetRandomValue(), 1.0 + 41.0 / 32767.0 * 2.0);

    utRandomValue spread = Make(2.0, 0.5, 1.5);
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 20000; ++i) {
        const double v = spread.GetRandomValue();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GE(lo, 1.0);
    EXPECT_LE(hi, 3.0);
    // The draws must also come close to both ends. Within 0.001 of an end lies about one draw in
    // 2000, so 20000 draws are plenty.
    EXPECT_LT(lo, 1.001);
    EXPECT_GT(hi, 2.999);

    // Ratios given the wrong way round keep the maximum as given.
    utRandomValue half;
    half.SetValue(2.0);
    // The minimum 1.5 is pulled down to the maximum 0.5. Both ratios are then equal and each draw
    // gives 2 x 0.5 = 1.
    half.SetRatios(1.5, 0.5);
    EXPECT_EQ(half.GetMinRatio(), 0.5);
    EXPECT_EQ(half.GetMaxRatio(), 0.5);
    // A negative value turns the range over: always the low end. Neither draws.
    const utRandomValue negative = Make(-2.0, 0.5, 1.5);
    utSeedRandom(3);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(half.GetRandomValue(), 1.0);
        EXPECT_EQ(negative.GetRandomValue(), -1.0);
    }
    // Notes the first number after seed 3, seeds again and asks for a value in between. If that
    // call had drawn, the next number would be the second of the sequence.
    utSeedRandom(3);
    const int next = utRand();
    utSeedRandom(3);
    half.GetRandomValue();
    EXPECT_EQ(utRand(), next);
}

TEST(utRandomValueTest, ParameterKeysAndReadingThemBack) {
    utParameterObject record;
    Make(1.25, 0.5, 2.0).WriteParameters(&record, "_tpdDepth");
    const utParameterList& list = record.GetParameters();
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetAt(0)->GetName(), "_tpdDepth_Value");
    EXPECT_EQ(list.GetAt(1)->GetName(), "_tpdDepth_MinRatio");
    EXPECT_EQ(list.GetAt(2)->GetName(), "_tpdDepth_MaxRatio");

    utRandomValue back;
    back.ReadParameters(&record, "_tpdDepth");
    EXPECT_EQ(back.GetValue(), 1.25);
    EXPECT_EQ(back.GetMinRatio(), 0.5);
    EXPECT_EQ(back.GetMaxRatio(), 2.0);

    // Missing parameters keep the current numbers and are added with them.
    utParameterObject empty;
    utRandomValue current = Make(4.0, 0.25, 3.0);
    current.ReadParameters(&empty, "_tpdAngle");
    EXPECT_EQ(current.GetValue(), 4.0);
    EXPECT_EQ(current.GetMaxRatio(), 3.0);
    // The fallback of -1 would show if the reading had not added the parameter to the record.
    EXPECT_EQ(empty.GetDouble("_tpdAngle_MinRatio", -1.0), 0.25);

    // No record or no prefix: nothing.
    utParameterObject untouched;
    current.WriteParameters(&untouched, "");
    current.WriteParameters(nullptr, "_tpdAngle");
    current.ReadParameters(nullptr, "_tpdAngle");
    EXPECT_EQ(untouched.GetParameters().GetCount(), 0u);
}

TEST(utRandomValueTest, ProfileKeysAndReadingThemBack) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    Make(2.5, 0.75, 1.25).WriteProfile("Texture", "_tpdLength");
    // Stored in the profile's text form for doubles, with ten decimals.
    EXPECT_EQ(GetProfileString("Texture", "_tpdLength_Value", ""), "2.5000000000");
    EXPECT_EQ(GetProfileString("Texture", "_tpdLength_MinRatio", ""), "0.7500000000");
    EXPECT_EQ(GetProfileString("Texture", "_tpdLength_MaxRatio", ""), "1.2500000000");

    utRandomValue back;
    back.ReadProfile("Texture", "_tpdLength");
    EXPECT_EQ(back.GetValue(), 2.5);
    EXPECT_EQ(back.GetMinRatio(), 0.75);
    EXPECT_EQ(back.GetMaxRatio(), 1.25);

    // Nothing stored under this prefix: the numbers stay, to the last digit.
    utRandomValue kept = Make(0.123456789, 0.5, 1.5);
    kept.ReadProfile("Texture", "_tpdOverlap");
    EXPECT_EQ(kept.GetValue(), 0.123456789);
    EXPECT_EQ(kept.GetMinRatio(), 0.5);

    kept.WriteProfile("", "_tpdOverlap");
    kept.WriteProfile("Texture", "");
    EXPECT_FALSE(ProfileHasDouble("Texture", "_tpdOverlap_Value"));
    EXPECT_FALSE(ProfileHasDouble("Texture", "_Value"));
}

TEST(utRandomValueTest, ArchiveForm) {
    utRandomValue r = Make(1.5, 0.25, 2.0);
    const std::vector<std::uint8_t> bytes = Stored(r);
    ASSERT_EQ(bytes.size(), 4u + 3 * 8u);
    std::int32_t version;
    double v[3];
    // Copied out with memcpy, since the doubles start at offset 4 and so need not be aligned for
    // direct access.
    std::memcpy(&version, bytes.data(), 4);
    std::memcpy(v, bytes.data() + 4, 24);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], 0.25);
    EXPECT_EQ(v[2], 2.0);

    utRandomValue back;
    arArchive in{std::span<const std::uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(back.GetValue(), 1.5);
    EXPECT_EQ(back.GetMinRatio(), 0.25);
    EXPECT_EQ(back.GetMaxRatio(), 2.0);

    std::vector<std::uint8_t> newer = bytes;
    // The version's low byte comes first, so this turns version 1 into 2 and leaves the numbers as
    // they were.
    newer[0] = 2;
    utRandomValue untouched;
    arArchive inNewer{std::span<const std::uint8_t>(newer)};
    try {
        untouched.Serialize(inNewer);
        FAIL() << "no exception";
    } catch (const arException& e) {
        EXPECT_STREQ(e.what(), "utRandomValue::Serialize - wrong version");
    }
    // A short archive throws and changes nothing.
    const std::vector<std::uint8_t> shortBytes(bytes.begin(), bytes.end() - 4);
    arArchive inShort{std::span<const std::uint8_t>(shortBytes)};
    EXPECT_THROW(untouched.Serialize(inShort), arException);
    EXPECT_EQ(untouched.GetValue(), 0.0);
    EXPECT_EQ(untouched.GetMaxRatio(), 1.0);

    // Made by class name, as archives make it.
    const arClass* cls = arClassRegistry::Find("utRandomValue");
    ASSERT_NE(cls, nullptr);
    EXPECT_NE(cls->CreateObject(), nullptr);
}

}  // namespace unity_utRandomValueTest
