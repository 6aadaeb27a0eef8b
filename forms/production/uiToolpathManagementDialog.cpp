#include "uiToolpathManagementDialog.h"

#include "dcToolpathTemplateHost.h"
#include "mcToolpath.h"
#include "mcToolpathTime.h"
#include "uiTemplateMissingLayersDialog.h"

void uiRegisterToolpathManagement() {
    LoadSummarySettings();
    SetMachiningTimeEstimator(&EstimateToolpathTime);
    InstallToolpathTemplateHost();
    SetMissingLayersQuestion(&uiTemplateMissingLayersDialog::Ask);
}
