/*
 * Turns toolpaths into stored recipes and back again. Saving copies the chosen toolpaths into
 * templates, packs them into one byte buffer and puts that on disk through an atomic file. Loading
 * unpacks the buffer, gives the templates fresh ids, matches their layer names against the open
 * document, lets the user decide about missing layers and inserts what is left into the manager's
 * list. Questions about the document go through one installed host pointer, so both commands
 * return false until a host is set and reports a document.
 */
#include "mcToolpathTemplate.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "arArchive.h"
#include "luaScriptSection.h"
#include "mcTool.h"
#include "mcToolpathManager.h"
#include "mcToolpathTemplateHost.h"
#include "stAtomicFile.h"
#include "utDirRead.h"
#include "utFormat.h"
#include "utMessageBox.h"
#include "veEntityGroup.h"

AR_IMPLEMENT_SERIAL(mcToolpathTemplate, mcToolpath, 1)

namespace {

// The first number versions each template's own record, the second the file header. Readers test
// both for equality, so raising either one makes this code reject files written before the change.
constexpr std::int32_t kTemplateVersion = 1;
constexpr std::int32_t kFileVersion = 1;
// The smallest stored template: a class back-reference tag (2 bytes). Counts are
// checked against it so that a stray count cannot make the reader loop for long.
constexpr std::size_t kMinTemplateBytes = 2;
// String resource shown when a template file gave no toolpath.
constexpr unsigned kNothingLoadedText = 814;

// Not owned. The save and load commands check it once at their start, and helpers such as
// MatchTemplateLayers then use it unchecked, so they may only be called after that check.
mcToolpathTemplateHost* gHost = nullptr;

// The Part's script; line 16 (index 15) receives the escaped layer name.
constexpr const char* kScript[] = {
    "-- CORVANE LUA SCRIPT ",
    "  ",
    "function main()",
    "   ",
    "    -- Check we have a document loaded",
    "    doc = CadDocument()",
    "    if not doc.Exists then",
    "          DisplayMessageBox(\"No document loaded\")",
    "          return false",
    "     end",
    " ",
    "   -- clear current selection",
    "   local selection = doc.Selection",
    "   selection:Clear()",
    "   ",
    nullptr,
    "   -- get layer",
    "   local layer = doc.LayerManager:FindLayerWithName(layer_name)",
    " ",
    "   if layer == nill then",
    "      DisplayMessageBox(\"No layer found with name = \" .. layer_name)",
    "      return false",
    "   end",
    "  ",
    "  ",
    "   -- select all closed and open vectors on the layer",
    "   if not SelectVectorsOnLayer(layer, selection, true, true, true) then",
    "      DisplayMessageBox(\"No vectors found on layer \" .. layer_name)",
    "      return false",
    "   end",
    "  ",
    "    return true",
    "end",
};

// Only the presence of the integer parameter counts, not its value. The constructor and
// SaveToolpathTemplate both use this test, so they agree on which toolpaths choose their vectors
// by filter.
bool HasStoredGeometryFilter(const mcToolpath& toolpath) {
    return toolpath.ParameterExists("_vcgfVersion", UTP_INT);
}

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Missing layers are compared this way because the host's FindLayer ignores ASCII case too:
// "Pockets" and "pockets" are one layer and must be asked about once.
bool ListedNoCase(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return utEqualNoCase(n, name); });
}

[[noreturn]] void FailedToRead() { throw arException("mcToolpathManager::LoadToolpathTemplate - failed to read template"); }

}  // namespace

void SetToolpathTemplateHost(mcToolpathTemplateHost* host) { gHost = host; }
mcToolpathTemplateHost* GetToolpathTemplateHost() { return gHost; }

// ---- the template ------------------------------------------------------------------------

mcToolpathTemplate::mcToolpathTemplate() = default;

// A layer name wins over a stored filter, so a caller that wants choice 2 must pass an empty name.
// With neither, the choice stays 0, and LoadToolpathTemplate drops such a template. The source
// vectors are not copied; ApplyTemplateLayer supplies new ones from the job the template is loaded
// into.
mcToolpathTemplate::mcToolpathTemplate(const mcToolpath* toolpath, const std::string& layerName) {
    if (!toolpath) return;
    empty_ = false;
    if (!layerName.empty()) {
        layerName_ = layerName;
        vectorChoice_ = kByLayerName;
        selectionScript_ = std::make_unique<luaScriptSection>();
        for (const std::string& line : MakeTemplateSelectionScript(layerName)) selectionScript_->AddLine(line.c_str());
    } else if (HasStoredGeometryFilter(*toolpath)) {
        vectorChoice_ = kByGeometryFilter;
    }
    SetName(toolpath->GetName());
    SetGroupId(toolpath->GetGroupId());
    if (const mcTool* tool = toolpath->GetTool()) ReplaceTool(tool);
    PosData() = toolpath->GetPosData();
    CopyParameters(toolpath);
    SetPreviewColour(toolpath->GetPreviewColour());
    SetPreviewColourMode(toolpath->GetPreviewColourMode());
}

