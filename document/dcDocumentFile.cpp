/*
 * Reads a document's streams into a dcStagedDocument, to be committed later, and defines the
 * record formats, stream digests and error texts that go with them. dcReadDocumentStreams takes
 * the vector, toolpath and model storages in that order and stops at the first failure. Each
 * stream is fetched whole and parsed through ReadWith, which turns an archive exception into a
 * code and a reason. dcCheckDigests can run before it and hand over the bytes it has verified,
 * which spares a second read. The simulation record, import hooks and save-fault hook are
 * process-wide and can be replaced.
 */
#include "dcDocumentFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "CorvaneModelManager.h"
#include "arArchive.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "stCompoundFile.h"
#include "utAppShell.h"
#include "utFormat.h"
#include "utVersion.h"
#include "vcCadLayer.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"

namespace {

// Texts of the exceptions thrown by the readers below; ReadWith copies them into the result's
// reason.
constexpr const char* kWrongVersionInfo = "CorvaneCadDoc::SerializeVersionInfo - wrong version";
constexpr const char* kWrongDocumentData = "CorvaneCadDoc::DoSerialize - wrong version";
constexpr const char* kWrongCadData = "CorvaneCadDoc::SerializeCadData - wrong version";
constexpr const char* kComponentStoring = "CorvaneCadDoc::IsValidForLoadingComponent - invalid call - 1726";
constexpr const char* kComponentVersion = "CorvaneCadDoc::IsValidForLoadingComponent - wrong version";
constexpr const char* kWrongModelObjects = "CorvaneCadDoc::ReadModelObjects - wrong version";
constexpr const char* kWrongPosition = "ToolpathPosForm::Serialize - wrong version";
constexpr const char* kWrongSimulation = "CSimulationForm::Serialize - wrong version";

// The parts of "DocumentData" that came in with each version.
constexpr std::int32_t kSkippedFieldsVersion = 4;
// The parts are cumulative: a version 5 stream holds the skipped fields and the parameters but no
// guides or snap grid, and a version 7 stream holds all four.
constexpr std::int32_t kParametersVersion = 5;
constexpr std::int32_t kGuidesVersion = 6;
constexpr std::int32_t kSnapGridVersion = 7;
// Version 1 (or no stream) marks the Tapercut Wizard's documents.
constexpr std::int32_t kWizardVersion = 1;

// The simulation panel's defaults (RGB 255, 204, 0 as 0x00BBGGRR), for a
// document that never read a record.
constexpr std::int32_t kDefaultSimulationColour = 0x0000CCFF;
constexpr std::int32_t kReservedSimulationValue = 100;

dcSimulationRecord* g_simulation = nullptr;
const dcImportHooks* g_imports = nullptr;
// The static is built on first use, so the hook can be set whatever the order in which the static
// objects of different files are initialised.
dcSaveFaultHook& FaultHook() {
    static dcSaveFaultHook hook;
    return hook;
}

// Runs one reader over a whole stream; a throw becomes the code and the reason.
template <class Fn>
dcLoadResult ReadWith(std::span<const std::uint8_t> bytes, int code, Fn&& fn) {
    dcLoadResult r;
    // Other exception types pass through to the caller. What `fn` wrote before a throw stays
    // written, so a reader that must not leave a half-read object behind reads into a local first,
    // as is done for the layers and the toolpaths.
    try {
        arArchive ar(bytes);
        fn(ar);
    } catch (const arException& e) {
        r.code = code;
        r.reason = e.what();
    } catch (const std::bad_alloc&) {
        // A damaged length can ask for an enormous allocation, so running out of memory counts as
        // a failed read of this stream.
        r.code = code;
        r.reason = "out of memory";
    }
    return r;
}

dcLoadResult Missing(int code, const std::string& name) {
    dcLoadResult r;
    r.code = code;
    r.reason = "\"" + name + "\" is missing.";
    return r;
}

// A storage that streams are read from, and the bytes that the digest check
// already read from the file (none: null).
struct StreamSource {
    // Borrowed, so the storage must outlive this object. `storageName` has to be the name the
    // storage was opened under, because TakeSound builds its lookup path from it.
    stStorage& storage;
    const char* storageName;
    dcSoundStreams* sound = nullptr;
};

// Moves the bytes of "storage/name" out of `sound`; false when it has none.
bool TakeSound(dcSoundStreams* sound, const char* storage, const char* name, std::vector<std::uint8_t>& bytes) {
    if (!sound) return false;
    const std::string path = std::string(storage) + "/" + name;
    for (auto& [kept, keptBytes] : *sound)
        if (kept == path) {
            bytes = std::move(keptBytes);
            // An empty path matches no request, so a second one for the same stream goes back to
            // the file instead of receiving the moved-from buffer.
            kept.clear();  // taken once
            return true;
        }
    return false;
}

// A stream, or the code: a storage in its place or no entry at all.
bool ReadStream(const StreamSource& from, const char* name, std::vector<std::uint8_t>& bytes, dcLoadResult& result,
                int missingCode, int readCode) {
    stStorage& storage = from.storage;
    stEntry entry;
    // An absent entry gets `missingCode`; one that is there but cannot be read gets `readCode`.
    // Callers that need no distinction pass the same code twice.
    if (!storage.Find(name, &entry)) {
        result = Missing(missingCode, name);
        return false;
    }
    // The entry's type is tested first, so a storage standing under the stream's name still ends
    // in the error below.
    if (!entry.isStorage && TakeSound(from.sound, from.storageName, name, bytes)) return true;
    std::string error;
    if (entry.isStorage || !storage.ReadStream(name, bytes, error)) {
        result.code = readCode;
        result.reason = entry.isStorage ? "\"" + std::string(name) + "\" is a storage, not a stream." : error;
        return false;
    }
    return true;
}

// There are three outcomes: the open storage; null with `present` false and `result` untouched,
// when there is no such entry; null with `result` filled, when the entry is a stream or does not
// open. Callers therefore look at `present` before they look at the result, and decide themselves
// whether absence is an error.
std::unique_ptr<stStorage> OpenStorage(stStorage& root, const char* name, bool& present, dcLoadResult& result,
                                       int readCode) {
    stEntry entry;
    present = root.Find(name, &entry);
    if (!present) return nullptr;
    std::string error;
    std::unique_ptr<stStorage> s = entry.isStorage ? root.OpenStorage(name, error) : nullptr;
    if (!s) {
        result.code = readCode;
        result.reason = entry.isStorage ? error : "\"" + std::string(name) + "\" is a stream, not a storage.";
    }
    return s;
}

// A byte and a 32-bit value that "DocumentData" holds from version 4, unused.
void SkipUnusedFields(arArchive& ar) {
    // Reading into locals moves the archive on to the parameters that follow.
    std::uint8_t skippedByte = 0;
    std::uint32_t skippedValue = 0;
    ar >> skippedByte >> skippedValue;
}

}  // namespace

