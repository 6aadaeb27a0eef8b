#include "apImportChoice.h"

#include <cctype>
#include <string_view>

#include "rsStringTable.h"

namespace {
constexpr unsigned kDrawingDropText = 11708;  // "%s": the file's name

// The path's last part.
std::string_view FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}
}  // namespace

apImportKind ChooseImporter(const std::string& path) {
    const std::string_view name = FileName(path);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return apImportKind::None;
    std::string ext;
    for (char c : name.substr(dot + 1)) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Entry {
        const char* ext;
        apImportKind kind;
    };
    static constexpr Entry kTable[] = {
        {"EPS", apImportKind::PostScript}, {"AI", apImportKind::PostScript}, {"PDF", apImportKind::PostScript},
        {"DXF", apImportKind::CadFile},    {"DWG", apImportKind::CadFile},   {"QPC", apImportKind::Qpc},
        {"Q3D", apImportKind::Q3d},        {"Q3M", apImportKind::Q3m},
    };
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
