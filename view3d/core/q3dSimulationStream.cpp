/*
 * Carries the preview settings between the document's archive and the settings functions, with a
 * plain record struct as the halfway form. Saving gathers the settings into a record and then
 * writes it; loading reads a whole record and then applies it, so an exception while reading
 * leaves the settings untouched. A static initialiser registers the record object that routes
 * document archives here.
 */
#include "q3dSimulationStream.h"

#include <utility>

#include "arArchive.h"
#include "dcDocumentFile.h"
#include "q3dGraphicsView.h"
#include "q3dMaterialList.h"

namespace {

// A function-local static is built on first use, so the hook can be set from another file's static
// initialiser.
std::function<void()>& LightOffHook() {
    static std::function<void()> hook;
    return hook;
}

class SimulationRecord : public dcSimulationRecord {
public:
    void Serialize(arArchive& ar) override { SerializeSimulationSettings(ar); }
};

// Built on first call because the initialiser below needs it during static initialisation; its
// address stays valid until program exit.
SimulationRecord& Record() {
    static SimulationRecord record;
    return record;
}

// Every document read and written from the moment this library is loaded goes
// through the panel's record rather than the document's stand-in.
const bool g_installed = [] {
    InstallSimulationRecord();
    return true;
}();

}  // namespace

// The field order must match ReadSimulationRecord exactly, since the archive data carries no field
// names.
void WriteSimulationRecord(arArchive& ar, const q3dSimulationRecord& record) {
    ar << record.version << record.inlayColour << record.animate << record.refreshEveryMove << record.reserved0
       << record.reserved100 << record.inlayMode << record.lightFollowsView << record.drawTool;
    ar.WriteString(record.materialName);
    ar << record.fillMode << record.materialColour << record.toolpathColour;
}

q3dSimulationRecord ReadSimulationRecord(arArchive& ar) {
    q3dSimulationRecord record;
    ar >> record.version;
    if (record.version > kSimulationRecordVersion) throw arException(kSimulationWrongVersion);
    ar >> record.inlayColour >> record.animate >> record.refreshEveryMove >> record.reserved0 >> record.reserved100 >>
        record.inlayMode >> record.lightFollowsView >> record.drawTool;
    // The archive checks the stored length against the bytes left before it reads.
    record.materialName = ar.ReadString();
    // For version 1 these three keep their struct defaults, which ApplySimulationRecord does not
    // use.
    if (record.version >= 2) ar >> record.fillMode >> record.materialColour >> record.toolpathColour;
    return record;
}

q3dSimulationRecord MakeSimulationRecord() {
    q3dSimulationRecord record;
    record.inlayColour = GetSimulationInlayColour();
    record.animate = GetAnimateSimulation() ? 1 : 0;
    record.refreshEveryMove = GetAnimateEveryMove() ? 1 : 0;
    record.reserved100 = kSimulationReservedValue;
    record.fillMode = GetSimulationFillMode();
    // Fill mode 2 stores 0 here, so only the later fillMode field preserves it.
    record.inlayMode = record.fillMode == 1 ? 1 : 0;
    const q3dGraphicsView* view = q3dGetView();
    record.lightFollowsView = view && view->IsLightFollowingView() ? 1 : 0;
    record.drawTool = GetDrawTool() ? 1 : 0;
    // Entry 0, the plain colour, is stored as an empty name.
    const int index = GetMaterialIndex();
    // An index outside the list also leaves the name empty, which loads as entry 0.
    if (index >= 1 && index <= GetMaterialCount() - 1) record.materialName = GetMaterialName(index);
    record.materialColour = GetMaterialColour();
    record.toolpathColour = GetToolpathColour();
    return record;
}

void ApplySimulationRecord(const q3dSimulationRecord& record) {
    SetSimulationInlayColour(record.inlayColour);
    int fillMode = record.inlayMode != 0 ? 1 : 0;
    // Version 2 overrides the inlay flag completely: inlayMode 1 with fillMode 7 gives 0, while
    // version 1 with inlayMode 1 gives 1.
    if (record.version >= 2) fillMode = record.fillMode >= 0 && record.fillMode <= 2 ? record.fillMode : 0;
    SetSimulationFillMode(fillMode);
    SetMaterialIndex(record.materialName.empty() ? 0 : MaterialIndexFromStoredName(record.materialName));
    if (record.version >= 2) {
        SetMaterialColour(record.materialColour);
        SetToolpathColour(record.toolpathColour);
    }
    // Calling an empty std::function throws, hence the test.
    if (LightOffHook()) LightOffHook()();
}

void SerializeSimulationSettings(arArchive& ar) {
    if (ar.IsStoring()) WriteSimulationRecord(ar, MakeSimulationRecord());
    else ApplySimulationRecord(ReadSimulationRecord(ar));
}

void InstallSimulationRecord() {
    (void)g_installed;
    SetSimulationRecord(&Record());
}

void q3dSetLightFollowsViewOff(std::function<void()> hook) { LightOffHook() = std::move(hook); }