// ---- the version record ---------------------------------------------------------------

std::string dcProgramVersionText() {
    // The minor number is padded to three digits: major 4 and minor 7 give "4.007", a space and
    // the suffix. dcIsFromLaterProgram reads the two numbers back from this form.
    return utFormatC("%d.%03d %s", GetVersionMajor(), GetVersionMinor(), GetVersionSuffix().c_str());
}

void dcSerializeVersionInfo(arArchive& ar, DocVersionInfo& record) {
    // Storing first overwrites the caller's record with the running program's values, so after a
    // save it describes this program and not the one that wrote the loaded file.
    if (ar.IsStoring()) {
        record.ProductName = GetProductName();
        record.VersionText = dcProgramVersionText();
        record.BuildDate = GetBuildDate();
        record.BuildSuffix = GetVersionSuffix();
        record.SavedVersionText = record.VersionText;
        ar << dcVersionRecordVersion;
        ar.WriteString(record.ProductName);
        ar.WriteString(record.VersionText);
        ar.WriteString(record.BuildDate);
        ar.WriteString(record.BuildSuffix);
        // Two empty strings hold the places that the reader takes into Ignored1 and Ignored2.
        ar.WriteString(std::string());
        ar.WriteString(std::string());
        // The marker announces the longer tail. The 2 and the 0 after it are what the reader takes
        // as `skipped` and IgnoredValue before it reads SavedVersionText.
        ar << dcExtendedVersionMarker << std::int32_t{2} << std::uint32_t{0};
        ar.WriteString(record.SavedVersionText);
        return;
    }
    std::int32_t version = 0;
    ar >> version;
    if (version > dcVersionRecordVersion) throw arException(kWrongVersionInfo);
    record.ProductName = ar.ReadString();
    record.VersionText = ar.ReadString();
    record.BuildDate = ar.ReadString();
    record.BuildSuffix = ar.ReadString();
    record.Ignored1 = ar.ReadString();
    record.Ignored2 = ar.ReadString();
    std::int32_t marker = 0;
    // This value is either the marker or, in a record without the longer tail, the plain value
    // itself. In the second case nothing more is read and SavedVersionText keeps what it held.
    ar >> marker;
    if (marker == dcExtendedVersionMarker) {
        std::int32_t skipped = 0;
        ar >> skipped >> record.IgnoredValue;
        record.SavedVersionText = ar.ReadString();
    } else {
        record.IgnoredValue = static_cast<std::uint32_t>(marker);
    }
}

bool dcIsFromLaterProgram(const DocVersionInfo& record) {
    int major = 0, minor = 0;
    // Both parts are compared as whole numbers: "12.010" gives 12 and 10, which is later than a
    // program 12.009. Text that does not start with two such numbers counts as not later.
    if (std::sscanf(record.VersionText.c_str(), "%d.%d", &major, &minor) != 2) return false;
    return major > GetVersionMajor() || (major == GetVersionMajor() && minor > GetVersionMinor());
}

