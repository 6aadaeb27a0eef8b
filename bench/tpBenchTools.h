#pragma once
// Cutting data the benchmark programs share: millimetres, feed 1000 and plunge
// 300, the diameter and stepdown given; each program sets its stepovers.
#include "mcToolData.h"

namespace tp::bench {

inline mcToolData ToolData(double diameter, double stepdown) {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = diameter;
    d.Stepdown = stepdown;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    return d;
}

}  // namespace tp::bench
