#pragma once
// The ".ktp" design document file below the document: its version record, the
// stream codes, the staged reading of a whole file, and the two seams the file
// needs of later subsystems (the simulation panel's record, the imports).
//
// The file is a compound file, a tree created in this order:
//
//     "VersionData"/"Version"           version record v1 (SerializeVersionInfo)
//     "PreviewData"/"Preview2D_GIF"     GIF bytes, no archive (only with a design view)
//     "VectorData"/"MaterialSize"       the job's material block
//     "VectorData"/"DocumentData"       v13: byte 0, u32 0, parameters, guides, snap grid
//     "VectorData"/"2dDataV2"           int 1, the layer manager in place
//     "ModelObjects"/"ObjectData"       v2: the model manager (or null), nil UUID
//     "Toolpaths"/"ToolpathData"        the toolpath manager in place
//     "Toolpaths"/"ToolpathPosData"     int 1, int 0, f64 0, position data
//     "Toolpaths"/"Simulation"          the simulation panel's record (seam below)
//     "Digests"/"StreamDigests"         v1: per stream above its path, size, CRC-32
//
// The digests are written last. A reader that does not know them never looks
// for them, and a file without them (older saves) opens as before; with them,
// a stream that is missing, has another size or another CRC is damage: the
// user is told which part and may open the rest without it (dcCheckDigests,
// dcSkipParts).
//
// Reading never touches the open job: dcReadDocument reads every stream into a
// dcStagedDocument (fresh layer manager, parameters, guides, snap grid, a copy of
// the block, a separate toolpath manager, position data, model manager), and
// CorvaneCadDoc commits it only when every stream was read. A stream that fails
// gives its load code and the reason (the archive's text, which names an unknown
// class), and the staged objects simply go.
//
//     DocVersionInfo record;  dcStagedDocument staged(document.GetParameters());
//     std::unique_ptr<stCompoundFile> file = stCompoundFile::Open(path, error);
//     dcLoadResult r = dcReadDocument(*file, staged, record, dcReadMode::Document);
//
// Errors: the archive's arException text, kept in dcLoadResult::reason. User-
// interface thread only (the staged objects live in the process-wide scene).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "geBox.h"
#include "mcMaterialBlock.h"
#include "mcToolpathPosData.h"
#include "utParameterObject.h"
#include "utUuid.h"

class arArchive;
class CorvaneCadDoc;
class CorvaneModelManager;
struct mcStoredToolpaths;
class stCompoundFile;
class stStorage;
class vcCadLayerManager;
class vcGuideLineManager;
class vcSnapGrid;

// ---- names ------------------------------------------------------------------------

namespace dcName {
inline constexpr const char* kVersionStorage = "VersionData";
inline constexpr const char* kVersionStream = "Version";
inline constexpr const char* kPreviewStorage = "PreviewData";
inline constexpr const char* kPreviewStream = "Preview2D_GIF";
inline constexpr const char* kVectorStorage = "VectorData";
inline constexpr const char* kMaterialStream = "MaterialSize";
inline constexpr const char* kDocumentStream = "DocumentData";
inline constexpr const char* kCadStream = "2dDataV2";
inline constexpr const char* kModelStorage = "ModelObjects";
inline constexpr const char* kObjectStream = "ObjectData";
inline constexpr const char* kToolpathStorage = "Toolpaths";
inline constexpr const char* kToolpathStream = "ToolpathData";
inline constexpr const char* kPositionStream = "ToolpathPosData";
inline constexpr const char* kSimulationStream = "Simulation";
inline constexpr const char* kDigestStorage = "Digests";
inline constexpr const char* kDigestStream = "StreamDigests";
}  // namespace dcName

// ---- codes of message 150 (save) and 151 (load) ---------------------------------------

