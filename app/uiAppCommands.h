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
#include <string>

// The web pages of 33022, 33023 and 33041 are these texts of the string table.
inline constexpr unsigned kSupportPageText = 30002;
inline constexpr unsigned kForumPageText = 30003;
inline constexpr unsigned kTutorialPageText = 30004;

// Chooses a file to open: `filterText` is the string-table id of the filter,
// `defaultExtension` the extension added to a bare name. Empty: cancelled.
using uiFileChooser = std::function<std::string(unsigned filterText, const char* defaultExtension)>;
// Null: the desktop's file dialog.
void uiSetFileChooser(uiFileChooser chooser);

void RegisterAppCommands(apCommandRoutes& routes);
