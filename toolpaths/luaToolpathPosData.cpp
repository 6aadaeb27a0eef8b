/*
 * Gives scripts the toolpath position record: the constructor fills a new object through
 * GetJobToolpathPosData, checked setters turn a refusal into an exception, and a static module
 * object ties the registration function to its module name.
 */
#include "luaToolpathPosData.h"

#include <stdexcept>

#include "lbBind.h"
#include "luaScriptModule.h"

luaToolpathPosData::luaToolpathPosData() { GetJobToolpathPosData(*this); }
luaToolpathPosData::~luaToolpathPosData() = default;

namespace {

// The record's setters answer false for a length they refuse; throwing here keeps that answer from
// being dropped in the lambdas.
void RequireAccepted(bool accepted) {
    if (!accepted) throw std::runtime_error("a length that is not finite or beyond the record limits");
}

bool InitToolpathPosDataModule(lua_State* L) {
    if (!L) return false;
    using P = luaToolpathPosData;
    // The home coordinates and SafeZ have no setter, so a script moves home only through the
    // checked SetHomePosition. Assigning InMM changes the flag alone and converts no length.
    lbClass<P>(L, "ToolpathPosData")
        .Constructor<>()
        .Method("SetHomePosition",
                [](P& p, double x, double y, double z) { RequireAccepted(p.SetHomePosition(x, y, z)); })
        // The record's own rule: the gap counts from the surface for every Z
        // origin, as the job's data is validated.
        .Method("EnsureHomeZIsSafe", [](P& p) { p.Validate(); })
        .Property("HomeX", [](const P& p) { return p.HomeX; })
        .Property("HomeY", [](const P& p) { return p.HomeY; })
        .Property("HomeZ", [](const P& p) { return p.HomeZ; })
        .Property("HomeA", [](const P& p) { return p.HomeA; })
        .Property("SafeZ", [](const P& p) { return p.GetSafeZ(); })
        .Property("InMM", [](const P& p) { return p.InMM; }, [](P& p, bool v) { p.InMM = v; })
        .Property("SafeZGap", [](const P& p) { return p.SafeZGap; },
                  [](P& p, double v) { RequireAccepted(p.SetSafeZGap(v)); })
        .Property("StartZGap", [](const P& p) { return p.StartZGap; },
                  [](P& p, double v) { RequireAccepted(p.SetStartZGap(v)); });
    return true;
}

const luaScriptModule posDataModule(u"luaToolpathPosData", InitToolpathPosDataModule);

}  // namespace
