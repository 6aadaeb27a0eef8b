#include "luaScriptEngine.h"

#include "rsCountText.h"
#include "utAppShell.h"
#include "utProfile.h"
#include "utMessageBox.h"
#include "utWorkingFlag.h"

#include "lbBind.h"
#include "lbRun.h"
#include "luaCorvaneCadDoc.h"
#include "luaTrustSections.h"
#include "utParameterList.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

// A run that lasts this long gets a status-bar bar whose Cancel stops it; short
// runs (a post-processor's script lines) never show one.
constexpr std::chrono::milliseconds kCancelBarDelay{500};
constexpr const char* kCancelBarCaption = "Running script";

// For the length of one run: once the run has lasted kCancelBarDelay, the
// program is marked working (the bar pumps window messages, and no command may
// start meanwhile) and a progress bar with Cancel is shown; the state's poll,
// called on this thread from the script's instruction checks, steps the bar and
// turns Cancel into RequestStop.
class CancelWatch {
public:
    explicit CancelWatch(lbState& state) : state_(state), start_(std::chrono::steady_clock::now()) {
        state_.SetPoll([this] { Poll(); });
    }
    ~CancelWatch() { state_.SetPoll({}); }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

private:
    void Poll() {
        if (!bar_) {
            if (shown_ || std::chrono::steady_clock::now() - start_ < kCancelBarDelay) return;
            shown_ = true;
            working_.emplace();
            bar_ = GetAppShell().CreateStatusProgress(kCancelBarCaption, 1, 1, 2000);
            if (!bar_) return;
        }
        bar_->Step();
        bar_->PumpMessages();
        if (bar_->IsCancelled()) state_.RequestStop();
    }

    lbState& state_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
    std::optional<utWorkingFlag> working_;    // lowered after the bar has gone
    std::unique_ptr<utStatusProgress> bar_;
};

// What a restricted state (a post-processor definition: a file from elsewhere
// that runs without asking) may call: reading its toolpath's variables, its
// tool, the material, the document's objects, layers and parameters, its own
// output and geometry, and message boxes. The document stays as it was: no
// member that adds, removes, moves or edits what the program owns, none that
// reaches files, folders, dialogs or the clipboard (Lua's own io and os are not
// opened there, lbState.h). It is a list of what is allowed, so that a member
// bound later is refused until someone decides otherwise.
//
// Each rule names members of the class that binds them (an empty class: global
// functions), separated by spaces: "()" the constructor, "Name=" a property's
// setter, any other name a method, static function, operator or property
// getter. Members a rule with a test names are refused unless the test passes
// for that call.
struct DefinitionRule {
    const char* className;
    const char* members;
    lbAllowWhen allowWhen;  // null: always
    const char* condition;  // what the refusal adds when the test fails
};

// Geometry and objects the script made itself may change; the program's, which
// it reaches through the document, may not.
bool OnScriptsOwnValue(lua_State* L) { return lbIsScriptOwned(L, 1); }
// A member that changes the value it is given (the second argument), not the
// one it is called on: only a value of the script's own.
bool IntoScriptsOwnValue(lua_State* L) { return lbIsScriptOwned(L, 2); }
// Reading a parameter with the create flag (the fourth argument) writes it.
bool OnScriptsOwnValueOrWithoutCreating(lua_State* L) { return !lbBoolean(L, 4) || lbIsScriptOwned(L, 1); }
// The saver empties and fills the post-processor parameters for each output; a
// definition may write there.
bool OnPostProcessorParameters(lua_State* L) {
    return lbToObject(L, 1, lbClassOf<utParameterList>(), false) == &GetPostProcessorParameters();
}

// utParameterList's GetBool adds the flag it does not find: on the program's
// other lists (the document's parameters) only a flag the list holds already
// may be read.
bool OnPostProcessorParametersOrHeldFlag(lua_State* L) {
    if (lbIsScriptOwned(L, 1) || OnPostProcessorParameters(L)) return true;
    if (lbType(L, 2) == lbTNil) return true;  // no name: the default, nothing added
    if (lbType(L, 2) != lbTString) return false;
    const auto* list = static_cast<const utParameterList*>(lbToObject(L, 1, lbClassOf<utParameterList>(), false));
    return list->ParameterExists(lbToText(L, 2), UTP_BOOL);
}

