#pragma once
// The program's document entry points, through the installed document host
// (apDocumentHost.h). While no document library has filled the host they say
// "Documents are not part of this build yet." and change nothing.
//
//     if (!apOpenDocumentFile(path)) ...   // the recent-file list is kept
//
// Opening first asks to save the open document; a cancel there opens nothing.
// The open document stays until the new file has been read: a file that fails
// leaves it open. Once that step has passed, command 33143 is posted whatever the open
// gives (with no document left the main window goes back to its start-up
// layout). User-interface thread only.
#include <string>

inline constexpr const char* kNoDocumentsText = "Documents are not part of this build yet.";
inline constexpr int kAfterOpenCommand = 33143;

enum class apOpenResult {
    Opened,
    Cancelled,  // the user kept the open document (or there is no document library)
    Failed,     // the file could not be opened
};

// Whether a document library filled the host; when not, says so.
bool apCheckDocumentLibrary();

// Opens the file as the document. Opened: the path heads the recent-file list
// (4 entries).
apOpenResult apOpenDocument(const std::string& path);
// The same; false when nothing was opened.
bool apOpenDocumentFile(const std::string& path);
// Recent-file command `command` (57616 + entry): opens that entry; an entry that
// fails to open leaves the list. False when nothing was opened.
bool apOpenRecentFile(int command);
// A new, empty document, after the open one was saved or discarded and closed.
// False when none was made.
bool apNewDocument();
// Asks to save every modified document and closes it: false when the user
// cancels or a save fails. Without a document library there is nothing to save:
// true, and no message (the main window asks this while it closes).
bool apSaveAllModified();
