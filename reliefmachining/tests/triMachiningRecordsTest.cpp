// The machining records: their archives byte for byte, the older versions, the
// refusal of damaged archives, and the hint and margin rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arArchive.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "triMachiningRecords.h"

namespace unity_triMachiningRecordsTest {

using tp::testing::ByteWriter;
using tp::testing::Bytes;
using tp::testing::LoadAll;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

template <class T>
Bytes Body(T& object) {
    // Serialize works in both directions, storing or loading according to the archive it is given;
    // here it stores.
    return StoreBytes([&](arArchive& ar) { object.Serialize(ar); });
}

template <class T>
std::unique_ptr<T> Read(const Bytes& bytes) {
    auto object = std::make_unique<T>();
    // A failed load marks the test as failed but still returns the object, so callers can
    // dereference the result without a null check.
    EXPECT_TRUE(LoadAll(bytes, [&](arArchive& ar) { object->Serialize(ar); }));
    return object;
}

template <class T>
std::string ReadError(const Bytes& bytes) {
    // The object is only a target for the failing load; the caller gets the error's text, which
    // lets the tests tell a refusal by the record itself from an error of another kind.
    T object;
    return LoadError(bytes, [&](arArchive& ar) { object.Serialize(ar); });
}

// An empty parameter record: its version, the list's version and count.
ByteWriter& EmptyParameters(ByteWriter& w) { return w.i32(1).i32(1).i32(0); }

}  // namespace

TEST(triMC_HintListTest, SetReplacesMergeTakesTheOthersValueAndGetFindsOnlyPresentKeys) {
    triMC_HintList list;
    list.Set(4, 0.0);
    list.Set(1, 2.0);
    triMC_HintList other;
    other.Set(4, 1.5);
    other.Set(0, -1.0);
    // Key 4 is in both lists and takes 1.5 over 0.0, key 0 is added, key 1 stays: three hints from
    // two lists of two.
    list.Merge(other);
    ASSERT_EQ(list.Hints().size(), 3u);
    double v = 0;
    EXPECT_TRUE(list.Get(4, v));
    EXPECT_EQ(v, 1.5);
    EXPECT_TRUE(list.Get(0, v));
    EXPECT_EQ(v, -1.0);
    EXPECT_FALSE(list.Get(3, v));
    list.Clear();
    EXPECT_FALSE(list.Has(4));
}

TEST(triMC_HintListTest, ArchiveIsCountAndPairsAndReadingSkipsKeysOutsideZeroToFour) {
    triMC_HintList list;
    list.Set(4, 1.5);
    list.Set(2, -3.0);
    // After version 1 and count 2 the pairs follow in the order they were set, key 4 before key 2,
    // so the list is not sorted on writing.
    EXPECT_EQ(Body(list), ByteWriter().i32(1).i32(2).i32(4).f64(1.5).i32(2).f64(-3.0).b);

    // Of the keys 5, 4 and -1 only 4 is in range. It stands in the middle on purpose: the value of
    // a skipped key must still be consumed, or the next key would be read from the wrong bytes.
    const Bytes stored = ByteWriter().i32(1).i32(3).i32(5).f64(9.0).i32(4).f64(0.0).i32(-1).f64(7.0).b;
    const auto read = Read<triMC_HintList>(stored);
    ASSERT_EQ(read->Hints().size(), 1u);
    EXPECT_EQ(read->Hints()[0].key, 4);
}

TEST(triMC_SideDataTest, ArchiveIsHintsParametersThenVersionSideAndTwoDoubles) {
    triMC_SideData side;
    side.Set(4, 0.0);
    side.Side = 0;
    side.SideValue1 = 1.25;
    side.SideValue2 = 90.0;
    ByteWriter expected;
    // The hint list comes first with its own version and count, then the parameter record, and
    // only then the side data's own version 2, the side and the two doubles. Each part carries its
    // own version.
    expected.i32(1).i32(1).i32(4).f64(0.0);
    EmptyParameters(expected).i32(2).i32(0).f64(1.25).f64(90.0);
    EXPECT_EQ(Body(side), expected.b);

    const auto read = Read<triMC_SideData>(expected.b);
    EXPECT_TRUE(read->Has(4));
    EXPECT_EQ(read->Side, 0);
    EXPECT_EQ(read->SideValue2, 90.0);
}

