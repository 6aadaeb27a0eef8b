#pragma once
// Steps the fluting, bevel carving and texture models share: the sequencing
// list from the selection-order box, the kind's default tool file, projecting
// onto the document's 3D model, and reading a toolpath back into a form.
//
//     RebuildSelectionSequencing(sequencing, params.UseSelectionOrder);
//     tool = ReadFormDefaultTool("Fluting.default", 1, 1);
//
// Job units. User-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "utUuid.h"

class mcSequencingData;
class mcTool;
class mcToolpath;
class vcGeometryFilter;

// {10} (keep the selected order) with `useSelectionOrder`, else {10, 0, 2, 6}.
void RebuildSelectionSequencing(mcSequencingData& sequencing, bool useSelectionOrder);

// The first tool of the default tool file, or null when there is none.
std::unique_ptr<mcTool> ReadFormDefaultTool(const char* file, std::int32_t version, std::int32_t count);
// Nothing without a tool.
void WriteFormDefaultTool(const char* file, std::int32_t version, const mcTool* tool);

// The toolpath dropped onto the document's composite 3D model, or the toolpath
// itself when there is no model or the projection gave nothing.
std::unique_ptr<mcToolpath> ProjectOntoDocumentModel(std::unique_ptr<mcToolpath> toolpath);

// A form's ReadTemplate: the name trimmed, the UUID, a clone of the toolpath's
// tool, then `readParameters`; false (tool null) without a tool or when the
// parameters are refused. Then the toolpath's vectors are selected.
bool ReadFormTemplate(mcToolpath* toolpath, std::string& name, utUuid& toolpathId, std::unique_ptr<mcTool>& tool,
                      const vcGeometryFilter& filter, const std::function<bool(mcToolpath&)>& readParameters);
