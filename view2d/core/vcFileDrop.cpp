/*
 * Turns a dropped path into an import: the extension is checked, the file is proved openable, and
 * only then is the selection cleared and the matching reader run. The readers for ".Q3M" and
 * ".3DCLIP" come from the table g_dropHooks points at, while ".KTP3D" goes straight to the
 * document. Failures that are reported end in one message built by ReportFailedImport.
 */
#include "vcFileDrop.h"

#include <filesystem>
#include <fstream>

#include "CorvaneCadDoc.h"
#include "rsStringTable.h"
#include "utMessageBox.h"

namespace {

constexpr unsigned kImportFailedFormat = 564;  // "%s": the path
// The document's own readers of the relief exchange, until a test installs others.
const vcDropHooks kDocumentHooks{
    [](CorvaneCadDoc& doc, const std::string& path, const gePoint2& at) { return doc.ReadQ3x_file(path, &at); },
    [](CorvaneCadDoc& doc, const std::string& path, const std::string& name, const gePoint2& at, bool select) {
        return doc.ImportClipartFile(path, name, &at, select);
    }};
const vcDropHooks* g_dropHooks = &kDocumentHooks;

// The result keeps its dot, so "part.q3m" gives ".Q3M"; a name without extension gives an empty
// string, which matches no accepted kind. Only a to z are raised, independent of the locale.
std::string UpperExtension(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

// A regular file we can open; a folder or an unreadable file is no drop.
bool Readable(const std::string& path) {
    std::error_code error;
    // The error_code overload answers false for a missing path instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) return false;
    return std::ifstream(path, std::ios::binary).good();
}

void ReportFailedImport(const std::string& path, const std::string& why) {
    std::string text;
    // Without the string resource the message is the bare path.
    if (!rsLoadString(kImportFailedFormat, text)) text = "%s";
    const std::size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    if (!why.empty()) text += "\n\n" + why;
    ShowMessageBox(text);
}

}  // namespace

bool vcGetDroppedFileName(const std::vector<std::string>& paths, std::string& name) {
    if (paths.size() != 1 || paths.front().empty()) return false;
    name = paths.front();
    return true;
}

bool vcIsAcceptedDropFile(const std::string& name) {
    const std::string ext = UpperExtension(name);
    return ext == ".Q3M" || ext == ".KTP3D" || ext == ".3DCLIP";
}

// Only the pointer is kept, so the table must outlive its use here.
void vcSetDropHooks(const vcDropHooks* hooks) { g_dropHooks = hooks ? hooks : &kDocumentHooks; }

bool vcDropFile(CorvaneCadDoc& doc, const std::string& path, const gePoint2& at) {
    if (!vcIsAcceptedDropFile(path) || !Readable(path)) return false;
    doc.ClearSelection();
    const std::string ext = UpperExtension(path);
    if (ext == ".Q3M") {
        if (g_dropHooks && g_dropHooks->readQ3m && !g_dropHooks->readQ3m(doc, path, at) &&
            !doc.GetImportFailure().empty())
            ReportFailedImport(path, doc.GetImportFailure());
        return true;  // done whatever the reader answers
    }
    // Only the last extension goes: "arm.v2.3dclip" is imported as "arm.v2".
    const std::string name = std::filesystem::path(path).stem().string();
    bool ok = false;
    if (ext == ".KTP3D")
        ok = doc.ImportComponentFromDocument(path, name, &at, true);
    else if (g_dropHooks && g_dropHooks->importClipart)
        ok = g_dropHooks->importClipart(doc, path, name, at, true);
    if (ok) {
        doc.SetModifiedFlag(true);
        return true;
    }
    ReportFailedImport(path, ext == ".3DCLIP" ? doc.GetImportFailure() : std::string());
    return false;
}
