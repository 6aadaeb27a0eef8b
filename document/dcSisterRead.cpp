// Reading the sister products' model files and photo-engraving documents into
// staged content (dcSisterFiles.h), and the names imported toolpaths take.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "arArchive.h"
#include "cmMeshModel.h"
#include "dcSisterFiles.h"
#include "imImage.h"
#include "ioQ3dFile.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rlfDrawableRelief.h"
#include "stCompoundFile.h"
#include "vdContourGroup.h"

namespace {

constexpr std::int32_t kRecordVersion = 1;
constexpr std::size_t kBytesPerHeight = 4;
// Candidates "%s - %d" tried after the base name.
constexpr int kNameNumbers = 98;
constexpr std::size_t kNameBaseLength = 12;

bool Has(stStorage& storage, const char* name) { return storage.Find(name); }

// The stream's bytes; throws when it is missing (the caller checked the
// required ones first) or unreadable.
std::vector<std::uint8_t> Bytes(stStorage& storage, const char* name) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!storage.Find(name) || !storage.ReadStream(name, bytes, error))
        throw arException(std::string("stream \"") + name + "\" cannot be read");
    return bytes;
}

std::unique_ptr<stStorage> Enter(stStorage& parent, const char* name) {
    std::string error;
    std::unique_ptr<stStorage> s = parent.Find(name) ? parent.OpenStorage(name, error) : nullptr;
    if (!s) throw arException(std::string("storage \"") + name + "\" cannot be read");
    return s;
}

void ReadBlockInPlace(arArchive& ar, mcMaterialBlock& block) {
    block.Serialize(ar);
    // Corners that are not numbers leave the box empty: no material to compare.
    if (!block.IsDefined()) throw arException("the material block is out of range");
}

void ReadToolpaths(arArchive& ar, std::int32_t count, dcSisterContent& content) {
    if (count < 0) throw arException("negative toolpath count");
    ar.CheckCount(static_cast<std::uint64_t>(count), 2, "toolpath");  // each at least its object tag
    for (std::int32_t i = 0; i < count; ++i)
        if (std::unique_ptr<mcToolpath> t = ar.ReadObjectAs<mcToolpath>()) content.toolpaths.push_back(std::move(t));
}

// "ToolpathData"/"Toolpath", when the storage is there: a count and that many
// toolpaths (`counted`), or an unused int and one toolpath.
void ReadToolpathStorage(stStorage& root, dcSisterContent& content, bool counted) {
    content.hasToolpathData = Has(root, "ToolpathData");
    if (!content.hasToolpathData) return;
    std::unique_ptr<stStorage> storage = Enter(root, "ToolpathData");
    const std::vector<std::uint8_t> bytes = Bytes(*storage, "Toolpath");
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    std::int32_t first = 0;
    ar >> first;
    ReadToolpaths(ar, counted ? first : 1, content);
}

// "ViewData" opens with its byte count n: checked against the stream before the
// header's grid is sized by it.
std::size_t ReadViewCount(arArchive& ar) {
    std::int32_t n = 0;
    ar >> n;
    if (n < 0 || static_cast<std::size_t>(n) > ar.Remaining()) throw arException("ViewData larger than its stream");
    return static_cast<std::size_t>(n);
}

// The heights after the count; the header already matched the grid to them.
void ReadViewData(arArchive& ar, cmMeshModel& model) {
    ar.Read(model.GetHeights(), std::size_t(model.GetColumns()) * std::size_t(model.GetRows()) * kBytesPerHeight);
    model.CheckValid();  // NaN heights become no data
    model.OnHeightsChanged(false);
}

// A required storage is not there: most likely another kind of compound file.
bool Missing(std::string* reason, const char* storage) {
    if (reason) *reason = std::string("It holds no storage \"") + storage + "\".";
    return false;
}

bool Catching(std::string* reason, const std::function<void()>& read) {
    try {
        read();
        return true;
    } catch (const arException& e) {
        if (reason) *reason = e.what();
    } catch (const std::bad_alloc&) {
        if (reason) *reason = "no memory";
    }
    return false;
}

}  // namespace

