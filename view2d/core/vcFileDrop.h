#pragma once
// Files dropped on the design view: which drops are taken and how each kind of
// file is imported at the drop point.
//
//     std::string name;
//     if (vcGetDroppedFileName(paths, name) && vcIsAcceptedDropFile(name))
//         vcDropFile(doc, name, dropPoint);
//
// One file at a time: ".Q3M", ".KTP3D" or ".3DCLIP", any case. ".KTP3D" goes
// through the document's import of a design as a component; ".Q3M" and
// ".3DCLIP" through hooks, by default the document's model-file reader
// (ReadQ3x_file, whose answer is ignored: a ".Q3M" drop counts as done) and
// clipart import (ImportClipartFile). A failed import shows message 564 with
// the path, and the document's reason when it gave one (GetImportFailure); a
// ".Q3M" drop shows it only with a reason (the reader's own messages, such as
// another material, stand alone). Folders and unreadable files change nothing.
// User-interface thread only.
#include <string>
#include <vector>

#include "gePoint.h"

class CorvaneCadDoc;

// True when exactly one non-empty name was dropped; the whole path, however long.
bool vcGetDroppedFileName(const std::vector<std::string>& paths, std::string& name);
bool vcIsAcceptedDropFile(const std::string& name);

struct vcDropHooks {
    // Reads a 3D model component file at the drop point; its answer is ignored.
    bool (*readQ3m)(CorvaneCadDoc& doc, const std::string& path, const gePoint2& at) = nullptr;
    // Imports a clipart file as a component; false: failed (message 564 follows).
    bool (*importClipart)(CorvaneCadDoc& doc, const std::string& path, const std::string& name, const gePoint2& at,
                          bool select) = nullptr;
};
// Not owned; null restores the document's own.
void vcSetDropHooks(const vcDropHooks* hooks);

// Imports an accepted file at the world point; false when nothing was taken
// (not accepted, a folder, unreadable, or the import failed).
bool vcDropFile(CorvaneCadDoc& doc, const std::string& path, const gePoint2& at);