constexpr const char* kOwnValues = " on the program's objects";
constexpr const char* kIntoOwnValues = " into the program's objects";
constexpr const char* kCreating = " with the create flag on the program's objects";
constexpr const char* kOtherLists = " on lists other than the post-processor parameters";
constexpr const char* kMissingFlags = " for a flag the list does not hold, on lists other than the post-processor "
                                      "parameters";

constexpr DefinitionRule kDefinitionRules[] = {
    {"", "MessageBox DisplayMessageBox CreateCircle CreateCadContour CreateCadGroup CreateCopyOfSelectedContours "
         "ScalingMatrix2D RotationMatrix2D TranslationMatrix2D IdentityMatrix2D ParameterPoint MidPoint "
         "DistBetweenPointsSq SideOfPointOnLine PointIsRightOfLine PointIsLeftOfLine PointOntoLineVector "
         "ClosestParameterOnLine AngleCCWBetween CrossProduct DotProduct ArcBulgeFromRadiusAndCentre "
         "ArcBulgeFromMidPoint CastSpanToLineSpan CastSpanToArcSpan CastSpanToBezierSpan CastSpanToTabLineSpan "
         "CastCadObjectToCadBitmap CastCadObjectToCadContour CastCadObjectToCadObjectGroup CastCadObjectToCadPolyline "
         "CastCadObjectToCadToolpathOutline CastCadObjectToCadToolpathPreview CastCadObjectToTxtBlock",
     nullptr, nullptr},
    // The post-processor and its variables.
    {"PostProcessor", "() Exists GetNumericVariable GetStringVariable OutputLine", nullptr, nullptr},
    {"ppVariable", "GetNumLines GetString __tostring", nullptr, nullptr},
    {"ppMasterVariable", "__tostring", nullptr, nullptr},
    {"ppMasterNumericVariable", "GetValue PeekStringValue PeekValue Value __concat __tostring", nullptr, nullptr},
    {"ppMasterStringVariable", "__concat __tostring", nullptr, nullptr},
    {"utParameterList", "GetDouble GetInt GetString ParameterExists", nullptr, nullptr},
    {"utParameterList", "GetBool", OnPostProcessorParametersOrHeldFlag, kMissingFlags},
    {"utParameterList", "SetBool SetDouble SetInt SetString", OnPostProcessorParameters, kOtherLists},
    // The document, read.
    {"CadDocument",
     "() Exists Name Width Height XLength YLength MinX MinY InMM InInches IsZephrel IsBetaBuild LayerManager Selection "
     "DocumentParameters PostProcessorParameters GetAppVersion GetBuildVersion GetBounds GetWrapDiameter "
     "IsWrappedModel WrappingXValues WrapZOnSurface GuidesVisible",
     nullptr, nullptr},
    {"CadLayerManager",
     "Count IsEmpty GetActiveLayer FindLayerWithName GetLayerWithId GetHeadPosition GetTailPosition GetNext GetPrev "
     "GetAt",
     nullptr, nullptr},
    {"CadLayer",
     "Count IsEmpty Id Name Visible Locked Color Colour IsBitmapLayer IsSystemLayer Find GetHeadPosition "
     "GetTailPosition GetNext GetPrev GetAt",
     nullptr, nullptr},
    {"CadObjectList", "() Count IsEmpty CanTransform GetHeadPosition GetTailPosition GetNext GetPrev GetAt", nullptr,
     nullptr},
    {"CadObjectList", "AddHead AddTail RemoveHead RemoveTail", OnScriptsOwnValue, kOwnValues},
    {"SelectionList", "CanSelect GetBoundingBox", nullptr, nullptr},
    {"Object", "ClassName IsSerializable", nullptr, nullptr},
    {"ParameterList", "ParameterExists", nullptr, nullptr},
    {"ParameterList", "GetBool GetDouble GetInt GetString", OnScriptsOwnValueOrWithoutCreating, kCreating},
    {"ParameterList", "SetBool SetDouble SetInt SetString DeleteParameter", OnScriptsOwnValue, kOwnValues},
    {"CadObject",
     "Id LayerId IsBitmap IsSelected IsVisible IsLocked Clone GetModificationCount GetBoundingBox CanTransform "
     "GetContour",
     nullptr, nullptr},
    {"CadObject", "AddContourCopy", IntoScriptsOwnValue, kIntoOwnValues},
    {"CadObject", "Id= IsVisible= IsLocked= SetLayer IncrementModificationCount Modified InvalidateBounds Transform",
     OnScriptsOwnValue, kOwnValues},
    {"CadBitmap", "Brightness", nullptr, nullptr},
    {"CadMarker", "() Text Position", nullptr, nullptr},
    {"CadMarker", "Text= Position= SetColour SetColor", OnScriptsOwnValue, kOwnValues},
    // The tool and the material.
    {"Tool",
     "() Name ToolType InMM ToolDia Stepdown Stepover ClearStepover FeedRate PlungeRate RateUnits SpindleSpeed "
     "ToolNumber VBit_Angle ConvertValueToUnits GetBool GetDouble GetInt GetString ParameterExists",
     nullptr, nullptr},
    {"Tool",
     "ToolType= InMM= ToolDia= Stepdown= Stepover= ClearStepover= FeedRate= PlungeRate= RateUnits= SpindleSpeed= "
     "ToolNumber= VBit_Angle= CreateTool SetBool SetDouble SetInt SetString",
     OnScriptsOwnValue, kOwnValues},
    {"MaterialBlock",
     "() Width Height Thickness InMM MaterialBox MaterialSurfaceZ XYOrigin ActualXYOrigin BlcOrigin ZOrigin "
     "CalcAbsoluteZ CalcAbsoluteZFromDepth CalcDepthFromAbsoluteZ",
     nullptr, nullptr},
    {"Registry", "() BoolExists DoubleExists IntExists StringExists GetBool GetDouble GetInt GetString", nullptr,
     nullptr},
    {"ToolDatabase", "()", nullptr, nullptr},
    // Geometry: values are copies; contours, groups and spans may belong to the document.
    // Nothing whose work in C++ grows past what the cap and the time limit bound
    // (offsets, curve fitting): neither reaches into it, and a definition has no
    // need of them.
    {"Point2D", "() X Y x y X= Y= x= y= Set IsInvalid SetInvalid IsCoincident __add __sub", nullptr, nullptr},
    {"Point3D", "() X Y Z x y z X= Y= Z= x= y= z= Set IsInvalid SetInvalid IsCoincident __add __sub", nullptr,
     nullptr},
    {"Vector2D",
     "() X Y x y X= Y= x= y= Length LengthSq Set IsInvalid SetInvalid Normalize NormalTo Dot Cross __add __sub __mul "
     "__unm",
     nullptr, nullptr},
    {"Vector3D",
     "() X Y Z x y z X= Y= Z= x= y= z= Length LengthSq Set IsInvalid SetInvalid Normalize Dot Cross __add __sub "
     "__mul __unm",
     nullptr, nullptr},
    {"Box2D",
     "() MinX MinY MaxX MaxY XLength YLength MaxLength MinLength BLC BRC TRC TLC Centre Center IsInvalid SetInvalid "
     "Merge Expand IsInside IsInsideOrOn Intersects",
     nullptr, nullptr},
    {"Box3D",
     "() MinX MinY MinZ MaxX MaxY MaxZ XLength YLength ZLength MaxLength MinLength BLC BRC TRC TLC Centre Center "
     "IsInvalid SetInvalid Merge Expand IsInside IsInsideOrOn Intersects",
     nullptr, nullptr},
    {"Matrix2D", "() __add __sub __mul", nullptr, nullptr},
    {"luaUUID", "() AsString CreateNew IsEqual MakeEmpty MakeNill Set IsEmpty", nullptr, nullptr},
    {"Span",
     "() Type StartPoint3D EndPoint3D StartPoint2D EndPoint2D IsLineType IsArcType IsBezierType IsLeadInType "
     "IsLeadOutType IsOvercutType NumberOfControlPoints Clone StartVector EndVector GetLength ChordLength "
     "ClosestDistSq PointAtParameter GetControlPointPosition",
     nullptr, nullptr},
    {"Span", "Reverse SetStartPoint3D SetEndPoint3D SetStartPoint2D SetEndPoint2D MoveControlPoint", OnScriptsOwnValue,
     kOwnValues},
    {"LineSpan", "() ClosestParameterToPoint", nullptr, nullptr},
    {"ArcSpan",
     "() Bulge IsAntiClockwise IsCCW IsClockwise IsCW RadiusAndCentre ArcMidPoint CalculateArcAngleInRadians",
     nullptr, nullptr},
    {"ArcSpan", "SetBulge", OnScriptsOwnValue, kOwnValues},
    {"BezierSpan", "()", nullptr, nullptr},
    {"TabLineSpan", "() Thickness Is3D StartZParameter EndZParameter", nullptr, nullptr},
    {"TabLineSpan", "Thickness= Set3dTabParameters ApplyZParameters", OnScriptsOwnValue, kOwnValues},
    {"Contour",
     "() Count IsEmpty IsOpen IsClosed IsSinglePoint Length Area Tolerance IsAntiClockwise IsCCW IsClockwise IsCW "
     "ContainsArcs ContainsBeziers StartPoint2D StartPoint3D EndPoint2D EndPoint3D BoundingBox2D BoundingBox3D "
     "CentreOfGravity GetHeadPosition GetTailPosition GetNext GetPrev GetAt GetFirstSpan GetLastSpan Clone "
     "CreatePolygonizedCopy CanAppendSpan CanAppendContour FindClosestPoint IsPointInside "
     "GetLeadInLength",
     nullptr, nullptr},
    {"Contour",
     "Tolerance= AppendPoint LineTo ArcTo BezierTo AppendSpan AppendSpanAsLines AppendContour RemoveHead RemoveTail "
     "Reverse ReorderStartPoint Transform SetZHeight OffsetInZ Smash MakeOffsetsSquare CreateTab AddZMovesToTabs "
     "SetCanJoinToParent InvalidateBoundingBox",
     OnScriptsOwnValue, kOwnValues},
    {"ContourCarriage", "() IsInvalid SpanIndex SpanParameter Position Move UpdatePosition", nullptr, nullptr},
    {"ContourGroup",
     "() Count IsEmpty OpenCount ClosedCount OwnsContours BoundingBox2D BoundingBox3D GetHeadPosition "
     "GetTailPosition GetNext GetPrev GetAt GetHead GetTail GetLength ContainsBeziers Clone",
     nullptr, nullptr},
    {"ContourGroup",
     "AddHead AddTail AppendGroup RemoveAt RemoveHead RemoveTail DeleteOpenVectors Reverse Transform SetZHeight "
     "OffsetInZ Smash MakeOffsetsSquare",
     OnScriptsOwnValue, kOwnValues},
};

