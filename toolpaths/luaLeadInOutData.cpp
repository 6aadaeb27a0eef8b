/*
 * Binds the lead-in and lead-out settings as script properties that read and write the fields of
 * the object directly. Lengths go through SetLength and the angle through its own check. A refused
 * value raises no error, so a script notices it only by reading the property back.
 */
#include "luaLeadInOutData.h"

#include "lbBind.h"
#include "luaScriptModule.h"
#include "mcRecordLimits.h"
#include "utAppShell.h"

namespace {

// Script setters keep the field as it was for a value no job can mean.
void SetLength(double& field, double v) {
    // The limit is judged in the application's unit at the moment of assignment; a later change of
    // unit does not check the field again.
    if (IsRecordLength(v, IsAppInMM())) field = v;
}

}  // namespace

luaLeadInOutData::~luaLeadInOutData() = default;

bool InitLeadInOutDataModule(lua_State* L) {
    if (!L) return false;
    using R = luaLeadInOutData;
    lbClass<R>(L, "LeadInOutData")
        .Constructor<>()
        .Property("DoLeadIn", [](R& r) { return r.DoLeadIn; }, [](R& r, bool v) { r.DoLeadIn = v; })
        .Property("DoLeadOut", [](R& r) { return r.DoLeadOut; }, [](R& r, bool v) { r.DoLeadOut = v; })
        .Property("LeadType", [](R& r) { return r.LeadType; }, [](R& r, std::int32_t v) { r.LeadType = v; })
        .Property("LeadLength", [](R& r) { return r.LeadLength; },
                  [](R& r, double v) { SetLength(r.LeadLength, v); })
        .Property("LinearLeadAngle", [](R& r) { return r.LinearLeadAngle; },
                  [](R& r, double v) {
                      // An angle does not depend on the unit, so it takes the plain number check
                      // instead of SetLength.
                      if (IsRecordNumber(v)) r.LinearLeadAngle = v;
                  })
        .Property("CirularLeadRadius", [](R& r) { return r.CirularLeadRadius; },
                  [](R& r, double v) { SetLength(r.CirularLeadRadius, v); })
        .Property("OvercutDistance", [](R& r) { return r.OvercutDistance; },
                  [](R& r, double v) { SetLength(r.OvercutDistance, v); })
        .Constant("LINEAR_LEAD", LINEAR_LEAD)
        .Constant("CIRCULAR_LEAD", CIRCULAR_LEAD);
    return true;
}

namespace {
const luaScriptModule module(u"luaLeadInOutData", InitLeadInOutDataModule);
}  // namespace