TEST(triMC_SideDataTest, VersionOneHasOneDoubleThatFillsBoth) {
    ByteWriter w;
    w.i32(1).i32(0);
    // The 1 after the empty parameters is the side data's version, 3 the side, and 45.0 the single
    // double that must land in both SideValue1 and SideValue2.
    EmptyParameters(w).i32(1).i32(3).f64(45.0);
    const auto read = Read<triMC_SideData>(w.b);
    EXPECT_EQ(read->Side, 3);
    EXPECT_EQ(read->SideValue1, 45.0);
    EXPECT_EQ(read->SideValue2, 45.0);
}

TEST(triMC_SideDataArrayTest, ArchiveHoldsSideDataObjectsAndReadingSkipsNullOnes) {
    triMC_SideDataArray array;
    array.Items.push_back(std::make_unique<triMC_SideData>());
    array.Items[0]->Side = 2;
    ByteWriter expected;
    // The array's version and count come first, and the class name stands before the first object
    // of its class, so renaming the class would break stored archives.
    expected.i32(1).i32(1).newClass("triMC_SideData").i32(1).i32(0);
    EmptyParameters(expected).i32(2).i32(2).f64(0.0).f64(0.0);
    EXPECT_EQ(Body(array), expected.b);

    ByteWriter withNull;
    // The zero word stands for a null object. Two are announced and one is null, so Items ends
    // with one entry and is shorter than the stored count.
    withNull.i32(1).i32(2).u16(0).newClass("triMC_SideData").i32(1).i32(0);
    EmptyParameters(withNull).i32(2).i32(1).f64(0.0).f64(0.0);
    const auto read = Read<triMC_SideDataArray>(withNull.b);
    ASSERT_EQ(read->Items.size(), 1u);
    EXPECT_EQ(read->Items[0]->Side, 1);
}

TEST(triModelMarginsTest, ArchiveVersionTwoAndVersionOneSetsTheSecondFlag) {
    triModelMargins m;
    m.Left = 1;
    m.Right = 2;
    m.Bottom = 3;
    m.Top = 4;
    m.Uniform = false;
    m.UniformMargin = 5;
    m.Flag1 = true;
    // The doubles are left, right, bottom, top and two more that stay 0 here; then come the
    // uniform byte, the uniform margin and the two flags.
    const Bytes v2 = ByteWriter().i32(2).f64(1).f64(2).f64(3).f64(4).f64(0).f64(0).u8(0).f64(5).u8(1).u8(0).b;
    EXPECT_EQ(Body(m), v2);
    EXPECT_FALSE(Read<triModelMargins>(v2)->Flag2);

    // Version 1 ends one byte earlier, after the first flag. Flag2 is therefore not in the data
    // and the reader must set it to true, while a version 2 record keeps the stored 0.
    const Bytes v1 = ByteWriter().i32(1).f64(1).f64(2).f64(3).f64(4).f64(0).f64(0).u8(1).f64(0).u8(0).b;
    const auto read = Read<triModelMargins>(v1);
    EXPECT_TRUE(read->Flag2);
    EXPECT_TRUE(read->Uniform);
    EXPECT_EQ(read->Top, 4);
}