// The rule naming `member` (its kind as the rules' notation tells it), or null.
const DefinitionRule* RuleFor(const lbBoundMember& member) {
    const std::string word = member.kind == lbMemberKind::Constructor ? "()"
                             : member.kind == lbMemberKind::Setter    ? member.name + "="
                                                                      : member.name;
    for (const DefinitionRule& rule : kDefinitionRules) {
        if (member.className != rule.className) continue;
        const std::string_view names = rule.members;
        for (std::size_t at = names.find(word); at != std::string_view::npos; at = names.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            if ((at == 0 || names[at - 1] == ' ') && (end == names.size() || names[end] == ' ')) return &rule;
        }
    }
    return nullptr;
}

// Members of libraries the program has not loaded are not bound, so there is
// nothing to refuse.
void ConfineToDefinitionRules(lua_State* L) {
    for (const lbBoundMember& member : lbBoundMembers(L)) {
        const DefinitionRule* rule = RuleFor(member);
        if (rule && !rule->allowWhen) continue;
        const std::string name = member.name.empty() ? member.className : member.name;
        lbRefuseMember(L, member, name + kNotAvailableToDefinitions + (rule ? rule->condition : ""),
                       rule ? rule->allowWhen : nullptr);
    }
}

}  // namespace

lbRefusal DefinitionRefusalOf(const lbBoundMember& member) {
    const DefinitionRule* rule = RuleFor(member);
    return !rule ? lbRefusal::Always : rule->allowWhen ? lbRefusal::UnlessAllowed : lbRefusal::None;
}

