// Text blocks in scripts: the class CadTxtBlock and CastCadObjectToTxtBlock,
// bound with the design objects right after CadObject.
#include "lbBind.h"
#include "txtBlock.h"
#include "vcCadObjectScript.h"

namespace {

const bool bound = AddCadObjectScriptExtension([](lua_State* L) {
    lbClass<txtBlock, vcCadObject>(L, "CadTxtBlock");
    lbFunction(L, "CastCadObjectToTxtBlock", [](vcCadObject* o) { return dynamic_cast<txtBlock*>(o); });
});

}  // namespace
