/*
 * Writes a machine file from toolpath moves by printing the sections of a definition. Begin opens
 * the file, fills the variables and prints the header; each OutputMove updates the variables and
 * picks a section by the move's kind and the kind before it; StartNextToolpath switches tool and
 * toolpath within the file; End prints the footer and closes. With a tape limit, OutputMove may
 * close the file and go on in a new one. A write error or a bad number is remembered in
 * writeFailed_ or ValueFault, and CloseOutputFile then abandons the file.
 */
#include "mcConfigPostProcessor.h"

#include "rsCountText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <locale>
#include <sstream>

#include "lbBind.h"
#include "lbState.h"
#include "luaScriptEngine.h"
#include "rsStringTable.h"
#include "stAtomicFile.h"
#include "utMessageBox.h"
#include "utParameter.h"
#include "utParameterList.h"

namespace {

// Set by the constructor when it is given an engine, so the latest such object is current. The
// pointer does not own it.
mcConfigPostProcessor* gCurrent = nullptr;

constexpr double kPi = 3.14159265358979323846;

// Sweep (degrees) above which an arc whose ends print alike is a whole circle:
// ends that print alike come from a sweep near 0 or near 360 for any radius
// that shows in the output, so the half turn tells the two apart.
constexpr double kFullCircleMinSweep = 180.0;

// The parts of an output path: folder (without the last "/"), name without
// extension, extension with its dot.
struct PathParts {
    std::string folder, stem, extension, name;
};

// Splits "/out/part.v2.tap" into folder "/out", name "part.v2.tap", stem "part.v2" and extension
// ".tap". A name whose only dot comes first, such as ".tap", is all stem and has no extension.
PathParts SplitPathParts(const std::string& path) {
    PathParts p;
    std::size_t slash = path.find_last_of('/');
    p.folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    p.name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = p.name.find_last_of('.');
    p.stem = dot == std::string::npos || dot == 0 ? p.name : p.name.substr(0, dot);
    p.extension = dot == std::string::npos || dot == 0 ? std::string() : p.name.substr(dot);
    return p;
}

// Uses local time, but the classic locale, so weekday and month names stay English whatever the
// program's global locale is.
std::string FormatTime(std::time_t t, const char* format) {
    std::tm tm{};
    localtime_r(&t, &tm);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::put_time(&tm, format);
    return out.str();
}

// A name that stays in its folder: not empty, not "." or "..", no separator
// and no control character.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The cast to unsigned lets bytes from 0x80 up, as in UTF-8 names, pass; as signed chars they
    // would be negative and count as control characters.
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return false;
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

mcConfigPostProcessor* GetCurrentPostProcessor() { return gCurrent; }

// Returns a reference, so a caller can put another time source in place; it is shared by all
// post-processors, and Begin reads it for DATE and TIME.
std::function<std::time_t()>& mcConfigPostProcessor::Clock() {
    static std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    return clock;
}

// The master variables a post-processor sets, looked up once.
struct mcConfigPostProcessor::Vars {
    mcPP_MasterNumericVariable *S, *FP, *F, *FC, *N, *X, *Y, *Z, *XH, *YH, *ZH, *SAFEZ, *XMIN, *YMIN, *ZMIN, *XMAX,
        *YMAX, *ZMAX, *XLEN, *YLEN, *ZLEN, *WRAPDIA, *XO, *YO, *T, *TP, *A, *AH;
    // The order is a contract: the names in the constructor and the values computed in OutputMove
    // use the same twelve indexes.
    mcPP_MasterNumericVariable* arc[12];  // start X Y, mid X Y, mid inc X Y, I J, IA JA, radius, angle
    mcPP_MasterStringVariable *LINE_ENDING, *ZORIGIN, *XYORIGIN, *TOOLNAME, *TPNAME, *PATHNAME, *TPFILE, *TPDIR,
        *TPEXT, *FILENAME, *FILEPATH, *FILENOTES, *TPNOTES, *TOOLNOTES, *TOOLSUSED, *TPOUT, *TIME, *DATE;
};

mcConfigPostProcessor::mcConfigPostProcessor(const std::string& definitionPath, luaScriptEngine* engine,
                                             mcPPDiagnosticSink sink)
    : mcPPDefinition(std::move(sink)), engine_(engine), v_(std::make_unique<Vars>()) {
    Vars& v = *v_;
    auto n = [this](const char* name) { return Numeric(name); };
    auto t = [this](const char* name) { return Text(name); };
    v.S = n("SPINDLE_SPEED"), v.FP = n("PLUNGE_RATE"), v.F = n("FEED_RATE"), v.FC = n("CUT_RATE");
    v.N = n("LINE_NUMBER"), v.X = n("X_POSITION"), v.Y = n("Y_POSITION"), v.Z = n("Z_POSITION");
    v.XH = n("X_HOME_POSITION"), v.YH = n("Y_HOME_POSITION"), v.ZH = n("Z_HOME_POSITION");
    v.SAFEZ = n("SAFE_Z_HEIGHT"), v.XMIN = n("X_MIN"), v.YMIN = n("Y_MIN"), v.ZMIN = n("Z_MIN");
    v.XMAX = n("X_MAX"), v.YMAX = n("Y_MAX"), v.ZMAX = n("Z_MAX"), v.XLEN = n("X_LENGTH");
    v.YLEN = n("Y_LENGTH"), v.ZLEN = n("Z_LENGTH"), v.WRAPDIA = n("WRAP_DIAMETER");
    v.XO = n("X_ORIGIN_POS"), v.YO = n("Y_ORIGIN_POS"), v.T = n("TOOL_NUMBER"), v.TP = n("PREVIOUS_TOOL_NUMBER");
    v.A = n("A_POSITION"), v.AH = n("A_HOME_POSITION");
    const char* arcs[12] = {"ARC_START_X_POSITION", "ARC_START_Y_POSITION", "ARC_MID_X_POSITION",
                            "ARC_MID_Y_POSITION", "ARC_MID_X_INC_POSITION", "ARC_MID_Y_INC_POSITION",
                            "ARC_CENTRE_I_INC_POSITION", "ARC_CENTRE_J_INC_POSITION", "ARC_CENTRE_I_ABS_POSITION",
                            "ARC_CENTRE_J_ABS_POSITION", "ARC_RADIUS", "ARC_ANGLE"};
    for (int i = 0; i < 12; ++i) v.arc[i] = n(arcs[i]);
    v.LINE_ENDING = t("LINE_ENDING"), v.ZORIGIN = t("Z_ORIGIN"), v.XYORIGIN = t("XY_ORIGIN");
    v.TOOLNAME = t("TOOL_NAME"), v.TPNAME = t("TOOLPATH_NAME"), v.PATHNAME = t("TOOLPATH_PATHNAME");
    v.TPFILE = t("TOOLPATH_FILENAME"), v.TPDIR = t("TOOLPATH_DIR"), v.TPEXT = t("TOOLPATH_EXTENSION");
    v.FILENAME = t("FILE_NAME"), v.FILEPATH = t("FILE_PATHNAME"), v.FILENOTES = t("FILE_NOTES");
    v.TPNOTES = t("TOOLPATH_NOTES"), v.TOOLNOTES = t("TOOL_NOTES"), v.TOOLSUSED = t("TOOLS_USED");
    v.TPOUT = t("TOOLPATHS_OUTPUT"), v.TIME = t("TIME"), v.DATE = t("DATE");

    // A definition that cannot be read leaves the object alive but invalid; Begin then refuses to
    // start.
    invalid_ = !ReadDefinition(definitionPath);
    InMM = UnitsMM;
    if (!invalid_ && engine_ && GetScriptSection()) invalid_ = !LoadScriptSection(definitionPath);
    // Comes after the script section has run, so that section's code still sees the previously
    // current post-processor, or none.
    if (engine_) gCurrent = this;
}

// False makes the definition invalid. That happens when the engine is not open or bound, when the
// section's code fails to run, or when its main was stopped.
bool mcConfigPostProcessor::LoadScriptSection(const std::string& definitionPath) {
    if (!engine_->IsOpen() || !engine_->IsBound()) return false;
    // The section's code must load and run, or its script lines could not work.
    // Its `main` then runs as any section's does (messages name the definition);
    // a missing `main`, or one that answers nil or false, is reported by the
    // engine but leaves the definition usable, a stopped one does not. Both run
    // as every script does, under the status bar's Cancel and the engine's limits.
    const std::string chunkName = "@" + definitionPath;
    if (!engine_->RunScriptChunk(GetScriptSection()->ScriptText(), chunkName)) return false;
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing. Trailing slashes
    // are then cut, but a lone "/" stays.
    std::string folder = std::filesystem::temp_directory_path(ec).string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    engine_->RunScriptText(" ", chunkName, folder);  // main only: the code has run
    return !engine_->LastRunStopped();
}

mcConfigPostProcessor::~mcConfigPostProcessor() {
    // Scripts may still hold the variables; their values die with them.
    for (mcPP_MasterVariable* v : Registry().Variables()) lbForgetAddress(v);
    // Output reaches its final name only through CloseOutputFile or CommitHeldFiles, so whatever
    // is still open or held here is dropped.
    if (file_) file_->Abandon();
    AbandonHeldFiles();
    // A newer post-processor may have become current meanwhile; destroying an older one must not
    // clear that.
    if (gCurrent == this) gCurrent = nullptr;
}

bool mcConfigPostProcessor::QueryCapability(int code) {
    switch (code) {
        case 0: return FindSection(ppTOOLCHANGE) != nullptr;
        // Arcs count as supported only with plain sections for both directions and no wrapping,
        // since wrapping scales one axis to degrees and a circle would not stay one.
        case 1: return WrapAxis == 0 && FindSection(ppCW_ARC_MOVE) && FindSection(ppCCW_ARC_MOVE);
        case 3: return PrintDirect;
        case 4: return RotarySupport;
        case 5: return WrapAxis == 1;
        case 6: return WrapAxis == 2;
        case 7: return FindSection(ppROTARY_A_INDEX) != nullptr;
        case 8: return !DirectOutput.empty();
        case 9: return RapidPlungeToStartZ;
        case 10: return TapeMaxLines > 0;
        case 11: return !RunExeAfter.empty();
        default: return false;
    }
}

// Converts a length from the job's units to the definition's. An inch job with a millimetre
// definition turns 2 into 50.8; without Info the units are taken as equal and the value passes
// unchanged. A converted value is rounded to float, so converting there and back need not give the
// same number.
double mcConfigPostProcessor::ToPostUnits(double v) const {
    const bool jobMM = Info ? Info->InMM : UnitsMM;
    if (jobMM == UnitsMM) return v;
    return static_cast<float>(UnitsMM ? v * 25.4 : v / 25.4);
}

double mcConfigPostProcessor::ToJobUnits(double v) const {
    const bool jobMM = Info ? Info->InMM : UnitsMM;
    if (jobMM == UnitsMM) return v;
    return static_cast<float>(UnitsMM ? v / 25.4 : v * 25.4);
}

// Turns a length around the cylinder into degrees: with a circumference of 100, 25 becomes 90. A
// circumference near zero, or one not set yet, leaves the value alone and avoids the division.
double mcConfigPostProcessor::WrapAxisValue(double v) const {
    return wrapCircumference_ > 0.0001 ? v / wrapCircumference_ * 360.0 : v;
}

// Maps linearly and rounds to nearest. With a real range of 5000 to 25000 and an output range of 0
// to 255, 15000 gives 127.5 + 0.5, cut to 128. Zero and negative speeds pass unmapped.
int mcConfigPostProcessor::MapSpindleSpeed(int speed) const {
    if (!SpindleMapping || speed <= 0) return speed;
    if (speed <= SpindleRealMin) return SpindleOutMin;
    if (speed >= SpindleRealMax) return SpindleOutMax;
    // The two returns above leave only speeds strictly inside the real range, so the divisor is
    // positive here. The casts to double keep the difference of the output limits from overflowing
    // an int.
    double scaled = static_cast<double>(speed - SpindleRealMin) / (SpindleRealMax - SpindleRealMin) *
                        (static_cast<double>(SpindleOutMax) - SpindleOutMin) + 0.5;
    long long r = static_cast<long long>(SpindleOutMin) + static_cast<long long>(scaled);
    return static_cast<int>(std::min<long long>(r, SpindleOutMax));
}

// OpenOutputFile calls this with first set and the file's path, StartNextToolpath without either.
// The wrap circumference and Z offset must already be computed, because home and safe heights use
// them.
void mcConfigPostProcessor::SetToolpathVariables(ToolpathOutputInfo* info, bool first, const std::string* path) {
    Vars& v = *v_;
    const mcToolData& tool = info->ToolData;
    const bool wrapped = WrapAxis != 0 && wrapCircumference_ > 0.0001;
    v.S->SetValue(MapSpindleSpeed(tool.SpindleSpeed));
    v.FP->SetValue(ConvertFeedRateUnits(this, tool.PlungeRate));
    v.F->SetValue(ConvertFeedRateUnits(this, tool.FeedRate));
    v.FC->SetValue(ConvertFeedRateUnits(this, tool.FeedRate));
    // Line numbers restart with each opened file and run on across the toolpaths inside it.
    if (first) v.N->SetValue(LineNumberStart);

    const mcToolpathPosData& pos = info->PosData;
    double hx = ToPostUnits(pos.HomeX), hy = ToPostUnits(pos.HomeY), hz = ToPostUnits(pos.HomeZ);
    // Only the wrapped axis becomes an angle: X when WrapAxis is 1, otherwise Y. Z moves by the
    // wrap offset, as it does for each move in OutputMove.
    if (wrapped) {
        if (WrapAxis == 1) hx = WrapAxisValue(hx);
        else hy = WrapAxisValue(hy);
        hz += wrapZOffset_;
    }
    v.X->SetValue(hx), v.Y->SetValue(hy), v.Z->SetValue(hz);
    v.XH->SetValue(hx), v.YH->SetValue(hy), v.ZH->SetValue(hz);
    v.A->SetValue(pos.HomeA), v.AH->SetValue(pos.HomeA);
    // Kept in job units, unconverted, so that a split before the first move returns to the home
    // point.
    prevJob_ = {pos.HomeX, pos.HomeY, pos.HomeZ};
    v.SAFEZ->SetValue(ToPostUnits(pos.GetSafeZ()) + (wrapped ? wrapZOffset_ : 0.0));
    for (auto* a : v.arc) a->SetValue(0.0);

    // The box holds the minimum X, Y, Z at 0 to 2 and the maximum at 3 to 5.
    const double* box = info->MaterialBox;
    v.XMIN->SetValue(ToPostUnits(box[0])), v.YMIN->SetValue(ToPostUnits(box[1])), v.ZMIN->SetValue(ToPostUnits(box[2]));
    v.XMAX->SetValue(ToPostUnits(box[3])), v.YMAX->SetValue(ToPostUnits(box[4])), v.ZMAX->SetValue(ToPostUnits(box[5]));
    v.XLEN->SetValue(ToPostUnits(box[3] - box[0]));
    v.YLEN->SetValue(ToPostUnits(box[4] - box[1]));
    v.ZLEN->SetValue(ToPostUnits(box[5] - box[2]));
    v.WRAPDIA->SetValue(ToPostUnits(info->Reserved[0]));

    // Both start with this tool's number, which suits the first toolpath; StartNextToolpath then
    // puts the earlier tool back into TP.
    v.T->SetValue(tool.ToolNumber), v.TP->SetValue(tool.ToolNumber);
    v.TOOLNAME->SetValueFromCString(tool.Name.value_or(std::string()));
    v.TOOLNOTES->SetValueFromCString(tool.Notes);
    v.TPNAME->SetValueFromCString(info->ToolpathName);
    v.TPNOTES->SetValueFromCString(info->Notes);

    if (path) {
        const PathParts p = SplitPathParts(*path);
        v.PATHNAME->SetValueFromCString(*path);
        v.TPFILE->SetValueFromCString(p.stem);
        v.TPDIR->SetValueFromCString(p.folder);
        v.TPEXT->SetValueFromCString(p.extension);
        if (params_) {
            // fileCounter_ counts from zero while the parameter names count from one, so the
            // second file of a split output is stored under ppFilePathOutput_2. Base name,
            // extension and folder are taken from the first file only.
            const int n = fileCounter_ + 1;
            params_->SetInt("ppNumFilesOutput", n);
            if (fileCounter_ == 0) {
                params_->SetString("ppBaseName", p.stem);
                params_->SetString("ppFileExtension", p.extension);
                params_->SetString("ppFirstFileOutput", p.name);
                params_->SetString("ppOutputDirectory", p.folder);
            }
            params_->SetString("ppLastFileOutput", p.name);
            params_->SetString("ppFilePathOutput_" + std::to_string(n), *path);
            params_->SetString("ppFileNameOutput_" + std::to_string(n), p.name);
        }
    }

    const mcMaterialBlock& block = info->MaterialBlock;
    static const char* const zNames[] = {"Material Surface", "Center of Material", "Table Surface"};
    static const char* const xyNames[] = {"Bottom Left Corner", "Bottom Right Corner", "Top Right Corner",
                                          "Top Left Corner", "Center"};
    // The range check guards the table index. A code outside it leaves the variable with the text
    // it had.
    if (block.ZOrigin >= 0 && block.ZOrigin <= 2) v.ZORIGIN->SetValue(zNames[block.ZOrigin]);
    if (block.XYOrigin >= 0 && block.XYOrigin <= 4) v.XYORIGIN->SetValue(xyNames[block.XYOrigin]);
    const gePoint2 origin = block.GetXYOrigin();
    v.XO->SetValue(ToPostUnits(origin.x)), v.YO->SetValue(ToPostUnits(origin.y));
    // Zero makes HasPositionChanged answer true, so a toolpath's first move is written even when
    // it prints the same position as home.
    moveCount_ = 0;

    if (params_) {
        // Toolpaths are also numbered from one. A file opened by a split writes the same
        // toolpath's entries again, since toolpathCounter_ does not change there.
        const std::string n = std::to_string(toolpathCounter_ + 1);
        params_->SetInt("ppNumToolpathsOutput", toolpathCounter_ + 1);
        params_->SetString("ppToolpathName_" + n, info->ToolpathName);
        params_->SetString("ppToolpathNotes_" + n, info->Notes);
        params_->SetString("ppToolpathToolName_" + n, tool.Name.value_or(std::string()));
        params_->SetInt("ppToolpathToolNo_" + n, tool.ToolNumber);
        params_->SetInt("ppToolpathPrevToolNo_" + n, static_cast<int>(v.TP->ScriptPeekValue()));
        params_->SetDouble("ppToolpathSpindleSpeed_" + n, v.S->ScriptPeekValue());
        params_->SetDouble("ppToolpathPlungeRate_" + n, v.FP->ScriptPeekValue());
        params_->SetDouble("ppToolpathFeedRate_" + n, v.F->ScriptPeekValue());
        // Facts about the whole job, such as material, units and origin, are recorded with the
        // first toolpath only; later toolpaths leave them alone.
        if (toolpathCounter_ == 0) {
            const std::pair<const char*, double> doubles[] = {
                {"ppHomePositionX", v.XH->ScriptPeekValue()}, {"ppHomePositionY", v.YH->ScriptPeekValue()},
                {"ppHomePositionZ", v.ZH->ScriptPeekValue()}, {"ppHomePositionA", v.AH->ScriptPeekValue()},
                {"ppSafeZ", v.SAFEZ->ScriptPeekValue()}, {"ppMaterialXOriginPos", v.XO->ScriptPeekValue()},
                {"ppMaterialYOriginPos", v.YO->ScriptPeekValue()}, {"ppMaterialMinX", v.XMIN->ScriptPeekValue()},
                {"ppMaterialMinY", v.YMIN->ScriptPeekValue()}, {"ppMaterialMinZ", v.ZMIN->ScriptPeekValue()},
                {"ppMaterialMaxX", v.XMAX->ScriptPeekValue()}, {"ppMaterialMaxY", v.YMAX->ScriptPeekValue()},
                {"ppMaterialMaxZ", v.ZMAX->ScriptPeekValue()}, {"ppMaterialLengthX", v.XLEN->ScriptPeekValue()},
                {"ppMaterialLengthY", v.YLEN->ScriptPeekValue()}, {"ppMaterialLengthZ", v.ZLEN->ScriptPeekValue()},
                {"ppWrapDiameter", v.WRAPDIA->ScriptPeekValue()}, {"ppWrapZOffset", wrapZOffset_}};
            for (const auto& [name, value] : doubles) params_->SetDouble(name, value);
            params_->SetString("ppMaterialZOrigin", v.ZORIGIN->GetRawValue());
            params_->SetString("ppMaterialXYOrigin", v.XYORIGIN->GetRawValue());
            params_->SetString("ppOutputUnits", UnitsMM ? "MM" : "INCHES");
            params_->SetString("ppJobUnits", info->InMM ? "MM" : "INCHES");
            params_->SetInt("ppWrapAxis", WrapAxis);
        }
    }
}

// Returns false for an invalid definition, missing info or an empty file name. Positions are
// checked before any file is created, so bad home or safe heights leave nothing on disk.
bool mcConfigPostProcessor::Begin(ToolpathOutputInfo* info, mcToolpath*, utParameterList* parameters) {
    if (invalid_ || !info || info->FileName.empty()) return false;
    Info = info;
    ValueFault.clear();
    if (!CheckPositions(*info)) return false;
    params_ = parameters;
    toolpathCounter_ = fileCounter_ = 0;
    replaceAnswer_ = 0;
    writeFailed_ = false;
    // These texts must be in the variables before OpenOutputFile, which prints the header that may
    // use them.
    if (params_) {
        const std::pair<const char*, mcPP_MasterStringVariable*> texts[] = {
            {"Notes", v_->FILENOTES}, {"FileName", v_->FILENAME}, {"FilePath", v_->FILEPATH},
            {"ppToolsUsed", v_->TOOLSUSED}, {"ppToolpathsOutput", v_->TPOUT}};
        for (const auto& [name, variable] : texts)
            if (params_->ParameterExists(name, UTP_STRING))
                variable->SetValueFromCString(params_->GetString(name, ""));
    }
    const std::time_t now = Clock()();
    v_->DATE->SetValue(FormatTime(now, "%A, %B %d, %Y").c_str());
    v_->TIME->SetValue(FormatTime(now, "%I:%M %p").c_str());
    // SplitPath derives each part's name from this first path, so the names do not build up on one
    // another.
    firstPath_ = info->FileName;
    std::string path = info->FileName;
    if (TapeMaxLines > 0 && TapeIndexOnFirst) {
        // With TapeIndexOnFirst even the first file takes its name from the tape format, and
        // ppRenamedFirstFile records that the requested name was not used.
        if (!SplitPath(path)) {
            ShowMessageBox("ERROR: Failed to create new file pathname for initial file segment");
            return false;
        }
        if (params_) params_->SetBool("ppRenamedFirstFile", true);
    }
    // The order matters: the framing check reads the line count left by the header that
    // OpenOutputFile has just written.
    return OpenOutputFile(info, path) && FramingFitsTape();
}

// At least one line must remain: a limit of 5 with 3 header and 2 footer lines is refused. Footer
// lines that are script commands are not counted. A refusal abandons the open file, so callers
// have nothing left to close.
bool mcConfigPostProcessor::FramingFitsTape() {
    if (TapeMaxLines <= 0) return true;
    // Header (already written) and footer (counted as it would be written now)
    // must leave room for moves, or no split could ever make progress.
    std::int64_t lines = linesInFile_;
    if (mcPP_Paragraph* footer = FindSection(ppFOOTER))
        for (const auto& line : footer->Lines())
            if (!line->GetScriptCommand()) lines += line->GetNumLines();
    if (lines < TapeMaxLines) return true;
    ShowMessageBox("ERROR: The header and footer of the post-processor are longer than its tape splitting "
                   "length of " + rsCountText(TapeMaxLines) + " lines");
    file_->Abandon();
    file_.reset();
    out_ = nullptr;
    return false;
}

// Fills TapeFormat with two arguments, the first file's stem and a number. For "/jobs/part.tap"
// with TapeFirstIndex 1, the second file gets "part" and 2, and the result lands in "/jobs". The
// original extension is not passed in, so the format has to supply one.
bool mcConfigPostProcessor::SplitPath(std::string& path) {
    const PathParts p = SplitPathParts(firstPath_);
    rsFormatArg args[2];
    args[0].kind = rsFormatArg::Text;
    args[0].s = p.stem;
    args[1].kind = rsFormatArg::Signed;
    args[1].i = TapeFirstIndex + fileCounter_;
    std::string name;
    // The format comes from the definition; a result with a separator or control character is
    // refused, which keeps each part beside the first file.
    if (!rsFormatChecked(TapeFormat, args, 2, name) || !IsPlainFileName(name)) return false;
    path = p.folder.empty() ? name : p.folder + "/" + name;
    // Files from an earlier output are replaced only when the user agrees, once per output.
    if (FileExists(path)) {
        // Zero means not asked yet, and Begin resets it. A refusal is remembered as well, so later
        // parts that already exist fail without another question.
        if (replaceAnswer_ == 0)
            replaceAnswer_ = ShowMessageBox("One or more of the output files already exist.\n\nReplace them?",
                                            utMB_YESNO | utMB_ICONQUESTION);
        if (replaceAnswer_ != utIDYES) return false;
    }
    return true;
}

// Starts a file up to and including its header, for Begin and for each split. It refuses while
// another file is open, and out_ belongs to file_, so both are cleared together.
bool mcConfigPostProcessor::OpenOutputFile(ToolpathOutputInfo* info, const std::string& path) {
    Info = info;
    if (out_) return false;
    auto file = std::make_unique<stAtomicFile>();
    std::string error;
    if (!file->Begin(path, error)) return false;
    file_ = std::move(file);
    out_ = file_->File();
    writeFailed_ = false;
    linesInFile_ = 0;
    // Must precede SetToolpathVariables, which uses both figures. Reserved holds the wrap diameter
    // and the Z offset in job units; a diameter of 10 gives a circumference of about 31.416.
    if (WrapAxis != 0) {
        wrapCircumference_ = ToPostUnits(info->Reserved[0]) * kPi;
        wrapZOffset_ = ToPostUnits(info->Reserved[1]);
    }
    SetToolpathVariables(info, true, &path);
    // Kinds 0 to 5 are real moves. A previous kind of 7 marks the start of a file, which lets
    // RapidRule choose the initial rapid section; 9 matches no move, so the next one counts as the
    // first of its kind.
    prevKind_ = 7, curKind_ = 9;
    lastX_.clear(), lastY_.clear(), lastZ_.clear(), lastA_.clear();
    bool ok = OutputSection(ppHEADER);
    if (std::fabs(v_->AH->ScriptPeekValue()) > 0.001 && FindSection(ppROTARY_A_INDEX))
        ok = OutputSection(ppROTARY_A_INDEX);
    if (ok && !writeFailed_) return true;
    // A header that cannot be written leaves no file behind, not even for a moment.
    file_->Abandon();
    file_.reset();
    out_ = nullptr;
    return false;
}

// Closing with nothing open succeeds. With holdFiles_ the file is only finished and kept in held_
// until CommitHeldFiles; otherwise it is committed at once.
bool mcConfigPostProcessor::CloseOutputFile() {
    if (!file_) return true;
    std::string error;
    // A walk that stopped at a damaged number leaves its file unfinished.
    bool ok = !writeFailed_ && ValueFault.empty() && (holdFiles_ ? file_->Finish(error) : file_->Commit(error));
    if (!ok) file_->Abandon();
    else if (holdFiles_) held_.push_back(std::move(file_));
    file_.reset();
    out_ = nullptr;
    return ok;
}

namespace {

// One held file's way into place: the earlier file it replaces is first kept
// aside (under a name of its own in the same folder), so that a later failure
// can put it back.
struct HeldFileCommit {
    std::string target;
    std::string aside;  // where the earlier file waits; empty when there was none
    bool placed = false;
};

// Keeps an existing `target` under a new name beside it: a second link where
// the file system has them (the target stays in place meanwhile), else the file
// itself moved. False when it exists and cannot be kept, and for anything but a
// file (a folder that took the name is not ours to move).
bool MoveAside(const std::string& target, std::string& aside) {
    struct stat st {};
    // No file at the target counts as success with aside left empty, which later tells RollBack to
    // delete what was placed. Because lstat does not follow links, a symbolic link is seen as
    // itself and refused below.
    if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return false;
    std::string pattern = target + ".earlier-XXXXXX";
    // mkstemp finds an unused name by creating a file there. That file is removed again because
    // link fails when the new name already exists.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(pattern.c_str());
    // The link is preferred because the target never disappears from its name; the rename below
    // leaves a gap until the new file arrives.
    if (::link(target.c_str(), pattern.c_str()) == 0) {
        aside = pattern;
        return true;
    }
    if (::rename(target.c_str(), pattern.c_str()) != 0) {
        // The unlink may change errno, so the rename's own error is saved and restored for the
        // caller.
        const int error = errno;
        ::unlink(pattern.c_str());
        errno = error;
        return false;
    }
    aside = pattern;
    return true;
}

// Puts the earlier files back over what was placed, newest first; a target
// that had no earlier file goes again.
void RollBack(std::vector<HeldFileCommit>& steps) {
    // Newest first matters when two held files share a target: the second step kept the first new
    // file aside, so undoing it first lets the original come back last.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (!it->aside.empty()) {
            if (::rename(it->aside.c_str(), it->target.c_str()) == 0) it->aside.clear();
        } else if (it->placed) {
            ::unlink(it->target.c_str());
        }
    }
}

}  // namespace

