// The open document's part of the design-object scripts: copies of the
// selected vectors, the lookup that keeps object ids unique and the test that
// keeps the selection to the document's own objects. Installed while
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

bool HoldsObject(const vcCadObject* object) {
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    return doc && doc->GetCadLayerManager().HoldsObject(object);
}

const bool installed = [] {
    SetCadObjectScriptDocument({&CopySelectedContours, &FindObject, &HoldsObject});
    return true;
}();

}  // namespace