std::string dcComposeFileError(const DocVersionInfo* record, const std::string& path, unsigned messageId, int code,
                               const std::string& reason) {
    std::string text;
    // If the message text cannot be loaded, the path, code and reason are still shown.
    if (!rsLoadString(messageId, text)) text.clear();
    text += "\r\n" + path + utFormatC("\r\nCode %d", code);
    // Which class or value stopped the reader is what lets a user (or support)
    // tell a damaged file from one of a newer program.
    if (!reason.empty()) text += "\r\n" + reason;
    if (record && !record->VersionText.empty()) {
        text += "\r\n\r\n";
        if (dcIsFromLaterProgram(*record)) {
            // A record without the longer tail has no SavedVersionText, so its VersionText stands
            // alone, without the product name.
            const std::string who = record->SavedVersionText.empty()
                                        ? record->VersionText
                                        : record->ProductName + " " + record->SavedVersionText;
            text += rsGetString(dcMessage::kLaterProgramHead) + "\r\n\r\n" +
                    rsFormatString(dcMessage::kLaterProgram, who) + "\r\n";
        }
    }
    return text;
}

// ---- the simulation record ------------------------------------------------------------

void dcStandInSimulationRecord::Serialize(arArchive& ar) {
    if (ar.IsStoring()) {
        // A record that was read goes out again byte for byte, its own version included, so the
        // panel's settings survive a load and save in a program without the panel. The defaults
        // below are for a record that was never read.
        if (!kept_.empty()) {
            ar.Write(kept_.data(), kept_.size());
            return;
        }
        ar << kVersion << kDefaultSimulationColour << std::int32_t{1} << std::int32_t{1} << std::int32_t{0}
           << kReservedSimulationValue << std::int32_t{0} << std::int32_t{0} << std::int32_t{1};
        ar.WriteString(std::string());
        ar << std::int32_t{0} << kDefaultSimulationColour << kDefaultSimulationColour;
        return;
    }
    // The panel's reader is not here: check the version, keep every byte.
    std::int32_t version = 0;
    ar >> version;
    if (version > kVersion) throw arException(kWrongSimulation);
    // Remaining() is asked after the version was taken out, so its size is added back: of a
    // 40-byte record 36 bytes remain and the buffer gets 40. The version is then put in front
    // again.
    std::vector<std::uint8_t> bytes(ar.Remaining() + sizeof version);
    std::memcpy(bytes.data(), &version, sizeof version);
    ar.Read(bytes.data() + sizeof version, bytes.size() - sizeof version);
    // Assigned last, so an exception on the way leaves the previously kept bytes in place.
    kept_ = std::move(bytes);
}

dcStandInSimulationRecord& GetStandInSimulationRecord() {
    static dcStandInSimulationRecord record;
    return record;
}
void SetSimulationRecord(dcSimulationRecord* record) { g_simulation = record; }
dcSimulationRecord& GetSimulationRecord() {
    return g_simulation ? *g_simulation : GetStandInSimulationRecord();
}

// ---- imports --------------------------------------------------------------------------

void SetDocumentImportHooks(const dcImportHooks* hooks) { g_imports = hooks; }
// With nothing installed an empty set is returned, so callers test the single hooks and not a
// pointer. The installed object is referenced, not copied, and must live as long as it is
// installed.
const dcImportHooks& GetDocumentImportHooks() {
    static const dcImportHooks empty;
    return g_imports ? *g_imports : empty;
}

bool dcIsPostScriptPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: in "plans.ai/part" the dot is at 5 and
    // the slash at 8, so the path has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    // std::tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".eps" || ext == ".ai" || ext == ".pdf";
}

// ---- save faults ----------------------------------------------------------------------

void SetSaveFaultHook(dcSaveFaultHook hook) { FaultHook() = std::move(hook); }
// The hook is tested before it is called, so with none set every step reports no fault.
bool dcSaveStepFails(int code) { return FaultHook() && FaultHook()(code); }

// ---- stream readers -------------------------------------------------------------------