// Places the held files in order and stops at the first failure, which is named in failedPath and
// makes RollBack undo the steps taken. placed receives the targets only after a full success.
// held_ ends up empty either way.
bool mcConfigPostProcessor::CommitHeldFiles(std::string& failedPath, std::vector<std::string>* placed) {
    std::vector<HeldFileCommit> steps;
    bool ok = true;
    for (auto& file : held_) {
        if (!ok) break;
        steps.push_back({file->TargetPath(), {}, false});
        // The reference is valid for this pass only; the next push_back may move the vector's
        // elements.
        HeldFileCommit& step = steps.back();
        std::string error;
        ok = MoveAside(step.target, step.aside) && file->Rename(error);
        // Stays false when keeping the old file or renaming failed, so RollBack does not delete a
        // target that this run never wrote.
        step.placed = ok;
        if (!ok) failedPath = step.target;
    }
    if (!ok) RollBack(steps);
    // After a success the earlier files are no longer wanted; after a failure
    // the held temporaries still waiting go.
    for (const HeldFileCommit& step : steps) {
        // Only a full success deletes the earlier files. After a failure, one that could not be
        // put back stays on disk under its aside name.
        if (ok && !step.aside.empty()) ::unlink(step.aside.c_str());
        if (ok && placed) placed->push_back(step.target);
    }
    // This runs over files already renamed into place as well, so Abandon has to leave those
    // alone.
    for (auto& file : held_) file->Abandon();
    held_.clear();
    return ok;
}

