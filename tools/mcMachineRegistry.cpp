/*
 * Finds the machines, and in mode 2 the selected machine's materials, as subfolders of the data
 * folder, and works out which tool database file applies. Init reads the folders, picks the
 * selection and loads the machines' settings; later queries use the stored names and indices.
 * machineNames_ and machineList_ run in the same order, so machineIndex_ serves both. The chosen
 * machine's name is written to the profile and read back by a later Init. The end of the code
 * handles a machine's bed properties and the one default machine.
 */
#include "mcMachineRegistry.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "arArchive.h"
#include "tpEncoding.h"
#include "utAppShell.h"
#include "utDataFolders.h"
#include "utDirRead.h"
#include "utMachineDefinition.h"
#include "utMessageBox.h"

AR_IMPLEMENT_SERIAL(mcMachineProperties, arObject, 1)

namespace {
namespace fs = std::filesystem;

constexpr const char* kDefaultDatabaseName = "tools.tool_db";
constexpr const char* kProfileSection = "Machines";
constexpr const char* kProfileEntry = "SelectedMachine";

// An empty folder stays empty; adding a slash would turn it into the root folder.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The existing file `folder` + `name`, found without regard to case, else the
// path as spelt (which then does not exist).
std::string FindNoCase(const std::string& folder, const std::string& name) {
    std::string found = utFindFileNoCase(folder, name);
    return found.empty() ? folder + name : found;
}

bool FileExistsNoCase(const std::string& folder, const std::string& name) {
    return !utFindFileNoCase(folder, name).empty();
}

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const std::size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Blanks round either name are ignored, and the first match wins. A blank name gives -1 instead of
// matching a blank entry.
int FindName(const std::vector<std::string>& names, const std::string& name) {
    const std::string wanted = Trim(name);
    if (wanted.empty()) return -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (utEqualNoCase(Trim(names[i]), wanted)) return static_cast<int>(i);
    return -1;
}

std::unique_ptr<mcMachineRegistry>& Instance() {
    static std::unique_ptr<mcMachineRegistry> registry = std::make_unique<mcMachineRegistry>();
    return registry;
}

// Holds null until CreateDefaultMachine is called, and again after DestroyDefaultMachine.
std::unique_ptr<mcMachineProperties>& DefaultMachine() {
    static std::unique_ptr<mcMachineProperties> machine;
    return machine;
}
}  // namespace

std::vector<std::string> McListSubFolders(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // Errors go to ec instead of being thrown: a folder that cannot be opened yields an empty
    // list, and an entry whose type cannot be read is skipped.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A link could lead out of the data folder or into a loop.
        if (it->is_symlink(ec) || !it->is_directory(ec)) continue;
        names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to keep indices stable. UTF-16 order
    // differs from byte order beyond U+FFFF: U+1F600 starts with the unit D83D and so comes before
    // U+FF21, although its UTF-8 bytes are higher.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return tp::enc::Utf8ToUtf16(a) < tp::enc::Utf8ToUtf16(b); });
    return names;
}

// ---- machine data ------------------------------------------------------------------------

mcMachineData::mcMachineData(const std::string& name, const std::string& machinesFolder)
    : Name(name), Folder(machinesFolder + name + "/") {
    // The .cfg file is optional; without it no parameters are loaded and queries fall back on
    // their defaults.
    const std::string cfg = utFindFileNoCase(Folder, name + ".cfg");
    if (!cfg.empty()) LoadFromTextFile(parameters, cfg);
}

// ---- registry ------------------------------------------------------------------------------

mcMachineRegistry& mcMachineRegistry::Get() { return *Instance(); }

// Destroys the old registry, so references from Get and the machine and name pointers it handed
// out must not be used afterwards.
void mcMachineRegistry::Reset() { Instance() = std::make_unique<mcMachineRegistry>(); }

std::string mcMachineRegistry::MachineDatabase(const std::string& machine) const {
    return FindNoCase(machinesFolder_ + machine + "/", machine + ".tool_db");
}

std::string mcMachineRegistry::MaterialDatabase(const std::string& machine, const std::string& material) const {
    return FindNoCase(machinesFolder_ + machine + "/Materials/" + material + "/", material + ".tool_db");
}

