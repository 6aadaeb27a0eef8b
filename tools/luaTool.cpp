/*
 * Keeps a script's tool description, builds the real cutter from it and exposes both to Lua as the
 * class Tool. Scripts edit plain fields; CreateTool checks them and makes the cutter, and
 * EnsureTool does so on demand for callers that need one. A cutter from the tool database arrives
 * by the second constructor, which fills the description from it. Scripts' parameter writes go
 * through Charged, so that a state with a memory cap sees each change in size.
 */
#include "luaTool.h"

#include <cstring>
#include <optional>
#include <string>

#include "lbBind.h"
#include "luaFinite.h"
#include "luaParameterList.h"
#include "luaScriptModule.h"
#include "mcToolKinds.h"
#include "utParameterList.h"

namespace {

constexpr double kMMPerInch = 25.4;

// Both ends are accepted, so a kind may pass here that CreateTool has no cutter for; that is
// refused there, not in the constructor.
bool IsKnownKind(int kind) { return kind >= 0 && kind <= static_cast<int>(mcToolType::GROUP_END); }

}  // namespace

// The Id is made before the early return, so an unnamed tool has one too. With an empty name the
// kind is not looked at: Tool("", Tool.VBIT) stays an END_MILL, the member's default.
luaTool::luaTool(const std::string& name, int kind) {
    CreateUuid(Id);
    if (name.empty()) return;
    ToolType = IsKnownKind(kind) ? kind : static_cast<int>(mcToolType::END_MILL);
    SetName(name.c_str());
}

// The cutter must not be null, as its data is read at once. Those reads go through tool_ because
// the parameter is empty after the move.
luaTool::luaTool(std::unique_ptr<mcTool> cutter) : tool_(std::move(cutter)) {
    // Assigns the mcToolData part alone; Id, ToolType and VBitAngle belong to luaTool and are set
    // one by one below.
    static_cast<mcToolData&>(*this) = tool_->Data;
    Id = tool_->Id;
    ToolType = tool_->Type;
    if (tool_->GetType() == mcToolType::VBIT) VBitAngle = tool_->GetToolAngle();
}

luaTool::~luaTool() = default;

// Any old cutter goes first, so a failed build leaves none and GetTool answers null, even if an
// earlier build had succeeded.
bool luaTool::CreateTool() {
    if (tool_) {
        tool_.reset();
        // A rebuilt cutter counts as a new tool and gets a fresh Id. The first build skips this
        // and keeps the Id made by the constructor.
        CreateUuid(Id);
    }
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // along with zero and negative diameters.
    if (!(ToolDia > 0)) return false;
    const mcToolData& data = *this;
    std::unique_ptr<mcTool> made;
    switch (static_cast<mcToolType>(ToolType)) {
    case mcToolType::BALL_NOSE: made = std::make_unique<mcBallNoseTool>(data); break;
    case mcToolType::END_MILL: made = std::make_unique<mcEndMillTool>(data); break;
    case mcToolType::VBIT:
        // Both limits are excluded: 178.9 passes, 0 and 179 do not, and NaN fails as above.
        if (!(VBitAngle > 0 && VBitAngle < 179)) return false;
        made = std::make_unique<mcVBitTool>(VBitAngle, data);
        break;
    case mcToolType::THROUGH_DRILL: made = std::make_unique<mcDrillTool>(data, VBitAngle); break;
    default: return false;
    }
    // A cutter whose profile could not be built cannot cut anything.
    if (!made->HasProfile()) return false;
    // The cutter carries the description's Id, so both identify the same tool. tool_ is set last,
    // after every check has passed.
    made->Id = Id;
    tool_ = std::move(made);
    return true;
}

// An existing cutter is returned as it is, without a rebuild. A failed build is not remembered, so
// the next call tries again with the fields as they are then.
const mcTool* luaTool::EnsureTool() {
    if (!tool_) CreateTool();
    return tool_.get();
}

// The value is taken to be in the tool's own units. For a tool in mm, 6.35 with inMM false gives
// 6.35 / 25.4 = 0.25; for an inch tool, 0.25 with inMM true gives 6.35.
double luaTool::ConvertValueToUnits(double value, bool inMM) const {
    if (inMM == InMM) return value;
    return InMM ? value / kMMPerInch : value * kMMPerInch;
}

namespace {

// What a tool counts against a restricted state's memory cap: itself, its name
// and its parameters.
std::size_t ToolBytes(const luaTool& t) {
    const char* name = t.GetName();
    return sizeof(t) + (name ? std::strlen(name) : 0) + luaParameterBytes(&t.GetParameters());
}

// One parameter write by the script on the tool at stack index 1.
template <class F>
void Charged(lua_State* L, const luaTool& t, const std::string& name, std::int32_t type, std::size_t valueBytes,
             F&& write) {
    // The size has to be taken before the write, since the write changes it; the second call needs
    // that figure to work out the difference. The tool must be at stack index 1, as it is for a
    // method's self.
    const std::size_t before = luaBeforeParameterWrite(L, &t.GetParameters(), name, type, valueBytes);
    write();
    luaAfterParameterWrite(L, 1, &t.GetParameters(), name, type, before);
}

}  // namespace

