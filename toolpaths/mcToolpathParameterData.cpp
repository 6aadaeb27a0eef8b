/*
 * Gives a new parameter record its starting tolerance, and copies one record's shared fields and
 * parameter list into another.
 */
#include "mcToolpathParameterData.h"

#include "mcDefaultTolerance.h"
#include "utAppShell.h"

mcToolpathParameterData::mcToolpathParameterData()
    : Tolerance(GetDefaultTolerance(IsAppInMM(), mcDefaultToleranceKind::Tolerance3d)) {}

// The fields are listed by hand, so one added to the class must be added here too or CopyFrom
// leaves it behind.
void mcToolpathParameterData::CopyFrom(const mcToolpathParameterData& other) {
    if (&other == this) return;
    ToolpathName = other.ToolpathName;
    Id = other.Id;
    StartDepth = other.StartDepth;
    CutDepth = other.CutDepth;
    CutDirection = other.CutDirection;
    KindSpecific = other.KindSpecific;
    Allowance = other.Allowance;
    Tolerance = other.Tolerance;
    PreserveArcs = other.PreserveArcs;
    DoEngraving = other.DoEngraving;
    EngravingStepover = other.EngravingStepover;
    UseNoseCone = other.UseNoseCone;
    NumNoseConePasses = other.NumNoseConePasses;
    NoseConeDepth = other.NoseConeDepth;
    SimColourMode = other.SimColourMode;
    SimColour = other.SimColour;
    NewerVersion = other.NewerVersion;
    // A merge, not a replacement: parameters that only this record holds stay in it.
    MergeParameters(&other.GetParameters(), true, false);
}

void mcToolpathParameterData::SetToolpathName(const char* name) {
    if (name && *name) ToolpathName = name;
}
