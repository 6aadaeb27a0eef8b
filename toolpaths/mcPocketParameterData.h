#pragma once
// The pocket and 3D roughing toolpaths' settings ("_pkpd" keys; the two records
// share the prefix and the version key, with their own version numbers). Lengths
// are in the job's units; lists stored in the other units are converted on load.
// A list holding one of a record's values that is not finite or beyond the
// record limits (mcRecordLimits.h) is refused before anything is read (false).
// User-interface thread only (job units).
#include <cstdint>

#include "mcToolpathParameterData.h"
#include "utUuid.h"

enum mcPPD_PocketMode : std::int32_t { POCKET_NORMAL = 0, POCKET_INLAY = 1 };
enum mcPocketProfilePass : std::int32_t { PROFILE_NONE = 0, PROFILE_FIRST = 1, PROFILE_LAST = 2 };

class mcPocketParameterData : public mcToolpathParameterData {
public:
    static constexpr std::int32_t kVersion = 9;

    // Tolerance: the 2D default; ramp distance 25 mm or 1 in by the job's units now.
    mcPocketParameterData();

    std::int32_t PocketMode = POCKET_NORMAL;
    bool DoRasterClearance = false;
    double RasterAngle = 0.0;
    bool Do2ndRaster = false;
    std::int32_t ProfilePassType = PROFILE_LAST;
    double RasterAllowance = 0.0;
    bool DoRamping = false;
    double RampDistance;
    bool ProjectToolpath = false;
    bool UseSelectionOrder = false;
    bool UseAreaClearTool = false;
    std::int32_t SimColourMode2 = 0;
    std::int32_t SimColour2 = 0x00020100;
    std::string Text;  // not saved
    utUuid OtherId{};  // not saved

    // False without "_pkpdVersion".
    bool Load(utParameterList& source) override;
    bool SaveParameters(utParameterList& target) override;
};

class mcRoughMachineData : public mcToolpathParameterData {
public:
    static constexpr std::int32_t kVersion = 1;

    mcRoughMachineData() = default;  // the base's 3D tolerance

    double RoughingAllowance = 0.0;
    bool DoZLevelRoughing = true;
    std::int32_t ZLevelStrategy = 0;
    std::int32_t ZLevelProfile = 1;
    double RoughingRasterAngle = 0.0;
    bool DoRamping = false;
    double RampDistance = 0.0;

    // False without "_pkpdVersion".
    bool Load(utParameterList& source) override;
    bool SaveParameters(utParameterList& target) override;
};

// True when the list holds "_pkpdVersion" as an int (pocket and roughing alike).
bool HasPocketParameters(const utParameterList& list);
