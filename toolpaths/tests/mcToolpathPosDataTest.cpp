// Position data: defaults by the job's units, conversion, validation against the
// job's block, the stored record (golden bytes written by hand from its layout),
// the profile section, and the job's process-wide copy with its document record.
#include "mcToolpathPosData.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "arArchive.h"
#include "mcMaterialBlock.h"
#include "mcRecordTestValues.h"
#include "rsStringTable.h"
#include "../../tools/tests/mcTestJob.h"
#include "tpArchiveBytes.h"
#include "tpByteWriter.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "utRecordingShell.h"

namespace unity_mcToolpathPosDataTest {

using tp::testing::ByteWriter;
using tp::testing::FromHex;
using tp::testing::LoadAll;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// The factors the stored floats are converted with, in single precision.
const double kToInch = static_cast<double>(0.03937007874f);
const double kToMM = static_cast<double>(25.4f);

class PosDataTest : public ::testing::Test {
protected:
    void SetUp() override { ResetJobToolpathPosData(); }
    void TearDown() override { ResetJobToolpathPosData(); }
    void UseInches() { job.UseInches(); }

    mcTestJob job;
    utRecordingShell& shell = job.shell;
};

mcToolpathPosData Sample() {
    mcToolpathPosData p;
    p.InMM = true;
    p.SafeZGap = 5.0;
    p.StartZGap = 2.5;
    p.HomeX = 1.0f;
    p.HomeY = 2.0f;
    p.HomeZ = 20.0f;
    p.HomeA = 90.0f;
    return p;
}

// Version 2: InMM 1, gaps 5 and 2.5, home (1, 2, 20), A 90.
const char* const kSampleHex =
    "02000000 01 0000000000001440 0000000000000440"
    "0000803f 00000040 0000a041 0000b442";

}  // namespace

TEST_F(PosDataTest, DefaultsFollowTheJobsUnits) {
    const mcToolpathPosData mm;
    EXPECT_TRUE(mm.InMM);
    EXPECT_EQ(mm.SafeZGap, 6.0);
    EXPECT_EQ(mm.StartZGap, 6.0);
    EXPECT_EQ(mm.HomeZ, 20.0f);
    UseInches();
    const mcToolpathPosData in;
    EXPECT_FALSE(in.InMM);
    EXPECT_EQ(in.SafeZGap, 0.2);
    EXPECT_EQ(in.StartZGap, 0.2);
    EXPECT_EQ(in.HomeZ, 0.8f);
    EXPECT_EQ(in.HomeA, 0.0f);
}

TEST_F(PosDataTest, UnitsConvertWithSinglePrecisionFactorsAndKeepA) {
    mcToolpathPosData p = Sample();
    p.SetUnits(true);  // unchanged
    EXPECT_EQ(p.SafeZGap, 5.0);
    p.SetUnits(false);
    EXPECT_FALSE(p.InMM);
    EXPECT_EQ(p.SafeZGap, 5.0 * kToInch);
    EXPECT_EQ(p.StartZGap, 2.5 * kToInch);
    EXPECT_EQ(p.HomeZ, 20.0f * 0.03937007874f);
    EXPECT_EQ(p.HomeA, 90.0f);
    p.SetUnits(true);
    EXPECT_EQ(p.SafeZGap, 5.0 * kToInch * kToMM);
    EXPECT_TRUE(p.IsEqual(Sample(), 1e-5));
}

TEST_F(PosDataTest, HeightsComeFromTheJobsBlock) {
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 100, 18, 0, gePoint2(0, 0), mcMBZOrigin::Z_BOTTOM));
    const mcToolpathPosData p = Sample();
    EXPECT_EQ(p.GetSafeZ(), 23.0);
    EXPECT_EQ(p.GetStartZ(-3.0), 18.0 + 5.5);

    // Validation raises the home point to the safe plane above the surface.
    mcToolpathPosData low = Sample();
    low.SafeZGap = 0.0;
    low.StartZGap = 8.0;
    low.HomeZ = 1.0f;
    low.Validate();
    EXPECT_EQ(low.SafeZGap, 5.0);
    EXPECT_EQ(low.StartZGap, 5.0);
    EXPECT_EQ(low.HomeZ, 23.0f);
}

