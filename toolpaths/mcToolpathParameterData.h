#pragma once
// The base of every toolpath kind's parameter record: the fields all kinds share,
// and how a record is saved into and loaded from a toolpath's parameter list.
//
// Each kind's record saves these fields under its own key prefix and adds its
// own; forms, templates, files and scripts exchange the records through their
// parameter lists. Lengths are in the job's units. User-interface thread only.
#include <cstdint>
#include <string>

#include "utParameterObject.h"
#include "utUuid.h"

class mcToolpathParameterData : public utParameterObject {
public:
    // Tolerance: the 3D default tolerance in the job's units; a kind's
    // constructor may choose another.
    mcToolpathParameterData();
    mcToolpathParameterData(const mcToolpathParameterData&) = default;
    mcToolpathParameterData& operator=(const mcToolpathParameterData&) = default;
    ~mcToolpathParameterData() override = default;

    std::string ToolpathName;
    utUuid Id{};  // not saved
    double StartDepth = 0.0;
    double CutDepth = 0.0;
    std::int32_t CutDirection = 0;
    std::int32_t KindSpecific = 0;  // the profile record keeps its side here
    double Allowance = 0.0;
    double Tolerance = 0.0;
    bool PreserveArcs = true;
    bool DoEngraving = false;
    double EngravingStepover = 0.0;
    bool UseNoseCone = false;
    std::int32_t NumNoseConePasses = 1;
    double NoseConeDepth = 0.0;
    std::int32_t SimColourMode = 0;
    std::int32_t SimColour = 0x00020100;  // the colour word that means "no colour of its own"
    // Set by a kind's Load when the stored parameters are of a newer version.
    std::int32_t NewerVersion = 0;

    // Fills the record from a toolpath's parameters; false when they do not hold it.
    virtual bool Load(utParameterList& source) = 0;
    // Writes the record into a toolpath's parameters.
    virtual bool SaveParameters(utParameterList& target) = 0;

    // Every field above, then the other's parameters merged in (same names
    // replaced; names starting with "_" left out).
    void CopyFrom(const mcToolpathParameterData& other);
    // Ignored for null or an empty text.
    void SetToolpathName(const char* name);
};
