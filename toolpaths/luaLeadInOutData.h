#pragma once
// The script class LeadInOutData: a lead settings record that scripts build and
// fill before handing it to the toolpath functions. A new one holds the record's
// defaults in the job's units; every property reads and writes the field itself,
// without conversion. Assigning a number that is not finite, or a length or
// angle beyond the record limits (mcRecordLimits.h), keeps the field as it was.
//
//     local leads = LeadInOutData()
//     leads.DoLeadIn = true
//     leads.LeadType = LeadInOutData.CIRCULAR_LEAD
//
// Registered by the script module "luaLeadInOutData". User-interface thread.
#include "mcLeadInOutData.h"

struct lua_State;

class luaLeadInOutData : public mcLeadInOutData {
public:
    luaLeadInOutData() = default;
    ~luaLeadInOutData();
};

// Registers LeadInOutData in the state; false without one.
bool InitLeadInOutDataModule(lua_State* L);