TEST_F(PosDataTest, IsEqualComparesEveryField) {
    const mcToolpathPosData a = Sample();
    const struct {
        const char* what;
        void (*change)(mcToolpathPosData&);
    } cases[] = {
        {"units", [](mcToolpathPosData& p) { p.InMM = false; }},
        {"safe gap", [](mcToolpathPosData& p) { p.SafeZGap += 0.02; }},
        {"start gap", [](mcToolpathPosData& p) { p.StartZGap -= 0.02; }},
        {"home A", [](mcToolpathPosData& p) { p.HomeA += 0.002f; }},
        {"home point", [](mcToolpathPosData& p) { p.HomeX += 0.008f, p.HomeY += 0.008f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mcToolpathPosData b = a;
        EXPECT_TRUE(b.IsEqual(a, 0.01));
        c.change(b);
        EXPECT_FALSE(b.IsEqual(a, 0.01));
    }
}

TEST_F(PosDataTest, RecordGoldenBytesAndOlderVersions) {
    mcToolpathPosData p = Sample();
    EXPECT_EQ(StoreBytes([&](arArchive& ar) { p.Serialize(ar); }), FromHex(kSampleHex));
    mcToolpathPosData back;
    ASSERT_TRUE(LoadAll(FromHex(kSampleHex), [&](arArchive& ar) { back.Serialize(ar); }));
    EXPECT_TRUE(back.IsEqual(Sample(), 0.0));

    // Version 1 has no A: the default stays.
    ByteWriter v1;
    v1.i32(1).u8(1).f64(5.0).f64(2.5).raw("\0\0\x80\x3f", 4).raw("\0\0\0\x40", 4).raw("\0\0\xa0\x41", 4);
    mcToolpathPosData old;
    old.HomeA = 0.0f;
    ASSERT_TRUE(LoadAll(v1.b, [&](arArchive& ar) { old.Serialize(ar); }));
    EXPECT_EQ(old.HomeA, 0.0f);
    EXPECT_EQ(old.HomeZ, 20.0f);

    // A millimetre record read in an inch job comes out in inches.
    UseInches();
    mcToolpathPosData inches;
    ASSERT_TRUE(LoadAll(FromHex(kSampleHex), [&](arArchive& ar) { inches.Serialize(ar); }));
    EXPECT_FALSE(inches.InMM);
    EXPECT_EQ(inches.SafeZGap, 5.0 * kToInch);
}

TEST_F(PosDataTest, RefusedAndCutRecordsChangeNothing) {
    mcToolpathPosData p = Sample();
    const auto read = [&](arArchive& ar) { p.Serialize(ar); };
    EXPECT_EQ(LoadError(FromHex("03000000 01"), read), "mcToolpathPosData::Serialize - wrong version");
    auto cut = FromHex(kSampleHex);
    cut.resize(cut.size() - 2);
    EXPECT_NE(LoadError(cut, read), "");
    EXPECT_TRUE(p.IsEqual(Sample(), 0.0));
}

using mctest::kBadRecordValues;

// Each field of the record, by its place in the stored bytes and in the profile.
struct Field {
    const char* key;
    void (*set)(mcToolpathPosData&, double);
};
const Field kFields[] = {
    {"SafeZGap", [](mcToolpathPosData& p, double v) { p.SafeZGap = v; }},
    {"StartZGap", [](mcToolpathPosData& p, double v) { p.StartZGap = v; }},
    {"HomeX", [](mcToolpathPosData& p, double v) { p.HomeX = static_cast<float>(v); }},
    {"HomeY", [](mcToolpathPosData& p, double v) { p.HomeY = static_cast<float>(v); }},
    {"HomeZ", [](mcToolpathPosData& p, double v) { p.HomeZ = static_cast<float>(v); }},
    {"HomeA", [](mcToolpathPosData& p, double v) { p.HomeA = static_cast<float>(v); }},
};

// The sample's record by hand, with one field replaced.
std::vector<std::uint8_t> SampleBytesWith(const char* key, double v) {
    auto f32 = [&](const char* k, float normal) {
        const float x = std::string(k) == key ? static_cast<float>(v) : normal;
        return std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&x),
                                         reinterpret_cast<const std::uint8_t*>(&x) + 4);
    };
    ByteWriter w;
    w.i32(2).u8(1);
    w.f64(std::string(key) == "SafeZGap" ? v : 5.0).f64(std::string(key) == "StartZGap" ? v : 2.5);
    for (const auto& [k, normal] : {std::pair{"HomeX", 1.0f}, {"HomeY", 2.0f}, {"HomeZ", 20.0f}, {"HomeA", 90.0f}}) {
        const auto b = f32(k, normal);
        w.raw(b.data(), b.size());
    }
    return w.b;
}