void dcSerializeDocumentData(arArchive& ar, std::int32_t& version, utParameterObject& parameters,
                             std::unique_ptr<vcGuideLineManager>& guides, bool& guidesRead,
                             std::unique_ptr<vcSnapGrid>& snapGrid, bool& snapGridRead) {
    if (ar.IsStoring()) {
        // A save writes the current version whichever one was loaded, and tells the caller so
        // through `version`. The zero byte and value fill the places that SkipUnusedFields reads,
        // and the parts after them must keep the reader's order.
        version = dcDocumentDataVersion;
        ar << version << std::uint8_t{0} << std::uint32_t{0};
        parameters.SerializeParameters(ar);
        ar.WriteObject(guides.get());
        ar.WriteObject(snapGrid.get());
        return;
    }
    ar >> version;
    // A later version is refused, since its layout is unknown here. An earlier one is accepted,
    // and the parts it lacks leave their arguments untouched.
    if (version > dcDocumentDataVersion) throw arException(kWrongDocumentData);
    if (version >= kSkippedFieldsVersion) SkipUnusedFields(ar);
    if (version >= kParametersVersion) parameters.SerializeParameters(ar);
    if (version >= kGuidesVersion) {
        guides = ar.ReadObjectAs<vcGuideLineManager>();
        // Set even when the object read is null, which keeps "the file holds no guides" apart from
        // "the stream is too old to say". The snap grid's flag works the same way.
        guidesRead = true;
    }
    if (version >= kSnapGridVersion) {
        snapGrid = ar.ReadObjectAs<vcSnapGrid>();
        snapGridRead = true;
    }
}

// Loading a component needs just the version check. Parameters, guides and snap grid stay unread
// in the archive, so the component's file cannot change those of the staged document.
void dcCheckDocumentDataForComponent(arArchive& ar, std::int32_t& version) {
    if (ar.IsStoring()) throw arException(kComponentStoring);
    ar >> version;
    if (version > dcDocumentDataVersion) throw arException(kComponentVersion);
    if (version >= kSkippedFieldsVersion) SkipUnusedFields(ar);
}

void dcSerializePositionRecord(arArchive& ar, mcToolpathPosData& data) {
    if (ar.IsStoring()) {
        ar << std::int32_t{1} << std::int32_t{0} << 0.0;
        data.Serialize(ar);
        return;
    }
    std::int32_t version = 0, unused = 0;
    double unusedValue = 0.0;
    ar >> version;
    // Unlike the other records, this one accepts exactly one version, so an earlier number is
    // refused too.
    if (version != 1) throw arException(kWrongPosition);
    ar >> unused >> unusedValue;
    data.Serialize(ar);
}

void dcWriteModelObjects(arArchive& ar, const CorvaneModelManager* manager) {
    ar << dcObjectDataVersion;
    ar.WriteObject(manager);
    const utUuid nil;
    // A nil id takes the place of the active component. It is written and read as raw memory, so
    // the layout of utUuid is part of the file format.
    ar.Write(&nil, sizeof nil);
}

void dcReadModelObjects(arArchive& ar, std::unique_ptr<CorvaneModelManager>& manager, utUuid& activeComponent) {
    std::int32_t version = 0;
    ar >> version;
    if (version > dcObjectDataVersion) throw arException(kWrongModelObjects);
    manager = ar.ReadObjectAs<CorvaneModelManager>();
    // Version 1 ends after the manager, and `activeComponent` then keeps the caller's value.
    if (version >= 2) ar.Read(&activeComponent, sizeof activeComponent);
    // The stream may hold a null manager, as dcWriteModelObjects accepts one.
    if (manager) manager->ValidateMasters();
}

// ---- the staged load ------------------------------------------------------------------

dcStagedDocument::dcStagedDocument(const utParameterList& current) {
    // Starts from the current parameters, which therefore stay in force when the file's stream is
    // older than version 5 and has none.
    parameters.GetParameters() = current;
    block = GetAppMaterialBlock();
    // The other block settings are taken from the job but its box is reset, so the job's size does
    // not pass for the file's when there is no material stream.
    block.Box = geBox3();
}
dcStagedDocument::~dcStagedDocument() = default;

dcLoadResult dcReadVersionData(stStorage& root, DocVersionInfo& record) {
    dcLoadResult r;
    bool present = false;
    std::unique_ptr<stStorage> storage = OpenStorage(root, dcName::kVersionStorage, present, r, dcCode::kVersionRead);
    // A file without the version storage is no error: the result is good and `record` stays as it
    // came. Once the storage is there, its stream must be too.
    if (!present || !r.ok()) return r;
    std::vector<std::uint8_t> bytes;
    if (!ReadStream({*storage, dcName::kVersionStorage}, dcName::kVersionStream, bytes, r, dcCode::kNoVersionStream,
                    dcCode::kVersionRead))
        return r;
    return ReadWith(bytes, dcCode::kVersionRead, [&](arArchive& ar) { dcSerializeVersionInfo(ar, record); });
}

