#pragma once
// The script classes ExternalToolpath and ExternalToolpathOptions (module
// "luaExternalToolpath"): a toolpath that follows the script's own vectors once,
// below a start depth, with a tool and position data of the script's choosing.
//
//     local o = ExternalToolpathOptions(); o.StartDepth = 2; o.CreatePreview = true
//     local tp = ExternalToolpath("Engrave", tool, ToolpathPosData(), o, group)
//     if tp:Error() then ... end                -- nothing was built
//
// Nothing is built without a name, contours, a tool (whose cutter is made from its
// settings when it has none yet), position data and options, or for a start depth
// that is not finite. A built toolpath carries "EditingDialog" =
// "uiImportedToolpathForm", "ToolpathType" = "luaExternalToolpath", "StartDepth"
// and "InMM" in its parameters, so that it opens again in the imported-toolpath
// form, and with CreatePreview the open document shows its 2D preview. The
// object owns the toolpath until the toolpath manager takes it (TakeToolpath).
// User-interface thread.
#include <memory>
#include <string>

#include "mcContourGroupToolpath.h"

class luaTool;
class luaToolpathPosData;
class vdContourGroup;
struct lua_State;

struct luaExternalToolpathOptions {
    double StartDepth = 0.0;
    bool CreatePreview = false;
};

class luaExternalToolpath {
public:
    luaExternalToolpath(const std::string& name, luaTool* tool, const luaToolpathPosData* posData,
                        const luaExternalToolpathOptions* options, const vdContourGroup* vectors);
    ~luaExternalToolpath();
    luaExternalToolpath(const luaExternalToolpath&) = delete;
    luaExternalToolpath& operator=(const luaExternalToolpath&) = delete;

    // True when no toolpath was built (or the manager has taken it).
    bool Error() const { return !toolpath_; }
    const mcContourGroupToolpath* GetToolpath() const { return toolpath_.get(); }
    std::unique_ptr<mcContourGroupToolpath> TakeToolpath() { return std::move(toolpath_); }

private:
    std::unique_ptr<mcContourGroupToolpath> toolpath_;
};

// Registers both classes in the state; false without one.
bool InitExternalToolpathModule(lua_State* L);
