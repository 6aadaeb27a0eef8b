/*
 * Reads a 3D data file, a compound file of named storages, section by section. Both Read overloads
 * end in Walk, which parses the fixed part of each section and passes the rest to a virtual hook;
 * a hook answering false stops the read. Failures go through Fail, which reports a kind and a code
 * and clears the header and path, and exceptions are turned into the same kind of report in Read.
 * ioQ3dDataReader runs the whole read in its constructor, overrides the header and machining
 * hooks, and keeps the first side's relief, boundary and toolpaths.
 */
#include "ioQ3dFile.h"

#include <cmath>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "mcMaterialBlock.h"
#include "mcToolpath.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "stCompoundFile.h"
#include "utClassData.h"
#include "utMessageBox.h"
#include "utParameterList.h"
#include "vdContourGroup.h"

namespace {

constexpr unsigned kMessageStyle = 128;
constexpr unsigned kFirstKindText = 501;  // 501-505: kinds 1-5
constexpr unsigned kWrongVersionText = 506;
constexpr std::int32_t kMachiningKind = 1;
constexpr std::int32_t kStreamVersion = 1;

// Error codes of the report: what failed, by section.
namespace code {
constexpr int kException = 1, kOpen = 100, kHeader = 200, kVersion = 300, kReliefInfo = 600, kTriangleInfo = 800,
              kInfoHook = 801, kMachining = 1200, kClassData = 1410, kMaterial = 1700, kApplication = 1800,
              kApplicationHook = 1900;
}

// A stream of the storage read whole, or false when it is not there.
bool ReadStream(stStorage& storage, const char* name, std::vector<std::uint8_t>& bytes) {
    std::string error;
    // The error text is dropped: a missing stream and an unreadable one look alike to the callers,
    // which choose their own report code.
    return storage.Find(name) && storage.ReadStream(name, bytes, error);
}

std::unique_ptr<stStorage> OpenStorage(stStorage& parent, const char* name) {
    std::string error;
    // Null covers both an absent storage and one that will not open, so Walk passes over such a
    // section, except for ApplicationData, which it insists on.
    return parent.Find(name) ? parent.OpenStorage(name, error) : nullptr;
}

// A stream of two ints; false when it is not there.
bool ReadTwoInts(stStorage& storage, const char* name, std::int32_t& a, std::int32_t& b) {
    std::vector<std::uint8_t> bytes;
    if (!ReadStream(storage, name, bytes)) return false;
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    ar >> a >> b;
    return true;
}

bool HasEveryHeaderKey(const utParameterList& header) {
    for (const ioQ3d::HeaderKey& key : ioQ3d::kHeaderKeys)
        if (!header.ParameterExists(key.name, key.type)) return false;
    return true;
}

// A side's streams open with their version, which must be 1: false after
// message 506 otherwise.
bool CheckVersion(arArchive& ar) {
    std::int32_t version = 0;
    ar >> version;
    if (version == kStreamVersion) return true;
    // Shown in addition to the general report: the false answer travels up through ReadSide and
    // OnMachining to Walk, which then fails with the machining code.
    ShowMessageBoxId(kWrongVersionText, kMessageStyle);
    return false;
}

// A stream "int version; object": the object (null allowed) when present.
template <class T>
bool ReadVersionedObject(stStorage& side, const char* name, std::unique_ptr<T>& object, bool& present) {
    std::vector<std::uint8_t> bytes;
    present = ReadStream(side, name, bytes);
    // An absent stream is no error: the answer is true and object stays as it was. False is kept
    // for a wrong version.
    if (!present) return true;
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    if (!CheckVersion(ar)) return false;
    object = ar.ReadObjectAs<T>();
    return true;
}

}  // namespace

// ---- ioQ3dFile ----------------------------------------------------------------------

ioQ3dFile::ioQ3dFile() = default;
ioQ3dFile::~ioQ3dFile() = default;

// Refuses by default, so a derived class has to override this to read anything beyond the header.
// A hook that sets reported has shown its own message, and Walk then fails with kind 0, which is
// silent.
bool ioQ3dFile::OnHeader(std::int32_t, utParameterList&, bool& reported) {
    reported = false;
    return false;
}
// This hook and the ones below accept by default, so a derived class overrides just the sections
// it wants. The storage passed in is closed when its block in Walk ends; do not keep a reference
// to it.
bool ioQ3dFile::OnMaterial(stStorage&) { return true; }
bool ioQ3dFile::OnReliefInfo(stStorage&, std::int32_t, std::int32_t, std::uint8_t) { return true; }
bool ioQ3dFile::OnTriangleModelInfo(stStorage&, std::int32_t, std::int32_t) { return true; }
bool ioQ3dFile::OnMachining(stStorage&, std::int32_t, std::int32_t) { return true; }
bool ioQ3dFile::OnRotaryMachining(stStorage&, std::int32_t, std::int32_t) { return true; }
bool ioQ3dFile::OnClassData(std::unique_ptr<utClassData>) { return true; }
bool ioQ3dFile::OnApplicationData(stStorage&) { return true; }

