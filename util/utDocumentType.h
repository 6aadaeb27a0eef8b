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
#include <vector>

// Writes the files above; stops at the first file that cannot be written (those
// written before stay) and returns false then. The icon is a file path. `magic`
// (raw bytes found at `magicOffset`) lets the desktop know the type by content too.
bool RegisterDocumentType(const std::string& extension, const std::string& progId, const std::string& description,
                          const std::string& icon, bool withOpenCommand, const std::string& magic = {},
                          int magicOffset = 0);

// The registration of the design document at start-up: ".ktp", "Tapercut Pro.Document",
// "Tapercut Pro file", the data folder's icons/ktp_icon.png, with the open command.
bool RegisterDesignDocumentType();

// The program's file types that carry a preview: the design document, the 3D
// document, the component and the 3D model, with their icons in the data folder.
struct utFileType {
    const char* extension;
    const char* progId;
    const char* description;
    const char* icon;  // data folder's icons/<icon>.svg
    bool openCommand;  // opened by the program itself
};
const std::vector<utFileType>& ProgramFileTypes();

// Registers every type of ProgramFileTypes and, when `thumbnailer` names a
// program, the freedesktop thumbnailer entry
// $XDG_DATA_HOME/thumbnailers/tapercut.thumbnailer that runs it for their types
// (and for the types other programs already gave the same extensions, so that
// their files get pictures too). False when a file could not be written.
bool RegisterProgramFileTypes(const std::string& thumbnailer);
// The thumbnailer program in the running program's own folder, or empty.
std::string FindThumbnailerBesideProgram();
// Removes exactly what RegisterProgramFileTypes writes; what is already gone
// counts as removed. False when a file could not be removed.
bool UnregisterProgramFileTypes();

// The thumbnailer entry: Exec with the program's absolute path, as
// gdk-pixbuf-thumbnailer's convention has it ("-s %s %u %o").
std::string FormatThumbnailerEntry(const std::string& thumbnailer, const std::vector<std::string>& mimeTypes);
// The types the desktop's MIME databases (the data home's and those of
// $XDG_DATA_DIRS) give files of this extension, compared without regard to case,
// except `exceptType`.
std::vector<std::string> OtherTypesOfExtension(const std::string& extension, const std::string& exceptType);
// The pieces, for tests and packaging.
std::string GetXdgDataHome();  // ends without "/"; empty when neither it nor HOME is set
std::string DocumentTypeId(const std::string& progId);
std::string DocumentMimeType(const std::string& progId);  // "application/x-" + id
// The shared-mime-info package; `iconName` empty leaves the icon out.
std::string FormatMimePackage(const std::string& mimeType, const std::string& description,
                              const std::string& extension, const std::string& iconName, const std::string& magic = {},
                              int magicOffset = 0);
// The desktop entry that opens files of the type with the program.
std::string FormatDesktopEntry(const std::string& programPath, const std::string& name,
                               const std::string& description, const std::string& icon,
                               const std::string& mimeType);
// One argument of a desktop entry's Exec line, quoted and escaped.
std::string QuoteDesktopExecArgument(const std::string& argument);
