/*
 * Maps a file name's extension to an import kind and words the messages about dropped or unread
 * files. Paths are first cut to their last part, so dots in folder names play no role. The drawing
 * test builds on ChooseImporter, while the message functions take their wording from the string
 * table.
 */
#include "apImportChoice.h"

#include <cctype>
#include <string_view>

#include "rsStringTable.h"

namespace {
constexpr unsigned kDrawingDropText = 11708;  // "%s": the file's name
// "%s: %s files are not read", the name and its extension; the same without one;
// what Import Vectors reads.
constexpr unsigned kUnreadExtensionText = 11723, kUnreadNoExtensionText = 11724, kReadKindsText = 11725;

// The path's last part.
std::string_view FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // The view points into the caller's string, which must outlive it.
    return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

// The extension of the path's last part in capitals; empty without one.
std::string UpperExtension(std::string_view name) {
    // Only the last dot counts: "a.b.dxf" gives DXF. A name ending in a dot gives an empty
    // extension, the same as no dot.
    const std::size_t dot = name.find_last_of('.');
    std::string ext;
    if (dot == std::string_view::npos) return ext;
    // std::toupper is undefined for negative values, which a plain char can hold, hence the
    // unsigned cast.
    for (char c : name.substr(dot + 1)) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}
}  // namespace

apImportKind ChooseImporter(const std::string& path) {
    const std::string ext = UpperExtension(FileName(path));
    if (ext.empty()) return apImportKind::None;
    struct Entry {
        const char* ext;
        apImportKind kind;
    };
    static constexpr Entry kTable[] = {
        {"EPS", apImportKind::PostScript}, {"AI", apImportKind::PostScript}, {"PDF", apImportKind::PostScript},
        {"DXF", apImportKind::CadFile},    {"DWG", apImportKind::CadFile},   {"QPC", apImportKind::Qpc},
        {"Q3D", apImportKind::Q3d},        {"Q3M", apImportKind::Q3m},
    };
    // The entries are in capitals, matching UpperExtension's result; a lower-case entry would not
    // be found.
    for (const Entry& e : kTable)
        if (ext == e.ext) return e.kind;
    return apImportKind::None;
}

bool apIsDrawingFile(const std::string& path) {
    const apImportKind kind = ChooseImporter(path);
    return kind == apImportKind::PostScript || kind == apImportKind::CadFile;
}

std::string apDrawingDropText(const std::string& path) {
    return rsFormatString(kDrawingDropText, std::string(FileName(path)));
}

std::string apUnreadKindText(const std::string& path) {
    const std::string name(FileName(path));
    const std::string ext = UpperExtension(name);
    return std::string(kFormatNotImplementedText) + "\n\n" +
           (ext.empty() ? rsFormatString(kUnreadNoExtensionText, name) : rsFormatString(kUnreadExtensionText, name, ext)) +
           "\n" + rsGetString(kReadKindsText);
}
