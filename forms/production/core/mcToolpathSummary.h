#pragma once
// The text of the toolpath summary: for every listed toolpath, in list order, its
// name, "\r\n      ", its estimated time recomputed ("%02d:%02d:%02d") and
// "\r\n"; and the total. Without toolpaths both texts are a single blank.
// User-interface thread only.
#include <cstdint>
#include <string>
#include <vector>

class mcToolpathManager;

struct mcToolpathSummary {
    std::string Lines;     // control 1448
    std::string Total;     // control 1106
    std::int64_t TotalSeconds = 0;
};

mcToolpathSummary BuildToolpathSummary(mcToolpathManager& manager);

// ---- the information block under the toolpath toolbox's pages ------------------------
// One drawn line: a label at the label x (the title at the title x) and a value
// in the value column, at `y` pixels below the first line's position.
struct mcToolpathInfoLine {
    std::string Label;
    std::string Value;
    int Y = 0;
    bool Title = false;
    // 0: the panel's text colour; else 0x00RRGGBB.
    std::uint32_t Colour = 0;
};

class mcToolpath;

// The lines for the toolpath with a line height of `lineHeight` pixels. Numbers
// take the job's default decimals (3 in millimetres, 4 in inches; one more for
// tolerances); tolerance lines appear only when more than 1 % off the default.
std::vector<mcToolpathInfoLine> BuildToolpathInfoLines(mcToolpath& toolpath, int lineHeight);