void mcConfigPostProcessor::AbandonHeldFiles() {
    for (auto& file : held_) file->Abandon();
    held_.clear();
}

// Continues in the open file with another toolpath. False means bad positions, a failed section, a
// tool change without a TOOLCHANGE section, or a changed A home without an A index section.
bool mcConfigPostProcessor::StartNextToolpath(ToolpathOutputInfo* info) {
    if (!info || !CheckPositions(*info)) return false;
    // Raised first, so that SetToolpathVariables stores its parameters under the new toolpath's
    // number.
    ++toolpathCounter_;
    // Both old values must be read now, because SetToolpathVariables overwrites them with the new
    // toolpath's.
    const double oldTool = v_->T->ScriptPeekValue();
    const double oldA = v_->AH->ScriptPeekValue();
    Info = info;
    SetToolpathVariables(info, false, nullptr);
    v_->TP->SetValue(oldTool);
    // The output facts name the tool before this toolpath, not the new one again.
    if (params_) params_->SetInt("ppToolpathPrevToolNo_" + std::to_string(toolpathCounter_ + 1), static_cast<int>(oldTool));
    Vars& v = *v_;
    // Position, speed, cut rate and tool count as changed even where they equal the last
    // toolpath's. The arc loop stops at 10, which leaves out radius and angle.
    for (auto* m : {v.X, v.Y, v.Z, v.A, v.S, v.FC, v.T}) m->MarkChanged();
    for (int i = 0; i < 10; ++i) v.arc[i]->MarkChanged();
    prevKind_ = 9, curKind_ = 9;
    lastX_.clear(), lastY_.clear(), lastZ_.clear(), lastA_.clear();

    const double newTool = v.T->ScriptPeekValue();
    bool result;
    if (FindSection(ppTOOLCHANGE)) {
        result = true;
        if (oldTool != newTool) {
            result = OutputSection(ppTOOLCHANGE);
            // Like the 7 at a file's start, 8 lets the rapid after a tool change use the initial
            // rapid section.
            prevKind_ = 8;
        }
    } else {
        result = oldTool == newTool;
    }
    const double newA = info->PosData.HomeA;
    // Differences up to 0.001 are treated as the same index position and print nothing.
    if (std::fabs(newA - oldA) > 0.001) {
        if (FindSection(ppROTARY_A_INDEX)) {
            v.AH->SetValue(newA);
            v.AH->MarkChanged();
            result = OutputSection(ppROTARY_A_INDEX);
        } else {
            ShowMessageBox("ERROR: Attempt to output indexed file through non-indexed PP", 0x80);
            result = false;
        }
    }
    if (FindSection(ppNEW_SEGMENT)) result = OutputSection(ppNEW_SEGMENT);
    return result && !writeFailed_;
}

