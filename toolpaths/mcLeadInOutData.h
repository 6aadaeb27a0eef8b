#pragma once
// Leads of a closed profile contour: a straight or circular lead-in before the
// start, an overcut past it along the contour and a lead-out at the end, so that
// the entry and exit marks stay off the finished edge. Forms fill it; toolpaths
// keep it in their parameter lists ("_mcld" keys) and forms their last values in
// the profile ("leads" entries).
//
// DoLeadIn is the master switch: overcut and lead-out are made only with it. Its
// key is "_mcldDoRamping", as lists have always stored it. Lengths are in the
// job's units. User-interface thread (job units).
#include <cstdint>
#include <string>

class utParameterList;

enum mcLeadType : std::int32_t { LINEAR_LEAD = 0, CIRCULAR_LEAD = 1 };

class mcLeadInOutData {
public:
    static constexpr std::int32_t kVersion = 1;

    // Lead length 25 mm or 1 in, circular radius 50 mm or 2 in by the job's units now.
    mcLeadInOutData();

    bool DoLeadIn = false;
    bool DoLeadOut = false;
    std::int32_t LeadType = LINEAR_LEAD;
    double LeadLength;              // straight length, or arc length of a circular lead
    double LinearLeadAngle = 90.0;  // degrees
    double CirularLeadRadius;
    double OvercutDistance = 0.0;
    bool NewerVersion = false;

    // The lengths and the angle are finite numbers within the record limits
    // (mcRecordLimits.h; lengths in the job's units).
    bool IsUsable() const;

    static bool HasParameters(const utParameterList* list);
    // "_mcldVersion", "_mcldInMM" and the seven values; false only for a null list.
    bool SaveParameters(utParameterList* list) const;
    // False, nothing changed, without "_mcldVersion" or when a value read is not
    // usable (IsUsable, after conversion); the three lengths stored in the other
    // units are converted, the angle is not.
    bool LoadParameters(utParameterList* list);
    // "leadsVersion", "leadsInMM" and the seven values under their key names;
    // nothing for an empty section name. Loading keeps every current value when
    // one read is not usable.
    void SaveToProfile(const std::string& section) const;
    void LoadFromProfile(const std::string& section);

private:
    // The three lengths times factor (stored units into the job's).
    void ConvertLengths(double factor);
};