dcSisterContent::dcSisterContent() = default;
dcSisterContent::~dcSisterContent() = default;

std::unique_ptr<cmMeshModel> TapercutWizardDoc::SerializeVersionInfo(arArchive& ar, dcSisterContent& content,
                                                                    std::optional<std::size_t> heightBytes) {
    std::int32_t version = 0;
    ar >> version;
    if (version > kRecordVersion) throw arException(kReliefHeaderWrongVersion);
    (void)ar.ReadString();  // product name
    std::int32_t unused = 0;
    std::uint8_t unusedByte = 0;
    ar >> unused >> unused;
    (void)ar.ReadString();
    (void)ar.ReadString();
    ar >> unusedByte;
    std::int32_t layout = 0, columns = 0, rows = 0, units = 0;
    ar >> layout >> unused >> unused >> columns >> rows >> units;
    float width = 0, height = 0, x = 0, y = 0, z = 0;
    ar >> width >> height >> x >> y >> z;
    for (const float v : {width, height, x, y, z})
        if (!std::isfinite(v)) throw arException("the relief header is out of range");
    if (columns <= 0 || rows <= 0 || std::int64_t{columns} * rows > ioQ3d::kMaxReliefCells)
        throw arException("the relief header's grid is out of range");
    content.oldLayout = layout == 0;
    content.unitsKnown = true;
    content.fileInMM = units < 1;
    // The grid is only as large as the heights the file holds for it: a header
    // asking for more is refused before anything is allocated, however small
    // the file. Without heights there is nothing to fill a grid with.
    if (!heightBytes) return nullptr;
    if (std::uint64_t{*heightBytes} != std::uint64_t(columns) * std::uint64_t(rows) * kBytesPerHeight)
        throw arException(kReliefGridNotItsHeights);
    if (content.oldLayout) {
        // The older layout's heights are scrambled with a key this program does
        // not have: the relief is left out, the outline and toolpaths still come.
        content.reliefSkipped = true;
        return nullptr;
    }
    auto model = std::make_unique<cmMeshModel>(columns, rows, width, height);
    if (model->IsEmpty()) return nullptr;
    model->SetOrigin(x, y, z);
    return model;
}

bool dcReadQ3mContent(stStorage& root, dcSisterContent& content, std::string* reason) {
    if (!Has(root, "PositionData")) return Missing(reason, "PositionData");
    return Catching(reason, [&] {
        {
            std::unique_ptr<stStorage> position = Enter(root, "PositionData");
            const std::vector<std::uint8_t> bytes = Bytes(*position, "Position");
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            std::int32_t version = 0;
            ar >> version;
            if (version != kRecordVersion) throw arException(kQ3mWrongPosition);
            ReadBlockInPlace(ar, content.block);
            std::uint8_t unusedByte = 0;
            double unusedDouble = 0;
            ar >> unusedByte >> unusedDouble;
        }
        if (Has(root, "VersionData")) {
            // The heights' count first: it bounds the grid the header may ask for.
            std::vector<std::uint8_t> view;
            const bool hasHeights = Has(root, "ReliefData");
            if (hasHeights) view = Bytes(*Enter(root, "ReliefData"), "ViewData");
            arArchive viewAr{std::span<const std::uint8_t>(view)};
            std::optional<std::size_t> heightBytes;
            if (hasHeights) heightBytes = ReadViewCount(viewAr);
            std::unique_ptr<stStorage> storage = Enter(root, "VersionData");
            const std::vector<std::uint8_t> bytes = Bytes(*storage, "Version");
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            content.relief = TapercutWizardDoc::SerializeVersionInfo(ar, content, heightBytes);
            if (content.relief) ReadViewData(viewAr, *content.relief);
        }
        if (Has(root, "VectorData")) {
            std::unique_ptr<stStorage> storage = Enter(root, "VectorData");
            const std::vector<std::uint8_t> bytes = Bytes(*storage, "Boundary");
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            std::int32_t version = 0;
            ar >> version;
            if (version != kRecordVersion) throw arException(kQ3mWrongVector);
            content.boundary = ar.ReadObjectAs<vdContourGroup>();
        }
        ReadToolpathStorage(root, content, true);
    });
}

