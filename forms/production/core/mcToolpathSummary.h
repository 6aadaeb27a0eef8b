#pragma once
// The text of the toolpath summary: for every listed toolpath, in list order, its
// name, "\r\n      ", its estimated time recomputed ("%02d:%02d:%02d") and
// "\r\n"; and the total. Without toolpaths both texts are a single blank.
// User-interface thread only.
#include <cstdint>
#include <string>

class mcToolpathManager;

struct mcToolpathSummary {
    std::string Lines;     // control 1448
    std::string Total;     // control 1106
    std::int64_t TotalSeconds = 0;
};

mcToolpathSummary BuildToolpathSummary(mcToolpathManager& manager);
