#pragma once
// Start-up wiring of toolpath management: the machining-time estimate that
// toolpaths cache, the document's template host and its missing-layers dialog.
// Called once by uiRegisterProductionForms.
void uiRegisterToolpathManagement();
