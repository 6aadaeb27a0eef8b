/*
 * Puts seven toolpath settings records on script classes, one registration function per record.
 * Each function creates the class, then adds its properties through RecordField, NameField and,
 * for profile and pocket, SharedFields, and its constants last where it has them. The static
 * module objects at the end pair each function with a module name. Nearly all of this is plain
 * field access; the exceptions are the name, which goes through the record's setter, and the bevel
 * record's depth calculation, which needs a tool and the hook in mcBevelDepthHook.
 */
#include "luaToolpathRecords.h"

#include <string>
#include <type_traits>

#include "lbBind.h"
#include "luaFinite.h"
#include "luaScriptModule.h"
#include "luaTool.h"
#include "mcBevelDepthHook.h"
#include "utMessageBox.h"

luaProfileParameterData::~luaProfileParameterData() = default;
luaPocketParameterData::~luaPocketParameterData() = default;
luaDrillParameterData::~luaDrillParameterData() = default;
luaTapercutParameterData::~luaTapercutParameterData() = default;
luaBevelCarveParameterData::~luaBevelCarveParameterData() = default;
luaRampingData::~luaRampingData() = default;
luaTabFormData::~luaTabFormData() = default;

namespace {

// A read-write property over one field, taken without conversion; a number that
// is not finite is refused (it would reach the calculation unchecked).
template <auto Field, class R>
void RecordField(lbClass<R>& c, const char* name) {
    using V = std::remove_cvref_t<decltype(std::declval<R&>().*Field)>;
    // Field is a template argument, so neither lambda captures anything, and the property has
    // exactly the field's own type.
    c.Property(name, [](const R& r) { return r.*Field; },
               [](R& r, V v) {
                   // Compiled only for floating-point fields; flags and integers go straight to
                   // the assignment. The check has to come first, so that a refused number never
                   // reaches the field.
                   if constexpr (std::is_floating_point_v<V>) luaRequireFinite({v});
                   r.*Field = v;
               });
}

template <class R>
void NameField(lbClass<R>& c) {
    // Reads the field but writes through SetToolpathName, which holds the rule for empty names;
    // RecordField would store an empty string like any other. Because the name passes as a C
    // string, it ends at its first zero character.
    c.Property("Name", [](const R& r) { return r.ToolpathName; },
               [](R& r, const std::string& name) { r.SetToolpathName(name.c_str()); });
}

// The fields the profile and pocket records share, up to NoseConeDepth; the
// profile record has its side among them.
template <class R>
void SharedFields(lbClass<R>& c, bool withSide) {
    using B = mcToolpathParameterData;
    NameField(c);
    // These are pointers to members of the common base, so the same list serves any record type
    // derived from it. A property added here appears on both the profile and the pocket class.
    RecordField<&B::StartDepth>(c, "StartDepth");
    RecordField<&B::CutDepth>(c, "CutDepth");
    RecordField<&B::CutDirection>(c, "CutDirection");
    // KindSpecific sits in the shared base, so a pocket record has the field too. InitPocketRecord
    // passes false, which leaves it without a script property there.
    if (withSide) RecordField<&B::KindSpecific>(c, "ProfileSide");
    RecordField<&B::Allowance>(c, "Allowance");
    RecordField<&B::Tolerance>(c, "Tolerance");
    RecordField<&B::PreserveArcs>(c, "PreserveArcs");
    RecordField<&B::DoEngraving>(c, "DoEngraving");
    RecordField<&B::EngravingStepover>(c, "EngravingStepover");
    RecordField<&B::UseNoseCone>(c, "UseNoseCone");
    RecordField<&B::NumNoseConePasses>(c, "NumNoseConePasses");
    RecordField<&B::NoseConeDepth>(c, "NoseConeDepth");
}

bool InitProfileRecord(lua_State* L) {
    // Without a state there is nothing to register in, and the caller learns it from the false;
    // the other registration functions here begin with the same test.
    if (!L) return false;
    using R = luaProfileParameterData;
    lbClass<R> c(L, "ProfileParameterData");
    c.Constructor<>();
    SharedFields(c, true);
    RecordField<&R::ProfileMode>(c, "ProfileMode");
    RecordField<&R::KeepStartPoints>(c, "KeepStartPoints");
    RecordField<&R::CreateSquareCorners>(c, "CreateSquareCorners");
    RecordField<&R::CornerSharpen>(c, "CornerSharpen");
    RecordField<&R::UseTabs>(c, "UseTabs");
    RecordField<&R::TabLength>(c, "TabLength");
    RecordField<&R::TabThickness>(c, "TabThickness");
    RecordField<&R::Use3dTabs>(c, "Use3dTabs");
    RecordField<&R::ProjectToolpath>(c, "ProjectToolpath");
    RecordField<&R::DoFluting>(c, "DoFluting");
    RecordField<&R::InlayStepDepth>(c, "InlayStepDepth");
    RecordField<&R::InlayStepWidth>(c, "InlayStepWidth");
    // Constants belong to the class, so scripts reach them as ProfileParameterData.PROFILE_INSIDE
    // and so on. The two directions are literal numbers rather than enumerators: if the values
    // CutDirection takes ever change, these must be changed by hand. The pocket and bevel classes
    // have a CutDirection as well but register no names for it.
    c.Constant("PROFILE_NORMAL", PROFILE_NORMAL)
        .Constant("PROFILE_MALE_INLAY", PROFILE_MALE_INLAY)
        .Constant("PROFILE_STEPPED_MALE_INLAY", PROFILE_STEPPED_MALE_INLAY)
        .Constant("PROFILE_FEMALE_INLAY", PROFILE_FEMALE_INLAY)
        .Constant("PROFILE_OUTSIDE", PROFILE_OUTSIDE)
        .Constant("PROFILE_INSIDE", PROFILE_INSIDE)
        .Constant("PROFILE_ON", PROFILE_ON)
        .Constant("CLIMB_DIRECTION", 0)
        .Constant("CONVENTIONAL_DIRECTION", 1);
    return true;
}

bool InitPocketRecord(lua_State* L) {
    if (!L) return false;
    using R = luaPocketParameterData;
    lbClass<R> c(L, "PocketParameterData");
    c.Constructor<>();
    SharedFields(c, false);
    RecordField<&R::PocketMode>(c, "PocketMode");
    RecordField<&R::DoRasterClearance>(c, "DoRasterClearance");
    RecordField<&R::RasterAngle>(c, "RasterAngle");
    RecordField<&R::Do2ndRaster>(c, "Do2ndRaster");
    RecordField<&R::ProfilePassType>(c, "ProfilePassType");
    RecordField<&R::RasterAllowance>(c, "RasterAllowance");
    RecordField<&R::DoRamping>(c, "DoRamping");
    RecordField<&R::RampDistance>(c, "RampDistance");
    RecordField<&R::ProjectToolpath>(c, "ProjectToolpath");
    RecordField<&R::UseAreaClearTool>(c, "UseAreaClearTool");
    // PROFILE_NONE, PROFILE_FIRST and PROFILE_LAST are values for ProfilePassType. Despite the
    // prefix they have nothing to do with the sides and modes registered on ProfileParameterData.
    c.Constant("POCKET_NORMAL", POCKET_NORMAL)
        .Constant("POCKET_INLAY", POCKET_INLAY)
        .Constant("PROFILE_NONE", PROFILE_NONE)
        .Constant("PROFILE_FIRST", PROFILE_FIRST)
        .Constant("PROFILE_LAST", PROFILE_LAST);
    return true;
}

bool InitDrillRecord(lua_State* L) {
    if (!L) return false;
    using R = luaDrillParameterData;
    lbClass<R> c(L, "DrillParameterData");
    c.Constructor<>();
    NameField(c);
    RecordField<&R::StartDepth>(c, "StartDepth");
    RecordField<&R::CutDepth>(c, "CutDepth");
    RecordField<&R::DoPeckDrill>(c, "DoPeckDrill");
    RecordField<&R::PeckRetractGap>(c, "PeckRetractGap");
    RecordField<&R::ProjectToolpath>(c, "ProjectToolpath");
    return true;
}

bool InitTapercutRecord(lua_State* L) {
    if (!L) return false;
    using R = luaTapercutParameterData;
    lbClass<R> c(L, "TapercutParameterData");
    c.Constructor<>();
    NameField(c);
    RecordField<&R::StartDepth>(c, "StartDepth");
    RecordField<&R::DoFlatBottom>(c, "DoFlatBottom");
    RecordField<&R::FlatDepth>(c, "FlatDepth");
    RecordField<&R::UseAreaClearTool>(c, "UseAreaClearTool");
    RecordField<&R::Tolerance>(c, "Tolerance");
    RecordField<&R::PreserveArcs>(c, "PreserveArcs");
    RecordField<&R::ProjectToolpath>(c, "ProjectToolpath");
    return true;
}

// The record itself takes no part: only the tool decides.
double MinimumBevelDepth(const luaBevelCarveParameterData&, luaTool* tool, bool showErrors) {
    // A null script tool and one whose EnsureTool yields nothing both end as a null cutter, so one
    // test covers the two cases.
    const mcTool* cutter = tool ? tool->EnsureTool() : nullptr;
    if (!cutter) {
        if (showErrors) ShowMessageBox("Invalid Tool", utMB_OK);
        // The same 0.0 comes back from mcCalculateMinimumBevelDepth when no hook is set, so a
        // caller cannot tell the two cases apart by the number.
        return 0.0;
    }
    return mcCalculateMinimumBevelDepth(*cutter, showErrors);
}

bool InitBevelRecord(lua_State* L) {
    if (!L) return false;
    using R = luaBevelCarveParameterData;
    // Scripts know this class as PrismCarveParameterData, while its module is named
    // luaBevelCarveParameterData. Renaming either one breaks whoever looks it up by that name.
    lbClass<R> c(L, "PrismCarveParameterData");
    c.Constructor<>();
    NameField(c);
    RecordField<&R::StartDepth>(c, "StartDepth");
    RecordField<&R::CutDepth>(c, "CutDepth");
    RecordField<&R::CutDirection>(c, "CutDirection");
    // A free function serves as the method: its first parameter takes the record the script calls
    // it on, leaving the tool and the message flag as the script's arguments.
    c.Method("CalculateMinimumBevelDepth", &MinimumBevelDepth);
    return true;
}

bool InitRampingRecord(lua_State* L) {
    if (!L) return false;
    using R = luaRampingData;
    lbClass<R> c(L, "RampingData");
    c.Constructor<>();
    // No Name here, because a ramping record accompanies a toolpath record instead of describing a
    // toolpath itself. The DoRamping and RampDistance of a pocket record are separate fields, and
    // setting these does not change those.
    RecordField<&R::DoRamping>(c, "DoRamping");
    RecordField<&R::RampType>(c, "RampType");
    RecordField<&R::RampConstraint>(c, "RampConstraint");
    RecordField<&R::RampDistance>(c, "RampDistance");
    RecordField<&R::RampAngle>(c, "RampAngle");
    RecordField<&R::RampMaxAngleDist>(c, "RampMaxAngleDist");
    RecordField<&R::RampOnLeadIn>(c, "RampOnLeadIn");
    RecordField<&R::DoFluting>(c, "DoFluting");
    c.Constant("RAMP_LINEAR", RAMP_LINEAR)
        .Constant("RAMP_ZIG_ZAG", RAMP_ZIG_ZAG)
        .Constant("RAMP_SPIRAL", RAMP_SPIRAL)
        .Constant("CONSTRAIN_DISTANCE", CONSTRAIN_DISTANCE)
        .Constant("CONSTRAIN_ANGLE", CONSTRAIN_ANGLE);
    return true;
}

bool InitTabFormRecord(lua_State* L) {
    if (!L) return false;
    using R = luaTabFormData;
    lbClass<R> c(L, "TabFormData");
    c.Constructor<>();
    // No setter looks at another field, so scripts may assign in any order; a MinNumTabs above
    // MaxNumTabs is stored as given.
    RecordField<&R::AutoTabTypeIndex>(c, "AutoTabTypeIndex");
    RecordField<&R::NumTabs>(c, "NumTabs");
    RecordField<&R::TabDistance>(c, "TabDistance");
    RecordField<&R::MinNumTabs>(c, "MinNumTabs");
    RecordField<&R::MaxNumTabs>(c, "MaxNumTabs");
    RecordField<&R::TabAtStart>(c, "TabAtStart");
    return true;
}

// Nothing in this file refers to these objects again; constructing them is what hands over the
// name and the function. A new record class needs its own line here as well as its registration
// function.
const luaScriptModule profileRecordModule(u"luaProfileParameterData", InitProfileRecord);
const luaScriptModule pocketRecordModule(u"luaPocketParameterData", InitPocketRecord);
const luaScriptModule drillRecordModule(u"luaDrillParameterData", InitDrillRecord);
const luaScriptModule tapercutRecordModule(u"luaTapercutParameterData", InitTapercutRecord);
const luaScriptModule bevelRecordModule(u"luaBevelCarveParameterData", InitBevelRecord);
const luaScriptModule rampingRecordModule(u"luaRampingData", InitRampingRecord);
const luaScriptModule tabFormRecordModule(u"luaTabFormData", InitTabFormRecord);

}  // namespace
