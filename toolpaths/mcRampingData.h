#pragma once
// How a toolpath takes the tool down into a pass: straight down, or gradually
// along the path (continuous, zig-zag back and forth over the start, or a spiral
// over the whole loop). Forms fill it; the profile and pocket calculations read
// it; toolpaths keep it in their parameter lists ("_mcrd" keys) and forms their
// last values in the profile ("ramping" entries).
//
// Lengths are in the job's units. User-interface thread for the list and profile
// operations (job units); ComputeRamp reads only the units.
#include <cstdint>
#include <string>

class utParameterList;
class vdContour;

enum mcRampType : std::int32_t { RAMP_LINEAR = 0, RAMP_ZIG_ZAG = 1, RAMP_SPIRAL = 2 };
enum mcRampConstraint : std::int32_t { CONSTRAIN_DISTANCE = 0, CONSTRAIN_ANGLE = 1 };

// What ComputeRamp decided for one entry into a pass.
struct mcRampPlan {
    double Length = 0.0;
    bool ZigZag = false;
    std::int32_t Pairs = 0;
    bool SkipLeadIn = false;  // the ramp runs along the lead-in, which the pass then skips
};

class mcRampingData {
public:
    static constexpr std::int32_t kVersion = 1;
    // Zig-zag pairs beyond this are not made: a tiny maximum leg or a near-flat
    // angle from a file would otherwise ask for millions of legs.
    static constexpr std::int32_t kMaxZigZagPairs = 1000;

    // Distance and maximum leg 100 mm or 4 in by the job's units now.
    mcRampingData();

    bool DoRamping = false;
    std::int32_t RampType = RAMP_LINEAR;
    std::int32_t RampConstraint = CONSTRAIN_DISTANCE;
    double RampDistance;
    double RampAngle = 20.0;  // degrees
    double RampMaxAngleDist;
    bool RampOnLeadIn = false;
    bool DoFluting = false;  // for scripts; no calculation reads it
    bool NewerVersion = false;

    // Every field up to RampOnLeadIn.
    void CopyFrom(const mcRampingData& other);

    static bool HasParameters(const utParameterList* list);
    // The nine "_mcrd" keys; false only for a null list.
    bool SaveParameters(utParameterList* list) const;
    // False, nothing changed, without "_mcrdVersion" or when a value read is not
    // usable (IsUsable, after conversion); lengths stored in the other units are
    // converted.
    bool LoadParameters(utParameterList* list);
    // "ramping" entries; nothing for an empty section name. Loading keeps every
    // current value when one read is not usable.
    void SaveToProfile(const std::string& section) const;
    void LoadFromProfile(const std::string& section);
    // The two lengths and the angle are finite numbers within the record limits
    // (mcRecordLimits.h; lengths in the job's units). An angle outside 0..89 is
    // usable: ComputeRamp puts it right.
    bool IsUsable() const;

    // Ramping over the whole contour: spiral, or linear by distance with no distance.
    bool IsFullLengthRamp() const;
    // Whether to ramp down `descent` into a pass along `contour`, and how. An
    // angle outside 0..89 degrees is put back to 45 in the record. Lengths that
    // are not finite, or a descent that is not, give a plunge (false).
    bool ComputeRamp(const vdContour& contour, double descent, double tolerance, bool fluting,
                     mcRampPlan& plan);

private:
    // The two lengths times factor (stored units into the job's).
    void ConvertLengths(double factor);
};
