#pragma once
// Which reader an imported file goes to, by the file's own extension (without
// regard to case): a folder named "x.AI" on the way to a DXF file must not send
// it to the PostScript reader.
#include <string>

// The first line of the message for a file no reader takes.
inline constexpr const char* kFormatNotImplementedText = "Format Not Implemented";

enum class apImportKind {
    None,        // "Format Not Implemented"
    PostScript,  // .eps, .ai, .pdf
    CadFile,     // .dxf, .dwg
    Qpc,         // .qpc
    Q3d,         // .q3d
    Q3m,         // .q3m
};

apImportKind ChooseImporter(const std::string& path);

// A drawing File > Import Vectors brings into a job (PostScript or CAD kinds):
// dropped on an open job it is not placed, and the person is told so.
bool apIsDrawingFile(const std::string& path);
// "NAME is a drawing: drawings are brought into a job with File > Import
// Vectors." for such a file.
std::string apDrawingDropText(const std::string& path);
// For a file no reader takes: "Format Not Implemented", then the file's name,
// that files of its extension (or without one) are not read, and what is.
std::string apUnreadKindText(const std::string& path);
