#pragma once
// The profile toolpath's settings: what its form fills, its calculation reads and
// its parameter list keeps for re-editing, templates and scripts ("_ppd" keys).
//
//   mcProfileParameterData data;          // defaults in the job's units
//   data.UseTabs = true;
//   data.SaveParameters(toolpath.GetParameters());
//   mcProfileParameterData back;  back.Load(list);
//
// Lengths are in the job's units; a list stored in the other units is converted
// on load. User-interface thread only (job units).
#include <cstdint>

#include "mcToolpathParameterData.h"

class utParameterList;

enum mcProfileSide : std::int32_t { PROFILE_OUTSIDE = 0, PROFILE_INSIDE = 1, PROFILE_ON = 2 };

enum mcPPD_ProfileMode : std::int32_t {
    PROFILE_NORMAL = 0,
    PROFILE_MALE_INLAY = 1,
    PROFILE_STEPPED_MALE_INLAY = 2,
    PROFILE_FEMALE_INLAY = 3,
};

class mcProfileParameterData : public mcToolpathParameterData {
public:
    static constexpr std::int32_t kVersion = 6;

    // Tolerance: the 2D default; tab length 12 mm or 0.5 in, thickness 3 mm or
    // 0.125 in, by the job's units now.
    mcProfileParameterData();

    // The side is the base's kind-specific value.
    std::int32_t ProfileSide() const { return KindSpecific; }
    void SetProfileSide(std::int32_t side) { KindSpecific = side; }

    std::int32_t ProfileMode = PROFILE_NORMAL;
    bool KeepStartPoints = false;
    bool CreateSquareCorners = false;
    bool CornerSharpen = false;
    bool UseTabs = false;
    double TabLength;
    double TabThickness;
    bool Use3dTabs = false;
    bool ProjectToolpath = false;
    bool DoFluting = false;
    double InlayStepDepth = 0.0;
    double InlayStepWidth = 0.0;

    // The base's fields, then every profile field.
    void CopyFrom(const mcProfileParameterData& other);

    // A list without "_ppdVersion" is still read but flags the record as newer
    // (unusable); keys of later versions than the stored one are not read. A
    // list holding a length that is not finite or beyond the record limits
    // (mcRecordLimits.h) is refused before anything is read (false).
    bool Load(utParameterList& source) override;
    // Own parameters merged in first, then every key in order.
    bool SaveParameters(utParameterList& target) override;
};

// True when the list holds "_ppdVersion" as an int.
bool HasProfileParameters(const utParameterList& list);
