// The script class ToolpathManager (module "luaToolpathManager"): scripts make
// toolpaths exactly as the toolpath forms do, by running the forms' own static
// builders on the open document's selected vectors, and add toolpaths that an
// ExternalToolpath built.
//
//     local tm = ToolpathManager()
//     local id = tm:CreateProfilingToolpath("Outline", tool, profile, RampingData(),
//                                           LeadInOutData(), ToolpathPosData(), false, false)
//     if id == nil then ... end          -- nothing usable selected, or the calculation failed
//
// The object holds nothing: every method acts on the process-wide toolpath
// manager. Each creation function answers nil unless the name is a non-empty
// text and every record, tool and position argument is given (the area-clear
// tool may be nil); a tool without a cutter gets one built from its settings
// (nil when that fails). A tool (or area-clear tool) whose feed rate, plunge rate
// or spindle speed is not above 0 is a script error, and so is adding an external
// toolpath with such a tool, since no machine can run the file. The name is written into the script's record(s) and
// stays there; the pocket and Tapercut functions mark the script's records for
// the area-clear tool as they would be marked by the form. `option` is the
// builder's last flag (the 2D preview) as the form passes it. With `showMessages`
// false no box appears at all: the builder runs as for a recalculation and
// whatever it would still show or ask (a cut deeper than the material, vectors
// it cannot use) takes the box's default answer unseen, since a script that asked
// for silence may be running with nobody to answer.
// The result is a new luaUUID holding the toolpath's UUID. User-interface thread.
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "lbBind.h"
#include "luaExternalToolpath.h"
#include "luaLeadInOutData.h"
#include "luaScriptModule.h"
#include "luaTool.h"
#include "luaToolpathPosData.h"
#include "luaToolpathRecords.h"
#include "luaUUID.h"
#include "mcSequencingData.h"
#include "mcTool.h"
#include "mcTabFormData.h"
#include "mcToolpath.h"
#include "mcToolpathDepths.h"
#include "mcToolpathManager.h"
#include "uiBevelCarveFormModel.h"
#include "uiDrillFormModel.h"
#include "uiPocketMachineFormModel.h"
#include "uiProfileMachineFormModel.h"
#include "uiTapercutFormModel.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "vcGeometryFilter.h"