bool mcMachineRegistry::Init(const char* databaseFileName, std::int32_t mode, const std::string& dataFolder,
                             const char* machineName, const char* materialName) {
    mode_ = mode;
    if (dataFolder.empty()) return false;
    const std::string data = WithSlash(dataFolder);
    // In mode 0 this stays the data folder itself; the other modes replace it below.
    machinesFolder_ = data;
    const std::string file = databaseFileName && *databaseFileName ? databaseFileName : kDefaultDatabaseName;
    const std::string toolFolder = GetToolDatabaseFolder();
    // The tool database folder is only a bare name while the data folder cannot be had.
    defaultDatabasePath_ = toolFolder.empty() || toolFolder.front() != '/' ? data + "ToolDatabase/" + file
                                                                           : WithSlash(toolFolder) + file;
    if (mode_ == 0) return true;

    machinesFolder_ = data + "Machines/";
    machineNames_ = McListSubFolders(machinesFolder_);
    // Only mode 1 needs a database directly in the machine's folder. In mode 2 the databases lie
    // under Materials, and LoadMaterials checks them.
    if (mode_ == 1) {
        std::vector<std::string> kept;
        for (const std::string& m : machineNames_) {
            if (FileExistsNoCase(machinesFolder_ + m + "/", m + ".tool_db")) {
                kept.push_back(m);
                continue;
            }
            ShowMessageBox("Machine:" + m + " does not contain a tool database file\n" + MachineDatabase(m),
                           kMessageStyle);
        }
        machineNames_ = std::move(kept);
    }
    if (machineNames_.empty()) {
        ShowMessageBox("No valid machine tool databases found!", kMessageStyle);
        // Falling back to mode 0 makes GetToolDatabasePath answer with the default path, even
        // though Init returns false.
        mode_ = 0;
        return false;
    }
    // A given name shorter than two characters is ignored, and the machine stored in the profile
    // is used.
    const std::string wanted = machineName && std::string(machineName).size() > 1
                                   ? std::string(machineName)
                                   : GetProfileString(kProfileSection, kProfileEntry, "");
    // An unknown name gives -1, which becomes 0, the first machine; the list is known not to be
    // empty here.
    machineIndex_ = std::max(FindMachine(wanted), 0);
    // The index must be set before this call, which saves the selected name, and before
    // LoadMaterials, which looks in the selected machine's folder.
    LoadMachines();
    if (mode_ == 2) {
        LoadMaterials();
        const int found = materialName ? FindMaterial(materialName) : -1;
        // An unknown or missing material name selects the first material; -1 is left only when
        // there are none.
        materialIndex_ = found >= 0 ? found : (materialNames_.empty() ? -1 : 0);
    }
    return true;
}

void mcMachineRegistry::LoadMachines() {
    // Frees the previous machine objects, so pointers from GetSelectedMachine or
    // GetMachineForCommand end here.
    machineList_.clear();
    for (const std::string& m : machineNames_) machineList_.push_back(std::make_unique<mcMachineData>(m, machinesFolder_));
    if (const std::string* name = GetSelectedMachineName()) WriteProfileString(kProfileSection, kProfileEntry, *name);
}

bool mcMachineRegistry::LoadMaterials() {
    // Cleared before the checks, so every false return leaves an empty list and not the materials
    // of another machine.
    materialNames_.clear();
    if (mode_ != 2) return false;
    const std::string* machine = GetSelectedMachineName();
    if (!machine || machine->empty()) return false;
    const std::string folder = machinesFolder_ + *machine + "/Materials/";
    std::vector<std::string> kept;
    for (const std::string& t : McListSubFolders(folder)) {
        if (FileExistsNoCase(folder + t + "/", t + ".tool_db")) {
            kept.push_back(t);
            continue;
        }
        ShowMessageBox("Machine:" + *machine + " does not contain a tool database file for material " + t + "\n" +
                           MaterialDatabase(*machine, t),
                       kMessageStyle);
    }
    materialNames_ = std::move(kept);
    return !materialNames_.empty();
}

// Falls back to the default database whenever the selection is incomplete, for example in mode 2
// when the machine has no usable material.
std::string mcMachineRegistry::GetToolDatabasePath() const {
    const std::string* machine = GetSelectedMachineName();
    if (mode_ == 1 && machine && !machine->empty()) return MachineDatabase(*machine);
    const std::string* material = GetSelectedMaterialName();
    if (mode_ == 2 && machine && material && !machine->empty() && !material->empty())
        return MaterialDatabase(*machine, *material);
    return defaultDatabasePath_;
}