namespace {

// Entries have the form "storage/stream" and must match exactly, the same form as the paths that
// dcCheckDigests lists as damaged.
bool Skipped(const dcSkipParts& skip, const char* storage, const char* stream) {
    const std::string path = std::string(storage) + "/" + stream;
    return std::find(skip.begin(), skip.end(), path) != skip.end();
}

dcLoadResult ReadVectorStreams(stStorage& root, dcStagedDocument& staged, dcReadMode mode, const dcSkipParts& skip,
                               dcSoundStreams* sound) {
    dcLoadResult r;
    bool present = false;
    std::unique_ptr<stStorage> vector = OpenStorage(root, dcName::kVectorStorage, present, r, dcCode::kNoVectorData);
    // This is the one storage a document cannot do without; the toolpath and model readers take a
    // missing storage as nothing to read.
    if (!present) return Missing(dcCode::kNoVectorData, dcName::kVectorStorage);
    if (!r.ok()) return r;
    const StreamSource from{*vector, dcName::kVectorStorage, sound};
    std::vector<std::uint8_t> bytes;
    // The material stream is optional. When absent or skipped, the block stays as the staged
    // document's constructor made it.
    if (vector->Find(dcName::kMaterialStream) && !Skipped(skip, dcName::kVectorStorage, dcName::kMaterialStream)) {
        if (!ReadStream(from, dcName::kMaterialStream, bytes, r, dcCode::kMaterialRead, dcCode::kMaterialRead))
            return r;
        r = ReadWith(bytes, dcCode::kMaterialRead, [&](arArchive& ar) { staged.block.Serialize(ar); });
        if (!r.ok()) return r;
    }
    staged.documentVersion = kWizardVersion;
    // Damaged settings are passed over; the drawing after them is still read.
    if (Skipped(skip, dcName::kVectorStorage, dcName::kDocumentStream)) {
        // A skipped stream must not look like an absent one. With the version left at 1, the
        // wizard test below would end the read before the drawing.
        staged.documentVersion = dcDocumentDataVersion;
    } else if (vector->Find(dcName::kDocumentStream)) {
        if (!ReadStream(from, dcName::kDocumentStream, bytes, r, dcCode::kDocumentRead, dcCode::kDocumentRead))
            return r;
        r = ReadWith(bytes, dcCode::kDocumentRead, [&](arArchive& ar) {
            if (mode == dcReadMode::Component)
                dcCheckDocumentDataForComponent(ar, staged.documentVersion);
            else
                dcSerializeDocumentData(ar, staged.documentVersion, staged.parameters, staged.guides,
                                        staged.guidesRead, staged.snapGrid, staged.snapGridRead);
        });
        if (!r.ok()) return r;
    }
    // A component needs nothing more from this storage. It leaves before the wizard test, so
    // `wizardFile` is not set in this mode, even for version 1.
    if (mode == dcReadMode::Component) return r;
    if (staged.documentVersion == kWizardVersion) {
        // A good result without layers: the caller has to look at `wizardFile` before it expects a
        // drawing.
        r.wizardFile = true;
        return r;
    }
    if (Skipped(skip, dcName::kVectorStorage, dcName::kCadStream)) return r;
    if (!ReadStream(from, dcName::kCadStream, bytes, r, dcCode::kNoCadData, dcCode::kCadRead)) return r;
    // Read into a local and moved over after success, so a failure halfway leaves no partial
    // drawing in `staged`.
    auto layers = std::make_unique<vcCadLayerManager>();
    r = ReadWith(bytes, dcCode::kCadRead, [&](arArchive& ar) {
        std::int32_t version = 0;
        ar >> version;
        if (version > dcCadDataVersion) throw arException(kWrongCadData);
        layers->Serialize(ar);
    });
    if (r.ok()) staged.layers = std::move(layers);
    return r;
}

dcLoadResult ReadToolpathStreams(stStorage& root, dcStagedDocument& staged, const dcSkipParts& skip,
                                 dcSoundStreams* sound) {
    dcLoadResult r;
    // The three streams go together: one of them skipped drops them all, as toolpaths without
    // their position or simulation record would be half a set.
    for (const char* stream : {dcName::kToolpathStream, dcName::kPositionStream, dcName::kSimulationStream})
        if (Skipped(skip, dcName::kToolpathStorage, stream)) return r;
    bool present = false;
    std::unique_ptr<stStorage> storage =
        OpenStorage(root, dcName::kToolpathStorage, present, r, dcCode::kToolpathRead);
    // No toolpath storage means a document without toolpaths, which is fine. If the storage
    // exists, each of its three streams is required and has its own code when missing.
    if (!present || !r.ok()) return r;
    const StreamSource from{*storage, dcName::kToolpathStorage, sound};
    std::vector<std::uint8_t> bytes;
    if (!ReadStream(from, dcName::kToolpathStream, bytes, r, dcCode::kNoToolpathData, dcCode::kToolpathRead))
        return r;
    // Read apart: the job's list takes them at commit, if the rest reads too.
    auto toolpaths = std::make_unique<mcStoredToolpaths>();
    r = ReadWith(bytes, dcCode::kToolpathRead,
                 [&](arArchive& ar) { *toolpaths = mcToolpathManager::ReadStored(ar); });
    if (!r.ok()) return r;
    // Filled before the other two streams are read, so a later failure can leave toolpaths here.
    // `hasToolpaths`, set at the very end, is what tells that the set is complete.
    staged.toolpaths = std::move(toolpaths);
    if (!ReadStream(from, dcName::kPositionStream, bytes, r, dcCode::kNoPositionData, dcCode::kPositionRead))
        return r;
    // Starts from the job's current data, so a field that Serialize does not set keeps the job's
    // value.
    staged.position = JobToolpathPosData();
    r = ReadWith(bytes, dcCode::kPositionRead, [&](arArchive& ar) { dcSerializePositionRecord(ar, staged.position); });
    if (!r.ok()) return r;
    if (!ReadStream(from, dcName::kSimulationStream, staged.simulationBytes, r, dcCode::kNoSimulation,
                    dcCode::kSimulationRead))
        return r;
    // Only the version is checked here; the panel's record reads the bytes at commit.
    r = ReadWith(staged.simulationBytes, dcCode::kSimulationRead, [&](arArchive& ar) {
        std::int32_t version = 0;
        ar >> version;
        if (version > dcStandInSimulationRecord::kVersion) throw arException(kWrongSimulation);
    });
    if (r.ok()) staged.hasToolpaths = true;
    return r;
}

dcLoadResult ReadModelStreams(stStorage& root, dcStagedDocument& staged, const dcSkipParts& skip,
                              dcSoundStreams* sound) {
    dcLoadResult r;
    if (Skipped(skip, dcName::kModelStorage, dcName::kObjectStream)) return r;
    bool present = false;
    std::unique_ptr<stStorage> storage = OpenStorage(root, dcName::kModelStorage, present, r, dcCode::kModelRead);
    if (!present || !r.ok()) return r;
    std::vector<std::uint8_t> bytes;
    if (!ReadStream({*storage, dcName::kModelStorage, sound}, dcName::kObjectStream, bytes, r, dcCode::kNoObjectData,
                    dcCode::kModelRead))
        return r;
    r = ReadWith(bytes, dcCode::kModelRead,
                 [&](arArchive& ar) { dcReadModelObjects(ar, staged.modelManager, staged.activeComponent); });
    // The manager is assigned before the component id is read and the masters are validated, so an
    // exception there would leave it behind; it is dropped.
    if (!r.ok()) staged.modelManager.reset();
    // Tells that the stream was read, not that it brought a manager, since a null object also
    // reads well.
    staged.hasModelObjects = r.ok();
    return r;
}

}  // namespace