// A section the definition lacks counts as success and writes nothing; callers that need to tell
// the difference ask FindSection first.
bool mcConfigPostProcessor::OutputSection(mcPPSection s) {
    mcPP_Paragraph* paragraph = FindSection(s);
    if (!paragraph) return true;
    for (const auto& line : paragraph->Lines()) {
        if (const char* command = line->GetScriptCommand()) {
            // A script line cannot run without an engine, so the section fails rather than leaving
            // that line out.
            if (!engine_) return false;
            engine_->RunScriptCommand(command, false);
            // A line the user or a limit stopped: the file is not finished.
            if (engine_->LastRunStopped()) return false;
            continue;
        }
        const int count = line->GetNumLines();
        // One definition line may print several output lines, and each counts towards the tape
        // limit and advances the line number. Script commands do neither.
        for (int i = 0; i < count; ++i) {
            line->Write(out_, false, i, &writeFailed_, &ValueFault);
            ++linesInFile_;
            // The number advances after the line is printed. With start 10, increment 10 and
            // maximum 9990, the line after 9990 is numbered 10 again.
            double next = v_->N->ScriptPeekValue() + LineNumberIncrement;
            if (next > LineNumberMaximum) next = LineNumberStart;
            v_->N->SetValue(next);
        }
    }
    return !writeFailed_;
}

