#include "mcToolpathSummary.h"

#include <algorithm>

#include "mcToolpath.h"
#include "mcToolpathManager.h"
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