TEST_F(PosDataTest, NonNumbersAndAbsurdLengthsAreRefusedWhereverTheyComeFrom) {
    for (const Field& f : kFields) {
        for (const double v : kBadRecordValues) {
            SCOPED_TRACE(testing::Message() << f.key << " = " << v);
            // Reading: the record's error, nothing changed.
            mcToolpathPosData p = Sample();
            EXPECT_EQ(LoadError(SampleBytesWith(f.key, v), [&](arArchive& ar) { p.Serialize(ar); }),
                      "mcToolpathPosData::Serialize - wrong version");
            EXPECT_TRUE(p.IsEqual(Sample(), 0.0));

            // Storing: a save that could never be read back fails before writing.
            mcToolpathPosData bad = Sample();
            f.set(bad, v);
            std::vector<std::uint8_t> out;
            arArchive ar(out);
            EXPECT_THROW(bad.Serialize(ar), arException);
            EXPECT_TRUE(out.empty());

            // The profile: the whole section is passed over.
            bad.SaveParameters("BadPos");
            mcToolpathPosData fromProfile = Sample();
            fromProfile.LoadParameters("BadPos");
            EXPECT_TRUE(fromProfile.IsEqual(Sample(), 0.0));
        }
    }
}

TEST_F(PosDataTest, SettersTakeAbsoluteValuesAndRefuseNonNumbers) {
    mcToolpathPosData p = Sample();
    EXPECT_TRUE(p.SetSafeZGap(-10.0));
    EXPECT_EQ(p.SafeZGap, 10.0);
    EXPECT_TRUE(p.SetStartZGap(20.0));
    EXPECT_EQ(p.StartZGap, 10.0);  // held to the safe gap
    EXPECT_TRUE(p.SetSafeZGap(4.0));
    EXPECT_EQ(p.StartZGap, 4.0);
    EXPECT_TRUE(p.SetHomePosition(1, 2, 30));
    EXPECT_EQ(p.HomeZ, 30.0f);
    const mcToolpathPosData before = p;
    for (const double v : kBadRecordValues) {
        SCOPED_TRACE(v);
        EXPECT_FALSE(p.SetSafeZGap(v));
        EXPECT_FALSE(p.SetStartZGap(v));
        EXPECT_FALSE(p.SetHomePosition(v, 0, 30));
        EXPECT_FALSE(p.SetHomePosition(0, v, 30));
        EXPECT_FALSE(p.SetHomePosition(0, 0, v));
        EXPECT_TRUE(p.IsEqual(before, 0.0));
    }
}

TEST_F(PosDataTest, ValidationRepairsANotANumberSafeGapThatWouldPutRapidsAtZeroZ) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    mcToolpathPosData& job = JobToolpathPosData();
    job.SafeZGap = nan;
    job.StartZGap = nan;
    job.HomeX = static_cast<float>(nan);
    job.HomeZ = static_cast<float>(nan);
    ValidateJobToolpathPosData();
    EXPECT_EQ(job.SafeZGap, 5.0);
    EXPECT_EQ(job.StartZGap, 5.0);
    EXPECT_EQ(job.HomeX, 0.0f);
    EXPECT_EQ(job.HomeZ, 5.0f);
    EXPECT_TRUE(job.IsUsable());
    ASSERT_EQ(shell.Messages().size(), 2u);  // both repairs reported

    mcToolpathPosData own = Sample();
    own.SafeZGap = std::numeric_limits<double>::infinity();
    own.HomeA = static_cast<float>(nan);
    own.Validate();
    EXPECT_EQ(own.SafeZGap, 5.0);
    EXPECT_EQ(own.HomeA, 0.0f);
    EXPECT_TRUE(own.IsUsable());
}

