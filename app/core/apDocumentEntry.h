#pragma once
// The program's document entry points, through the installed document host
// (apDocumentHost.h). While no document library has filled the host they say
// "Documents are not part of this build yet." and change nothing.
//
//     if (!apOpenDocumentFile(path)) ...   // the recent-file list is kept
//
// User-interface thread only.
#include <string>

inline constexpr const char* kNoDocumentsText = "Documents are not part of this build yet.";

// Opens the file as the document. Opened: the path heads the recent-file list
// (4 entries); refused by the library: the path leaves the list. False when
// nothing was opened.
bool apOpenDocumentFile(const std::string& path);
// A new, empty document. False when none was made.
bool apNewDocument();
// Asks to save every modified document: false when the user cancels or a save
// fails. Without a document library there is nothing to save: true, and no
// message (the main window asks this while it closes).
bool apSaveAllModified();