namespace dcCode {
// Saving: which step failed.
inline constexpr int kCreateFile = 1;
inline constexpr int kVectorStorage = 2;
inline constexpr int kMaterialStream = 202;
inline constexpr int kMaterialWrite = 203;
inline constexpr int kDocumentStream = 101;
inline constexpr int kDocumentWrite = 102;
inline constexpr int kCadStream = 3;
inline constexpr int kCadWrite = 103;
inline constexpr int kModelOrToolpathStorage = 7;
inline constexpr int kObjectStream = 108;
inline constexpr int kObjectWrite = 109;
inline constexpr int kToolpathStream = 8;
inline constexpr int kToolpathWrite = 9;
inline constexpr int kPositionStream = 10;
inline constexpr int kPositionWrite = 11;
inline constexpr int kSimulationStream = 12;
inline constexpr int kSimulationWrite = 13;
inline constexpr int kVersionStorage = 2000;
inline constexpr int kVersionStream = 2002;
inline constexpr int kVersionWrite = 2003;
inline constexpr int kPreviewStorage = 66000;
inline constexpr int kPreviewStream = 66002;
inline constexpr int kPreviewWrite = 66003;

// Loading: what was missing or failed.
inline constexpr int kOpenFile = 1;
inline constexpr int kNoVectorData = 2;
inline constexpr int kMaterialRead = 203;
inline constexpr int kDocumentRead = 102;
inline constexpr int kNoCadData = 3;
inline constexpr int kCadRead = 103;
inline constexpr int kNoToolpathData = 9;
inline constexpr int kToolpathRead = 10;
inline constexpr int kNoPositionData = 11;
inline constexpr int kPositionRead = 12;
inline constexpr int kNoSimulation = 13;
inline constexpr int kSimulationRead = 14;
inline constexpr int kNoObjectData = 501;
inline constexpr int kModelRead = 502;
inline constexpr int kNoModelManager = 503;
inline constexpr int kNoCompositeModel = 504;
inline constexpr int kNoVersionStream = 2002;
inline constexpr int kVersionRead = 2003;
}  // namespace dcCode

// Message ids.
namespace dcMessage {
inline constexpr unsigned kSaveError = 150;
inline constexpr unsigned kLoadError = 151;
inline constexpr unsigned kFilter = 241;
inline constexpr unsigned kLaterProgram = 277;    // one text: product and version
inline constexpr unsigned kLaterProgramHead = 278;
inline constexpr unsigned kComponentUndo = 618;
inline constexpr unsigned kSisterProduct = 712;
inline constexpr unsigned kMissingFile = 765;     // one text: the path
inline constexpr unsigned kRenameFailed = 856;    // two texts: target, system text
inline constexpr unsigned kComponentActive = 857;
inline constexpr unsigned kStyle = 128;
}  // namespace dcMessage

// Stream versions this program writes.
inline constexpr std::int32_t dcVersionRecordVersion = 1;
inline constexpr std::int32_t dcDocumentDataVersion = 13;
inline constexpr std::int32_t dcCadDataVersion = 1;
inline constexpr std::int32_t dcObjectDataVersion = 2;
// The extended version record announces itself with this in place of the value.
inline constexpr std::int32_t dcExtendedVersionMarker = -10;

// ---- the version record -----------------------------------------------------------------

// The in-memory form of a "Version" stream; all empty and 0 until filled.
struct DocVersionInfo {
    std::string ProductName;
    std::string VersionText;
    std::string SavedVersionText;
    std::string BuildDate;
    std::string BuildSuffix;
    std::string Ignored1, Ignored2;  // written empty, never used
    std::uint32_t IgnoredValue = 0;
    std::string Path;                // the file it came from
};

// "%d.%03d %s" of this program's version and build suffix ("6.503  ").
std::string dcProgramVersionText();
// Storing: the ten items of version 1 with this program's values (the record
// receives what was written). Loading: version 1 or the older layout without
// SavedVersionText; a version above 1 throws
// "CorvaneCadDoc::SerializeVersionInfo - wrong version".
void dcSerializeVersionInfo(arArchive& ar, DocVersionInfo& record);
// True when the record's VersionText ("%d.%d") names a later program than this.
bool dcIsFromLaterProgram(const DocVersionInfo& record);
// The text of message 150/151 for the path and code: the message, the path,
// "Code %d", the reason (when given) on a further line, and for a file of a
// later program messages 278 and 277.
std::string dcComposeFileError(const DocVersionInfo* record, const std::string& path, unsigned messageId, int code,
                               const std::string& reason = std::string());

// ---- the simulation panel's record (a seam) ---------------------------------------------

