#include "mcToolpathTime.h"

#include <cmath>

#include "mcTool.h"
#include "mcToolpath.h"
#include "utProfile.h"

namespace {

constexpr char kSection[] = "ToolpathSummaryForm";
constexpr double kMinRate = 0.0001;        // a zero or negative rate, in its own units
constexpr double kFallbackRapid = 50.0;    // mm/s, when the user's rapid rate is 0
constexpr double kMmPerInch = 25.4;
constexpr double kMmPerFoot = 304.8;

mcToolpathTimeSettings gSettings;

// Whole seconds, truncated towards zero, within what an int32 holds (a zero feed
// gives far more than 2^31 s, where a plain conversion is undefined).
std::int64_t WholeSeconds(double seconds) {
    if (!(seconds > 0.0)) return 0;
    if (!(seconds < static_cast<double>(kMaxToolpathSeconds))) return kMaxToolpathSeconds;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

mcToolpathTimeSettings& GetSummarySettings() { return gSettings; }
void ResetSummarySettings() { gSettings = mcToolpathTimeSettings{}; }

void LoadSummarySettings() {
    const mcToolpathTimeSettings defaults;
    double rapid = ProfileGetDouble(kSection, "RapidRate", gSettings.RapidRate);
    if (!std::isfinite(rapid) || rapid < 0.0) rapid = defaults.RapidRate;
    int units = ProfileGetInt(kSection, "RapidUnits", gSettings.RapidUnits);
    if (units < 0 || units > 5) units = 0;
    double scale = ProfileGetDouble(kSection, "ScaleFactor", gSettings.ScaleFactor);
    if (!std::isfinite(scale)) scale = defaults.ScaleFactor;
    if (scale < 1.0) scale = 1.0;
    gSettings.RapidRate = rapid;
    gSettings.RapidUnits = units;
    gSettings.ScaleFactor = scale;
    gSettings.Loaded = true;
}

void SaveSummarySettings() {
    ProfileWriteDouble(kSection, "RapidRate", gSettings.RapidRate);
    ProfileWriteInt(kSection, "RapidUnits", gSettings.RapidUnits);
    ProfileWriteDouble(kSection, "ScaleFactor", gSettings.ScaleFactor);
}

double TimeForLength(double length, bool lengthInMM, double rate, std::int32_t rateUnits) {
    if (!(rate > 0.0)) rate = kMinRate;
    const double mm = lengthInMM ? length : length * kMmPerInch;
    // Per-minute codes multiply by 60 first: L / (r / 60) rounds 1000 mm at
    // 1000 mm/min to just under 60 s, which the estimate's truncation then loses.
    switch (static_cast<mcFeedRateUnits>(rateUnits)) {
    case mcFeedRateUnits::MM_MIN: return mm * 60.0 / rate;
    case mcFeedRateUnits::METRES_MIN: return mm * 60.0 / (rate * 1000.0);
    case mcFeedRateUnits::INCHES_SEC: return mm / (rate * kMmPerInch);
    case mcFeedRateUnits::INCHES_MIN: return mm * 60.0 / (rate * kMmPerInch);
    // Feet per minute: 304.8 mm a foot, as the post-processor converts it.
    case mcFeedRateUnits::FEET_MIN: return mm * 60.0 / (rate * kMmPerFoot);
    default: return mm / rate;
    }
}

std::int32_t EstimateToolpathTime(mcToolpath& toolpath) {
    if (!gSettings.Loaded) LoadSummarySettings();
    const mcTool* tool = toolpath.GetTool();
    if (!tool) return 0;
    const mcMoveStatistics stats = toolpath.GetCachedMoveStatistics();
    if (!stats.Valid) return 0;
    const bool inMM = toolpath.GetPosData().InMM;
    const mcToolData& data = tool->Data;
    const std::int32_t toolUnits = static_cast<std::int32_t>(data.RateUnits);
    double rapid = kFallbackRapid;
    std::int32_t rapidUnits = 0;
    if (gSettings.RapidRate > 0.0) rapid = gSettings.RapidRate, rapidUnits = gSettings.RapidUnits;

    const double cutting = TimeForLength(stats.FeedLength, inMM, data.FeedRate, toolUnits) +
                           TimeForLength(stats.PlungeLength, inMM, data.PlungeRate, toolUnits) +
                           TimeForLength(stats.RetractLength, inMM, rapid, rapidUnits);
    const std::int64_t n = WholeSeconds(cutting * gSettings.ScaleFactor);
    const std::int64_t total = n + WholeSeconds(TimeForLength(stats.RapidLength, inMM, rapid, rapidUnits));
    return static_cast<std::int32_t>(total < kMaxToolpathSeconds ? total : kMaxToolpathSeconds);
}