mcToolpathTemplate::~mcToolpathTemplate() = default;

// The base record comes first, and both branches must keep the same field order, since the fields
// carry no tags. The version is tested before any later field is read, so a record of another
// layout is refused instead of being misread.
void mcToolpathTemplate::Serialize(arArchive& ar) {
    mcToolpath::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kTemplateVersion << static_cast<std::uint8_t>(empty_ ? 1 : 0) << vectorChoice_;
        ar.WriteString(layerName_);
        ar.WriteObject(selectionScript_.get());
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version != kTemplateVersion) throw arException("mcToolpathTemplate::Serialize - wrong version");
    std::uint8_t empty = 0;
    ar >> empty >> vectorChoice_;
    empty_ = empty != 0;
    layerName_ = ar.ReadString();
    selectionScript_ = ar.ReadObjectAs<luaScriptSection>();
}

// ---- the script ---------------------------------------------------------------------------

std::string EscapeLuaString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // below 0x20; the unsigned value keeps them out of the escape branch.
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            // Three digits always, so that a digit after it cannot join the escape.
            char buf[5];
            // Lua reads up to three decimal digits after the backslash. A newline followed by "1"
            // becomes \0101, read as byte 10 and then "1"; an unpadded \101 would be the letter
            // "e". The largest value is 127, so backslash, three digits and terminator fill the
            // buffer exactly.
            std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(b));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> MakeTemplateSelectionScript(const std::string& layerName) {
    std::vector<std::string> lines;
    lines.reserve(std::size(kScript));
    // The null entry marks where the name goes. A layer called A"B gives the line local layer_name
    // = "A\"B", so the quote stays inside the literal.
    for (const char* line : kScript)
        lines.emplace_back(line ? std::string(line) : "   local layer_name = \"" + EscapeLuaString(layerName) + "\"");
    return lines;
}

// ---- layers -------------------------------------------------------------------------------

bool GetTemplateLayerNames(mcToolpathTemplate& toolpathTemplate, std::vector<std::string>& names) {
    switch (toolpathTemplate.GetVectorChoice()) {
    case mcToolpathTemplate::kByLayerName:
        if (!toolpathTemplate.GetLayerName().empty() && !Listed(names, toolpathTemplate.GetLayerName()))
            names.push_back(toolpathTemplate.GetLayerName());
        return true;
    case mcToolpathTemplate::kByGeometryFilter: {
        // The host fills a scratch list, so that empty names and ones already present can be left
        // out before anything reaches the caller's list.
        std::vector<std::string> filterNames;
        if (!gHost || !gHost->FilterLayerNames(toolpathTemplate.GetParameters(), filterNames)) return false;
        for (const std::string& name : filterNames)
            if (!name.empty() && !Listed(names, name)) names.push_back(name);
        return true;
    }
    // Choice 0 ends here, as does a number read from a file that matches no enumerator; `names`
    // stays untouched.
    default:
        return false;
    }
}

bool ApplyTemplateLayer(mcToolpathTemplate& toolpathTemplate, const std::vector<utUuid>& layerObjects) {
    if (layerObjects.empty()) return false;
    // The group is built completely and then handed over, so the template owns it from here on.
    auto group = std::make_unique<veEntityGroup>();
    for (const utUuid& id : layerObjects) group->AddGuid(id);
    toolpathTemplate.SetSourceVectors(std::move(group));
    return true;
}

bool TemplateLayersMissing(mcToolpathTemplate& toolpathTemplate) {
    if (!gHost || !gHost->HasDocument() || toolpathTemplate.GetVectorChoice() == mcToolpathTemplate::kNoVectors)
        return false;
    std::vector<std::string> names;
    GetTemplateLayerNames(toolpathTemplate, names);
    std::vector<utUuid> objects;
    // One layer that exists is enough for false: with names A and B and only B in the document,
    // nothing counts as missing. `objects` is filled just because FindLayer requires it.
    return std::none_of(names.begin(), names.end(), [&](const std::string& n) { return gHost->FindLayer(n, objects); });
}

// ---- files --------------------------------------------------------------------------------

