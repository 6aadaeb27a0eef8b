#pragma once
// A toolpath template: the recipe of one toolpath (tool, position data, form
// parameters, preview colour and how to find its vectors) without its moves, so
// that the same machining can be applied to another job. The toolpath manager
// saves templates to ".ToolpathTemplate" files and loads them into its list
// (mcToolpathManager::SaveToolpathTemplate / LoadToolpathTemplate); the design
// document is reached through mcToolpathTemplateHost.h.
//
//     mcToolpathTemplate t(&toolpath, "Outlines");   // VectorChoice 1, script made
//     std::vector<std::string> names;
//     GetTemplateLayerNames(t, names);                // {"Outlines"}
//
// Stored form (class "mcToolpathTemplate", schema 1): the mcToolpath record, then
// i32 1; u8 Empty; i32 VectorChoice; archive text LayerName; the selection
// script as an archive object (null allowed). Reading throws arException
// "mcToolpathTemplate::Serialize - wrong version" for another version.
//
// A template file: i32 version 1; i32 count; count mcToolpathTemplate objects.
//
// The selection script selects the vectors of the named layer when a document
// script host runs it. It comes from a file, so whoever runs it must use an
// engine opened with the restricted profile (lbProfile::Restricted). The layer
// name is written into a Lua string literal with `\`, `"` and control bytes
// escaped, so no name can end the literal early.
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mcToolpath.h"

class luaScriptSection;

class mcToolpathTemplate : public mcToolpath {
    AR_DECLARE_SERIAL(mcToolpathTemplate)
public:
    // How a template finds its vectors.
    enum VectorChoiceKind : std::int32_t { kNoVectors = 0, kByLayerName = 1, kByGeometryFilter = 2 };

    mcToolpathTemplate();  // Empty
    // A template of the toolpath (null: Empty). A non-empty layer name gives
    // choice 1 and the selection script; else stored geometry-filter settings
    // give choice 2. Copies the name, group id, a clone of the tool in its own
    // units, the position data, the parameters and the preview colour and mode.
    mcToolpathTemplate(const mcToolpath* toolpath, const std::string& layerName);
    ~mcToolpathTemplate() override;

    void Serialize(arArchive& ar) override;
    bool IsEmpty() const override { return empty_; }

    std::int32_t GetVectorChoice() const { return vectorChoice_; }
    const std::string& GetLayerName() const { return layerName_; }
    const luaScriptSection* GetSelectionScript() const { return selectionScript_.get(); }

private:
    bool empty_ = true;
    std::int32_t vectorChoice_ = kNoVectors;
    std::string layerName_;
    std::unique_ptr<luaScriptSection> selectionScript_;
};

// The generated selection script's lines for the layer name.
std::vector<std::string> MakeTemplateSelectionScript(const std::string& layerName);
// The name as the body of a double-quoted Lua literal: `\` and `"` are escaped,
// control bytes (below 0x20 and 0x7F) become three-digit decimal escapes; every
// other byte, UTF-8 included, stays as it is.
std::string EscapeLuaString(const std::string& text);

// Adds the template's layer names not yet in `names` (exact match): choice 1 its
// LayerName when not empty; choice 2 the names of its stored geometry filter
// when it selects by layer (through the host). True when names were looked up.
bool GetTemplateLayerNames(mcToolpathTemplate& toolpathTemplate, std::vector<std::string>& names);
// The layer's objects (UUIDs) become the template's source vectors; false, with
// nothing changed, when there are none.
bool ApplyTemplateLayer(mcToolpathTemplate& toolpathTemplate, const std::vector<utUuid>& layerObjects);
// False without a host or for choice 0; otherwise whether none of the template's
// layer names is a layer of the document (also when no name could be listed).
bool TemplateLayersMissing(mcToolpathTemplate& toolpathTemplate);

// The template file's bytes: the header and every template.
std::vector<std::uint8_t> WriteToolpathTemplateFile(const std::vector<const mcToolpathTemplate*>& templates);
// Reads a template file. Throws arException "mcToolpathManager::LoadToolpathTemplate
// - wrong version" for a version other than 1, "... - failed to read template" for
// a count the bytes cannot hold or an entry that is not a template, and the
// archive's own errors for damaged templates.
std::vector<std::unique_ptr<mcToolpathTemplate>> ReadToolpathTemplateFile(std::span<const std::uint8_t> bytes);
