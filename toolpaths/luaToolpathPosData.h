#pragma once
// The script class ToolpathPosData (module "luaToolpathPosData"): the home
// position and safe heights a script hands to the toolpath functions. A new one
// is a copy of the job's position data in the job's units; the script owns it.
//
//     local p = ToolpathPosData()
//     p.SafeZGap = 10; p:SetHomePosition(0, 0, 30); p:EnsureHomeZIsSafe()
//
// Lengths that are not finite (or beyond the record limits) are script errors.
// User-interface thread.
#include "mcToolpathPosData.h"

class luaToolpathPosData : public mcToolpathPosData {
public:
    luaToolpathPosData();
    ~luaToolpathPosData() override;
};