TEST_F(PosDataTest, ProfileSectionConvertsIntoTheJobsUnits) {
    Sample().SaveParameters("ProfileForm");
    mcToolpathPosData same;
    same.LoadParameters("ProfileForm");
    EXPECT_TRUE(same.IsEqual(Sample(), 1e-9));

    UseInches();
    mcToolpathPosData inches;
    inches.LoadParameters("ProfileForm");
    EXPECT_FALSE(inches.InMM);
    EXPECT_NEAR(inches.SafeZGap, 5.0 / 25.4, 1e-7);
    EXPECT_EQ(inches.HomeA, 90.0f);
}

TEST_F(PosDataTest, TheJobsCopyComesInTheJobsUnits) {
    JobToolpathPosData().SafeZGap = 7.0;
    UseInches();
    mcToolpathPosData copy;
    GetJobToolpathPosData(copy);
    EXPECT_FALSE(copy.InMM);
    EXPECT_EQ(copy.SafeZGap, 7.0 * kToInch);
    EXPECT_EQ(JobToolpathPosData().SafeZGap, 7.0);
}

TEST_F(PosDataTest, ValidatingTheJobsDataReportsEachRepair) {
    mcToolpathPosData& job = JobToolpathPosData();
    job.SafeZGap = 0.0;
    job.StartZGap = 6.0;
    job.HomeZ = 0.0f;
    ValidateJobToolpathPosData();
    EXPECT_EQ(job.SafeZGap, 5.0);
    EXPECT_EQ(job.StartZGap, 5.0);
    EXPECT_EQ(job.HomeZ, 5.0f);
    const auto messages = shell.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, rsGetString(159));
    EXPECT_EQ(messages[1].text, rsGetString(149));

    // With Z zero on the table the safe height stands on the block's thickness.
    shell.ClearRecords();
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 100, 18, 0, gePoint2(0, 0), mcMBZOrigin::Z_BOTTOM));
    ValidateJobToolpathPosData();
    EXPECT_EQ(job.HomeZ, 23.0f);
    ASSERT_EQ(shell.Messages().size(), 1u);

    shell.ClearRecords();
    ValidateJobToolpathPosData();
    EXPECT_TRUE(shell.Messages().empty());
}

// Validation against every Z-origin kind: the safe height is the surface's Z
// plus the gap, so a home Z between the origin and the surface is raised. The
// middle kind (surface at T/2) once added nothing and let the tool park inside
// the material.
TEST_F(PosDataTest, ValidationRaisesHomeAboveTheSurfaceForEveryZOriginKind) {
    struct Case {
        std::int32_t zOrigin;
        double gap;
        float homeZ;
        float expectedHomeZ;
        bool raised;
    };
    const Case cases[] = {
        {mcMBZOrigin::Z_TOP, 5.0, 5.0f, 5.0f, false},
        {mcMBZOrigin::Z_TOP, 5.0, 4.0f, 5.0f, true},
        {mcMBZOrigin::Z_CENTRE, 5.0, 5.0f, 15.0f, true},  // surface at 10
        {mcMBZOrigin::Z_CENTRE, 5.0, 15.0f, 15.0f, false},
        {mcMBZOrigin::Z_BOTTOM, 5.0, 20.0f, 25.0f, true},
        {mcMBZOrigin::Z_BOTTOM, 5.0, 25.0f, 25.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zOrigin);
        SCOPED_TRACE(c.homeZ);
        ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 100, 20, 0, gePoint2(0, 0), c.zOrigin));
        mcToolpathPosData& pos = JobToolpathPosData();
        pos.SafeZGap = c.gap;
        pos.HomeZ = c.homeZ;
        shell.ClearRecords();
        ValidateJobToolpathPosData();
        EXPECT_EQ(pos.HomeZ, c.expectedHomeZ);
        ASSERT_EQ(shell.Messages().size(), c.raised ? 1u : 0u);
        if (c.raised) {
            EXPECT_EQ(shell.Messages()[0].text, rsGetString(149));
        }
    }
}

