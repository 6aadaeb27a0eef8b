#pragma once
// A post-processor definition (".pp"): settings, variable formats, the sections
// written for each event and an optional script section, read from a user-edited
// text file.
//
//     mcPPDefinition def;                        // the built-in master variables
//     if (!def.ReadDefinition(path)) ...         // the first error was reported
//     def.FindSection("FEED_MOVE");
//
// Reading stops at the first error; the error goes to the diagnostics sink, whose
// default hides the splash screen and shows the text in the program's message box
// (type 0x80). Definition bytes are kept as they are (the file's 8-bit code page).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "luaScriptSection.h"
#include "mcPPVariables.h"

class utTokenizer;

// One reported definition error.
struct mcPPDiagnostic {
    std::string title, message;
    int line = 0;
    std::string path, lineText;
    std::string text;  // the whole text as shown
};
using mcPPDiagnosticSink = std::function<void(const mcPPDiagnostic&)>;

// The default sink: hides the splash screen, then the message box (type 0x80).
void mcPPShowDiagnostic(const mcPPDiagnostic& d);

// Definition files above this size are refused unread (the largest real ones
// are a few tens of kilobytes).
inline constexpr std::uint64_t kMaxDefinitionBytes = 1u << 20;

// Why the file cannot be a definition (not a regular file, unreadable, larger
// than kMaxDefinitionBytes, holds a NUL byte), or empty when it may be one.
// ReadDefinition checks this first; a FIFO or device is never opened blocking.
std::string mcPPCheckDefinitionFile(const std::string& path);

// Section names, in the order of the table of sections.
enum mcPPSection : int {
    ppHEADER, ppFOOTER, ppTOOLCHANGE, ppNEW_SEGMENT, ppROTARY_A_INDEX, ppINITIAL_RAPID_MOVE, ppFIRST_RAPID_MOVE,
    ppRAPID_MOVE, ppFIRST_PLUNGE_MOVE, ppPLUNGE_MOVE, ppFIRST_FEED_MOVE, ppFEED_MOVE, ppRETRACT_MOVE,
    ppFEED_RATE_CHANGE, ppFIRST_CW_ARC_MOVE, ppCW_ARC_MOVE, ppFIRST_CCW_ARC_MOVE, ppCCW_ARC_MOVE, ppSectionCount
};
extern const char* const kPPSectionNames[ppSectionCount];

class mcPPDefinition {
public:
    explicit mcPPDefinition(mcPPDiagnosticSink sink = {});
    virtual ~mcPPDefinition();
    mcPPDefinition(const mcPPDefinition&) = delete;
    mcPPDefinition& operator=(const mcPPDefinition&) = delete;

    // True when the whole file was read and the required statements were found;
    // then the wrap text and the substitution have been applied.
    bool ReadDefinition(const std::string& path);
    // Turns a template text (the line ending appended) into a line of the paragraph.
    // With a null tokenizer errors are not reported.
    bool ParseTemplateLine(mcPP_Paragraph* paragraph, const std::string& text, const utTokenizer* state);
    void ReportDefinitionError(const char* title, const std::string& message, const utTokenizer* state);

    mcPP_Paragraph* FindSection(mcPPSection s) const { return sections_[s].get(); }
    mcPP_Registry& Registry() { return registry_; }
    mcPP_MasterNumericVariable* Numeric(const char* longName) const;
    mcPP_MasterStringVariable* Text(const char* longName) const;
    const luaScriptSection* GetScriptSection() const { return script_.get(); }

    // Settings, with their defaults.
    std::string Description = "No Description!";
    std::string Extension = "No Extension!";
    bool UnitsMM = true;
    std::string LineEnding = "[13][10]";
    int LineNumberStart = 10, LineNumberIncrement = 1, LineNumberMaximum = 999999;
    bool PrintDirect = false, RapidPlungeToStartZ = true, RotarySupport = false;
    bool SpindleMapping = false;
    int SpindleOutMin = 0, SpindleOutMax = 100000, SpindleRealMin = 0, SpindleRealMax = 100000;
    int WrapAxis = 0;  // 0 none, 1 X, 2 Y
    std::string WrapText;
    bool HasWrapText = false;
    std::string DirectOutput, RunExeAfter, RunScriptAfter;
    int TapeMaxLines = 0, TapeTolerance = 0, TapeFirstIndex = 1;
    std::string TapeFormat = "%s-%d";
    bool TapeIndexOnFirst = false;
    std::string Substitution;

    const std::string& GetDefinitionPath() const { return path_; }

protected:
    mcPPDiagnosticSink sink_;

private:
    void BuildVariables();
    bool Statement(utTokenizer& t, bool& pendingLine);
    bool ReadSection(utTokenizer& t, mcPPSection s, bool& pendingLine);
    bool ReadScript(utTokenizer& t);
    bool TokenizerError(utTokenizer& t);
    bool YesNo(utTokenizer& t, const char* message, bool& out);
    bool Integer(utTokenizer& t, const std::string& token, const char* title, int& out);
    void ApplyWrapText();

    mcPP_Registry registry_;
    std::vector<std::unique_ptr<mcPP_MasterVariable>> variables_;
    std::array<std::unique_ptr<mcPP_Paragraph>, ppSectionCount> sections_;
    std::unique_ptr<luaScriptSection> script_;
    std::string path_;
    bool hasUnits_ = false, hasName_ = false, hasExtension_ = false;
};
