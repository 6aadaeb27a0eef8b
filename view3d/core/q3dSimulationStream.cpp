#include "q3dSimulationStream.h"

#include "arArchive.h"

void WriteSimulationRecord(arArchive&, const q3dSimulationRecord&) {}
q3dSimulationRecord ReadSimulationRecord(arArchive&) { return {}; }
q3dSimulationRecord MakeSimulationRecord() { return {}; }
void ApplySimulationRecord(const q3dSimulationRecord&) {}
void SerializeSimulationSettings(arArchive&) {}
void InstallSimulationRecord() {}
void q3dSetLightFollowsViewOff(std::function<void()>) {}
