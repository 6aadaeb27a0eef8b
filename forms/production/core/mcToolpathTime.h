#pragma once
// The machining-time estimate of a toolpath: its move lengths by kind over the
// tool's feed and plunge rates and the user's rapid rate, with a scale factor for
// the cutting time (acceleration, corners). The toolpath caches it
// (mcToolpath::GetMachiningTime); the summary form and the information panel
// show it.
//
//     LoadSummarySettings();                                // once, at start-up
//     SetMachiningTimeEstimator(&EstimateToolpathTime);     // the toolpath's hook
//     std::int32_t s = toolpath.GetMachiningTime(true);
//
// Settings are process-wide, kept in profile section "ToolpathSummaryForm"
// ("RapidRate", "RapidUnits", "ScaleFactor"); values that are no finite number
// or out of range read as their defaults. Rates use the tool data's rate codes
// (mcFeedRateUnits). User-interface thread only.
#include <cstdint>

class mcToolpath;

struct mcToolpathTimeSettings {
    double RapidRate = 100.0;
    std::int32_t RapidUnits = 0;
    double ScaleFactor = 2.0;
    bool Loaded = false;
};

// The largest estimate: whole seconds that an int32 holds (about 68 years).
inline constexpr std::int32_t kMaxToolpathSeconds = 2147483647;

// Seconds to travel `length` (millimetres, else inches) at `rate` in the rate
// code's units; a rate of 0 or less is taken as 0.0001, so a zero feed gives a
// huge but finite time.
double TimeForLength(double length, bool lengthInMM, double rate, std::int32_t rateUnits);
// Whole seconds (each of the two steps truncated), at most kMaxToolpathSeconds;
// 0 without a tool or with moves that cannot be measured.
std::int32_t EstimateToolpathTime(mcToolpath& toolpath);

// Reads the settings from the profile (clamped) and marks them loaded.
void LoadSummarySettings();
// Writes the current settings to the profile.
void SaveSummarySettings();
mcToolpathTimeSettings& GetSummarySettings();
// Back to the defaults, not loaded (tests).
void ResetSummarySettings();
