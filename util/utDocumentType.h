#pragma once
// Registering the program's document type with the desktop, so that a file
// manager shows the documents with their icon and description and opens them with
// this program.
//
// Under the user's data folder ($XDG_DATA_HOME, by default ~/.local/share):
//  - mime/packages/<id>.xml: a shared-mime-info type "application/x-<id>" with the
//    description and the extension's glob (matched without regard to case);
//  - icons/hicolor/<size>/mimetypes/<type>.png (or scalable/... for SVG): the
//    document icon, when the icon file is a PNG or SVG that exists;
//  - applications/<id>.desktop (only with the open command): the program, started
//    with the document's path, for that type.
// <id> is the program id in lower case with every run of other characters than
// letters and digits made one "-" ("Tapercut Pro.Document" gives
// "tapercut-pro-document"). Every file is written whole and renamed into place;
// a file that already holds the same bytes is left alone (registering runs at every
// start), and anything an older version left in those files is replaced. When a
// file changed, the desktop's caches are brought up to date with
// update-mime-database and update-desktop-database, when they are installed.
#include <string>

// Writes the files above; stops at the first file that cannot be written (those
// written before stay) and returns false then. The icon is a file path.
bool RegisterDocumentType(const std::string& extension, const std::string& progId, const std::string& description,
                          const std::string& icon, bool withOpenCommand);

// The registration of the design document at start-up: ".ktp", "Tapercut Pro.Document",
// "Tapercut Pro file", the data folder's icons/ktp_icon.png, with the open command.
bool RegisterDesignDocumentType();

// The pieces, for tests and packaging.
std::string GetXdgDataHome();  // ends without "/"; empty when neither it nor HOME is set
std::string DocumentTypeId(const std::string& progId);
std::string DocumentMimeType(const std::string& progId);  // "application/x-" + id
// The shared-mime-info package; `iconName` empty leaves the icon out.
std::string FormatMimePackage(const std::string& mimeType, const std::string& description,
                              const std::string& extension, const std::string& iconName);
// The desktop entry that opens files of the type with the program.
std::string FormatDesktopEntry(const std::string& programPath, const std::string& name,
                               const std::string& description, const std::string& icon,
                               const std::string& mimeType);
// One argument of a desktop entry's Exec line, quoted and escaped.
std::string QuoteDesktopExecArgument(const std::string& argument);