// The home and safe heights are printed before any move: they must be fit too.
bool mcConfigPostProcessor::CheckPositions(const ToolpathOutputInfo& info) {
    const mcToolpathPosData& pos = info.PosData;
    const struct {
        const char* name;
        double value, limit;
    } fields[] = {{"home X", pos.HomeX, kMaxMoveCoordinate}, {"home Y", pos.HomeY, kMaxMoveCoordinate},
                  {"home Z", pos.HomeZ, kMaxMoveCoordinate}, {"home A", pos.HomeA, kMaxMoveNumber},
                  {"safe Z", pos.GetSafeZ(), kMaxMoveCoordinate}};
    for (const auto& f : fields) {
        // A null result means the number is fit. Otherwise the fault names the field, and
        // writeFailed_ makes a file already open be abandoned at close.
        if (const char* fault = MoveNumberFault(f.value, f.limit)) {
            ValueFault = std::string("position data: ") + f.name + " " + fault;
            writeFailed_ = true;
            return false;
        }
    }
    return true;
}

// Compares printed texts, not numbers, so a change too small to show is no move: with three
// decimals, 1.0001 and 1.0004 both print 1.000.
bool mcConfigPostProcessor::HasPositionChanged() {
    if (moveCount_ == 0) return true;
    bool c;
    return v_->X->GetText(&c) != lastX_ || v_->Y->GetText(&c) != lastY_ || v_->Z->GetText(&c) != lastZ_ ||
           v_->A->GetText(&c) != lastA_;
}

