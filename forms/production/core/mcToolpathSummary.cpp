/*
 * Formats toolpath data as display text, in two independent forms: a list of names and times with
 * their total, and a block of positioned lines for one toolpath. Both read the toolpaths when
 * called and return plain values, so the caller must build them again after a change. Times come
 * from GetMachiningTime, with negative answers raised to 0 before formatting; the list passes true
 * to it and the block false.
 */
#include "mcToolpathSummary.h"

#include <algorithm>

#include <cmath>

#include "mcDefaultTolerance.h"
#include "mcMaterialBlock.h"
#include "mcTool.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utFormat.h"

mcToolpathSummary BuildToolpathSummary(mcToolpathManager& manager) {
    mcToolpathSummary s;
    if (manager.GetCount() == 0) {
        s.Lines = s.Total = " ";
        return s;
    }
    for (int i = 0; i < manager.GetCount(); ++i) {
        mcToolpath* t = manager.GetToolpath(i);
        // A toolpath without an estimator answers -1: it adds nothing.
        const std::int32_t seconds = std::max<std::int32_t>(0, t->GetMachiningTime(true));
        s.Lines += t->GetName() + "\r\n      " + FormatElapsedTime(seconds) + "\r\n";
        s.TotalSeconds += seconds;  // 64 bits: many long toolpaths must not wrap
    }
    s.Total = FormatElapsedTime(s.TotalSeconds);
    return s;
}

namespace {

// Red sits in the high byte (0x96 = 150), the reverse of a Windows COLORREF, so these values must
// not be passed as one unconverted.
constexpr std::uint32_t kDepthColour = 0x963232;      // RGB(150, 50, 50)
constexpr std::uint32_t kToleranceColour = 0x323396;  // RGB(50, 51, 150)

std::string Text(unsigned id) { return rsGetString(id); }

// A value that rounds to zero is shown as 0, not "-0.0" (the depth of a toolpath
// with no moves yet is -0, and a tiny negative rounds the same way).
std::string WithoutNegativeZero(std::string text) {
    // Tests the formatted text, not the number, because rounding decides what is seen: "-0.0" has
    // no digit from 1 to 9 and becomes "0.0", while "-0.5" keeps its sign.
    if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace

std::vector<mcToolpathInfoLine> BuildToolpathInfoLines(mcToolpath& toolpath, int lineHeight) {
    const int h = lineHeight;
    const bool inMM = IsAppInMM();
    const int decimals = inMM ? 3 : 4;
    const std::string units = GetAppUnitsText();
    auto number = [&](double v) { return WithoutNegativeZero(FormatDouble(v, 3, decimals, 1)); };
    auto length = [&](double v) { return number(v) + " " + units; };

    std::vector<mcToolpathInfoLine> lines;
    int y = 0;
    // Moves y before recording the line, so step is the distance from the line above. With a line
    // height of 15 the name lands at 20, the tool at 40 and its number at 55; without a tool the
    // later lines move up.
    auto add = [&](int step, std::string label, std::string value, std::uint32_t colour = 0) {
        y += step;
        lines.push_back({std::move(label), std::move(value), y, false, colour});
    };
    lines.push_back({Text(169), "", 0, true, 0});
    add(h + 5, "", toolpath.GetName());

    const mcTool* tool = toolpath.GetTool();
    const mcToolData* data = tool ? &tool->Data : nullptr;
    const char* toolName = data ? data->GetName() : nullptr;
    add(h + 5, Text(180) + " " + (toolName ? toolName : ""), "");
    if (data) {
        const std::string rate = data->GetRateUnitsText();
        add(h, Text(181), std::to_string(data->ToolNumber));
        add(h, Text(171), number(data->FeedRate) + " " + rate);
        add(h, Text(172), number(data->PlungeRate) + " " + rate);
        add(h, Text(173), std::to_string(data->SpindleSpeed) + " " + Text(218));
    }
    const mcToolpathPosData& pos = toolpath.GetPosData();
    add(h + h / 3, Text(215), number(pos.HomeX) + "," + number(pos.HomeY) + "," + number(pos.HomeZ));
    add(h, Text(216), length(pos.GetSafeZ()));
    const double lowest = toolpath.GetCachedMoveStatistics().LowestZ;
    add(h, Text(271), length(lowest));
    add(h + h / 3, Text(217), FormatElapsedTime(std::max<std::int32_t>(0, toolpath.GetMachiningTime(false))));
    const mcMaterialBlock& block = GetAppMaterialBlock();
    // Depth is measured down from the block's top. With Z zero on top, a lowest Z of -6 gives 6;
    // otherwise Z counts from the bottom, so a block 18 thick with a lowest Z of 12 also gives 6.
    const double depth = block.ZOrigin == mcMBZOrigin::Z_TOP ? -lowest : block.GetThickness() - lowest;
    add(h / 3 + h, Text(170), length(depth), kDepthColour);

    utParameterList& p = toolpath.GetParameters();
    auto tolerance = [&](const char* key, double& value) {
        if (!p.ParameterExists(key, UTP_DOUBLE)) return false;
        value = p.GetDouble(key, 0.0);
        return std::isfinite(value) && DiffersFromDefaultTolerance(value, inMM);
    };
    double t2 = 0, t3 = 0;
    // The taper-cut key is a fallback for a missing 2D key only: a 2D tolerance that is present
    // but close to the default shows no line, and the taper value is not looked at.
    const char* key2 = p.ParameterExists("_2dToolpathTolerance", UTP_DOUBLE) ? "_2dToolpathTolerance"
                                                                              : "_TapercutToolpathTolerance";
    if (tolerance(key2, t2)) add(h, Text(764), FormatDouble(t2, 3, decimals + 1, 1) + " " + units, kToleranceColour);
    // Goes one line below the last one without advancing y, so a line added after this with a step
    // of h would be drawn over it.
    if (tolerance("_3dToolpathTolerance", t3))
        lines.push_back({Text(763), FormatDouble(t3, 3, decimals + 1, 1) + " " + units, y + h, false, kToleranceColour});
    return lines;
}
