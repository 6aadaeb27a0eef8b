#pragma once
// Which reader an imported file goes to, by the file's own extension (without
// regard to case): a folder named "x.AI" on the way to a DXF file must not send
// it to the PostScript reader.
#include <string>

enum class apImportKind {
    None,        // "Format Not Implemented"
    PostScript,  // .eps, .ai, .pdf
    CadFile,     // .dxf, .dwg
    Qpc,         // .qpc
    Q3d,         // .q3d
    Q3m,         // .q3m
};

apImportKind ChooseImporter(const std::string& path);
