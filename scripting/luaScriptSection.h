#pragma once
// A Lua script kept as lines of text, so that another object (a post-processor
// definition, a toolpath template) can carry a script, store it in its own file
// and run it later.
//
//     luaScriptSection section(firstLine);        // empty lines put ahead of the text
//     section.AddLine("function main(folder) return true end");
//     section.RunScriptSection(&engine, definitionPath);
//
// Archive form (inside the owner's archive, as an object of class
// "luaScriptSection", schema 1): int32 version 1, int32 leading lines, int32 line
// count, then per line an int32 byte count (length + 1) and the line's bytes with a
// terminating zero. Lines are the script's own bytes (narrow text).
//
// Reading checks every count against the bytes left before allocating; a version
// above 1 throws arException "luaScriptSection::Serialize - wrong version".
//
// Running needs a bound engine; what the script may reach is the engine's
// profile: the post-processor and templates open theirs restricted.
#include "arObject.h"

#include <cstdint>
#include <string>
#include <vector>

class luaScriptEngine;

class luaScriptSection : public arObject {
    AR_DECLARE_SERIAL(luaScriptSection)
public:
    explicit luaScriptSection(std::int32_t leadingLines = 1);

    // Appends a copy of the text; a null text appends an empty line and answers false.
    bool AddLine(const char* text);
    bool IsEmpty() const { return lines_.empty(); }
    std::int32_t GetLeadingLines() const { return leadingLines_; }
    const std::vector<std::string>& GetLines() const { return lines_; }

    void Serialize(arArchive& ar) override;

    // Runs the section from memory: the leading empty lines, then each line with a
    // line feed. Messages name `ownerFile` (the definition or template the section
    // came from) as the script's file; `main` receives the temporary folder.
    // False without an engine or without lines; otherwise true, whatever the
    // script's result (the engine has shown its errors).
    bool RunScriptSection(luaScriptEngine* engine, const std::string& ownerFile = std::string()) const;

    // The text that runs: the padding and the lines.
    std::string ScriptText() const;

    // Padding beyond this many lines is not written: a damaged file must not make
    // a run allocate gigabytes of line feeds.
    static constexpr std::int32_t kMaxLeadingLines = 1 << 20;

private:
    std::int32_t leadingLines_;
    std::vector<std::string> lines_;
};
