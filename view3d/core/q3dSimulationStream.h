#pragma once
// The document's "Simulation" stream: the preview panel's settings as the design
// document stores them beside its toolpaths. This library installs its record
// into the document's seam (dcDocumentFile.h) when it loads, so every save and
// open goes through SerializeSimulationSettings; the Qt panel's Serialize calls
// the same.
//
//     arArchive out(bytes);  SerializeSimulationSettings(out);   // settings -> bytes
//     arArchive in(span);    SerializeSimulationSettings(in);    // bytes -> settings
//
// Layout, version 2, every integer i32 little-endian: version, inlay colour,
// animate (0/1), per-move refresh flag (0/1), 0, 100, inlay mode (1 when the fill
// mode is 1), light-follows-view switch, draw tool, the material's display name
// (archive wide string; empty for the plain colour and headings), fill mode,
// material colour, toolpath colour. Version 1 ends after the name.
//
// Reading keeps: the inlay colour, the fill mode (field 7, then in version 2 the
// fill-mode field, read as 0 outside 0..2), the material (empty name: index 0,
// else MaterialIndexFromStoredName) and in version 2 the two colours. The light
// switch is turned off; animate, the refresh flag and draw tool are ignored.
//
// Errors: a version above 2 throws arException("CSimulationForm::Serialize -
// wrong version"); a truncated record or a name longer than the bytes left
// throws the archive's own text. Nothing is stored into the settings unless the
// whole record was read. User-interface thread only.
#include <cstdint>
#include <functional>
#include <string>

class arArchive;

inline constexpr std::int32_t kSimulationRecordVersion = 2;
inline constexpr const char* kSimulationWrongVersion = "CSimulationForm::Serialize - wrong version";

// The thirteen fields as stored (bools as 0/1 words).
struct q3dSimulationRecord {
    std::int32_t version = kSimulationRecordVersion;
    std::uint32_t inlayColour = 0x00CCFF;
    std::int32_t animate = 1;
    std::int32_t refreshEveryMove = 1;
    std::int32_t reserved0 = 0;
    std::int32_t reserved100 = 100;
    std::int32_t inlayMode = 0;
    std::int32_t lightFollowsView = 0;
    std::int32_t drawTool = 1;
    std::string materialName;
    std::int32_t fillMode = 0;
    std::uint32_t materialColour = 0x00CCFF;
    std::uint32_t toolpathColour = 0x00CCFF;
};

// Raw field access (tests, the fuzz seeds): Write stores all 13 fields as given;
// Read checks the version and reads what that version holds.
void WriteSimulationRecord(arArchive& ar, const q3dSimulationRecord& record);
q3dSimulationRecord ReadSimulationRecord(arArchive& ar);

// The record of the current settings, and the reading rules applied to them.
q3dSimulationRecord MakeSimulationRecord();
void ApplySimulationRecord(const q3dSimulationRecord& record);

// Storing: MakeSimulationRecord written; loading: read, then applied.
void SerializeSimulationSettings(arArchive& ar);

// Puts this record into the document's seam (done when the library loads; tests
// that swap the seam call it again).
void InstallSimulationRecord();

// Turns the 3D view's light-follows-view switch off (reading a record does).
// Unset: nothing. The 3D view fills it.
void q3dSetLightFollowsViewOff(std::function<void()> hook);