std::vector<std::uint8_t> WriteToolpathTemplateFile(const std::vector<const mcToolpathTemplate*>& templates) {
    std::vector<std::uint8_t> bytes;
    // All templates share one archive, because a later object may name its class by a
    // back-reference to an earlier one. They must be read back through a single archive in the
    // same order.
    arArchive ar(bytes);
    ar << kFileVersion << static_cast<std::int32_t>(templates.size());
    for (const mcToolpathTemplate* t : templates) ar.WriteObject(t);
    return bytes;
}

std::vector<std::unique_ptr<mcToolpathTemplate>> ReadToolpathTemplateFile(std::span<const std::uint8_t> bytes) {
    arArchive ar(bytes);
    // Input too short to hold a version number, an empty file included, is reported as a wrong
    // version.
    if (ar.Remaining() < 4) throw arException("mcToolpathManager::LoadToolpathTemplate - wrong version");
    std::int32_t version = 0;
    ar >> version;
    if (version != kFileVersion) throw arException("mcToolpathManager::LoadToolpathTemplate - wrong version");
    if (ar.Remaining() < 4) FailedToRead();
    std::int32_t count = 0;
    ar >> count;
    // A count of 1000 needs at least 2000 remaining bytes, or the file is refused before the loop
    // starts. The 64-bit product cannot overflow for any 32-bit count. A count of 0 passes and
    // gives an empty list.
    if (count < 0 || static_cast<std::uint64_t>(count) * kMinTemplateBytes > ar.Remaining()) FailedToRead();
    std::vector<std::unique_ptr<mcToolpathTemplate>> templates;
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<arObject> object = ar.ReadObject(&mcToolpath::classInfo);
        // The read is asked for the base class, so the cast is what rejects a plain toolpath or a
        // null entry.
        auto* t = dynamic_cast<mcToolpathTemplate*>(object.get());
        if (!t) FailedToRead();
        // Ownership is given up only after the cast has succeeded; until then a throw still frees
        // the object.
        object.release();
        templates.emplace_back(t);
    }
    return templates;
}

// ---- the manager's template commands --------------------------------------------------

namespace {

// Picks toolpaths by whole groups: a visible toolpath brings in its hidden group members as well.
// If 1 and 3 are visible in a group of 1, 2 and 3, the group is collected twice but each member is
// listed once. The pointers still belong to the manager.
std::vector<mcToolpath*> ChooseTemplateToolpaths(const mcToolpathManager& manager, bool currentOnly) {
    std::vector<mcToolpath*> chosen;
    auto addWithGroup = [&](mcToolpath* t) {
        std::vector<mcToolpath*> members;
        if (t->HasGroupId()) manager.CollectGroup(t->GetGroupId(), members);
        // Covers a toolpath without a group as well as a group id for which the manager collected
        // nothing.
        if (members.empty()) members.push_back(t);
        for (mcToolpath* m : members)
            if (std::find(chosen.begin(), chosen.end(), m) == chosen.end()) chosen.push_back(m);
    };
    if (currentOnly) {
        if (mcToolpath* current = manager.Current()) addWithGroup(current);
        return chosen;
    }
    for (int i = 0; i < manager.GetCount(); ++i)
        if (mcToolpath* t = manager.GetToolpath(i); t && t->IsVisible()) addWithGroup(t);
    return chosen;
}

// An empty file counts as read; ReadToolpathTemplateFile then rejects it, so the user sees the
// read error and not the open error.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Lists each template's layer names; applies the layers that exist to choice-1
// templates and collects the names that are missing (once, case ignored).
void MatchTemplateLayers(std::vector<std::unique_ptr<mcToolpathTemplate>>& templates,
                         std::vector<std::vector<std::string>>& namesOf, std::vector<std::string>& missing) {
    // Entry i belongs to template i. Templates may therefore not be removed or reordered between
    // this call and the last use of `namesOf`.
    namesOf.assign(templates.size(), {});
    for (std::size_t i = 0; i < templates.size(); ++i) {
        mcToolpathTemplate& t = *templates[i];
        GetTemplateLayerNames(t, namesOf[i]);
        for (const std::string& name : namesOf[i]) {
            std::vector<utUuid> objects;
            if (gHost->FindLayer(name, objects)) {
                // Filter templates only have their names checked here; their source vectors are
                // left alone.
                if (t.GetVectorChoice() == mcToolpathTemplate::kByLayerName) ApplyTemplateLayer(t, objects);
            } else if (!ListedNoCase(missing, name)) {
                missing.push_back(name);
            }
        }
    }
}

// Templates that shared a group keep sharing one, under a new group id.
void RenewGroupIds(std::vector<std::unique_ptr<mcToolpathTemplate>>& templates) {
    std::map<utUuid, utUuid> renewed;
    for (auto& t : templates) {
        if (!t->HasGroupId()) continue;
        // The map goes from old id to new: groups A, A, B become X, X, Y. A new id is made only
        // when the old one is first seen. Loading the same file twice thus gives separate groups.
        auto [it, added] = renewed.try_emplace(t->GetGroupId());
        if (added) CreateUuid(it->second);
        t->SetGroupId(it->second);
    }
}

}  // namespace