bool dcReadQpcContent(stStorage& root, dcSisterContent& content, std::string* reason) {
    // Every required part is there before anything is read.
    const char* const kGlyphoraStreams[] = {"Data", "MaterialSize", "Simulation", "ToolpathParameters", "Tools"};
    std::string error;
    for (const char* name : {"GlyphoraData", "ReliefData", "ImageData"})
        if (!Has(root, name)) return Missing(reason, name);
    return Catching(reason, [&] {
        {
            std::unique_ptr<stStorage> glyphora = Enter(root, "GlyphoraData");
            for (const char* name : kGlyphoraStreams)
                if (!Has(*glyphora, name)) throw arException(std::string("no stream \"") + name + "\"");
            const std::vector<std::uint8_t> bytes = Bytes(*glyphora, "MaterialSize");
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            ReadBlockInPlace(ar, content.block);
        }
        {
            std::unique_ptr<stStorage> storage = Enter(root, "ReliefData");
            const std::vector<std::uint8_t> bytes = Bytes(*storage, "ImageRelief");
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            std::unique_ptr<rlfDrawableRelief> mask = ar.ReadObjectAs<rlfDrawableRelief>();
            if (mask && std::int64_t{mask->GetColumns()} * mask->GetRows() > ioQ3d::kMaxReliefCells)
                throw arException("the mask's grid is out of range");
            content.relief = std::move(mask);
        }
        {
            std::unique_ptr<stStorage> storage = Enter(root, "ImageData");
            const std::vector<std::uint8_t> bytes = Bytes(*storage, "Image");
            arArchive ar{std::span<const std::uint8_t>(bytes)};
            std::int32_t kind = 0, n = 0;
            ar >> kind >> n;
            if (n <= 0 || static_cast<std::size_t>(n) > ar.Remaining()) throw arException("Image larger than its stream");
            std::vector<std::uint8_t> encoded(static_cast<std::size_t>(n));
            ar.Read(encoded.data(), encoded.size());
            // The stored kind is not trusted to choose a decoder: the signature
            // does, among the raster formats the program reads.
            std::string why;
            content.picture = imDecode(encoded, &why, imFormat::Any);
            if (!content.picture) throw arException("the picture cannot be decoded: " + why);
        }
        ReadToolpathStorage(root, content, false);
    });
}

bool dcReliefDataRange(const cmMeshModel& model, float& lowest, float& highest) {
    bool found = false;
    const float* h = model.GetHeights();
    const std::size_t n = std::size_t(model.GetColumns()) * std::size_t(model.GetRows());
    for (std::size_t i = 0; i < n; ++i) {
        if (!cmHasData(h[i]) || std::isnan(h[i])) continue;
        lowest = found ? std::min(lowest, h[i]) : h[i];
        highest = found ? std::max(highest, h[i]) : h[i];
        found = true;
    }
    return found;
}

std::string MakeUniqueToolpathName(const std::string& path, const std::string& name,
                                   const mcToolpathManager& manager) {
    if (path.empty() || name.empty()) return "Error";
    std::string base = std::filesystem::path(path).stem().string().substr(0, kNameBaseLength);
    base += " - ";
    // The first character, whole: a UTF-8 lead byte and its continuation bytes.
    std::size_t length = 1;
    while (length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) ++length;
    base += name.substr(0, length);
    if (!manager.NameExists(base)) return base;
    for (int i = 0; i < kNameNumbers; ++i) {
        const std::string candidate = base + " - " + std::to_string(i);
        if (!manager.NameExists(candidate)) return candidate;
    }
    return base;
}
