/*
 * Keeps one slot of callbacks per known form name, where a name's position in the list is also its
 * slot's index. Registration fills a slot; editing and recalculation find it through the same
 * lookup and then call what it holds.
 */
#include "mcEditingDialogRegistry.h"

#include <algorithm>
#include <optional>

namespace {

// The position links a name to its slot, so "uiDrillForm" uses slot 2; the length must match the
// array in Entries().
constexpr std::array<std::string_view, 11> kNames = {
    "uiProfileMachineForm", "uiPocketMachineForm", "uiDrillForm",       "uiQuickEngraveDialog",
    "TapercutFlatToolpathDialog", "uiFlutingForm", "TextureForm",       "uiBevelCarveForm",
    "uiRoughMachineForm",   "uiFinishMachineForm", "uiImportedToolpathForm",
};

std::optional<std::size_t> IndexOf(std::string_view name) {
    const auto it = std::find(kNames.begin(), kNames.end(), name);
    if (it == kNames.end()) return std::nullopt;
    return static_cast<std::size_t>(it - kNames.begin());
}

std::array<std::optional<mcEditingDialogEntry>, 11>& Entries() {
    // Built on the first call, so a library registering during static initialisation finds the
    // slots ready.
    static std::array<std::optional<mcEditingDialogEntry>, 11> entries;
    return entries;
}

}  // namespace

const std::array<std::string_view, 11>& EditingDialogNames() { return kNames; }

bool IsEditingDialogName(std::string_view name) { return IndexOf(name).has_value(); }

bool RegisterEditingDialog(std::string_view name, mcEditingDialogEntry entry) {
    const auto index = IndexOf(name);
    if (!index) return false;
    Entries()[*index] = std::move(entry);
    return true;
}

const mcEditingDialogEntry* FindEditingDialog(std::string_view name) {
    const auto index = IndexOf(name);
    if (!index || !Entries()[*index]) return nullptr;
    // Points into the slot itself: a later registration changes what the caller sees, and a reset
    // ends its lifetime.
    return &*Entries()[*index];
}

void ResetEditingDialogs() {
    for (auto& e : Entries()) e.reset();
}

bool EditWithEditingDialog(std::string_view name, mcToolpath& toolpath) {
    const mcEditingDialogEntry* entry = FindEditingDialog(name);
    return entry && entry->edit && entry->edit(toolpath);
}

bool RecalculateWithEditingDialog(std::string_view name, mcToolpath& toolpath, const mcToolpathPosData& position,
                                  utProgressBar* progress) {
    const mcEditingDialogEntry* entry = FindEditingDialog(name);
    // Both callbacks are checked before loading, so a form that cannot calculate does not have its
    // static state overwritten.
    if (!entry || !entry->load || !entry->calculate) return false;
    return entry->load(toolpath) && entry->calculate(position, progress);
}