bool mcToolpathManager::SaveToolpathTemplate(const std::string& path, bool currentOnly) {
    if (path.empty() || GetCount() == 0 || !gHost || !gHost->HasDocument()) return false;
    const std::vector<mcToolpath*> chosen = ChooseTemplateToolpaths(*this, currentOnly);
    if (chosen.empty()) return false;

    std::vector<std::unique_ptr<mcToolpathTemplate>> templates;
    // Plain pointers to the templates, which stay valid while `templates` grows because the
    // objects themselves do not move.
    std::vector<const mcToolpathTemplate*> view;
    for (mcToolpath* t : chosen) {
        // The name is left empty for a filter toolpath, since any layer name would make the
        // constructor pick choice 1 and ignore the filter.
        const std::string layer = HasStoredGeometryFilter(*t) ? std::string() : gHost->LayerOfVectors(t->GetSourceVectors());
        templates.push_back(std::make_unique<mcToolpathTemplate>(t, layer));
        view.push_back(templates.back().get());
    }
    // A failed save leaves the old file as it was: the bytes go to a temporary
    // beside it that replaces it only once complete.
    stAtomicFile file;
    std::string error;
    if (!file.Begin(path, error)) {
        ShowMessageBox(utFormatC("Failed to open toolpath template file\n%s", path.c_str()));
        return false;
    }
    bool written = false;
    try {
        const std::vector<std::uint8_t> bytes = WriteToolpathTemplateFile(view);
        // Commit is reached only when every byte was accepted, so a short write can never replace
        // the old file.
        written = std::fwrite(bytes.data(), 1, bytes.size(), file.File()) == bytes.size() && file.Commit(error);
    } catch (const arException&) {
        written = false;
    }
    if (!written) {
        file.Abandon();
        ShowMessageBox(utFormatC("Failed to write toolpath template to file\n%s", path.c_str()));
        return false;
    }
    return true;
}

bool mcToolpathManager::LoadToolpathTemplate(const std::string& path) {
    if (path.empty() || !gHost || !gHost->HasDocument()) return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
        ShowMessageBox(utFormatC("Failed to open toolpath template file\n%s", path.c_str()));
        return false;
    }
    std::vector<std::unique_ptr<mcToolpathTemplate>> templates;
    std::vector<std::vector<std::string>> namesOf;
    std::vector<std::string> missing;
    try {
        templates = ReadToolpathTemplateFile(bytes);
        for (auto& t : templates) {
            // Each template gets its own id whatever its record held, so loading a file twice does
            // not put the same id into the list twice.
            utUuid id;
            CreateUuid(id);
            t->SetId(id);
        }
        // Has to come before MatchTemplateLayers, whose name lists are matched to the templates by
        // index.
        std::erase_if(templates, [](const auto& t) { return t->GetVectorChoice() == mcToolpathTemplate::kNoVectors; });
        MatchTemplateLayers(templates, namesOf, missing);
    } catch (const arException&) {
        ShowMessageBox(utFormatC("Failed to read toolpath template from file\n%s", path.c_str()));
        return false;
    }
    // Done before insertion, so the new toolpaths never join a group already in the list.
    RenewGroupIds(templates);

    if (!missing.empty()) {
        const int answer = gHost->AskMissingLayers(missing);
        if (answer == 0) {
            gHost->AddLayers(missing);
        } else if (answer == 1) {
            std::vector<std::unique_ptr<mcToolpathTemplate>> kept;
            for (std::size_t i = 0; i < templates.size(); ++i) {
                const auto& names = namesOf[i];
                // With B missing, a template that names A and B stays and one that names only B
                // goes. Case is ignored because `missing` holds just the first spelling met.
                const bool allMissing =
                    std::all_of(names.begin(), names.end(), [&](const std::string& n) { return ListedNoCase(missing, n); });
                if (!allMissing) kept.push_back(std::move(templates[i]));
            }
            templates = std::move(kept);
        }
    }

    int inserted = 0;
    // Insertion takes ownership of each template. One refusal does not stop the rest; the load
    // fails only if none is accepted, which includes a file with no entries and a list emptied by
    // the steps above.
    for (auto& t : templates)
        if (InsertToolpath(std::move(t), -1)) ++inserted;
    if (inserted == 0) {
        ShowMessageBoxId(kNothingLoadedText);
        return false;
    }
    return true;
}
