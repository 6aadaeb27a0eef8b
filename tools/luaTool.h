#pragma once
// The script class Tool: a tool description a script fills (sizes, feeds, speeds,
// units, kind) and the cutter built from it, or one taken over from the tool
// database (ToolDatabase:SelectTool). The toolpath functions, the bevel depth
// calculation and external toolpaths take it.
//
//     local t = Tool("6mm end mill", Tool.END_MILL)
//     t.InMM = true; t.ToolDia = 6; t.Stepdown = 2; t.Stepover = 3
//     if t:CreateTool() then ... t.Name ... end
//
// The script owns a Tool and with it the cutter. Registered by the script module
// "luaTool" (the tool database by "luaToolDatabase"). User-interface thread.
#include <memory>
#include <string>

#include "mcTool.h"
#include "mcToolData.h"
#include "utUuid.h"

struct lua_State;

class luaTool : public mcToolData {
public:
    // A non-empty name stores the name and the kind (a kind outside 0-12 becomes
    // END_MILL); an empty one leaves an unnamed end mill. The V-bit angle is 90.
    luaTool(const std::string& name, int kind);
    // Takes the database's cutter over: its data in its own units, its UUID and
    // kind, the V-bit angle 90 or a V-bit's included angle.
    explicit luaTool(std::unique_ptr<mcTool> cutter);
    ~luaTool() override;

    // Builds the cutter from the description (ball nose, end mill, V-bit, drill);
    // false, without a cutter, for any other kind, a diameter <= 0, a V-bit angle
    // outside (0, 179) or a cutter that comes out without a profile.
    bool CreateTool();
    // The cutter, built now when there is none yet; null when it cannot be built.
    const mcTool* EnsureTool();
    const mcTool* GetTool() const { return tool_.get(); }

    // A length in the tool's units as millimetres (inMM) or inches.
    double ConvertValueToUnits(double value, bool inMM) const;

    utUuid Id{};
    std::int32_t ToolType = static_cast<std::int32_t>(mcToolType::END_MILL);
    double VBitAngle = 90.0;

private:
    std::unique_ptr<mcTool> tool_;
};

// Registers Tool in the state; false without one.
bool InitToolModule(lua_State* L);
