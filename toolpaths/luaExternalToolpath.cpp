/*
 * Turns a script's arguments into one toolpath, all within the constructor: it checks them,
 * creates the toolpath, writes its parameters, then passes any preview to the open document. A
 * failed step returns early and leaves toolpath_ null, the only state Error looks at. The module
 * function binds the options and toolpath classes for scripts.
 */
#include "luaExternalToolpath.h"

#include <algorithm>
#include <cmath>

#include "lbBind.h"
#include "luaScriptModule.h"
#include "luaTool.h"
#include "mcToolpathDocument.h"
#include "luaToolpathPosData.h"
#include "utAppShell.h"
#include "vdContourGroup.h"

luaExternalToolpath::luaExternalToolpath(const std::string& name, luaTool* tool, const luaToolpathPosData* posData,
                                         const luaExternalToolpathOptions* options, const vdContourGroup* vectors) {
    if (name.empty() || !vectors || vectors->IsEmpty() || !tool || !posData || !options) return;
    const double startDepth = options->StartDepth;
    if (!std::isfinite(startDepth)) return;
    const mcTool* cutter = tool->EnsureTool();
    if (!cutter) return;
    // The sign is dropped for cutting only: a StartDepth of -2 builds at depth 2, while the
    // parameter written below keeps -2.
    const double depth = std::fabs(startDepth) > 0 ? std::fabs(startDepth) : 0.0;
    std::unique_ptr<vdContourGroup> preview;
    toolpath_ = CreateContourGroupToolpathAtDepth(vectors, name, cutter, depth, mcRampingData(), *posData,
                                                  options->CreatePreview ? &preview : nullptr, nullptr, true);
    // A toolpath without content counts as a failure, so the script sees Error return true.
    if (toolpath_ && toolpath_->IsEmpty()) toolpath_.reset();
    if (!toolpath_) return;
    // Read once, so that the stored flag and the radii below use the same unit.
    const bool inMM = IsAppInMM();
    toolpath_->SetString("EditingDialog", "uiImportedToolpathForm");
    toolpath_->SetString("ToolpathType", "luaExternalToolpath");
    toolpath_->SetDouble("StartDepth", startDepth);
    toolpath_->SetBool("InMM", inMM);
    mcToolpathDocument* document = GetToolpathDocument();
    // preview stays null when CreatePreview is off, because no address was passed for it.
    if (document && preview && !preview->IsEmpty()) {
        const double radiusAtDepth = cutter->GetProfileRadius(static_cast<float>(depth), inMM);
        // The cutter's own radius caps the width: a radius of 3 with 1.5 at depth gives 3, and the
        // result never exceeds 6.
        const double width = 2.0 * std::min<double>(radiusAtDepth, cutter->GetRadius(inMM));
        document->AddToolpathPreview(toolpath_->GetId(), std::move(preview), width);
    }
}

luaExternalToolpath::~luaExternalToolpath() = default;

bool InitExternalToolpathModule(lua_State* L) {
    if (!L) return false;
    using O = luaExternalToolpathOptions;
    lbClass<O>(L, "ExternalToolpathOptions")
        .Constructor<>()
        .Property("StartDepth", [](const O& o) { return o.StartDepth; }, [](O& o, double v) { o.StartDepth = v; })
        .Property("CreatePreview", [](const O& o) { return o.CreatePreview; },
                  [](O& o, bool v) { o.CreatePreview = v; });
    using E = luaExternalToolpath;
    lbClass<E>(L, "ExternalToolpath")
        .Constructor<const std::string&, luaTool*, const luaToolpathPosData*, const O*, const vdContourGroup*>()
        .Method("Error", &E::Error);
    return true;
}

namespace {
const luaScriptModule externalToolpathModule(u"luaExternalToolpath", InitExternalToolpathModule);
}  // namespace
