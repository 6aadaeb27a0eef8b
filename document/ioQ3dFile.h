#pragma once
// The sister products' 3D data files (".q3d"): a compound file of a header
// parameter list, the material block, model data and the machining results of
// each machined side.
//
//     mcMaterialBlock block;
//     ioQ3dDataReader reader(path, &block);          // reads the whole file
//     if (!reader.ReadFailed) ... reader.ReliefModel, BoundaryGroup, ToolpathList ...
//
// ioQ3dFile walks the file's sections in a fixed order (Read) and hands each to
// a virtual hook; ioQ3dDataReader keeps the relief, the boundary and the
// toolpaths of the first machined side. Every stream is an archive read in load
// mode; the file is never written.
//
// Failure: a reader error is shown once through ReportError (messages 501-505
// with the path and a code, see the .cpp) and Read answers false; a version
// error inside the machining hook shows message 506 and fails with code 1200.
// Input is untrusted: every count is checked against what the stream holds, and
// a relief grid above kMaxReliefCells or a non-finite size is refused.
//
// User-interface thread only (the objects read live in the process-wide scene).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cmMeshModel;
class mcMaterialBlock;
class mcToolpath;
class stStorage;
class utClassData;
class utParameterList;
class vdContourGroup;

namespace ioQ3d {
// The largest relief grid a sister file may ask for (2^28 cells, a gigabyte of
// heights): anything larger is a damaged file, not a relief.
inline constexpr std::int64_t kMaxReliefCells = std::int64_t{1} << 28;
// Machined sides a file may list.
inline constexpr std::int32_t kMaxSides = 4;
// The header keys every file carries, with their parameter types (1 int, 3 text).
struct HeaderKey {
    const char* name;
    std::int32_t type;
};
inline constexpr HeaderKey kHeaderKeys[] = {
    {"ParametersVersion", 1}, {"ProgramName", 3},  {"ProgramVersion", 3}, {"BuildDate", 3},
    {"Author", 3},            {"ProductId", 1},    {"MajorVersion", 1},   {"MinorVersion", 1},
};
}  // namespace ioQ3d

class ioQ3dFile {
public:
    ioQ3dFile();
    virtual ~ioQ3dFile();
    ioQ3dFile(const ioQ3dFile&) = delete;
    ioQ3dFile& operator=(const ioQ3dFile&) = delete;

    // Opens the file and walks it; false after the error was reported.
    bool Read(const std::string& path, mcMaterialBlock* block);
    // The same over an open file's root (the fuzz target and tests): `path` only
    // names it in messages.
    bool Read(stStorage& root, const std::string& path, mcMaterialBlock* block);

    // ---- hooks, in the order of the file's sections ---------------------------
    // The header passed the key check; `reported` set when the hook told the
    // user itself. The base refuses every file.
    virtual bool OnHeader(std::int32_t version, utParameterList& header, bool& reported);
    virtual bool OnMaterial(stStorage& storage);
    virtual bool OnReliefInfo(stStorage& storage, std::int32_t a, std::int32_t b, std::uint8_t c);
    virtual bool OnTriangleModelInfo(stStorage& storage, std::int32_t a, std::int32_t b);
    virtual bool OnMachining(stStorage& storage, std::int32_t kind, std::int32_t sides);
    virtual bool OnRotaryMachining(stStorage& storage, std::int32_t a, std::int32_t b);
    // Takes the object over; the base deletes it.
    virtual bool OnClassData(std::unique_ptr<utClassData> data);
    virtual bool OnApplicationData(stStorage& storage);
    // Kind 1-5 and the code (the .cpp lists them); shows the message.
    virtual void ReportError(int kind, int code);

    std::string FilePath;
    std::unique_ptr<utParameterList> HeaderList;

private:
    bool Walk(stStorage& root, mcMaterialBlock* block);
    bool Fail(int kind, int code);
};

class ioQ3dDataReader : public ioQ3dFile {
public:
    // Reads the whole file; ReadFailed tells the outcome. The file's material
    // block, when it has one, is copied into `block` (when given).
    ioQ3dDataReader(const std::string& path, mcMaterialBlock* block);
    ioQ3dDataReader(stStorage& root, const std::string& path, mcMaterialBlock* block);
    ~ioQ3dDataReader() override;

    bool OnHeader(std::int32_t version, utParameterList& header, bool& reported) override;
    bool OnMachining(stStorage& storage, std::int32_t kind, std::int32_t sides) override;

    std::vector<std::unique_ptr<mcToolpath>> ToolpathList;
    std::unique_ptr<cmMeshModel> ReliefModel;
    std::unique_ptr<vdContourGroup> BoundaryGroup;
    std::int32_t SideKind = 0;
    bool ReadFailed = true;

private:
    bool ReadSide(stStorage& side);
};