bool mcConfigPostProcessor::ArcEndPrintsAsStart() {
    // Before the first move there is no printed start to compare with.
    if (moveCount_ == 0) return false;
    bool c;
    return v_->X->GetText(&c) == lastX_ && v_->Y->GetText(&c) == lastY_;
}

void mcConfigPostProcessor::RememberPositionTexts() {
    bool c;
    lastX_ = v_->X->GetText(&c), lastY_ = v_->Y->GetText(&c), lastZ_ = v_->Z->GetText(&c);
    lastA_ = v_->A->GetText(&c);
}

// The first feed section is used only when the kind changes and the definition has one. Other
// rules call this with curKind_ set to 1, to write their move as a feed.
bool mcConfigPostProcessor::FeedRule(bool& wrote) {
    wrote = true;
    if (prevKind_ == curKind_ || !FindSection(ppFIRST_FEED_MOVE)) return OutputSection(ppFEED_MOVE);
    return OutputSection(ppFIRST_FEED_MOVE);
}

// Tries the initial section after a file start or tool change, then the first rapid section, then
// the plain one, and last a feed.
bool mcConfigPostProcessor::RapidRule(bool& wrote) {
    wrote = true;
    if (prevKind_ != curKind_) {
        if ((prevKind_ == 7 || prevKind_ == 8) && FindSection(ppINITIAL_RAPID_MOVE))
            return OutputSection(ppINITIAL_RAPID_MOVE);
        if (FindSection(ppFIRST_RAPID_MOVE)) return OutputSection(ppFIRST_RAPID_MOVE);
    }
    if (FindSection(ppRAPID_MOVE)) return OutputSection(ppRAPID_MOVE);
    // For a plain rapid this value stays, so OutputMove records a feed as the previous kind and a
    // feed that follows continues it. The retract case sets its own kind back.
    curKind_ = 1;
    return FeedRule(wrote);
}