dcLoadResult dcReadDocumentStreams(stStorage& root, dcStagedDocument& staged, dcReadMode mode,
                                   const dcSkipParts& skip, dcSoundStreams* sound) {
    dcLoadResult r = ReadVectorStreams(root, staged, mode, skip, sound);
    if (!r.ok()) return r;
    // Both later readers return a fresh result, so the flag is kept here and put back at the end.
    const bool wizard = r.wizardFile;
    // Toolpaths are read for whole documents, the 3D components in both modes. A wizard file also
    // goes through both readers.
    if (mode == dcReadMode::Document) {
        r = ReadToolpathStreams(root, staged, skip, sound);
        if (!r.ok()) return r;
    }
    r = ReadModelStreams(root, staged, skip, sound);
    r.wizardFile = wizard;
    return r;
}

// ---- stream digests -------------------------------------------------------------------

namespace {

// Slicing by eight: table k advances a byte through k more zero bytes, so that
// eight bytes take eight independent lookups instead of a chain of eight.
// `crc` is the running (inverted) value.
std::uint32_t Crc32Tables(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
    // Built once, on the first call; the language makes this initialisation thread-safe.
    static const Tables t = [] {
        Tables tables{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // Eight single-bit steps of the reflected CRC-32 polynomial. For i = 0x80 seven shifts
            // bring the value to 1, and the eighth drops that bit and leaves 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            tables[0][i] = c;
        }
        // Each table is made from the one before it, so k has to be the outer loop.
        for (std::size_t k = 1; k < 8; ++k)
            for (std::size_t i = 0; i < 256; ++i)
                tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
        return tables;
    }();
    const auto word = [](const std::uint8_t* at) {
        // Put together byte by byte, so the address needs no alignment and the result does not
        // depend on the machine's byte order.
        return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
               static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    };
    for (; n >= 8; n -= 8, p += 8) {
        // The running value is 32 bits wide, so it mixes with the first four bytes alone. The
        // first byte of the block has seven more after it and goes through table 7; the last has
        // none and goes through table 0.
        const std::uint32_t lo = crc ^ word(p), hi = word(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    }
    // Up to seven bytes are left, or the whole of a short input, taken one at a time.
    for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Lets these functions use the instructions while the rest of the program is built without them.
// They may run just after CanFold has said yes.
#define TP_CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

TP_CRC_FOLD_TARGET inline __m128i Load16(const std::uint8_t* at) {
    // Stream bytes can start at any address, so the load is the unaligned one.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The lane times x^k (k the constant's distance), plus the next 16 bytes.
TP_CRC_FOLD_TARGET inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
    // Low half times low half of the constant and high half times high half; XOR is the addition
    // in this arithmetic.
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
                         next);
}

// Folding with carry-less multiplies (Gopal et al., "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", Intel 2009): four 128-bit
// lanes each absorb 16 bytes per step, carried forward by 512 bits; then they
// fold into one lane, fold to 64 bits and reduce by Barrett. The constants are
// powers of x modulo P for those distances, then P and floor(x^64 / P), all
// bit-reflected. Four to five times the tables' speed here (0.8 against 3.7 ms
// for 6.7 MB): the digests of a whole drawing are checked on every open. `n`
// is at least 64 and a multiple of 16; `crc` is the running value.
TP_CRC_FOLD_TARGET std::uint32_t Crc32Fold(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    // _mm_set_epi64x takes the high half first, so the second argument is the one that multiplies
    // the lane's low half.
    const __m128i k512 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k128 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    // Keeps the low 32 bits of each 64-bit half, which is what the last reductions multiply.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // The running value goes into the first four bytes, just as the table version mixes it in, so
    // both can continue from each other's result.
    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load16(p + 16), x3 = Load16(p + 32), x4 = Load16(p + 48);
    // The first 64 bytes are already in the lanes. With fewer, the unsigned subtraction would wrap
    // around, hence the minimum. For n = 160, 96 bytes remain, one round takes 64, and the loop
    // over single blocks takes the last 32 in two steps.
    for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
        x1 = Fold(x1, k512, Load16(p));
        x2 = Fold(x2, k512, Load16(p + 16));
        x3 = Fold(x3, k512, Load16(p + 32));
        x4 = Fold(x4, k512, Load16(p + 48));
    }
    // x1 holds the earliest bytes, so the lanes must be joined in this order, each join carrying
    // the sum 128 bits further.
    x1 = Fold(Fold(Fold(x1, k128, x2), k128, x3), k128, x4);
    for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, k128, Load16(p));
    // 128 bits to 64, then 64 to 32 by Barrett reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k128, 0x10));
    // The low 32 bits times k64 are added to the rest moved down by four bytes, which leaves 64
    // bits to reduce.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k64, 0x00));
    // The high half of `barrett` is the quotient constant and the low half is P. This line
    // estimates the quotient and the next multiplies it by P; the XOR then cancels the low 32 bits
    // and leaves the remainder in element 1.
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}
#undef TP_CRC_FOLD_TARGET

