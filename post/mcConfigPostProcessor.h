#pragma once
// The post-processor that writes machine files as a definition (".pp") says.
//
//     mcConfigPostProcessor post(definitionPath, &engine);   // engine opened restricted, or null
//     if (post.IsInvalid()) return;                          // the error was reported
//     post.Begin(&info, nullptr, &params);                   // info.FileName: the file to write
//     ... OutputMove per move, NextToolpath between toolpaths ...
//     if (!post.End()) ...                                    // the old file is kept
//
// Each output file is written beside its target and renamed over it only when
// it is complete, so a failed output leaves no partial file. Lengths arrive in
// the job's units and are converted to the definition's. A number no machine can
// take (a move or home position not finite or out of range, a value its format
// cannot print) fails the output: ValueFault says which, and the file is not kept.
//
// One built with a script engine is the post-processor the scripts reach
// (GetCurrentPostProcessor) while it exists. User-interface thread only.
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mcPPDefinition.h"
#include "mcToolpathOutput.h"

class luaScriptEngine;
class stAtomicFile;
class utParameterList;

class mcConfigPostProcessor : public mcToolpathOutput, public mcPPDefinition {
public:
    mcConfigPostProcessor(const std::string& definitionPath, luaScriptEngine* engine,
                          mcPPDiagnosticSink sink = {});
    ~mcConfigPostProcessor() override;

    bool IsInvalid() const { return invalid_; }

    bool QueryCapability(int code) override;
    bool Begin(ToolpathOutputInfo* info, mcToolpath* toolpath, utParameterList* parameters) override;
    void NextToolpath(ToolpathOutputInfo* info) override { lastNextResult_ = StartNextToolpath(info); }
    // NextToolpath with its result: false when the toolpath cannot be written.
    bool StartNextToolpath(ToolpathOutputInfo* info);
    bool LastNextToolpathResult() const { return lastNextResult_; }
    // `force` prints the positions of a block that is written even when they print only on change.
    bool OutputMove(const mcToolpathMove& move, bool force) override;
    bool End() override;
    const char* DirectOutputText() const override { return DirectOutput.c_str(); }
    const char* GetRunExeAfterText() const { return RunExeAfter.c_str(); }

    // Writes the text and, when asked, the first line of "LINE_ENDING"; the bytes
    // written, 0 for a null text, no open file or a failed write.
    std::size_t OutputLine(const char* text, bool addLineEnding);
    bool HasOpenFile() const { return out_ != nullptr; }

    int MapSpindleSpeed(int speed) const;

    // While held, a closed output file is finished but not yet put in place, so
    // that a set of files (the panels of a tiled output) replaces the earlier set
    // only when every one of them was written. CommitHeldFiles puts them all in
    // place, or none: when one cannot be (false, naming it in `failedPath`), the
    // ones already placed make way for their earlier files again, so the earlier
    // set stays whole. AbandonHeldFiles, or the destructor, removes them and
    // leaves the earlier files.
    void HoldFiles(bool hold) { holdFiles_ = hold; }
    // `placed` (may be null) gets the paths of the files put in place.
    bool CommitHeldFiles(std::string& failedPath, std::vector<std::string>* placed = nullptr);
    void AbandonHeldFiles();

    // The clock of DATE and TIME (tests fix it).
    static std::function<std::time_t()>& Clock();

private:
    struct Vars;
    bool LoadScriptSection(const std::string& definitionPath);
    double ToPostUnits(double v) const;
    double ToJobUnits(double v) const;
    double WrapAxisValue(double v) const;
    void SetToolpathVariables(ToolpathOutputInfo* info, bool first, const std::string* path);
    bool OpenOutputFile(ToolpathOutputInfo* info, const std::string& path);
    bool CloseOutputFile();
    bool OutputSection(mcPPSection s);
    bool CheckPositions(const ToolpathOutputInfo& info);
    bool HasPositionChanged();
    bool ArcEndPrintsAsStart();
    bool WriteMoveSection(int kind, bool& wrote);
    bool FeedRule(bool& wrote);
    bool RapidRule(bool& wrote);
    bool SplitOutputFile(const mcToolpathMove& move, double prevX, double prevY, double prevZ);
    bool SplitPath(std::string& path);
    bool FramingFitsTape();
    void RememberPositionTexts();

    bool invalid_ = false;
    luaScriptEngine* engine_;
    std::unique_ptr<Vars> v_;
    std::unique_ptr<stAtomicFile> file_;
    bool holdFiles_ = false;
    std::vector<std::unique_ptr<stAtomicFile>> held_;
    std::FILE* out_ = nullptr;
    bool writeFailed_ = false;
    int curKind_ = 9, prevKind_ = 7;
    std::string lastX_, lastY_, lastZ_, lastA_;
    int moveCount_ = 0, linesInFile_ = 0;
    double wrapCircumference_ = 0, wrapZOffset_ = 0;
    utParameterList* params_ = nullptr;
    int toolpathCounter_ = 0, fileCounter_ = 0;
    bool splitting_ = false;  // a split is writing its own moves
    bool lastNextResult_ = true;
    int replaceAnswer_ = 0;  // the one question per output about existing split files
    std::string firstPath_;
    struct PrevPoint { double x = 0, y = 0, z = 0; };
    PrevPoint prevJob_;
    double arcSweepDegrees_ = 0;  // the current arc move's sweep, 0 for other moves
};

// The post-processor the scripts reach: the last one built with an engine that
// still exists, or null.
mcConfigPostProcessor* GetCurrentPostProcessor();
