/*
 * Narrows the selection to a single text block, then takes the layout flag from its settings or,
 * without those, from its parameter list.
 */
#include "dcSelectedText.h"

#include "CorvaneCadDoc.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"

namespace {
constexpr const char* kAutoLayout = "altdAutoLayout";
}  // namespace

bool IsSelectedTextAutoLayout(CorvaneCadDoc& document, bool* autoLayout) {
    vcSelectionList& selection = *document.GetSelection();
    // With the count at exactly one, the tail is the whole selection.
    if (selection.GetCount() != 1) return false;
    vcCadObject* object = selection.GetTail();
    if (!object || !object->IsKindOf(txtBlock::classInfo)) return false;
    // A null `autoLayout` leaves here, before the code below can store a parameter on the block.
    if (!autoLayout) return true;
    if (HasTextLayoutSettings(object)) {
        txtLayoutSettings settings;
        *autoLayout = !ReadTextLayoutSettings(settings, object, nullptr) || settings.autoLayout;
    } else {
        // A block that never had a parameter list gets one holding the default.
        if (!object->GetParameterList()) object->SetBoolParameter(kAutoLayout, true);
        *autoLayout = object->GetBoolParameter(kAutoLayout, true, true);
    }
    return true;
}