bool CanFold() {
    // Asked once per run. Both features named in the target attribute are tested, because a
    // processor lacking either would stop at an illegal instruction.
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif

}  // namespace

std::uint32_t dcCrc32(std::span<const std::uint8_t> bytes) {
    // The usual CRC-32 starts with all bits set and inverts the result: "123456789" gives
    // 0xCBF43926, and empty input gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
#if defined(__x86_64__) && defined(__GNUC__)
    constexpr std::size_t kFoldMinimum = 64;
    if (n >= kFoldMinimum && CanFold()) {
        // Rounded down to a multiple of 16, as Crc32Fold requires: of 100 bytes it takes 96 and
        // leaves 4 to the tables.
        const std::size_t folded = n & ~std::size_t{15};
        crc = Crc32Fold(crc, p, folded);
        p += folded;
        n -= folded;
    }
#endif
    // The tables carry on from the folded value, and the inversion is done once, here, for both
    // ways.
    return Crc32Tables(crc, p, n) ^ 0xFFFFFFFFu;
}

void dcWriteDigests(arArchive& ar, const std::vector<dcStreamDigest>& digests) {
    // Version, count, then path, size and checksum of each entry, in the order ReadDigests
    // expects. The list must stay within kMaxDigests, since the reader refuses a longer one.
    ar << dcDigestVersion << static_cast<std::int32_t>(digests.size());
    for (const dcStreamDigest& d : digests) {
        ar.WriteString(d.path);
        ar << d.size << d.crc;
    }
}

namespace {

// Every path of a digest is a storage of the root and a stream in it.
constexpr std::int32_t kMaxDigests = 64;

std::vector<dcStreamDigest> ReadDigests(std::span<const std::uint8_t> bytes) {
    arArchive ar(bytes);
    std::int32_t version = 0, count = 0;
    ar >> version;
    if (version < 1 || version > dcDigestVersion) throw arException("StreamDigests - wrong version");
    ar >> count;
    // Checked before the vector is sized: a count of -1 would otherwise become a huge unsigned
    // size.
    if (count < 0 || count > kMaxDigests) throw arException("StreamDigests - damaged count");
    std::vector<dcStreamDigest> digests(static_cast<std::size_t>(count));
    for (dcStreamDigest& d : digests) {
        d.path = ar.ReadString();
        ar >> d.size >> d.crc;
    }
    return digests;
}

// The bytes of "storage/stream", or false.
bool ReadPath(stStorage& root, const std::string& path, std::vector<std::uint8_t>& bytes) {
    // Split at the first slash. A path without one, a stream where the storage should be and a
    // storage where the stream should be all count as unreadable.
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos) return false;
    std::string error;
    stEntry entry;
    if (!root.Find(path.substr(0, slash), &entry) || !entry.isStorage) return false;
    std::unique_ptr<stStorage> storage = root.OpenStorage(path.substr(0, slash), error);
    const std::string stream = path.substr(slash + 1);
    return storage && storage->Find(stream, &entry) && !entry.isStorage && storage->ReadStream(stream, bytes, error);
}

}  // namespace