// Chooses and prints the section for one move. wrote stays false when nothing was printed, which
// is still success if the position did not change; OutputMove uses it to decide whether the kind
// and feed rate carry over.
bool mcConfigPostProcessor::WriteMoveSection(int kind, bool& wrote) {
    wrote = false;
    if (kind == 2 || kind == 3) {
        // An arc the definition cannot write is refused rather than dropped.
        const mcPPSection first = kind == 2 ? ppFIRST_CW_ARC_MOVE : ppFIRST_CCW_ARC_MOVE;
        const mcPPSection plain = kind == 2 ? ppCW_ARC_MOVE : ppCCW_ARC_MOVE;
        if (!FindSection(plain) && !FindSection(first)) return false;
        // An arc whose printed end is its printed start reads back as a full
        // circle. That is right only for a sweep near a whole turn; a tiny sweep
        // is written as the line to its end, or not at all when nothing moves.
        if (ArcEndPrintsAsStart() && std::fabs(arcSweepDegrees_) <= kFullCircleMinSweep) {
            if (!HasPositionChanged()) return true;
            // Lowered only while the feed rule chooses its section; the real kind is put back so
            // the next move is compared with an arc.
            curKind_ = 1;
            const bool ok = FeedRule(wrote);
            curKind_ = kind;
            return ok;
        }
        wrote = true;
        if (prevKind_ == curKind_ && FindSection(plain)) return OutputSection(plain);
        // Also reached when the kind repeats but only the first-arc section exists; the check at
        // the top guarantees that one of the two is there.
        return OutputSection(FindSection(first) ? first : plain);
    }
    if (!HasPositionChanged()) return true;
    switch (kind) {
        case 1: return FeedRule(wrote);
        case 0: return RapidRule(wrote);
        case 4:
            wrote = true;
            // The order of fallback is first plunge, plain plunge, first feed, then the feed rule
            // with the kind set to 1 for the moment.
            if (prevKind_ != curKind_ && FindSection(ppFIRST_PLUNGE_MOVE)) return OutputSection(ppFIRST_PLUNGE_MOVE);
            if (FindSection(ppPLUNGE_MOVE)) return OutputSection(ppPLUNGE_MOVE);
            if (FindSection(ppFIRST_FEED_MOVE)) return OutputSection(ppFIRST_FEED_MOVE);
            {
                curKind_ = 1;
                bool ok = FeedRule(wrote);
                curKind_ = 4;
                return ok;
            }
        case 5: {
            wrote = true;
            if (FindSection(ppRETRACT_MOVE)) return OutputSection(ppRETRACT_MOVE);
            curKind_ = 0;
            bool ok = RapidRule(wrote);
            curKind_ = 5;
            return ok;
        }
        default: return false;
    }
}