luaScriptEngine::luaScriptEngine() = default;
luaScriptEngine::~luaScriptEngine() { CloseScriptEngine(); }

bool luaScriptEngine::OpenScriptEngine(lbProfile profile) {
    CloseScriptEngine();
    if (profile == lbProfile::Restricted) {
        state_ = lbState::Open(profile, DefinitionScriptMemoryLimit());
        if (state_) state_->SetTimeLimit(DefinitionScriptTimeLimit());
        if (state_) state_->SetMemoryLimitText(DefinitionMemoryLimitText(DefinitionScriptMemoryLimit()));
    } else {
        state_ = lbState::Open(profile);
    }
    return state_ != nullptr;
}

// The finalisers a script left run at the close: a Cancel stops them as it
// stops a run.
void luaScriptEngine::CloseScriptEngine() {
    bound_ = false;
    if (!state_) return;
    {
        CancelWatch watch(*state_);
        state_->Close();
    }
    state_.reset();
}

lua_State* luaScriptEngine::GetLuaState() const { return state_ ? state_->L() : nullptr; }

bool luaScriptEngine::BindScriptInterface(luaApplicationInterface* scriptInterface) {
    if (!scriptInterface || !state_ || bound_) return false;
    bool ok = false;
    const bool restricted = state_->Profile() == lbProfile::Restricted;
    if (!lbProtect(state_->L(), [&](lua_State* L) {
            ok = scriptInterface->Bind(L);
            if (ok && restricted) ConfineToDefinitionRules(L);
        }))
        return false;
    bound_ = ok;
    return ok;
}

