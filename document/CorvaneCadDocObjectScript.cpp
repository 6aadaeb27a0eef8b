// The open document's part of the design-object scripts: copies of the
// selected vectors and the lookup that keeps object ids unique. Installed while
// the library loads, so every process that can open a document has it.
#include <memory>

#include "CorvaneCadDoc.h"
#include "vcCadObjectScript.h"
#include "vcSelectionList.h"
#include "vdContourGroup.h"
#include "veEntityGroup.h"

namespace {

std::unique_ptr<vdContourGroup> CopySelectedContours() {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (!doc) return nullptr;
    const veEntityGroup entities(doc->GetSelection(), true);
    bool exact = true;
    // Scripts decide themselves what to do with open and duplicate vectors, and
    // ask no question of the user.
    return doc->GetSelectedContourGroup(&entities, &exact, false, false, false);
}

vcCadObject* FindObject(const utUuid& id) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    return doc ? doc->GetCadLayerManager().FindObjectDeep(id) : nullptr;
}

const bool installed = [] {
    SetCadObjectScriptDocument({&CopySelectedContours, &FindObject});
    return true;
}();

}  // namespace