TEST_F(PosDataTest, JobFunctionsFollowTheBlockAndTheProfile) {
    EXPECT_EQ(GetMaterialThickness(), 0.0);
    EXPECT_FALSE(IsMaterialDefined());
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 50, 18, 0, gePoint2(0, 0), mcMBZOrigin::Z_CENTRE));
    EXPECT_EQ(GetMaterialThickness(), 18.0);
    EXPECT_TRUE(IsMaterialDefined());
    EXPECT_FALSE(IsZZeroOnMaterialSurface());
    GetAppMaterialBlock().SetZOrigin(mcMBZOrigin::Z_TOP);
    EXPECT_TRUE(IsZZeroOnMaterialSurface());

    // Freed at exit, made again in the job's units on the next use.
    JobToolpathPosData().SafeZGap = 9.0;
    FreeJobToolpathPosData();
    UseInches();
    EXPECT_EQ(JobToolpathPosData().SafeZGap, 0.2);

    // The defaults of a new document come from "Material", converted to inches;
    // a garbled number reads as its default, an absurd one drops the section.
    Sample().SaveParameters("Material");
    LoadJobToolpathPosDefaults();
    EXPECT_FALSE(JobToolpathPosData().InMM);
    EXPECT_NEAR(JobToolpathPosData().SafeZGap, 5.0 * kToInch, 1e-9);
    ProfileWriteBool("Material", "InMM", false);
    ProfileWriteDouble("Material", "SafeZGap", 0.3);
    ProfileWriteString("Material", "HomeZ", "abc");
    JobToolpathPosData() = mcToolpathPosData();
    LoadJobToolpathPosDefaults();
    EXPECT_EQ(JobToolpathPosData().SafeZGap, 0.3);
    EXPECT_EQ(JobToolpathPosData().HomeZ, 0.8f);
    ProfileWriteString("Material", "HomeZ", "1e300");
    JobToolpathPosData() = mcToolpathPosData();
    LoadJobToolpathPosDefaults();
    EXPECT_EQ(JobToolpathPosData().SafeZGap, 0.2);
}

// The form's defaults of a millimetre job seen from a job switched to inches.
TEST_F(PosDataTest, DefaultMillimetreRecordReadInAnInchJob) {
    ResetJobToolpathPosData();
    JobToolpathPosData().SafeZGap = 6.0;
    JobToolpathPosData().HomeZ = 20.0f;
    UseInches();
    mcToolpathPosData copy;
    GetJobToolpathPosData(copy);
    EXPECT_NEAR(copy.SafeZGap, 0.23622, 1e-5);
    EXPECT_NEAR(copy.HomeZ, 0.7874, 1e-5);
}

// The document's stream: int32 1, int32 0, f64 0, then the data in place.
TEST_F(PosDataTest, DocumentRecordGoldenBytes) {
    const auto golden = FromHex(std::string("01000000 00000000 0000000000000000") + kSampleHex);
    JobToolpathPosData() = Sample();
    EXPECT_EQ(StoreBytes(SerializeJobToolpathPosData), golden);

    ResetJobToolpathPosData();
    ASSERT_TRUE(LoadAll(golden, SerializeJobToolpathPosData));
    EXPECT_TRUE(JobToolpathPosData().IsEqual(Sample(), 0.0));

    // Only version 1 is known; a cut record leaves the job's data as it was.
    auto wrong = golden;
    wrong[0] = 2;
    EXPECT_EQ(LoadError(wrong, SerializeJobToolpathPosData), "ToolpathPosForm::Serialize - wrong version");
    wrong[0] = 0;
    EXPECT_EQ(LoadError(wrong, SerializeJobToolpathPosData), "ToolpathPosForm::Serialize - wrong version");
    ResetJobToolpathPosData();
    auto cut = golden;
    cut.pop_back();
    EXPECT_NE(LoadError(cut, SerializeJobToolpathPosData), "");
    EXPECT_TRUE(JobToolpathPosData().IsEqual(mcToolpathPosData(), 0.0));
}

}  // namespace unity_mcToolpathPosDataTest
