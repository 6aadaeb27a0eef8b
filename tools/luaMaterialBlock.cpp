// The script class MaterialBlock (module "luaMaterialBlock"): a read-only view of
// the job's material block. It holds nothing: every member reads the block at the
// moment of the call, so a value a script keeps stays current as the job changes.
//
//     local m = MaterialBlock()
//     local z = m:CalcAbsoluteZFromDepth(5)     -- 5 below the surface
#include "lbBind.h"
#include "luaScriptModule.h"
#include "mcMaterialBlock.h"

namespace {

struct luaMaterialBlock {};

const mcMaterialBlock& Job() { return GetAppMaterialBlock(); }

bool InitMaterialBlockModule(lua_State* L) {
    if (!L) return false;
    using M = luaMaterialBlock;
    lbClass<M>(L, "MaterialBlock")
        .Constructor<>()
        .Constant("Z_TOP", mcMBZOrigin::Z_TOP)
        .Constant("Z_CENTRE", mcMBZOrigin::Z_CENTRE)
        .Constant("Z_BOTTOM", mcMBZOrigin::Z_BOTTOM)
        .Constant("BLC", mcMBXYOrigin::BLC)
        .Constant("BRC", mcMBXYOrigin::BRC)
        .Constant("TRC", mcMBXYOrigin::TRC)
        .Constant("TLC", mcMBXYOrigin::TLC)
        .Constant("CENTRE", mcMBXYOrigin::CENTRE)
        .Property("InMM", [](const M&) { return Job().InMM; })
        .Property("MaterialBox", [](const M&) { return Job().Box; })
        .Property("ZOrigin", [](const M&) { return Job().ZOrigin; })
        .Property("XYOrigin", [](const M&) { return Job().XYOrigin; })
        .Property("Thickness", [](const M&) { return Job().GetThickness(); })
        .Property("Width", [](const M&) { return Job().GetWidth(); })
        .Property("Height", [](const M&) { return Job().GetHeight(); })
        .Property("MaterialSurfaceZ", [](const M&) { return Job().GetSurfaceZ(); })
        .Property("BlcOrigin", [](const M&) { return Job().Box.BLC(); })
        .Property("ActualXYOrigin", [](const M&) { return Job().GetXYOrigin(); })
        .Method("CalcAbsoluteZ", [](const M&, double height) { return Job().GetZAboveSurface(height); })
        .Method("CalcDepthFromAbsoluteZ", [](const M&, double z) { return Job().GetDepthBelowSurface(z); })
        .Method("CalcAbsoluteZFromDepth", [](const M&, double depth) { return Job().GetZBelowSurface(depth); });
    return true;
}

const luaScriptModule materialBlockModule(u"luaMaterialBlock", InitMaterialBlockModule);

}  // namespace