void ioQ3dFile::ReportError(int kind, int errorCode) {
    if (kind == 0) return;
    std::string text = "Internal Error";
    // Kinds map onto consecutive texts: kind 3 loads 501 + 2 = 503. A kind outside 1 to 5 keeps
    // the general text.
    if (kind >= 1 && kind <= 5) rsLoadString(kFirstKindText + static_cast<unsigned>(kind - 1), text);
    text += "\r\n\r\n" + FilePath + "\r\n[" + std::to_string(errorCode) + "]";
    ShowMessageBox(text, kMessageStyle);
}

bool ioQ3dFile::Fail(int kind, int errorCode) {
    // Has to come before the path is cleared, because the message quotes FilePath. The constant
    // false result lets callers write return Fail(...).
    ReportError(kind, errorCode);
    HeaderList.reset();
    FilePath.clear();
    return false;
}

bool ioQ3dFile::Read(const std::string& path, mcMaterialBlock* block) {
    FilePath = path;
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Open(path, error);
    // A file of another kind under the name is said to be no 3D data file.
    if (!file) return Fail(stIsOtherKindOfFile(path) ? 2 : 1, code::kOpen);
    std::unique_ptr<stStorage> root = file->Root();
    return Read(*root, path, block);
}

bool ioQ3dFile::Read(stStorage& root, const std::string& path, mcMaterialBlock* block) {
    FilePath = path;
    // The one place where exceptions become a report, so Walk and the hooks may let archive and
    // allocation errors pass through.
    try {
        return Walk(root, block);
    } catch (const arException&) {
        return Fail(5, code::kException);
    } catch (const std::bad_alloc&) {
        return Fail(5, code::kException);
    }
}

// The sections in the file's order; each storage handle goes when its block ends.
bool ioQ3dFile::Walk(stStorage& root, mcMaterialBlock* block) {
    // Shared by the sections below. Each archive reads through a span over this buffer, so finish
    // with one archive before the next ReadStream refills it.
    std::vector<std::uint8_t> bytes;
    if (!ReadStream(root, "Version", bytes)) return Fail(4, code::kVersion);
    {
        arArchive ar{std::span<const std::uint8_t>(bytes)};
        std::int32_t version = 0;
        ar >> version;
        HeaderList = ar.ReadObjectAs<utParameterList>();
        // The header must be present and hold each required key with the right type before a hook
        // sees it.
        if (!HeaderList || !HasEveryHeaderKey(*HeaderList)) return Fail(3, code::kHeader);
        bool reported = false;
        if (!OnHeader(version, *HeaderList, reported)) return Fail(reported ? 0 : 3, code::kHeader);
    }
    if (std::unique_ptr<stStorage> material = OpenStorage(root, "MaterialData")) {
        // Without a block from the caller the stream is not read at all, but OnMaterial still
        // runs.
        if (block && ReadStream(*material, "MaterialBlock", bytes)) {
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            std::int32_t unused = 0;
            ar >> unused;
            std::unique_ptr<mcMaterialBlock> read = ar.ReadObjectAs<mcMaterialBlock>();
            if (read) {
                // A block whose corners were not numbers reads as no block: refused.
                if (!read->IsDefined()) throw arException("ioQ3dFile - material block out of range");
                *block = *read;
            }
        }
        if (!OnMaterial(*material)) return Fail(5, code::kMaterial);
    }
    if (std::unique_ptr<stStorage> model = OpenStorage(root, "ModelData")) {
        if (std::unique_ptr<stStorage> relief = OpenStorage(*model, "ReliefData")) {
            // Once the ReliefData storage exists its info stream is required, as is the one of
            // TriangleModelData below.
            if (!ReadStream(*relief, "ReliefInfo", bytes)) return Fail(5, code::kReliefInfo);
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            std::int32_t a = 0, b = 0;
            std::uint8_t c = 0;
            ar >> a >> b >> c;
            if (!OnReliefInfo(*relief, a, b, c)) return Fail(4, code::kInfoHook);
        }
        if (std::unique_ptr<stStorage> triangles = OpenStorage(*model, "TriangleModelData")) {
            std::int32_t a = 0, b = 0;
            if (!ReadTwoInts(*triangles, "TriangleModelInfo", a, b)) return Fail(5, code::kTriangleInfo);
            if (!OnTriangleModelInfo(*triangles, a, b)) return Fail(5, code::kInfoHook);
        }
    }
    if (std::unique_ptr<stStorage> machining = OpenStorage(root, "MachiningData")) {
        std::int32_t kind = 0, sides = 0;
        // Here a missing info stream just skips the section; only a hook that answers false makes
        // the read fail. The rotary section works the same way.
        if (ReadTwoInts(*machining, "MachiningDataInfo", kind, sides) && !OnMachining(*machining, kind, sides))
            return Fail(5, code::kMachining);
    }
    if (std::unique_ptr<stStorage> rotary = OpenStorage(root, "RotaryMachiningData")) {
        std::int32_t a = 0, b = 0;
        if (ReadTwoInts(*rotary, "RotaryMachiningDataInfo", a, b) && !OnRotaryMachining(*rotary, a, b))
            return Fail(5, code::kMachining);
    }
    if (std::unique_ptr<stStorage> classes = OpenStorage(root, "ClassData")) {
        if (ReadStream(*classes, "DefaultData", bytes)) {
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            std::int32_t unused = 0;
            // Read only to move the archive on to the object behind it.
            ar >> unused;
            if (!OnClassData(ar.ReadObjectAs<utClassData>())) return Fail(5, code::kClassData);
        }
    }
    std::unique_ptr<stStorage> application = OpenStorage(root, "ApplicationData");
    if (!application) return Fail(5, code::kApplication);
    if (!OnApplicationData(*application)) return Fail(5, code::kApplicationHook);
    return true;
}

