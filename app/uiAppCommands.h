#pragma once
// The application's own command table: the commands the program handles itself
// whatever document or view is open (files, panes and views, options, help,
// the batch dialog, the data folder, the update program), on top of the
// headless part (apCommandTable.h).
//
//     RegisterAppCommands(routes);        // InstallCommandRouter does this
//
// File dialogs are asked through uiSetFileChooser so that tests can answer them.
// User-interface thread only.
#include "apCommandRoutes.h"

#include <functional>
#include <memory>
#include <string>

class CorvaneTaskPanelGroup;
class utTaskPanelDlg;

// The web pages of 33022, 33023 and 33041 are these texts of the string table.
inline constexpr unsigned kSupportPageText = 30002;
inline constexpr unsigned kForumPageText = 30003;
inline constexpr unsigned kTutorialPageText = 30004;

// Chooses a file to open: `filterText` is the string-table id of the filter,
// `defaultExtension` the extension added to a bare name. Empty: cancelled.
using uiFileChooser = std::function<std::string(unsigned filterText, const char* defaultExtension)>;
// Null: the desktop's file dialog.
void uiSetFileChooser(uiFileChooser chooser);
// Asks the installed chooser (or the desktop's dialog) for a file to open.
std::string uiChooseFile(unsigned filterText, const char* defaultExtension);

void RegisterAppCommands(apCommandRoutes& routes);

// ---- toolpath forms ----------------------------------------------------------------
// Shows `form` in the toolpath toolbox (its pane brought forward): every form and
// page there goes first; unless the form fits the splitter, the page step runs
// (BuildToolpathToolboxPages with `buildPages`). `pageStep` false skips it (the
// job setup form shown first). The new group, or null when nothing was shown
// (no main frame, or the application is working).
CorvaneTaskPanelGroup* uiShowInToolpathToolbox(std::unique_ptr<utTaskPanelDlg> form, int templateId, int captionId,
                                               int iconId, bool pageStep = true, bool buildPages = false);
// Makes a toolpath form; `argument` is the value the form is constructed with.
using uiToolpathFormMaker = std::function<std::unique_ptr<utTaskPanelDlg>(bool argument)>;
// Registers a command that opens a toolpath form with the shared checks
// (apCommandChecks.h) and shows it with template, caption and icon.
void uiRegisterToolpathFormCommand(apCommandRoutes& routes, int command, uiToolpathFormMaker make, int templateId,
                                   int captionId, int iconId, std::function<bool()> argument = {});

// The toolpath preview form (the simulation library fills the maker): shown in the
// toolpath toolbox with template 185, caption 137, icon 185; the command pages are
// built again and stay with it when the option to keep them is on; once shown,
// its OnInitDialog runs. Nothing without a main frame or a maker. Command 32913
// is this with the busy check.
void uiSetToolpathPreviewFormMaker(std::function<std::unique_ptr<utTaskPanelDlg>()> maker);
void ShowToolpathPreviewForm();