// The "Simulation" stream belongs to the simulation panel, above this library.
// Until it installs its own, a stand-in keeps the bytes of the last stream read
// and writes them back unchanged; it never read one, it writes a version-2
// record of the default settings with an empty material name.
class dcSimulationRecord {
public:
    virtual ~dcSimulationRecord() = default;
    // Storing writes the record; loading reads it (arException on a bad one).
    virtual void Serialize(arArchive& ar) = 0;
};
class dcStandInSimulationRecord : public dcSimulationRecord {
public:
    static constexpr std::int32_t kVersion = 2;
    void Serialize(arArchive& ar) override;
    // Forgets the kept bytes (tests, a new job).
    void Reset() { kept_.clear(); }
    const std::vector<std::uint8_t>& Kept() const { return kept_; }

private:
    std::vector<std::uint8_t> kept_;
};
// Installs the record (not owned; null: the stand-in again).
void SetSimulationRecord(dcSimulationRecord* record);
dcSimulationRecord& GetSimulationRecord();
// The process-wide stand-in (tests reset it).
dcStandInSimulationRecord& GetStandInSimulationRecord();

// ---- imports (a seam) ---------------------------------------------------------------

// Open hands a file that is not a compound file to these; the DXF and the
// PostScript imports fill them. Each reads the file into layers of its own,
// touching no document, so a file that fails leaves the open one alone; null
// after saying why. A null entry refuses the file.
struct dcImportHooks {
    std::unique_ptr<vcCadLayerManager> (*importPostScript)(const std::string& path) = nullptr;
    std::unique_ptr<vcCadLayerManager> (*importCad)(const std::string& path) = nullptr;
};
void SetDocumentImportHooks(const dcImportHooks* hooks);  // not owned; null empties
const dcImportHooks& GetDocumentImportHooks();
// True for ".eps", ".ai" and ".pdf" in any case, judged by the file's extension.
bool dcIsPostScriptPath(const std::string& path);

// ---- a file read for opening ---------------------------------------------------------

struct dcStagedDocument;

// What CorvaneCadDoc::ReadForOpen read, before any document exists for it: a
// staged native document or an imported drawing's layers, and the extent that
// sizes a job saved or drawn without a material block.
struct dcOpenRead {
    dcOpenRead();
    ~dcOpenRead();
    dcOpenRead(const dcOpenRead&) = delete;
    dcOpenRead& operator=(const dcOpenRead&) = delete;

    std::string path;
    bool native = false;
    bool wizardFile = false;
    std::unique_ptr<dcStagedDocument> staged;    // native
    std::unique_ptr<vcCadLayerManager> drawing;  // imported
    geBox2 box;                                  // invalid: the block is defined
};

// ---- stream digests ------------------------------------------------------------------

// CRC-32 (the IEEE polynomial of zip and PNG, reflected, 0xFFFFFFFF in and out).
std::uint32_t dcCrc32(std::span<const std::uint8_t> bytes);

struct dcStreamDigest {
    std::string path;        // "VectorData/2dDataV2"
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};
inline constexpr std::int32_t dcDigestVersion = 1;
// int 1, int count, then per stream its path, u64 size and u32 CRC.
void dcWriteDigests(arArchive& ar, const std::vector<dcStreamDigest>& digests);

struct dcDigestCheck {
    bool present = false;                 // the file holds digests
    std::vector<std::string> damaged;     // stream paths missing or changed, in file order
    std::string reason;                   // the digest stream itself could not be read
};
// The streams a digest check read whole and found as saved, by path: a load
// takes them from here rather than read the file a second time.
using dcSoundStreams = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;
// Compares every stream the digests name with its digest; with `sound`, keeps
// the bytes of each stream that matched there.
dcDigestCheck dcCheckDigests(stStorage& root, dcSoundStreams* sound = nullptr);
// "the toolpaths", "the drawing (layers and vectors)", ... for a stream path.
std::string dcPartOfStream(const std::string& path);

// Stream paths a load passes over as if they were absent: the damaged parts a
// user chose to open the document without. A damaged material block leaves the
// block unset, damaged document settings keep the current ones, a damaged
// drawing no layers, and any damaged toolpath stream or model object stream
// the whole part.
using dcSkipParts = std::vector<std::string>;

// ---- moves that no machine makes -----------------------------------------------------

