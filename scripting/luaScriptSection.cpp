/*
 * Holds script lines, moves them to and from an archive and runs them as one text. Serialize uses
 * the same field order in both directions, so a change to one branch needs the same change in the
 * other. RunScriptSection joins the lines through ScriptText and hands them to the caller's
 * engine, whose result text it drops.
 */
#include "luaScriptSection.h"

#include "arArchive.h"
#include "luaScriptEngine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

AR_IMPLEMENT_SERIAL(luaScriptSection, arObject, 1)

luaScriptSection::luaScriptSection(std::int32_t leadingLines) : leadingLines_(leadingLines) {}

bool luaScriptSection::AddLine(const char* text) {
    lines_.emplace_back(text ? text : "");
    return text != nullptr;
}

void luaScriptSection::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        ar << std::int32_t{1} << leadingLines_ << static_cast<std::int32_t>(lines_.size());
        for (const std::string& line : lines_) {
            // The count includes the terminating zero: "ab" is stored as 3 and three bytes.
            ar << static_cast<std::int32_t>(line.size() + 1);
            ar.Write(line.c_str(), line.size() + 1);
        }
        return;
    }
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version > 1) throw arException("luaScriptSection::Serialize - wrong version");
    ar >> leadingLines_ >> count;
    if (count <= 0) return;
    // Each line needs at least its four-byte count, so 1000 lines require 4000 bytes.
    ar.CheckCount(static_cast<std::uint64_t>(count), sizeof(std::int32_t), "luaScriptSection lines");
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t bytes = 0;
        ar >> bytes;
        // Tested before the cast, which would turn a negative count into a huge size.
        if (bytes < 0) throw arException("luaScriptSection::Serialize - memory allocation fail");
        ar.CheckCount(static_cast<std::uint64_t>(bytes), 1, "luaScriptSection line");
        std::string line(static_cast<std::size_t>(bytes), '\0');
        ar.Read(line.data(), line.size());
        line.resize(std::strlen(line.c_str()));  // the zero read with the bytes ends the text
        lines_.push_back(std::move(line));
    }
}

std::string luaScriptSection::ScriptText() const {
    std::string text(static_cast<std::size_t>(std::clamp(leadingLines_, 0, kMaxLeadingLines)), '\n');
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

bool luaScriptSection::RunScriptSection(luaScriptEngine* engine, const std::string& ownerFile) const {
    if (!engine || lines_.empty()) return false;
    // Run from memory: nothing is left behind when the program dies mid-run, and
    // messages name the file the user can open rather than a temporary one.
    std::error_code ec;
    // On failure the path is empty, and `main` then receives an empty text.
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Lua shows a name after "=" as it stands and takes one after "@" as a file name.
    const std::string chunkName = ownerFile.empty() ? std::string("=script section") : "@" + ownerFile;
    engine->RunScriptText(ScriptText(), chunkName, folder);
    return true;
}