dcDigestCheck dcCheckDigests(stStorage& root, dcSoundStreams* sound) {
    dcDigestCheck check;
    std::vector<std::uint8_t> bytes;
    stEntry entry;
    // A file without the digest storage comes back with `present` false and nothing damaged: there
    // was nothing to compare with.
    if (!root.Find(dcName::kDigestStorage, &entry)) return check;
    check.present = true;
    if (!ReadPath(root, std::string(dcName::kDigestStorage) + "/" + dcName::kDigestStream, bytes)) {
        // A `reason` means that the list itself could not be used, so an empty `damaged` then says
        // nothing about the streams.
        check.reason = "The digests of the file's parts cannot be read.";
        return check;
    }
    try {
        for (const dcStreamDigest& d : ReadDigests(bytes)) {
            std::vector<std::uint8_t> stream;
            // A stream that is missing counts as damaged. The size is compared first, so the
            // checksum is computed just for streams of the right length.
            if (!ReadPath(root, d.path, stream) || stream.size() != d.size || dcCrc32(stream) != d.crc)
                check.damaged.push_back(d.path);
            else if (sound)
                sound->emplace_back(d.path, std::move(stream));
        }
    } catch (const arException& e) {
        // ReadDigests has to return the whole list before the loop starts, so when it throws no
        // stream has been judged yet.
        check.reason = e.what();
    }
    return check;
}

std::string dcPartOfStream(const std::string& path) {
    const std::string storage = path.substr(0, path.find('/'));
    // Without a slash, find gives npos and npos + 1 wraps to 0, so both names become the whole
    // path. The storages tested first have one name for all their streams; the vector storage is
    // told apart by stream.
    const std::string stream = path.substr(path.find('/') + 1);
    if (storage == dcName::kVersionStorage) return "the version record";
    if (storage == dcName::kPreviewStorage) return "the preview picture";
    if (storage == dcName::kToolpathStorage) return "the toolpaths";
    if (storage == dcName::kModelStorage) return "the 3D components";
    if (stream == dcName::kMaterialStream) return "the material block";
    if (stream == dcName::kDocumentStream) return "the document settings (guides, snap grid)";
    if (stream == dcName::kCadStream) return "the drawing (layers and vectors)";
    return path;
}

// ---- moves that no machine makes ------------------------------------------------------

std::vector<std::string> dcToolpathsFarOutsideBlock(const mcStoredToolpaths& toolpaths, const mcMaterialBlock& block) {
    std::vector<std::string> names;
    // Without a defined block there is nothing to measure against, so no toolpath is named.
    if (!block.IsDefined()) return names;
    const geBox3& b = block.Box;
    // The longest edge is allowed as margin on the sides and above, but just the thickness below.
    // For a block 600 by 400 with Z from -18 to 0, X may run from -600 to 1200 and Z from -36 to
    // 600.
    const double reach = std::max({b.MaxX - b.MinX, b.MaxY - b.MinY, b.MaxZ - b.MinZ});
    const double below = b.MaxZ - b.MinZ;
    auto far = [&](const mcMovePoint& p) {
        return p.X < b.MinX - reach || p.X > b.MaxX + reach || p.Y < b.MinY - reach || p.Y > b.MaxY + reach ||
               p.Z < b.MinZ - below || p.Z > b.MaxZ + reach;
    };
    for (const std::unique_ptr<mcToolpath>& listed : toolpaths.toolpaths) {
        const mcToolpath* toolpath = listed.get();
        const std::uint8_t* data = toolpath ? toolpath->GetMoveData() : nullptr;
        // Entries without move data, or whose data cannot be walked, are passed over and not
        // named.
        if (!data || !CanBeginWalk(data, toolpath->GetMoveDataSize())) continue;
        const std::uint8_t* end = data + toolpath->GetMoveDataSize();
        // The walk ends when NextMoveRecord returns null.
        for (const std::uint8_t* at = data; at; at = NextMoveRecord(at, end, mcStepOptions{})) {
            const mcMoveRecord rec{at};
            if (far(rec.Start()) || far(rec.End())) {
                names.push_back(toolpath->GetName());
                // One far point is enough, so each toolpath adds its name at most once.
                break;
            }
        }
    }
    return names;
}
