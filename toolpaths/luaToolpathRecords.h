#pragma once
// The script classes of the toolpath settings records: ProfileParameterData,
// PocketParameterData, DrillParameterData, TapercutParameterData,
// PrismCarveParameterData, RampingData and TabFormData (LeadInOutData has its own
// header). Each is the record itself with a destructor of its own, so a script
// value is a complete record that the toolpath functions take as it is. A new one
// holds the record's defaults; properties read and write the fields directly, in
// the job's units. A number that is not finite is a script error; assigning an
// empty Name keeps the name.
//
//     local p = ProfileParameterData()
//     p.CutDepth = 6; p.ProfileSide = ProfileParameterData.PROFILE_OUTSIDE
//
// Each registers as a script module of its own ("luaProfileParameterData", ...).
// User-interface thread.
#include "mcOperationParameterData.h"
#include "mcPocketParameterData.h"
#include "mcProfileParameterData.h"
#include "mcRampingData.h"
#include "mcTabFormData.h"

class luaProfileParameterData : public mcProfileParameterData {
public:
    ~luaProfileParameterData() override;
};
class luaPocketParameterData : public mcPocketParameterData {
public:
    ~luaPocketParameterData() override;
};
class luaDrillParameterData : public mcDrillParameterData {
public:
    ~luaDrillParameterData() override;
};
class luaTapercutParameterData : public mcTapercutParameterData {
public:
    ~luaTapercutParameterData() override;
};
class luaBevelCarveParameterData : public mcBevelCarveParameterData {
public:
    ~luaBevelCarveParameterData() override;
};
class luaRampingData : public mcRampingData {
public:
    ~luaRampingData();
};
class luaTabFormData : public mcTabFormData {
public:
    ~luaTabFormData();
};