// The pointer refers to an element of machineNames_, so it is good only until that list is
// rebuilt.
const std::string* mcMachineRegistry::GetSelectedMachineName() const {
    if (mode_ == 0 || machineIndex_ < 0 || machineIndex_ >= static_cast<int>(machineNames_.size())) return nullptr;
    return &machineNames_[static_cast<std::size_t>(machineIndex_)];
}

const std::string* mcMachineRegistry::GetSelectedMaterialName() const {
    if (mode_ != 2 || materialIndex_ < 0 || materialIndex_ >= static_cast<int>(materialNames_.size())) return nullptr;
    return &materialNames_[static_cast<std::size_t>(materialIndex_)];
}

mcMachineData* mcMachineRegistry::GetSelectedMachine() const {
    if (machineIndex_ < 0 || machineIndex_ >= MachineCount()) return nullptr;
    return machineList_[static_cast<std::size_t>(machineIndex_)].get();
}

// Command ids are consecutive from firstId: with firstId 100, command 102 gives the machine at
// index 2, and ids outside the list give null.
mcMachineData* mcMachineRegistry::GetMachineForCommand(int firstId, int commandId) const {
    const long n = static_cast<long>(commandId) - firstId;
    if (n < 0 || n >= MachineCount()) return nullptr;
    return machineList_[static_cast<std::size_t>(n)].get();
}

// Compares addresses, not names, so only an object from this registry can be selected. Null or a
// foreign pointer matches nothing and is never dereferenced.
void mcMachineRegistry::SelectMachine(const mcMachineData* machine) {
    for (std::size_t i = 0; i < machineList_.size(); ++i) {
        if (machineList_[i].get() != machine) continue;
        machineIndex_ = static_cast<int>(i);
        WriteProfileString(kProfileSection, kProfileEntry, machine->Name);
        return;
    }
}

// Editing is allowed unless a machine is selected and its settings say otherwise.
bool mcMachineRegistry::CanEditToolDatabase() const {
    mcMachineData* machine = GetSelectedMachine();
    if (machineList_.empty() || !machine) return true;
    return machine->GetBool("CanEditToolDatabase", true);
}

int mcMachineRegistry::FindMachine(const std::string& name) const { return FindName(machineNames_, name); }
int mcMachineRegistry::FindMaterial(const std::string& name) const { return FindName(materialNames_, name); }

// ---- machine properties --------------------------------------------------------------------

void mcMachineProperties::Serialize(arArchive& ar) {
    // The fields carry no tags, so reading must follow exactly the order of writing; a changed
    // layout needs a new version number.
    if (ar.IsStoring()) {
        ar << std::int32_t{1};
        ar.WriteString(Name);
        ar << InMM << BedWidth << BedHeight << Colour << UseBedExtent << DrawShadow << OriginOffsetX << OriginOffsetY;
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    // Tested before any member is assigned, so a wrong version leaves the object as it was.
    if (version != 1) throw arException("mcMachineProperties::Serialize - wrong version");
    Name = ar.ReadString();
    ar >> InMM >> BedWidth >> BedHeight >> Colour >> UseBedExtent >> DrawShadow >> OriginOffsetX >> OriginOffsetY;
}

// The rectangle is in the job's units with the origin moved by the offsets, which scale with the
// bed. A 2500 x 1200 mm bed without offsets in an inch job becomes about 98.43 x 47.24; in a mm
// job an X offset of 100 gives X from -100 to 2400.
geBox2 mcMachineProperties::GetBedRectangle() const {
    double f = 1;
    const bool jobInMM = IsAppInMM();
    if (InMM && !jobInMM) f = 0.03937007874;
    if (!InMM && jobInMM) f = 25.4;
    return geBox2(gePoint2(-OriginOffsetX * f, -OriginOffsetY * f),
                  gePoint2((BedWidth - OriginOffsetX) * f, (BedHeight - OriginOffsetY) * f));
}

mcMachineProperties* GetDefaultMachine() { return DefaultMachine().get(); }

void CreateDefaultMachine() {
    auto m = std::make_unique<mcMachineProperties>();
    m->Name = "Router 4x8";
    m->BedWidth = 2500;
    m->BedHeight = 1200;
    m->InMM = true;
    m->Colour = 13158600;
    m->UseBedExtent = false;
    // Replaces and frees any earlier default machine, so pointers previously obtained from
    // GetDefaultMachine become invalid.
    DefaultMachine() = std::move(m);
}

void DestroyDefaultMachine() { DefaultMachine().reset(); }