// ---- ioQ3dDataReader ------------------------------------------------------------------

ioQ3dDataReader::ioQ3dDataReader(const std::string& path, mcMaterialBlock* block) {
    // Virtual calls made during construction stop at this class: hooks overridden in a class
    // derived from it would not be called by this read.
    ReadFailed = !Read(path, block);
}

ioQ3dDataReader::ioQ3dDataReader(stStorage& root, const std::string& path, mcMaterialBlock* block) {
    ReadFailed = !Read(root, path, block);
}

ioQ3dDataReader::~ioQ3dDataReader() = default;

bool ioQ3dDataReader::OnHeader(std::int32_t, utParameterList&, bool& reported) {
    reported = false;
    return true;
}

bool ioQ3dDataReader::OnMachining(stStorage& storage, std::int32_t kind, std::int32_t sides) {
    if (kind != kMachiningKind) return false;
    // No sides is a valid file with nothing to machine, so it passes without looking for a side
    // storage. From one side up, MachiningData_0 must exist.
    if (sides == 0) return true;
    if (sides < 0 || sides > ioQ3d::kMaxSides) return false;
    // Only the first side is machined here; the others are another setup's.
    std::unique_ptr<stStorage> side = OpenStorage(storage, "MachiningData_0");
    return side && ReadSide(*side);
}

bool ioQ3dDataReader::ReadSide(stStorage& side) {
    bool present = false;
    std::unique_ptr<rlfDrawableRelief> relief;
    if (!ReadVersionedObject(side, "Relief", relief, present)) return false;
    if (relief) {
        // Widened to 64 bits before multiplying: 65536 columns by 65536 rows would wrap to 0 in 32
        // bits and pass the limit. The relief becomes a member only after these checks.
        if (std::int64_t{relief->GetColumns()} * relief->GetRows() > ioQ3d::kMaxReliefCells ||
            !std::isfinite(relief->GetSizeX()) || !std::isfinite(relief->GetSizeY()))
            return false;
        ReliefModel = std::move(relief);
    }
    if (!ReadVersionedObject(side, "Boundary", BoundaryGroup, present)) return false;
    for (const char* name : {"Roughing_0", "Finishing_0", "CutOut_0"}) {
        std::unique_ptr<mcToolpath> toolpath;
        if (!ReadVersionedObject(side, name, toolpath, present)) return false;
        // Absent toolpaths leave no gap, so a position in the list does not tell the kind: with no
        // roughing stream, the finishing toolpath comes first.
        if (toolpath) ToolpathList.push_back(std::move(toolpath));
    }
    std::vector<std::uint8_t> bytes;
    // Unlike the streams before it, this one is required.
    if (!ReadStream(side, "MachiningSideInfo", bytes)) return false;
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    if (!CheckVersion(ar)) return false;
    (void)ar.ReadString();
    std::int32_t ignored = 0, last = 0;
    // The string before and the first number are read only to reach SideKind; a last number other
    // than 0 makes the side, and with it the whole read, fail.
    ar >> ignored >> SideKind >> last;
    return last == 0;
}