namespace {

struct luaToolpathManager {};

// The companions every form builds beside its records: an empty geometry filter
// and the sequencing defaults of kind 4 (all orders).
struct FormCompanions {
    FormCompanions() { sequencing.SetDefaults(4); }
    vcGeometryFilter filter;
    mcSequencingData sequencing;
};

// A flag the script must give (true or false); nil or missing gives a nil result.
using Flag = std::optional<bool>;

// A tool without a feed rate, plunge rate or spindle speed makes a machine file
// that no machine runs: the script is stopped with the reason the forms give
// when they refuse such a tool.
const mcTool* RequireCuttingRates(const mcTool* cutter) {
    if (!cutter) return nullptr;
    const std::string fault = cutter->Data.CuttingRatesFault();
    if (!fault.empty()) throw std::runtime_error(fault);
    return cutter;
}

// The shared first steps: a usable name, both flags and a cutter for the tool, or null.
const mcTool* Prepare(const char* name, luaTool* tool, Flag option, Flag showMessages) {
    if (!name || !*name || !tool || !option || !showMessages) return nullptr;
    return RequireCuttingRates(tool->EnsureTool());
}

// The area-clear tool's cutter: null for none (fine) and `ok` false when a tool
// was given but no cutter can be built from it.
const mcTool* AreaClearCutter(luaTool* areaTool, bool& ok) {
    ok = true;
    if (!areaTool) return nullptr;
    const mcTool* cutter = RequireCuttingRates(areaTool->EnsureTool());
    ok = cutter != nullptr;
    return cutter;
}

std::unique_ptr<luaUUID> Made(const mcToolpath* toolpath) {
    return toolpath ? std::make_unique<luaUUID>(toolpath->GetId()) : nullptr;
}

std::unique_ptr<luaUUID> CreateDrilling(luaToolpathManager&, const char* name, luaTool* tool,
                                        luaDrillParameterData* record, luaToolpathPosData* posData, Flag option,
                                        Flag showMessages) {
    const mcTool* cutter = Prepare(name, tool, option, showMessages);
    if (!cutter || !record || !posData) return nullptr;
    record->SetToolpathName(name);
    const FormCompanions c;
    const utQuietMessages quiet(!*showMessages);
    return Made(uiDrillFormModel::CreateToolpath(*showMessages, *record, utUuid{}, c.sequencing, *posData, c.filter,
                                                 cutter, *option));
}

std::unique_ptr<luaUUID> CreateProfiling(luaToolpathManager&, const char* name, luaTool* tool,
                                         luaProfileParameterData* record, luaRampingData* ramp,
                                         luaLeadInOutData* leads, luaToolpathPosData* posData, Flag option,
                                         Flag showMessages) {
    const mcTool* cutter = Prepare(name, tool, option, showMessages);
    if (!cutter || !record || !ramp || !leads || !posData) return nullptr;
    record->SetToolpathName(name);
    const FormCompanions c;
    const mcTabFormData tabs;  // the defaults; the record's UseTabs decides whether tabs are cut
    mcToolpathDepthData depths;
    depths.CalculatePassDepths(std::fabs(record->CutDepth), cutter->GetStepdown(IsAppInMM()));
    const uiProfileRecords records{record, &tabs, ramp, leads, &c.sequencing, posData, &c.filter, &depths};
    const utQuietMessages quiet(!*showMessages);
    return Made(uiProfileMachineFormModel::CreateToolpath(*showMessages, records, utUuid{}, cutter, *option));
}

std::unique_ptr<luaUUID> CreatePocketing(luaToolpathManager&, const char* name, luaTool* tool, luaTool* areaTool,
                                         luaPocketParameterData* record, luaToolpathPosData* posData, Flag option,
                                         Flag showMessages) {
    const mcTool* cutter = Prepare(name, tool, option, showMessages);
    bool areaOk = true;
    const mcTool* areaCutter = AreaClearCutter(areaTool, areaOk);
    if (!cutter || !areaOk || !record || !posData) return nullptr;
    record->SetToolpathName(name);
    const FormCompanions c;
    // The pocket and its area clearance share a new link UUID.
    utUuid link;
    CreateUuid(link);
    record->UseAreaClearTool = areaCutter != nullptr;
    const utQuietMessages quiet(!*showMessages);
    return Made(uiPocketMachineFormModel::CreateToolpath(*showMessages, *record, utUuid{}, link, c.sequencing,
                                                         *posData, c.filter, cutter, areaCutter, nullptr, *option));
}

std::unique_ptr<luaUUID> CreateTapercut(luaToolpathManager&, const char* name, luaTool* tool, luaTool* areaTool,
                                        luaTapercutParameterData* record, luaPocketParameterData* clearance,
                                        luaToolpathPosData* posData, Flag option, Flag showMessages) {
    const mcTool* cutter = Prepare(name, tool, option, showMessages);
    bool areaOk = true;
    const mcTool* areaCutter = AreaClearCutter(areaTool, areaOk);
    if (!cutter || !areaOk || !record || !clearance || !posData) return nullptr;
    record->SetToolpathName(name);
    clearance->SetToolpathName(name);
    const FormCompanions c;
    utUuid link;
    CreateUuid(link);
    // Both records keep the mark, so that re-editing and recalculation find the
    // clearance again (the form reads it from the Tapercut record).
    record->UseAreaClearTool = clearance->UseAreaClearTool = areaCutter != nullptr;
    const utQuietMessages quiet(!*showMessages);
    return Made(uiTapercutFormModel::CreateToolpath(*showMessages, *record, *clearance, utUuid{}, link, c.sequencing,
                                                    *posData, c.filter, cutter, areaCutter, nullptr, *option, 0));
}

std::unique_ptr<luaUUID> CreateBevelCarving(luaToolpathManager&, const char* name, luaTool* tool,
                                            luaBevelCarveParameterData* record, luaToolpathPosData* posData,
                                            Flag option, Flag showMessages) {
    const mcTool* cutter = Prepare(name, tool, option, showMessages);
    if (!cutter || !record || !posData) return nullptr;
    record->SetToolpathName(name);
    const FormCompanions c;
    const utQuietMessages quiet(!*showMessages);
    return Made(uiBevelCarveFormModel::CreateToolpath(*showMessages, *record, utUuid{}, c.sequencing, *posData,
                                                      c.filter, cutter, *option));
}

// False for nil or an external toolpath that holds no toolpath; otherwise the
// manager takes the toolpath over (the external toolpath's Error is true after).
// A toolpath whose tool cannot cut stops the script and stays the script's.
bool AddExternal(luaToolpathManager&, luaExternalToolpath* external) {
    if (!external || external->Error()) return false;
    RequireCuttingRates(external->GetToolpath()->GetTool());
    return GetToolpathManager().AppendToolpath(external->TakeToolpath());
}

bool InitToolpathManagerModule(lua_State* L) {
    if (!L) return false;
    lbClass<luaToolpathManager>(L, "ToolpathManager")
        .Constructor<>()
        .Method("AddExternalToolpath", &AddExternal)
        .Method("CreateTapercutingToolpath", &CreateTapercut)
        .Method("CreateProfilingToolpath", &CreateProfiling)
        .Method("CreatePocketingToolpath", &CreatePocketing)
        .Method("CreateDrillingToolpath", &CreateDrilling)
        .Method("CreatePrismCarvingToolpath", &CreateBevelCarving);
    return true;
}

const luaScriptModule toolpathManagerModule(u"luaToolpathManager", InitToolpathManagerModule);

}  // namespace
