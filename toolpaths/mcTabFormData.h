#pragma once
// The automatic tab placement choices of the tabs form (opened from the profile
// form): a fixed number of tabs per contour, or tabs every TabDistance within
// count limits. Toolpath templates and scripts carry it through parameter lists
// ("tabs..." keys, with the units the distance was stored in); the form keeps its
// last-used values in the profile (the same names, no units, no conversion).
//
//   mcTabFormData tabs;  tabs.LoadFromProfile("ProfileTabs");
//   tabs.SaveParameters(&list);
//
// TabDistance is in the job's units (200 mm or 8 in by default); loading from a
// list stored in the other units converts it. The form clamps the counts before
// use, not this record. User-interface thread (profile and job units).
#include <cstdint>
#include <string>

class utParameterList;

class mcTabFormData {
public:
    // Defaults: fixed count, 1 tab, distance 200 mm or 8 in by the job's units,
    // limits 1 and 10, first tab at the start.
    mcTabFormData();

    // "tabsVersion" 1, "tabsInMM" (the job's units) and the six values. Nothing for
    // a null list.
    void SaveParameters(utParameterList* list) const;
    // Each value with the current one as default; a distance stored in the other
    // units is converted. A distance that is not a finite length within the
    // record limits (mcRecordLimits.h) keeps the current one. Nothing for a null
    // list.
    void LoadParameters(utParameterList* list);
    // The six values without version or units; the distance kept as in
    // LoadParameters. Nothing for an empty section.
    void SaveToProfile(const std::string& section) const;
    void LoadFromProfile(const std::string& section);

    std::int32_t AutoTabTypeIndex = 0;  // 0: NumTabs per contour; otherwise by distance
    std::int32_t NumTabs = 1;
    double TabDistance;
    std::int32_t MinNumTabs = 1;
    std::int32_t MaxNumTabs = 10;
    bool TabAtStart = true;
};