TEST(triModelMarginsTest, HasMarginsFollowsTheUniformSwitch) {
    struct Case {
        bool uniform;
        double uniformMargin, left, top;
        bool expected;
    };
    // Each row puts the switch against the values it should ignore. The last row has a margin of
    // -1, so the rule is different from zero, not greater than zero.
    const Case cases[] = {
        {true, 0.0, 5.0, 5.0, false},   // uniform with 0 counts as none, whatever the sides say
        {true, 2.0, 0.0, 0.0, true},
        {false, 2.0, 0.0, 0.0, false},
        {false, 0.0, 0.0, -1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uniform << " " << c.uniformMargin << " " << c.left << " " << c.top);
        triModelMargins m;
        m.Uniform = c.uniform;
        m.UniformMargin = c.uniformMargin;
        m.Left = c.left;
        m.Top = c.top;
        EXPECT_EQ(m.HasMargins(), c.expected);
    }
}

TEST(triMachiningDepthsTest, ArchiveVersionTwoAndVersionOneWithoutTheBool) {
    triMachiningDepths d;
    d.Value = 7;
    d.Depths[5] = 2.5;
    d.Flag = false;
    // Version, value, six doubles and the flag byte. 2.5 is the sixth double because it was put at
    // index 5.
    const Bytes v2 = ByteWriter().i32(2).i32(7).f64(0).f64(0).f64(0).f64(0).f64(0).f64(2.5).u8(0).b;
    EXPECT_EQ(Body(d), v2);
    EXPECT_FALSE(Read<triMachiningDepths>(v2)->Flag);
    // Without the flag byte the reader falls back to true, the opposite of the false stored in the
    // version 2 record above.
    const Bytes v1 = ByteWriter().i32(1).i32(3).f64(1).f64(0).f64(0).f64(0).f64(0).f64(0).b;
    const auto read = Read<triMachiningDepths>(v1);
    EXPECT_EQ(read->Value, 3);
    EXPECT_TRUE(read->Flag);
}

TEST(triMachiningRecordsTest, NewerVersionsAndCountsTheBytesCannotHoldAreRefused) {
    // Version 2 is one above the version this list writes. A bad count gives the same message as a
    // bad version, so the text alone does not say which check refused.
    EXPECT_EQ(ReadError<triMC_HintList>(ByteWriter().i32(2).i32(0).b), "triMC_HintList::Serialize - wrong version");
    // 1000 pairs announced, one present: refused before anything is allocated.
    EXPECT_EQ(ReadError<triMC_HintList>(ByteWriter().i32(1).i32(1000).i32(4).f64(0).b),
              "triMC_HintList::Serialize - wrong version");
    EXPECT_EQ(ReadError<triMC_HintList>(ByteWriter().i32(1).i32(-1).b), "triMC_HintList::Serialize - wrong version");
    // The hints and parameters ahead are valid, so the refusal can only come from the side data's
    // own version, 3.
    ByteWriter side;
    side.i32(1).i32(0);
    EmptyParameters(side).i32(3).i32(0).f64(0).f64(0);
    EXPECT_EQ(ReadError<triMC_SideData>(side.b), "triMC_SideData::Serialize - wrong version");
    // The largest positive 32-bit count with no bytes behind it: reserving room for it before
    // checking would ask for billions of entries.
    EXPECT_EQ(ReadError<triMC_SideDataArray>(ByteWriter().i32(1).i32(0x7FFFFFFF).b),
              "triMC_SideDataArray::Serialize - wrong version");
    EXPECT_EQ(ReadError<triMC_SideDataArray>(ByteWriter().i32(2).i32(0).b),
              "triMC_SideDataArray::Serialize - wrong version");
    EXPECT_EQ(ReadError<triModelMargins>(ByteWriter().i32(3).b), "triModelMargins::Serialize - wrong version");
    EXPECT_EQ(ReadError<triMachiningDepths>(ByteWriter().i32(3).b), "triMachiningDepths::Serialize - wrong version");
    // A truncated record fails in the archive, not past its end.
    EXPECT_FALSE(ReadError<triModelMargins>(ByteWriter().i32(2).f64(1).b).empty());
}

}  // namespace unity_triMachiningRecordsTest
