// Ramp settings: storage, units, and the decision of how one entry is ramped.
#include "mcRampingData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../tools/tests/mcTestJob.h"
#include "mcLeadInOutData.h"
#include "mcRecordTestValues.h"
#include "utParameterList.h"
#include "utProfile.h"
#include "vdContour.h"

namespace unity_mcRampingDataTest {

namespace {

// These tests drive the ramp and lead records through three paths: saving to a list or profile
// section and loading back, deciding how one entry descends along a contour, and refusing damaged
// values. New records take their defaults from the current job's units, and loading converts
// stored lengths to those units, so each test sets the units before it builds or loads a record.
// The ramp decision comes back as a bool, with its details in a plan the caller passes in. The
// helpers below build contours of known length and records with ramping switched on, so expected
// values can be worked out by hand.
class RampingDataTest : public ::testing::Test {
protected:
    mcTestJob job;
};

// A closed square of side `side`, or its first three sides.
std::unique_ptr<vdContour> Square(double side, bool closed = true) {
    // The length is what the ramp cases rely on: side 25 gives 100 when closed and 75 when the
    // last side is left out, which also leaves the ends apart.
    auto c = std::make_unique<vdContour>(0.001);
    c->AppendLine(gePoint2{0, 0}, gePoint2{side, 0});
    c->LineTo(gePoint2{side, side});
    c->LineTo(gePoint2{0, side});
    if (closed) c->LineTo(gePoint2{0, 0});
    return c;
}

// Fields not set here keep the defaults for the job's units, so a caller must set distance, angle
// or maximum leg itself when its result depends on them.
mcRampingData Ramping(mcRampType type, mcRampConstraint constraint) {
    mcRampingData r;
    r.DoRamping = true;
    r.RampType = type;
    r.RampConstraint = constraint;
    return r;
}

}  // namespace

TEST_F(RampingDataTest, ListsAndProfileKeepTheValuesAndConvertLengths) {
    // Must come before the record is constructed, since the defaults are picked at that moment.
    job.UseInches();
    mcRampingData inch;
    // The inch default is a round 4, not 100 mm converted (3.937). Loaded into a millimetre job it
    // gives 4 x 25.4 = 101.6, which cannot be mistaken for an untouched default of 100.
    EXPECT_EQ(inch.RampDistance, 4.0);
    EXPECT_EQ(inch.RampMaxAngleDist, 4.0);
    inch.DoRamping = true;
    inch.RampType = RAMP_SPIRAL;
    inch.RampAngle = 12;
    inch.RampOnLeadIn = true;
    utParameterList list;
    ASSERT_TRUE(inch.SaveParameters(&list));
    EXPECT_FALSE(inch.SaveParameters(nullptr));
    inch.SaveToProfile("ProfileRamping");

    // Changing units between save and load is what forces a conversion; with equal units the
    // checks below would pass even if the stored unit were ignored.
    job.Block().InMM = true;
    mcRampingData mm;
    ASSERT_TRUE(mcRampingData::HasParameters(&list));
    ASSERT_TRUE(mm.LoadParameters(&list));
    EXPECT_NEAR(mm.RampDistance, 101.6, 1e-12);
    EXPECT_NEAR(mm.RampMaxAngleDist, 101.6, 1e-12);
    EXPECT_EQ(mm.RampAngle, 12);  // angles are not lengths
    EXPECT_EQ(mm.RampType, RAMP_SPIRAL);
    EXPECT_TRUE(mm.RampOnLeadIn);
    EXPECT_FALSE(mm.NewerVersion);

    mcRampingData fromProfile;
    fromProfile.LoadFromProfile("ProfileRamping");
    EXPECT_NEAR(fromProfile.RampDistance, 101.6, 1e-12);
    EXPECT_EQ(ProfileGetInt("ProfileRamping", "rampingVersion", 0), 1);

    // Saving writes version 1, so 2 stands for a record from a later program. Only the flag is
    // checked here, not the answer of the load.
    list.SetInt("_mcrdVersion", 2);
    mm.LoadParameters(&list);
    EXPECT_TRUE(mm.NewerVersion);
    utParameterList empty;
    mcRampingData untouched;
    EXPECT_FALSE(untouched.LoadParameters(&empty));
    EXPECT_FALSE(untouched.LoadParameters(nullptr));
    EXPECT_EQ(untouched.RampDistance, 100.0);
}

TEST_F(RampingDataTest, FullLengthRamps) {
    struct Case {
        bool on;
        mcRampType type;
        mcRampConstraint constraint;
        double distance;
        bool full;
    };
    // A spiral takes the full length under either constraint. A linear ramp does so only when
    // constrained by distance with distance 0; under an angle constraint that same 0 has no
    // effect. The switch being off overrides the type.
    for (const Case& c : {Case{true, RAMP_SPIRAL, CONSTRAIN_ANGLE, 5, true},
                          Case{true, RAMP_LINEAR, CONSTRAIN_DISTANCE, 0, true},
                          Case{true, RAMP_LINEAR, CONSTRAIN_DISTANCE, 5, false},
                          Case{true, RAMP_LINEAR, CONSTRAIN_ANGLE, 0, false},
                          Case{true, RAMP_ZIG_ZAG, CONSTRAIN_DISTANCE, 0, false},
                          Case{false, RAMP_SPIRAL, CONSTRAIN_DISTANCE, 0, false}}) {
        mcRampingData r = Ramping(c.type, c.constraint);
        r.DoRamping = c.on;
        r.RampDistance = c.distance;
        EXPECT_EQ(r.IsFullLengthRamp(), c.full) << c.type << " " << c.constraint << " " << c.distance;
    }
}

TEST_F(RampingDataTest, ComputeRampTable) {
    const auto closed = Square(25);        // 100 mm
    const auto open = Square(25, false);   // 75 mm
    struct Case {
        const char* what;
        const vdContour* contour;
        mcRampType type;
        mcRampConstraint constraint;
        // The distance counts only under the distance constraint, the angle and longest leg only
        // under the angle constraint, so each row also carries values that must be ignored.
        double distance, angle, maxDist, descent;
        bool fluting;
        bool ramps, zigZag;
        double length;
        int pairs;
    };
    // Worked zig-zag: descending 6 at 10 degrees needs 6 / tan(10) = 34.028 mm of travel, and a
    // pair is two legs. With legs up to 20, one pair of 17.0138 is enough. With legs up to 5,
    // 34.028 / 10 = 3.4 rounds up to 4 pairs, and the leg stays at 5 instead of shrinking to 4.25.
    // Linear by angle is 3 / tan(45) = 3.
    const Case cases[] = {
        {"linear by distance", closed.get(), RAMP_LINEAR, CONSTRAIN_DISTANCE, 30, 20, 100, 3, false, true, false, 30, 0},
        {"linear capped by length", closed.get(), RAMP_LINEAR, CONSTRAIN_DISTANCE, 300, 20, 100, 3, false, true, false, 100, 0},
        {"full length", closed.get(), RAMP_LINEAR, CONSTRAIN_DISTANCE, 0, 20, 100, 3, false, true, false, 100, 0},
        {"spiral", closed.get(), RAMP_SPIRAL, CONSTRAIN_DISTANCE, 30, 20, 100, 3, false, true, false, 100, 0},
        {"linear by angle", closed.get(), RAMP_LINEAR, CONSTRAIN_ANGLE, 30, 45, 100, 3, false, true, false, 3, 0},
        {"open becomes zig-zag", open.get(), RAMP_LINEAR, CONSTRAIN_DISTANCE, 30, 20, 100, 3, false, true, true, 30, 1},
        {"fluting stays continuous", open.get(), RAMP_LINEAR, CONSTRAIN_DISTANCE, 30, 20, 100, 3, true, true, false, 30, 0},
        {"zig-zag one pair", closed.get(), RAMP_ZIG_ZAG, CONSTRAIN_ANGLE, 30, 10, 20, 6, false, true, true, 17.0138, 1},
        {"zig-zag four pairs", closed.get(), RAMP_ZIG_ZAG, CONSTRAIN_ANGLE, 30, 10, 5, 6, false, true, true, 5, 4},
        {"descent too small", closed.get(), RAMP_LINEAR, CONSTRAIN_DISTANCE, 30, 20, 100, 0.005, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        mcRampingData r = Ramping(c.type, c.constraint);
        r.RampDistance = c.distance;
        r.RampAngle = c.angle;
        r.RampMaxAngleDist = c.maxDist;
        // A new plan for each row, so a refused ramp is compared with an empty plan and not with
        // the previous row's result.
        mcRampPlan plan;
        EXPECT_EQ(r.ComputeRamp(*c.contour, c.descent, 0.001, c.fluting, plan), c.ramps) << c.what;
        EXPECT_EQ(plan.ZigZag, c.zigZag) << c.what;
        // The tolerance allows for the table's four decimals: the exact leg is 17.013845.
        EXPECT_NEAR(plan.Length, c.length, 1e-4) << c.what;
        EXPECT_EQ(plan.Pairs, c.pairs) << c.what;
    }
    mcRampingData off;
    mcRampPlan plan;
    EXPECT_FALSE(off.ComputeRamp(*closed, 3, 0.001, false, plan));
    // The settings and descent are usable here; the contour, only 0.8 mm round, is what rules the
    // ramp out.
    EXPECT_FALSE(Ramping(RAMP_LINEAR, CONSTRAIN_DISTANCE).ComputeRamp(*Square(0.2), 3, 0.001, false, plan));
}

TEST_F(RampingDataTest, AnglesOutOfRangeAreStoredBackAs45) {
    const auto closed = Square(25);
    // NaN needs its own case because every ordered comparison with it is false, so a test for "too
    // small or too large" alone would let it through.
    for (double angle : {95.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        mcRampingData r = Ramping(RAMP_LINEAR, CONSTRAIN_ANGLE);
        r.RampAngle = angle;
        mcRampPlan plan;
        ASSERT_TRUE(r.ComputeRamp(*closed, 3, 0.001, false, plan));
        // The calculation changes the record itself, so a caller sees, and would save, the
        // corrected angle.
        EXPECT_EQ(r.RampAngle, 45.0);
        EXPECT_NEAR(plan.Length, 3.0, 1e-9);
    }
}

TEST_F(RampingDataTest, DamagedValuesGivePlungesOrBoundedPairs) {
    const auto closed = Square(25);
    mcRampPlan plan;
    // A leg far below what the output can tell apart is a plunge.
    mcRampingData tinyLeg = Ramping(RAMP_ZIG_ZAG, CONSTRAIN_ANGLE);
    tinyLeg.RampAngle = 10;
    // The 34.028 mm of travel divided into legs this short would need about 17 billion pairs, more
    // than a 32-bit int can hold.
    tinyLeg.RampMaxAngleDist = 1e-9;
    EXPECT_FALSE(tinyLeg.ComputeRamp(*closed, 6, 0.001, false, plan));
    EXPECT_EQ(plan.Pairs, 0);
    // A near-flat angle would ask for millions of pairs.
    mcRampingData flat = Ramping(RAMP_ZIG_ZAG, CONSTRAIN_ANGLE);
    // 6 / tan(1e-7 degrees) is about 3.4e9 mm, or some 170 million pairs of two 10 mm legs.
    flat.RampAngle = 1e-7;
    flat.RampMaxAngleDist = 10;
    ASSERT_TRUE(flat.ComputeRamp(*closed, 6, 0.001, false, plan));
    EXPECT_EQ(plan.Pairs, mcRampingData::kMaxZigZagPairs);
    // The cap limits the number of pairs and does not lengthen the legs, so the descent ends up
    // steeper than the angle asked for.
    EXPECT_EQ(plan.Length, 10);
    // Lengths that are not numbers switch ramping off.
    mcRampingData nan = Ramping(RAMP_LINEAR, CONSTRAIN_DISTANCE);
    nan.RampDistance = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(nan.ComputeRamp(*closed, 3, 0.001, false, plan));
    mcRampingData inf = Ramping(RAMP_ZIG_ZAG, CONSTRAIN_ANGLE);
    inf.RampMaxAngleDist = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(inf.ComputeRamp(*closed, 3, 0.001, false, plan));
    // The settings are sound this time; the infinite descent alone must be enough to refuse the
    // ramp.
    EXPECT_FALSE(Ramping(RAMP_LINEAR, CONSTRAIN_DISTANCE)
                     .ComputeRamp(*closed, std::numeric_limits<double>::infinity(), 0.001, false, plan));
}

TEST_F(RampingDataTest, LeadSettingsKeepTheirHistoricKeyAndConvertLengths) {
    mcLeadInOutData mm;
    EXPECT_EQ(mm.LeadLength, 25.0);
    EXPECT_EQ(mm.CirularLeadRadius, 50.0);
    mm.DoLeadIn = true;
    mm.LeadType = CIRCULAR_LEAD;
    mm.LinearLeadAngle = 30;
    mm.OvercutDistance = 2.54;
    utParameterList list;
    ASSERT_TRUE(mm.SaveParameters(&list));
    // The key speaks of ramping but carries DoLeadIn. Renaming it would lose the setting in lists
    // and profiles already stored, so both forms are pinned.
    EXPECT_TRUE(list.GetBool("_mcldDoRamping", false));  // the lead-in switch
    mm.SaveToProfile("ProfileLeads");
    EXPECT_EQ(ProfileGetInt("ProfileLeads", "leadsVersion", 0), 1);
    EXPECT_TRUE(ProfileGetBool("ProfileLeads", "_mcldDoRamping", false));

    job.UseInches();
    mcLeadInOutData inch;
    EXPECT_EQ(inch.LeadLength, 1.0);
    ASSERT_TRUE(inch.LoadParameters(&list));
    // 25 mm becomes 0.98425, distinct from the inch default of 1. The tolerance is tight enough to
    // pin this rounded factor: dividing by 25.4 would differ by about 4e-12 and fail.
    EXPECT_NEAR(inch.LeadLength, 25.0 * 0.03937007874, 1e-12);
    EXPECT_NEAR(inch.CirularLeadRadius, 50.0 * 0.03937007874, 1e-12);
    EXPECT_NEAR(inch.OvercutDistance, 0.1, 1e-9);
    EXPECT_EQ(inch.LinearLeadAngle, 30);
    EXPECT_TRUE(inch.DoLeadIn);
    EXPECT_EQ(inch.LeadType, CIRCULAR_LEAD);
    mcLeadInOutData fromProfile;
    fromProfile.LoadFromProfile("ProfileLeads");
    EXPECT_NEAR(fromProfile.OvercutDistance, 0.1, 1e-9);

    // The version entry decides whether a list holds a lead record. Without it the stored switch
    // is ignored, and the lead-in stays off.
    utParameterList noVersion;
    noVersion.SetBool("_mcldDoRamping", true);
    mcLeadInOutData untouched;
    EXPECT_FALSE(mcLeadInOutData::HasParameters(&noVersion));
    EXPECT_FALSE(untouched.LoadParameters(&noVersion));
    EXPECT_FALSE(untouched.DoLeadIn);
    list.SetInt("_mcldVersion", 3);
    untouched.LoadParameters(&list);
    EXPECT_TRUE(untouched.NewerVersion);
}

// A value no job can mean, in a list or a profile section: the whole record is
// refused and keeps what it held (a damaged list used to reach the calculation).
TEST_F(RampingDataTest, RampAndLeadRecordsRefuseNonNumbersAndAbsurdValues) {
    const auto& bad = mctest::kBadRecordValues;
    struct Field {
        bool lead;
        const char* key;    // in a parameter list
        // Ramp entries are named differently in a profile than in a list, while lead entries share
        // one name, hence two columns.
        const char* entry;  // in a profile section
    } fields[] = {
        {false, "_mcrdRampingDistance", "rampingRampingDistance"},
        {false, "_mcrdRampingAngle", "rampingRampingAngle"},
        {false, "_mcrdRampingAngleMaxDistance", "rampingRampingAngleMaxDistance"},
        {true, "_mcldLeadLength", "_mcldLeadLength"},
        {true, "_mcldLinearAngle", "_mcldLinearAngle"},
        {true, "_mcldCircularRadius", "_mcldCircularRadius"},
        {true, "_mcldOvercutDistance", "_mcldOvercutDistance"},
    };
    mcRampingData ramp;
    // The saved record differs from the defaults (on, and 12 instead of 100 or 25), so a load that
    // took some values before refusing would show up below.
    ramp.DoRamping = true;
    ramp.RampDistance = 12;
    mcLeadInOutData leads;
    leads.DoLeadIn = true;
    leads.LeadLength = 12;
    for (const Field& f : fields) {
        for (const double v : bad) {
            SCOPED_TRACE(testing::Message() << f.key << " = " << v);
            utParameterList list;
            f.lead ? leads.SaveParameters(&list) : ramp.SaveParameters(&list);
            // Spoiling one key after a good save leaves the rest valid, so a refusal can only come
            // from this field.
            list.SetDouble(f.key, v);
            // The section is reused in every round; saving the good record first replaces the bad
            // value left by the round before.
            f.lead ? leads.SaveToProfile("Bad") : ramp.SaveToProfile("Bad");
            ProfileWriteDouble("Bad", f.entry, v);

            // Both records are built though only one is loaded. The other keeps its defaults, so
            // the same checks serve both kinds of field.
            mcRampingData r;
            mcLeadInOutData l;
            EXPECT_FALSE(f.lead ? l.LoadParameters(&list) : r.LoadParameters(&list));
            EXPECT_FALSE(r.DoRamping || l.DoLeadIn);  // nothing taken from the list
            EXPECT_EQ(r.RampDistance, 100.0);
            EXPECT_EQ(l.LeadLength, 25.0);
            // The profile may not even hold a non-number; what it gives is usable.
            f.lead ? l.LoadFromProfile("Bad") : r.LoadFromProfile("Bad");
            // Only the resulting state is checked, whichever way the profile load deals with the
            // bad entry.
            EXPECT_TRUE(r.IsUsable() && l.IsUsable());
        }
    }
}

}  // namespace unity_mcRampingDataTest