bool InitToolModule(lua_State* L) {
    if (!L) return false;
    using T = luaTool;
    lbClass<T> tool(L, "Tool");
    const struct {
        const char* name;
        mcToolType kind;
    } kinds[] = {{"BALL_NOSE", mcToolType::BALL_NOSE},
                 {"END_MILL", mcToolType::END_MILL},
                 {"RADIUSED_END_MILL", mcToolType::RADIUSED_END_MILL},
                 {"VBIT", mcToolType::VBIT},
                 {"ENGRAVING", mcToolType::ENGRAVING},
                 {"RADIUSED_ENGRAVING", mcToolType::RADIUSED_ENGRAVING},
                 {"THROUGH_DRILL", mcToolType::THROUGH_DRILL},
                 {"BRAD_POINT_DRILL", mcToolType::BRAD_POINT_DRILL},
                 {"FORM_TOOL", mcToolType::FORM_TOOL},
                 {"DIAMOND_DRAG", mcToolType::DIAMOND_DRAG},
                 {"RADIUSED_FLAT_ENGRAVING", mcToolType::RADIUSED_FLAT_ENGRAVING}};
    for (const auto& k : kinds) tool.Constant(k.name, static_cast<int>(k.kind));
    const struct {
        const char* name;
        mcFeedRateUnits units;
    } rates[] = {{"MM_SEC", mcFeedRateUnits::MM_SEC},         {"MM_MIN", mcFeedRateUnits::MM_MIN},
                 {"METRES_MIN", mcFeedRateUnits::METRES_MIN}, {"INCHES_SEC", mcFeedRateUnits::INCHES_SEC},
                 {"INCHES_MIN", mcFeedRateUnits::INCHES_MIN}, {"FEET_MIN", mcFeedRateUnits::FEET_MIN}};
    for (const auto& r : rates) tool.Constant(r.name, static_cast<int>(r.units));

    tool.Constructor<const std::string&, int>()
        .Footprint<&ToolBytes>()
        .Method("CreateTool", &T::CreateTool)
        .Property("ToolType", [](const T& t) { return t.ToolType; }, [](T& t, std::int32_t v) { t.ToolType = v; })
        .Property("Name",
                  [](const T& t) -> std::optional<std::string> {
                      // Reads the cutter's name, not the description's, so scripts see nil until
                      // CreateTool has succeeded and again after it fails.
                      if (!t.GetTool()) return std::nullopt;
                      return t.GetTool()->GetName();
                  })
        .Property("InMM", [](const T& t) { return t.InMM; }, [](T& t, bool v) { t.InMM = v; })
#define TP_TOOL_NUMBER(field)                                                             \
    Property(#field, [](const T& t) { return t.field; }, [](T& t, double v) { \
        luaRequireFinite({v});                                                            \
        t.field = v;                                                                      \
    })
        .TP_TOOL_NUMBER(ToolDia)
        .TP_TOOL_NUMBER(Stepdown)
        .TP_TOOL_NUMBER(Stepover)
        .TP_TOOL_NUMBER(ClearStepover)
        .TP_TOOL_NUMBER(FeedRate)
        .TP_TOOL_NUMBER(PlungeRate)
#undef TP_TOOL_NUMBER
        .Property("RateUnits", [](const T& t) { return t.RateUnits; }, [](T& t, mcFeedRateUnits v) { t.RateUnits = v; })
        .Property("SpindleSpeed", [](const T& t) { return t.SpindleSpeed; },
                  [](T& t, std::int32_t v) { t.SpindleSpeed = v; })
        .Property("ToolNumber", [](const T& t) { return t.ToolNumber; }, [](T& t, std::int32_t v) { t.ToolNumber = v; })
        .Property("VBit_Angle", [](const T& t) { return t.VBitAngle; },
                  [](T& t, double v) {
                      luaRequireFinite({v});
                      t.VBitAngle = v;
                  })
        .Method("SetDouble",
                [](T& t, const std::string& n, double v, lua_State* s) {
                    // Checked ahead of Charged, so a number that is refused is neither counted nor
                    // stored.
                    luaRequireFinite({v});
                    Charged(s, t, n, UTP_DOUBLE, 0, [&] { t.SetDouble(n, v); });
                })
        .Method("SetInt",
                [](T& t, const std::string& n, std::int32_t v, lua_State* s) {
                    Charged(s, t, n, UTP_INT, 0, [&] { t.SetInt(n, v); });
                })
        .Method("SetBool",
                [](T& t, const std::string& n, bool v, lua_State* s) {
                    Charged(s, t, n, UTP_BOOL, 0, [&] { t.SetBool(n, v); });
                })
        .Method("SetString",
                [](T& t, const std::string& n, const std::string& v, lua_State* s) {
                    Charged(s, t, n, UTP_STRING, v.size(), [&] { t.SetString(n, v); });
                })
        .Method("ParameterExists",
                [](const T& t, const std::string& n, std::int32_t type) { return t.ParameterExists(n, type); })
        .Method("GetDouble",
                [](T& t, const std::string& n, double d, bool create) { return t.GetDouble(n, d, create); })
        .Method("GetInt",
                [](T& t, const std::string& n, std::int32_t d, bool create) { return t.GetInt(n, d, create); })
        .Method("GetBool", [](T& t, const std::string& n, bool d, bool create) { return t.GetBool(n, d, create); })
        .Method("GetString",
                [](T& t, const std::string& n, const char* d, bool create, lua_State* s) {
                    // A plain lookup writes nothing and needs no charging. A nil default arrives
                    // as null and is read as an empty text.
                    if (!create) return t.GetString(n, d ? d : "", false);
                    std::string value;
                    // With create set, a missing parameter is added with the default as its value,
                    // so the default's length is what gets charged.
                    Charged(s, t, n, UTP_STRING, d ? std::strlen(d) : 0,
                            [&] { value = t.GetString(n, d ? d : "", true); });
                    return value;
                })
        .Method("ConvertValueToUnits", &T::ConvertValueToUnits);
    return true;
}

namespace {
const luaScriptModule toolModule(u"luaTool", InitToolModule);
}  // namespace