// Updates the variables, splits the file if it is full, then prints the feed change and the move.
// With a limit of 1000 and a tolerance of 50, a rapid splits once 951 lines are written and other
// moves at 1000. A retract does not trigger a split by the second test, so the tool can rise
// first.
bool mcConfigPostProcessor::OutputMove(const mcToolpathMove& move, bool force) {
    if (!out_ || move.Kind < 0 || move.Kind > 5) return false;
    if (!CheckMoveNumbers(move, &ValueFault)) {
        writeFailed_ = true;
        return false;
    }
    Vars& v = *v_;
    // Read before the new values go in; a split needs the previous Z to decide whether to retract.
    const double px = v.X->ScriptPeekValue(), py = v.Y->ScriptPeekValue(), pz = v.Z->ScriptPeekValue();
    const bool wrapped = WrapAxis != 0 && wrapCircumference_ > 0.0001;
    double x = ToPostUnits(move.X), y = ToPostUnits(move.Y), z = ToPostUnits(move.Z);
    if (wrapped) {
        if (WrapAxis == 1) x = WrapAxisValue(x);
        else y = WrapAxisValue(y);
        z += wrapZOffset_;
    }
    v.X->SetValue(x), v.Y->SetValue(y), v.Z->SetValue(z), v.A->SetValue(move.A);
    if (force)
        for (auto* m : {v.X, v.Y, v.Z, v.A}) m->MarkChanged();
    arcSweepDegrees_ = move.Kind == 2 || move.Kind == 3 ? move.SweepDegrees : 0.0;
    if (move.Kind == 2 || move.Kind == 3) {
        const double sx = ToPostUnits(move.StartX), sy = ToPostUnits(move.StartY);
        const double mx = ToPostUnits(move.MidX), my = ToPostUnits(move.MidY);
        const double cx = ToPostUnits(move.CentreX), cy = ToPostUnits(move.CentreY);
        // The centre appears twice, relative to the start and absolute: start X 10 and centre X 15
        // give 5 and 15. Radius and angle lose their sign, since the direction is already in the
        // kind.
        const double values[12] = {sx, sy, mx, my, mx - sx, my - sy, cx - sx, cy - sy, cx, cy,
                                   std::fabs(ToPostUnits(move.Radius)), std::fabs(move.SweepDegrees)};
        for (int i = 0; i < 12; ++i) v.arc[i]->SetValue(values[i]);
    }
    // The moves a split writes itself never split again: a file whose header
    // already reaches the limit would otherwise split without end.
    if (TapeMaxLines > 0 && !splitting_ &&
        ((move.Kind == 0 && linesInFile_ > static_cast<std::int64_t>(TapeMaxLines) - TapeTolerance) ||
         (linesInFile_ >= TapeMaxLines && move.Kind != 5)))
        return SplitOutputFile(move, px, py, pz);

    curKind_ = move.Kind;
    bool feedChangedBefore = false;
    // Kept so that the old rate can return below if this move prints nothing.
    const double oldFeed = v.F->PeekValueAndFlag(&feedChangedBefore);
    const mcToolData& tool = Info->ToolData;
    // Rapids and retracts set FEED_RATE to twice the tool's feed rate, plunges use the plunge
    // rate, and the rest use the feed rate itself.
    double rate = move.Kind == 0 || move.Kind == 5 ? 2.0 * tool.FeedRate
                  : move.Kind == 4                 ? tool.PlungeRate
                                                   : tool.FeedRate;
    v.F->SetValue(ConvertFeedRateUnits(this, rate));
    bool feedChanged = false;
    v.F->PeekValueAndFlag(&feedChanged);
    bool wroteFeedChange = false;
    bool ok = true;
    if (feedChanged && FindSection(ppFEED_RATE_CHANGE)) {
        ok = OutputSection(ppFEED_RATE_CHANGE);
        wroteFeedChange = true;
    }
    bool wrote = false;
    // The move is written even after a failed feed change section; placing ok last keeps the
    // earlier failure in the result.
    ok = WriteMoveSection(move.Kind, wrote) && ok;
    ++moveCount_;
    // A move that printed nothing leaves the previous kind as it was. Its rate is taken back
    // unless a feed change section has already announced it, so the next printed move is compared
    // with the rate in force.
    if (wrote) prevKind_ = curKind_;
    else if (!wroteFeedChange && feedChanged) v.F->SetValue(oldFeed);
    RememberPositionTexts();
    prevJob_ = {move.X, move.Y, move.Z};
    return ok && !writeFailed_;
}

// Retracts if needed, ends the file, opens the next, returns above the previous point, plunges
// back if it had retracted, then writes the move that caused the split. All moves are forced,
// because the new file has no earlier position to rely on.
bool mcConfigPostProcessor::SplitOutputFile(const mcToolpathMove& move, double, double, double prevZ) {
    splitting_ = true;
    // Clears the flag on each of the many returns; left set, it would stop later splits.
    struct EndOfSplit {
        bool& splitting;
        ~EndOfSplit() { splitting = false; }
    } endOfSplit{splitting_};
    // The synthetic moves go to the previous move's own point in job units, so
    // that nothing is converted back from printed (possibly wrapped) values.
    const PrevPoint prev = prevJob_;
    const double safeZJob = Info->PosData.GetSafeZ();
    mcToolpathMove synthetic = move;
    bool retracted = false;
    // Compares printed heights: a tool already at or above safe height needs no retract, and then
    // no plunge in the new file either.
    if (v_->SAFEZ->ScriptPeekValue() - prevZ > 0.0001) {
        synthetic.Kind = 5, synthetic.X = prev.x, synthetic.Y = prev.y, synthetic.Z = safeZJob;
        if (!OutputMove(synthetic, true)) {
            ShowMessageBox("ERROR: Failed to output retract move at file split");
            return false;
        }
        retracted = true;
    }
    if (!End()) {
        ShowMessageBox("ERROR: Failed to close existing file at file split");
        return false;
    }
    // Raised before SplitPath, which adds it to the tape's first index to name the new file.
    ++fileCounter_;
    linesInFile_ = 0;
    std::string path;
    if (!SplitPath(path)) {
        ShowMessageBox("ERROR: Failed to create new file pathname at file split");
        return false;
    }
    if (!OpenOutputFile(Info, path)) {
        ShowMessageBox("ERROR: Failed to Start new file at file split");
        return false;
    }
    // The header is printed anew and its length can differ from the first one's, so the room is
    // checked again; on failure the file is already gone.
    if (!FramingFitsTape()) return false;
    synthetic.Kind = 0, synthetic.X = prev.x, synthetic.Y = prev.y, synthetic.Z = safeZJob;
    if (!OutputMove(synthetic, true)) {
        ShowMessageBox("ERROR: Failed to output rapid move after file split");
        return false;
    }
    if (retracted) {
        // Goes down to the depth held before the split, so the original move starts where it would
        // have without one.
        synthetic.Kind = 4, synthetic.X = prev.x, synthetic.Y = prev.y, synthetic.Z = prev.z;
        if (!OutputMove(synthetic, true)) {
            ShowMessageBox("ERROR: Failed to output plunge move after file split");
            return false;
        }
    }
    if (!OutputMove(move, true)) {
        ShowMessageBox("ERROR: Failed to output original move after file split");
        return false;
    }
    return true;
}

bool mcConfigPostProcessor::End() {
    if (!out_) return true;
    bool ok = OutputSection(ppFOOTER);
    // The close stands first in the expression, so it runs even when the footer failed; with the
    // operands swapped, the file would stay open.
    return CloseOutputFile() && ok;
}

// Returns the bytes written, line ending included: 10 characters and a two-byte ending give 12. A
// short write returns 0 and sets writeFailed_, so the file is abandoned at close.
std::size_t mcConfigPostProcessor::OutputLine(const char* text, bool addLineEnding) {
    if (!text || !out_) return 0;
    const std::size_t n = std::strlen(text);
    if (std::fwrite(text, 1, n, out_) != n) {
        writeFailed_ = true;
        return 0;
    }
    if (!addLineEnding) return n;
    const std::string& ending = v_->LINE_ENDING->GetString();
    if (std::fwrite(ending.data(), 1, ending.size(), out_) != ending.size()) {
        writeFailed_ = true;
        return 0;
    }
    return n + ending.size();
}
