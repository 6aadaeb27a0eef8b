#pragma once
// Which tool database file is in use, and the machine bed of the design view.
//
// The process-wide mcMachineRegistry uses one default database (mode 0), one per
// machine (mode 1) or one per machine and material (mode 2). A machine is a
// sub-folder m of <data>/Machines/ holding m.tool_db and, optionally, the
// definition m.cfg (parameters such as "CanEditToolDatabase"); a material t of m
// is <data>/Machines/m/Materials/t/ holding t.tool_db.
//
//     mcMachineRegistry::Get().Init("tools.tool_db", 0, dataFolder, nullptr, nullptr);
//     std::string path = mcMachineRegistry::Get().GetToolDatabasePath();
//
// Names are the sub-folders found, sorted by their UTF-16 code units (capitals
// first). File names inside a folder are found without regard to case, as data
// folders copied from another system keep their own spelling; folder links are
// not followed. Paths use '/'; the data folder may end with '/' or not.
//
// Failure: missing databases are reported one by one ("Machine:%s does not
// contain a tool database file\n%s", style 128) and dropped; with no machine left
// the registry says "No valid machine tool databases found!" and falls back to mode 0.
//
// User-interface thread only; tests call mcMachineRegistry::Reset.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arObject.h"
#include "geBox.h"
#include "utParameterList.h"

class mcMachineData : public utParameterObject {
public:
    // Reads <machinesFolder><name>/<name>.cfg (any case) when it exists.
    mcMachineData(const std::string& name, const std::string& machinesFolder);

    std::string Name;
    std::string Folder;  // machines folder + name + "/"
};

class mcMachineRegistry {
public:
    static mcMachineRegistry& Get();
    // Back to the state before Init (tests).
    static void Reset();

    // Sets the mode and the folders, lists machines (modes 1, 2) and materials
    // (mode 2) and selects the given names, else the remembered machine. False for
    // an empty data folder or when no machine with a database is left.
    bool Init(const char* databaseFileName, std::int32_t mode, const std::string& dataFolder,
              const char* machineName, const char* materialName);

    std::string GetToolDatabasePath() const;
    // Null when there is no selected machine (material) in a mode that has them.
    const std::string* GetSelectedMachineName() const;
    const std::string* GetSelectedMaterialName() const;
    mcMachineData* GetSelectedMachine() const;
    mcMachineData* GetMachineForCommand(int firstId, int commandId) const;
    // Selects the entry and remembers its name ("Machines"/"SelectedMachine").
    void SelectMachine(const mcMachineData* machine);
    bool CanEditToolDatabase() const;
    // -1 for an empty name or no match; names are trimmed and compared without
    // regard to case.
    int FindMachine(const std::string& name) const;
    int FindMaterial(const std::string& name) const;

    std::int32_t Mode() const { return mode_; }
    const std::vector<std::string>& MachineNames() const { return machineNames_; }
    const std::vector<std::string>& MaterialNames() const { return materialNames_; }
    const std::string& MachinesFolder() const { return machinesFolder_; }
    int MachineCount() const { return static_cast<int>(machineList_.size()); }

    static constexpr unsigned kMessageStyle = 128;

private:
    bool LoadMaterials();
    void LoadMachines();
    std::string MachineDatabase(const std::string& machine) const;
    std::string MaterialDatabase(const std::string& machine, const std::string& material) const;

    std::int32_t mode_ = 0;
    int machineIndex_ = -1;
    int materialIndex_ = -1;
    std::vector<std::string> machineNames_;
    std::vector<std::string> materialNames_;
    std::vector<std::unique_ptr<mcMachineData>> machineList_;
    std::string defaultDatabasePath_;
    std::string machinesFolder_;
};

// The names of the sub-folders of `folder` (links excepted), sorted by UTF-16
// code units.
std::vector<std::string> McListSubFolders(const std::string& folder);

// A machine's bed, as the design view draws it.
class mcMachineProperties : public arObject {
    AR_DECLARE_SERIAL(mcMachineProperties)
public:
    mcMachineProperties() = default;
    // Version 1: int32 1, Name (wide), InMM, BedWidth, BedHeight, int32 Colour,
    // UseBedExtent, DrawShadow, OriginOffsetX, OriginOffsetY. Reading another
    // version throws "mcMachineProperties::Serialize - wrong version".
    void Serialize(arArchive& ar) override;
    // From (-OriginOffsetX, -OriginOffsetY) to (BedWidth - OriginOffsetX,
    // BedHeight - OriginOffsetY), in the job's units.
    geBox2 GetBedRectangle() const;

    std::string Name = "Default";
    bool InMM = true;
    double BedWidth = 0;
    double BedHeight = 0;
    std::uint32_t Colour = 13158600;  // 0xC8C8C8
    bool UseBedExtent = true;
    bool DrawShadow = true;
    double OriginOffsetX = 0;
    double OriginOffsetY = 0;
};

// The application's default machine ("Router 4x8", 2500 x 1200 mm, no bed extent),
// made by start-up step 24; null before and after.
mcMachineProperties* GetDefaultMachine();
void CreateDefaultMachine();
void DestroyDefaultMachine();
