#include "mcToolpathSource.h"

#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathOutput.h"

int mcManagerToolpathSource::GetCount() const { return GetToolpathManager().GetCount(); }

mcToolpath* mcManagerToolpathSource::GetToolpath(int index) const { return GetToolpathManager().GetToolpath(index); }

int mcManagerToolpathSource::GetCurrentIndex() const { return GetToolpathManager().GetCurrentIndex(); }

bool mcManagerToolpathSource::IsVisible(const mcToolpath& toolpath) const { return toolpath.IsVisible(); }

bool mcManagerToolpathSource::FillOutputInfo(ToolpathOutputInfo& info, const mcToolpath& toolpath) const {
    return FillToolpathOutputInfo(info, &toolpath);
}

bool mcManagerToolpathSource::Output(mcToolpath& toolpath, mcToolpathOutput& consumer) {
    return toolpath.Output(&consumer, 0, nullptr, 0);
}