std::string luaScriptEngine::RunScriptFile(const std::string& path) {
    if (!state_ || !bound_) return kScriptNotInitialised;
    if (path.empty()) return kScriptInvalidPath;
    std::string text;
    if (!lbReadScriptFile(path, text, state_->MemoryLimit())) {
        ShowMessageBox("cannot open " + path, kScriptMessageType);
        return kScriptFailed;
    }
    return Run(text, "@" + path, true, ScriptFolderOf(path)) ? kScriptSucceeded : kScriptFailed;
}

std::string luaScriptEngine::RunScriptCommand(const char* text, bool callMain) {
    if (!state_ || !bound_) return kScriptingNotInitialised;
    if (!text || !*text) return kScriptInvalidCommand;
    return Run(text, text, callMain, "CLIPBOARD_DATA") ? kScriptSucceeded : kScriptFailed;
}

bool luaScriptEngine::RunScriptChunk(std::string_view text, const std::string& chunkName) {
    if (!state_ || !bound_ || text.empty()) return false;
    return Run(text, chunkName, false, {});
}

bool luaScriptEngine::LastRunStopped() const { return state_ && state_->Stopped(); }

std::string luaScriptEngine::RunScriptText(std::string_view text, const std::string& chunkName,
                                           const std::string& mainArgument) {
    if (!state_ || !bound_) return kScriptNotInitialised;
    if (text.empty()) return kScriptInvalidCommand;
    return Run(text, chunkName, true, mainArgument) ? kScriptSucceeded : kScriptFailed;
}

bool luaScriptEngine::Run(std::string_view text, const std::string& chunkName, bool callMain,
                          const std::string& mainArgument) {
    lbRunResult result;
    {
        CancelWatch watch(*state_);
        result = lbRunScript(*state_, text, chunkName, callMain, mainArgument);
    }
    for (const std::string& m : result.messages) ShowMessageBox(lbScriptTextToUtf8(m), kScriptMessageType);
    return result.success;
}

// A gadget may not lift these for the definitions that come after it.
static_assert(luaIsListedGuardedSetting(kScriptSettingsSection, kDefinitionTimeLimitEntry) &&
              luaIsListedGuardedSetting(kScriptSettingsSection, kDefinitionMemoryLimitEntry));

// Longer than any script a definition needs, short enough that a definition
// stuck in a loop does not hold up Save Toolpaths for long.
constexpr double kMaxDefinitionTimeLimit = 3600.0;
// Below a few megabytes the libraries and bindings do not fit; above a few
// gigabytes the cap would not keep library calls short.
constexpr int kMinDefinitionMemoryLimitMB = 16;
constexpr int kMaxDefinitionMemoryLimitMB = 4096;

std::chrono::milliseconds DefinitionScriptTimeLimit() {
    double seconds = ProfileGetDouble(kScriptSettingsSection, kDefinitionTimeLimitEntry, kDefaultDefinitionTimeLimit);
    if (!(std::isfinite(seconds) && seconds > 0.0 && seconds <= kMaxDefinitionTimeLimit))
        seconds = kDefaultDefinitionTimeLimit;
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000.0)));
}

std::size_t DefinitionScriptMemoryLimit() {
    int mb = ProfileGetInt(kScriptSettingsSection, kDefinitionMemoryLimitEntry, kDefaultDefinitionMemoryLimitMB);
    if (mb < kMinDefinitionMemoryLimitMB || mb > kMaxDefinitionMemoryLimitMB) mb = kDefaultDefinitionMemoryLimitMB;
    return static_cast<std::size_t>(mb) << 20;
}

std::string DefinitionMemoryLimitText(std::size_t limit) {
    return "The post-processor definition's script reached its memory limit of " + rsCountText(limit >> 20) +
           " MB (\"" + kScriptSettingsSection + "\"/" + kDefinitionMemoryLimitEntry + ").";
}

std::string ScriptFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
