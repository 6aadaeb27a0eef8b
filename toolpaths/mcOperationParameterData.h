#pragma once
// The settings records of the drilling, Tapercut, bevel-carving, fluting and
// texture toolpaths: what their forms fill, their calculations read and their
// parameter lists keep for re-editing, templates and scripts. Each has its own
// key prefix and version; a list without the record's version key is refused,
// and so, before anything is read, is one holding a value of the record that is
// not finite or beyond the record limits (mcRecordLimits.h): Load answers false.
//
// Lengths are in the job's units; a list stored in the other units converts the
// record's lengths on load (never angles, ratios, counts or flags). Saving merges
// the record's own visible parameters into the target first. User-interface
// thread only (job units).
#include <cstdint>
#include <string>

#include "utParameterObject.h"
#include "utRandomValue.h"
#include "utUuid.h"

class utParameterList;

// Fields shared by the five records' storage.
class mcOperationParameterData : public utParameterObject {
public:
    std::string ToolpathName;
    bool NewerVersion = false;

    // Ignored for null or an empty text.
    void SetToolpathName(const char* name) {
        if (name && *name) ToolpathName = name;
    }
    virtual bool Load(utParameterList& source) = 0;
    virtual bool SaveParameters(utParameterList& target) = 0;
};

class mcDrillParameterData : public mcOperationParameterData {
public:
    static constexpr std::int32_t kVersion = 3;
    double StartDepth = 0.0;
    double CutDepth = 0.0;
    bool DoPeckDrill = false;
    double PeckRetractGap = 0.0;
    bool ProjectToolpath = false;
    bool UseSelectionOrder = false;
    bool Load(utParameterList& source) override;
    bool SaveParameters(utParameterList& target) override;
};

class mcTapercutParameterData : public mcOperationParameterData {
public:
    static constexpr std::int32_t kVersion = 3;
    mcTapercutParameterData();  // tolerance: the Tapercut default in the job's units
    bool DoFlatBottom = false;
    double FlatDepth = 0.0;
    bool UseAreaClearTool = false;
    double Tolerance;
    double StartDepth = 0.0;
    bool PreserveArcs = true;
    bool ProjectToolpath = false;
    bool UseSelectionOrder = false;
    utUuid FlatToolId{};  // not saved
    utUuid AreaToolId{};  // not saved
    bool Load(utParameterList& source) override;
    bool SaveParameters(utParameterList& target) override;
};

class mcBevelCarveParameterData : public mcOperationParameterData {
public:
    static constexpr std::int32_t kVersion = 2;
    double StartDepth = 0.0;
    double CutDepth = 0.0;
    std::int32_t CutDirection = 1;
    bool UseSelectionOrder = false;
    bool Load(utParameterList& source) override;
    bool SaveParameters(utParameterList& target) override;
};

class mcFlutingParameterData : public mcOperationParameterData {
public:
    static constexpr std::int32_t kVersion = 2;
    double StartDepth = 0.0;
    double CutDepth = 0.0;
    std::int32_t FluteType = 0;
    std::int32_t RampType = 0;
    bool UseRampRatio = true;
    double RampRatio = 1.0;
    double RampLength = 0.0;
    bool ProjectToolpath = false;
    bool UseSelectionOrder = false;
    bool Load(utParameterList& source) override;
    bool SaveParameters(utParameterList& target) override;
};

class mcTextureParameterData : public mcOperationParameterData {
public:
    static constexpr std::int32_t kVersion = 3;
    // The random lengths in the job's units now (10, 4 and 3 mm, or their inches).
    mcTextureParameterData();
    double StartDepth = 0.0;
    double BoundaryOffsetDistance = 0.0;
    utRandomValue Length, Depth, Stepover, Overlap, Angle;
    std::int32_t LengthSlider = 50, DepthSlider = 50, StepoverSlider = 50, OverlapSlider = 50;
    bool ProjectToolpath = false;
    bool SelectionIsPattern = false;
    // The random values are not converted between units: only the start depth and
    // the boundary offset are.
    bool Load(utParameterList& source) override;
    bool SaveParameters(utParameterList& target) override;
};

// True when the list holds the record's version key as an int.
bool HasDrillParameters(const utParameterList& list);
bool HasTapercutParameters(const utParameterList& list);
bool HasBevelCarveParameters(const utParameterList& list);
bool HasFlutingParameters(const utParameterList& list);
bool HasTextureParameters(const utParameterList& list);