// The toolpaths (by name, in order) with a move far outside the block: more
// than the block's thickness below its bottom, or beyond the block grown by its
// largest side in X, Y or up. Such a move is damage (three flipped bytes turn a
// Z of -6 into -384), not a cut. None when the block has no size.
std::vector<std::string> dcToolpathsFarOutsideBlock(const mcStoredToolpaths& toolpaths, const mcMaterialBlock& block);

// ---- save faults (tests) --------------------------------------------------------------

// Consulted by the save before each step with the step's code; true fails the
// step as the file system or the serialiser would. kBeforeCommit is asked just
// before the finished file is renamed over the target. Null: no faults.
inline constexpr int dcBeforeCommit = -1;
using dcSaveFaultHook = std::function<bool(int code)>;
void SetSaveFaultHook(dcSaveFaultHook hook);
bool dcSaveStepFails(int code);

// ---- the staged load ----------------------------------------------------------------

enum class dcReadMode {
    Document = 0,   // every stream, into the staged document
    Component = 1,  // "DocumentData" only checked (IsValidForLoadingComponent), no layers
};

struct dcStagedDocument {
    // `parameters`: the open document's list, which the stored one is appended to.
    explicit dcStagedDocument(const utParameterList& parameters);
    ~dcStagedDocument();
    dcStagedDocument(const dcStagedDocument&) = delete;
    dcStagedDocument& operator=(const dcStagedDocument&) = delete;

    mcMaterialBlock block;                   // the job's block with an emptied box, then the stored one
    std::int32_t documentVersion = 1;        // of "DocumentData"; 1 when there is none
    utParameterObject parameters;
    std::unique_ptr<vcGuideLineManager> guides;  // replaced from version 6
    bool guidesRead = false;
    std::unique_ptr<vcSnapGrid> snapGrid;        // replaced from version 7
    bool snapGridRead = false;
    std::unique_ptr<vcCadLayerManager> layers;   // null when no layers were read (wizard files)
    bool hasToolpaths = false;
    std::unique_ptr<mcStoredToolpaths> toolpaths;  // "ToolpathData", handed to the job's list at commit
    mcToolpathPosData position;
    std::vector<std::uint8_t> simulationBytes;   // "Simulation", read by the seam at commit
    bool hasModelObjects = false;
    std::unique_ptr<CorvaneModelManager> modelManager;
    utUuid activeComponent;                      // read, never used
};

struct dcLoadResult {
    int code = 0;           // 0: read
    std::string reason;     // the archive's text
    bool wizardFile = false;  // "DocumentData" of version 1 or none: no layers
    bool ok() const { return code == 0; }
};

// Reads the version data into `record` (no "VersionData": an empty record).
dcLoadResult dcReadVersionData(stStorage& root, DocVersionInfo& record);
// Reads every other stream of the file into `staged`; in component mode only the
// material block, the document version and the model objects.
// Streams found in `sound` are taken from there (moved out) instead of the file.
dcLoadResult dcReadDocumentStreams(stStorage& root, dcStagedDocument& staged, dcReadMode mode,
                                   const dcSkipParts& skip = dcSkipParts(), dcSoundStreams* sound = nullptr);

// The stream readers the staged load uses, exposed for the document's members.
void dcSerializeDocumentData(arArchive& ar, std::int32_t& version, utParameterObject& parameters,
                             std::unique_ptr<vcGuideLineManager>& guides, bool& guidesRead,
                             std::unique_ptr<vcSnapGrid>& snapGrid, bool& snapGridRead);
// Reads the version of a "DocumentData" stream and nothing more; storing throws.
void dcCheckDocumentDataForComponent(arArchive& ar, std::int32_t& version);
// The position record: int 1, int 0, f64 0, then the data in place.
void dcSerializePositionRecord(arArchive& ar, mcToolpathPosData& data);
// "ObjectData": version 2, the manager as an object (null allowed), the nil UUID.
void dcWriteModelObjects(arArchive& ar, const CorvaneModelManager* manager);
// Reads it back; a version above 2 throws. The UUID comes from version 2 on.
void dcReadModelObjects(arArchive& ar, std::unique_ptr<CorvaneModelManager>& manager, utUuid& activeComponent);
