// The stored forms of the relief height field: the height block, its compressed
// write data, the archive and tagged-record forms and the oldest packed form.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "arArchive.h"
#include "cmDistortedInstanceNode.h"
#include "cmMeshModel.h"
#include "cpCompression.h"
#include "tfPrimitives.h"
#include "tfResult.h"
#include "tfStreamIO.h"
#include "utMessageBox.h"

namespace {

// --- Height block layout ---------------------------------------------------------------

constexpr std::size_t kBlockHeaderSize = 64;
// Offset of the first tile in a version 1 block; ParseTiles starts reading here.
constexpr std::size_t kTiledHeaderSize = 72;      // version 1: three more words before the tiles
// Cells along one edge of a version 1 tile. ParseHeightBlock refuses a block whose word at offset
// 60 differs, since the tile sizes below depend on it.
constexpr std::int32_t kTileSize = 16;
// A kind byte and one float that stands for the whole tile: 5 bytes.
constexpr std::size_t kConstantTileBytes = 1 + 4;
// A kind byte and 16 x 16 floats: 1 + 4 * 256 = 1025 bytes.
constexpr std::size_t kFullTileBytes = 1 + 4 * kTileSize * kTileSize;
// ReadRecord refuses a higher number than this, so a new body layout needs a new value here.
constexpr std::uint16_t kRecordBodyVersion = 1;

// A grid the program makes must read back.
static_assert(cmDistortedInstanceNode::kMaxFieldCells <= static_cast<double>(cmMeshModel::kMaxStoredCells));

// Copies the value out because the offset may be unaligned: behind a tile's kind byte the floats
// no longer sit on a multiple of four, and reading them through a cast pointer would be undefined.
// There is no bounds check, so the caller must have proved that the bytes exist.
template <class T>
T Get(const std::uint8_t* block, std::size_t offset)
{
    T v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

// Counterpart of Get. The calls name T themselves, so the stored width depends on the call and not
// on the type of the argument.
template <class T>
void Put(std::uint8_t* block, std::size_t offset, T v)
{
    std::memcpy(block + offset, &v, sizeof v);
}

// The words that decide the grid and the size of a block. The counts are signed as stored, so a
// damaged header can yield negative ones; AllowedRawSize has to accept them before they size a
// buffer or steer a loop.
struct BlockHeader {
    std::uint32_t version = 0;
    std::int32_t columns = 0, rows = 0, tilesAcross = 0, tilesDown = 0;
};

// Reads up to byte 24, so callers make sure a full header is there. The word at offset 4 is left
// out; the callers check it themselves.
BlockHeader ReadBlockHeader(const std::uint8_t* block)
{
    BlockHeader h;
    h.version = Get<std::uint32_t>(block, 0);
    h.columns = Get<std::int32_t>(block, 8);
    h.rows = Get<std::int32_t>(block, 12);
    h.tilesAcross = Get<std::int32_t>(block, 16);
    h.tilesDown = Get<std::int32_t>(block, 20);
    return h;
}

// A grid of cells the program could have made: kMaxStoredCells at most.
bool GridFits(const BlockHeader& h)
{
    // Counts of zero or less pass here because they are not too large: AllowedRawSize refuses
    // them, and the size message stays reserved for big grids. The product is taken in 64 bits,
    // where two 32-bit counts cannot overflow.
    return h.columns <= 0 || h.rows <= 0 || std::int64_t{h.columns} * h.rows <= cmMeshModel::kMaxStoredCells;
}

// Rounds up: 16 cells give (16 + 15) / 16 = 1 tile, 17 cells give 32 / 16 = 2. Widening comes
// first, so a count near the 32-bit limit does not overflow in the addition.
std::int64_t TilesToCover(std::int32_t count) { return (std::int64_t{count} + kTileSize - 1) / kTileSize; }

// The raw block size a header allows. Version 2 holds every height, so its size is
// exact; version 1 holds at most one full tile per tile. A grid the header cannot
// describe (no cells, too many, tiles that leave part of it uncovered, so that the
// grid would cost more memory than the data that fills it) allows nothing: 0.
std::uint64_t AllowedRawSize(const BlockHeader& h, bool& exact)
{
    exact = false;
    if (h.columns <= 0 || h.rows <= 0 || !GridFits(h)) return 0;
    if (h.version == 2) {
        exact = true;
        // A grid of 100 x 50 gives 64 + 4 * 5000 = 20064 bytes.
        return kBlockHeaderSize + 4 * static_cast<std::uint64_t>(h.columns) * static_cast<std::uint64_t>(h.rows);
    }
    // Too few tiles are refused, surplus ones are not: ParseTiles reads past those and clips their
    // cells. A 20 x 16 grid needs 2 x 1 tiles, which allows 72 + 2 * 1025 = 2122 bytes.
    if (h.version != 1 || h.tilesAcross < TilesToCover(h.columns) || h.tilesDown < TilesToCover(h.rows)) return 0;
    return kTiledHeaderSize + kFullTileBytes * static_cast<std::uint64_t>(h.tilesAcross) *
                                  static_cast<std::uint64_t>(h.tilesDown);
}

// Reads the version 1 tiles after the header into the model's cells.
bool ParseTiles(const std::uint8_t* block, std::size_t length, const BlockHeader& h, cmMeshModel& model)
{
    std::size_t pos = kTiledHeaderSize;
    const std::int64_t tiles = std::int64_t{h.tilesAcross} * h.tilesDown;
    // Tiles differ in length, so a tile's place is known only by walking over the ones before it;
    // pos carries that place from tile to tile.
    for (std::int64_t t = 0; t < tiles; ++t) {
        if (pos >= length) return false;
        const std::uint8_t kind = block[pos];
        // An unknown kind has no length and comes out as 0, which the next line turns into a
        // refusal.
        const std::size_t bytes = kind == 1 ? kConstantTileBytes : kind == 2 ? kFullTileBytes : 0;
        // The subtraction cannot wrap, because pos < length was checked at the top of the loop.
        if (bytes == 0 || length - pos < bytes) return false;
        // Tiles are stored row by row. With 3 tiles across, tile 4 starts at column (4 % 3) * 16 =
        // 16 and row (4 / 3) * 16 = 16.
        const std::int64_t firstColumn = (t % h.tilesAcross) * kTileSize;
        const std::int64_t firstRow = (t / h.tilesAcross) * kTileSize;
        for (std::int32_t r = 0; r < kTileSize; ++r)
            for (std::int32_t c = 0; c < kTileSize; ++c) {
                const std::int64_t column = firstColumn + c, row = firstRow + r;
                if (column >= model.GetColumns() || row >= model.GetRows()) continue;  // clipped at the edge
                // A constant tile reads the same float for its 256 cells. In a full tile, r = 1
                // and c = 2 is cell 18, which lies at pos + 1 + 72.
                const std::size_t offset = pos + 1 + (kind == 1 ? 0 : 4 * static_cast<std::size_t>(r * kTileSize + c));
                model.GetHeights()[row * model.GetColumns() + column] = Get<float>(block, offset);
            }
        pos += bytes;
    }
    return true;
}

// --- Messages -------------------------------------------------------------------------

std::string LzmaMessage(int code, bool reading)
{
    // The prefix names the direction, so one table of codes serves both reading and writing.
    const std::string prefix =
        reading ? "cmMeshModel::InitialiseFromWriteData - LZMA " : "cmMeshModel::WriteToArchive - LZMA ";
    switch (code) {
    // Bad input data is a case of decoding; on the writing side the code falls in with the unknown
    // values, as does the one for ended input.
    case cpLzmaDataError: return reading ? prefix + "error in data" : prefix + "unknown return value";
    case cpLzmaNoMemory: return prefix + "insufficient memory";
    case cpLzmaBadParameter: return prefix + "incorrect parameter";
    case cpLzmaOutputFull: return prefix + "output buffer overflow";
    case cpLzmaThreadError: return prefix + "thread error";
    case cpLzmaInputEnded:
        if (reading) return "cmMeshModel::InitialiseFromWriteData - the relief's data ends early";
        return prefix + "unknown return value";
    default: return prefix + "unknown return value";
    }
}

const char* const kInvalidData = "cmMeshModel::InitialiseFromWriteData - Invalid data passed in";
const char* const kReadNoMemory = "cmMeshModel::InitialiseFromWriteData - insufficient memory";
const char* const kParseFailed = "cmMeshModel::ReadFromArchive - insufficient memory";
const char* const kWriteNoMemory = "cmMeshModel::WriteToArchive - insufficient memory";
const char* const kBadPropertyCount = "cmMeshModel::ReadFromArchive - wrong number of compression properties";

std::string TooLargeMessage(const BlockHeader& h)
{
    return "cmMeshModel::InitialiseFromWriteData - the relief's grid of " + std::to_string(h.columns) + " x " +
           std::to_string(h.rows) + " cells is larger than any the program makes (" +
           std::to_string(cmMeshModel::kMaxStoredCells) + " cells)";
}

}  // namespace

// Checks what the header claims against the length before the model is touched, then takes the
// grid, the fields and the heights in that order. It serves uncompressed data and fully decoded
// version 1 blocks; compressed version 2 data goes straight into the grid in DecodeHeightBlock.
bool cmMeshModel::ParseHeightBlock(const std::uint8_t* block, std::size_t length)
{
    // The header's last word sits at offset 60: nothing shorter can be read.
    if (!block || length < kBlockHeaderSize) return false;
    const BlockHeader h = ReadBlockHeader(block);
    if ((h.version != 1 && h.version != 2) || Get<std::uint32_t>(block, 4) != 1) return false;
    bool exact = false;
    const std::uint64_t allowed = AllowedRawSize(h, exact);
    if (allowed == 0) return false;
    // A longer version 2 block is accepted and its tail ignored, since the copy below takes the
    // computed size.
    if (h.version == 2 && length < allowed) return false;
    if (h.version == 1) {
        // The length test has to stand first: the words at 64 and 68 lie behind the 64 bytes
        // proved so far, and || stops before they are read.
        if (length <= kTiledHeaderSize || Get<std::uint32_t>(block, 60) != kTileSize ||
            Get<std::uint32_t>(block, 64) != 4 || Get<std::uint32_t>(block, 68) != 15)
            return false;
        // Every tile takes at least a constant tile's bytes: refuse before the grid
        // is made when the block cannot hold them.
        const std::uint64_t tiles = static_cast<std::uint64_t>(h.tilesAcross) * static_cast<std::uint64_t>(h.tilesDown);
        // Dividing the bytes at hand avoids a product that could overflow: 1000 tiles need at
        // least 5000 bytes behind the header.
        if ((length - kTiledHeaderSize) / kConstantTileBytes < tiles) return false;
    }
    // The grid comes before the fields: Initialise is passed zero sizes, and the stored ones must
    // be written after it to stand.
    if (!TakeBlockGrid(h.columns, h.rows)) return false;
    TakeBlockFields(block);
    if (h.version == 2) {
        std::memcpy(GetHeights(), block + kBlockHeaderSize, allowed - kBlockHeaderSize);
        return true;
    }
    return ParseTiles(block, length, h, *this);
}

// A model that has cells keeps its grid and accepts only a block of the same size; one without
// cells gets a new grid. Reading therefore never resizes an existing relief.
bool cmMeshModel::TakeBlockGrid(std::int32_t columns, std::int32_t rows)
{
    if (HasCells()) return columns == GetColumns() && rows == GetRows();
    return Initialise(columns, rows, 0.0f, 0.0f);
}

// Needs the full 64-byte header. The offsets 24 to 56 must stay in step with the order of the
// fields array in GetWriteData.
void cmMeshModel::TakeBlockFields(const std::uint8_t* header)
{
    sizeX_ = Get<float>(header, 24);
    sizeY_ = Get<float>(header, 28);
    cellX_ = Get<float>(header, 32);
    cellY_ = Get<float>(header, 36);
    originX_ = Get<float>(header, 40);
    originY_ = Get<float>(header, 44);
    originZ_ = Get<float>(header, 48);
    const float lo = Get<float>(header, 52), hi = Get<float>(header, 56);
    // A NaN in either bound discards the pair, because half a range is of no use.
    if (std::isnan(lo) || std::isnan(hi)) {
        InvalidateHeightRange();
    } else {
        // Relaxed stores keep each bound whole but order nothing else, so a reader on another
        // thread cannot conclude from them that the heights are in place.
        rangeMin_.store(lo, std::memory_order_relaxed);
        rangeMax_.store(hi, std::memory_order_relaxed);
    }
}

// The header first, alone, so that its grid and the raw size it allows are
// checked before anything is allocated; then the data's length must be able to
// reach the raw size; then the heights are decoded in steps into the grid.
bool cmMeshModel::DecodeHeightBlock(const WriteData& data, std::string& message)
{
    std::uint8_t header[kBlockHeaderSize];
    // The prefix call below asks for a whole header, so a raw size that cannot hold one is refused
    // first.
    if (data.rawSize < kBlockHeaderSize) {
        message = kParseFailed;
        return false;
    }
    if (const int code = cpLzmaUncompressPrefix(data.bytes.data(), data.bytes.size(), header, kBlockHeaderSize,
                                                data.rawSize, data.properties.data());
        code != cpLzmaOK) {
        message = LzmaMessage(code, true);
        return false;
    }
    const BlockHeader h = ReadBlockHeader(header);
    if (!GridFits(h)) {
        message = TooLargeMessage(h);
        return false;
    }
    bool exact = false;
    const std::uint64_t allowed = AllowedRawSize(h, exact);
    // Version 1 data may be shorter than allowed, since a constant tile takes 5 bytes where 1025
    // are reckoned. Its word at offset 4 is left to ParseHeightBlock, while version 2 does not
    // pass through there and is checked here.
    if (allowed == 0 || data.rawSize > allowed || (exact && data.rawSize != allowed) ||
        (h.version == 2 && Get<std::uint32_t>(header, 4) != 1)) {
        message = kParseFailed;
        return false;
    }
    // This decoder starts again at the beginning of the stream, so the header is read a second
    // time to bring it to the first height.
    cpLzmaDecoder decoder(data.bytes.data(), data.bytes.size(), data.rawSize, data.properties.data());
    if (const int code = decoder.Read(header, kBlockHeaderSize); code != cpLzmaOK) {
        message = LzmaMessage(code, true);
        return false;
    }
    if (h.version == 1) {
        // Tiles are not in the order of the grid's rows, so version 1 needs the whole raw block in
        // memory before its cells can be placed.
        std::vector<std::uint8_t> block;
        try {
            block.resize(data.rawSize);
        } catch (const std::bad_alloc&) {
            message = kReadNoMemory;
            return false;
        }
        std::memcpy(block.data(), header, kBlockHeaderSize);
        if (const int code = decoder.Read(block.data() + kBlockHeaderSize, block.size() - kBlockHeaderSize);
            code != cpLzmaOK) {
            message = LzmaMessage(code, true);
            return false;
        }
        if (!ParseHeightBlock(block.data(), block.size())) {
            message = kParseFailed;
            return false;
        }
        return true;
    }
    // Must be noted before TakeBlockGrid, which may create cells. It separates the two failures: a
    // grid that was there has another size, a grid that was not there could not be made.
    const bool hadGrid = HasCells();
    if (!TakeBlockGrid(h.columns, h.rows)) {
        message = hadGrid ? kParseFailed : kReadNoMemory;
        return false;
    }
    // The stored heights have the grid's own layout, so they are decoded in place and no second
    // copy of the grid is needed.
    if (const int code = decoder.Read(reinterpret_cast<std::uint8_t*>(GetHeights()), allowed - kBlockHeaderSize);
        code != cpLzmaOK) {
        // The decoder may have overwritten part of the grid by now, so the whole of it is set to
        // no data instead of keeping a mix of old and new heights.
        FillAndInvalidate(cmNoDataHeight);
        message = LzmaMessage(code, true);
        return false;
    }
    // Taken last, so a failed decode leaves the sizes and origin of an existing model as they
    // were.
    TakeBlockFields(header);
    return true;
}

// Replaces NaN heights by cmNoDataHeight and gathers the range of the cells with data in one pass.
// False means that something was replaced, and the range then stays invalidated: {NaN, 2, 5}
// returns false, and a second call returns true with the range 2 to 5.
bool cmMeshModel::CheckValid()
{
    InvalidateHeightRange();
    // Without a cell that has data both bounds keep this value, and it is stored as the range.
    float lo = cmNoDataHeight, hi = cmNoDataHeight;
    bool replaced = false, found = false;
    float* h = GetHeights();
    const std::size_t n = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(h[i])) {
            h[i] = cmNoDataHeight;
            replaced = true;
        } else if (cmHasData(h[i])) {
            // The first cell with data sets both bounds; comparing it with the starting value
            // would let the no-data marker into the range.
            lo = found ? std::min(lo, h[i]) : h[i];
            hi = found ? std::max(hi, h[i]) : h[i];
            found = true;
        }
    }
    if (replaced) return false;
    rangeMin_.store(lo, std::memory_order_relaxed);
    rangeMax_.store(hi, std::memory_order_relaxed);
    return true;
}

// Builds a version 2 block and compresses it. False means an empty model or no memory for the
// block; a failed compression still returns true, with the raw block. The range is written as it
// stands, so callers that need it fresh run CheckValid first.
bool cmMeshModel::GetWriteData(WriteData& data) const
{
    if (IsEmpty()) return false;
    const std::size_t cells = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    std::vector<std::uint8_t> block;
    try {
        block.resize(kBlockHeaderSize + 4 * cells);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint8_t* b = block.data();
    Put<std::uint32_t>(b, 0, 2);
    Put<std::uint32_t>(b, 4, 1);
    Put<std::int32_t>(b, 8, GetColumns());
    Put<std::int32_t>(b, 12, GetRows());
    // Version 2 has no tiles, and AllowedRawSize does not look at these two counts for it.
    Put<std::int32_t>(b, 16, 0);
    Put<std::int32_t>(b, 20, 0);
    const float fields[] = {sizeX_, sizeY_, cellX_, cellY_, originX_, originY_, originZ_,
                            rangeMin_.load(std::memory_order_relaxed), rangeMax_.load(std::memory_order_relaxed)};
    // Nine floats fill the offsets 24 to 24 + 4 * 8 = 56, in the order TakeBlockFields reads them.
    for (std::size_t i = 0; i < std::size(fields); ++i) Put<float>(b, 24 + 4 * i, fields[i]);
    Put<std::uint32_t>(b, 60, 1);
    std::memcpy(b + kBlockHeaderSize, GetHeights(), 4 * cells);

    data.rawSize = static_cast<std::uint32_t>(block.size());
    int code = cpLzmaNoMemory;
    try {
        code = cpLzmaCompress(block.data(), block.size(), data.bytes, 2 * block.size(), data.properties);
    } catch (const std::bad_alloc&) {
        code = cpLzmaNoMemory;
    }
    if (code == cpLzmaOK) {
        data.compressed = true;
        return true;
    }
    // A model that cannot be compressed is still saved, only larger.
    ShowMessageBox("Warning: insufficient memory to compress model data - writing uncompressed\n\nWarning = " +
                   LzmaMessage(code, false));
    // Replaces whatever the failed compression left in bytes. rawSize was set from this same
    // block, so it equals the byte count here.
    data.bytes = std::move(block);
    data.compressed = false;
    data.properties = {};
    return true;
}

// The common way in for the archive and the tagged record. It reports by message, and the caller
// decides: ReadFromArchive throws it, ReadRecord shows it.
bool cmMeshModel::InitialiseFromWriteData(const WriteData& data, std::string& message)
{
    if (data.bytes.empty()) {
        message = kInvalidData;
        return false;
    }
    if (data.compressed) {
        if (!DecodeHeightBlock(data, message)) return false;
    } else {
        // ParseHeightBlock would refuse such a grid too, but with the general message; the check
        // here names the size.
        if (data.bytes.size() >= kBlockHeaderSize && !GridFits(ReadBlockHeader(data.bytes.data()))) {
            message = TooLargeMessage(ReadBlockHeader(data.bytes.data()));
            return false;
        }
        if (!ParseHeightBlock(data.bytes.data(), data.bytes.size())) {
            message = kParseFailed;
            return false;
        }
    }
    // The result is not needed: replaced NaN heights do not make the read fail. If none were
    // found, the range computed from the heights takes the place of the stored one.
    CheckValid();
    return true;
}

// --- Archive form ------------------------------------------------------------------------

void cmMeshModel::WriteToArchive(arArchive& archive)
{
    WriteData data;
    if (!WriteToArchive(data)) throw arException(kWriteNoMemory);
    // Uncompressed data starts with its byte count. Compressed data starts with 0, which cannot be
    // the count of a block with a header, followed by raw size, property count and properties;
    // ReadFromArchive tells the two forms apart by that first number.
    if (data.compressed) {
        archive << std::int32_t{0} << static_cast<std::int32_t>(data.rawSize)
                << static_cast<std::int32_t>(cpLzmaPropertySize);
        archive.Write(data.properties.data(), data.properties.size());
    }
    archive << static_cast<std::int32_t>(data.bytes.size());
    archive.Write(data.bytes.data(), data.bytes.size());
}

bool cmMeshModel::WriteToArchive(WriteData& data)
{
    // Runs before the block is built, so no NaN height goes into it.
    CheckValid();
    return GetWriteData(data);
}

void cmMeshModel::ReadFromArchive(arArchive& archive)
{
    WriteData data;
    std::int32_t first = 0;
    archive >> first;
    std::int32_t byteSize = first;
    if (first == 0) {
        std::int32_t rawSize = 0, propertyCount = 0;
        archive >> rawSize >> propertyCount;
        // The properties go into an array of fixed size, so another count cannot be read.
        if (propertyCount != static_cast<std::int32_t>(cpLzmaPropertySize)) throw arException(kBadPropertyCount);
        archive.Read(data.properties.data(), data.properties.size());
        archive >> byteSize;
        data.compressed = true;
        data.rawSize = static_cast<std::uint32_t>(rawSize);
    }
    // A size beyond what the archive still holds is a damaged file, not a request
    // for memory.
    if (byteSize <= 0 || static_cast<std::size_t>(byteSize) > archive.Remaining()) throw arException(kParseFailed);
    try {
        data.bytes.resize(static_cast<std::size_t>(byteSize));
    } catch (const std::bad_alloc&) {
        throw arException(kParseFailed);
    }
    archive.Read(data.bytes.data(), data.bytes.size());
    // Brings uncompressed data to the same state GetWriteData leaves: raw size equal to byte size.
    if (!data.compressed) data.rawSize = static_cast<std::uint32_t>(byteSize);
    std::string message;
    if (!InitialiseFromWriteData(data, message)) throw arException(message);
}

// --- Tagged-record form -------------------------------------------------------------------

std::uint32_t cmMeshModel::GetRecordSize(const WriteData& data)
{
    // Version word, byte count, flag, raw size, properties, data: 1000 data bytes give 1011 plus
    // the property size. The sum has to follow the fields of WriteRecord.
    return 2 + 4 + 1 + 4 + static_cast<std::uint32_t>(cpLzmaPropertySize) + static_cast<std::uint32_t>(data.bytes.size());
}

int cmMeshModel::WriteRecord(const WriteData& data, tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    // The order of the calls is the layout of the record, and && stops at the first failed write.
    // The properties are written for uncompressed data as well, which keeps the part before the
    // data at a fixed size.
    const bool ok = tfWriteWord(stream, kRecordBodyVersion) &&
                    tfWriteDword(stream, static_cast<std::uint32_t>(data.bytes.size())) &&
                    tfWriteByte(stream, data.compressed ? 1 : 0) && tfWriteDword(stream, data.rawSize) &&
                    stream->Write(data.properties.data(), cpLzmaPropertySize) &&
                    (data.bytes.empty() || stream->Write(data.bytes.data(), static_cast<std::int64_t>(data.bytes.size())));
    return ok ? tfResultOK : tfResultWriteFailed;
}

int cmMeshModel::ReadRecord(tfStreamIO* stream)
{
    if (!stream) return tfResultNoStream;
    std::uint16_t version = 0;
    std::uint32_t byteSize = 0;
    std::uint8_t flag = 0;
    WriteData data;
    if (!tfReadWord(stream, version)) return tfResultReadFailed;
    // Tested before the rest is read, because a newer body may be laid out differently.
    if (version > kRecordBodyVersion) return tfResultVersionTooNew;
    if (!tfReadDword(stream, byteSize) || !tfReadByte(stream, flag) || !tfReadDword(stream, data.rawSize) ||
        !stream->Read(data.properties.data(), cpLzmaPropertySize))
        return tfResultReadFailed;
    data.compressed = flag != 0;
    if (const int code = tfReadBytes(stream, byteSize, data.bytes); code != tfResultOK) return code;
    std::string message;
    if (!InitialiseFromWriteData(data, message)) {
        ShowMessageBox("ERROR: " + message);
        return tfResultReadFailed;
    }
    return tfResultOK;
}

// --- Packed form -----------------------------------------------------------------------------

bool cmMeshModel::ReadPackedHeights(const std::uint8_t* buffer, std::size_t length)
{
    // The packed form carries no grid size, so the model must already have its grid; the cell
    // count gives the length to expect.
    if (IsEmpty() || !buffer) return false;
    const std::size_t cells = static_cast<std::size_t>(GetColumns()) * static_cast<std::size_t>(GetRows());
    // Two floats and two bytes per cell: a 100 x 50 grid gives 8 + 10000 = 10008 bytes.
    const std::size_t expected = 8 + 2 * cells;
    // Data too short to inflate to the grid is refused before the buffer is made.
    if (expected > cpZlibMaxInflatedLength(length)) return false;
    std::vector<std::uint8_t> unpacked;
    try {
        unpacked.resize(expected);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::size_t produced = expected;
    // produced goes in as the room available and comes out as the length written; data that ends
    // early is refused.
    if (!cpZlibUncompress(buffer, length, unpacked.data(), produced) || produced != expected) return false;
    const float base = Get<float>(unpacked.data(), 0), range = Get<float>(unpacked.data(), 4);
    constexpr float kSteps = 65000.0f;  // the packed form's levels between base and base + range
    // The model is changed from here on, after the last check, so a false return leaves it
    // untouched.
    InvalidateHeightRange();
    float* h = GetHeights();
    for (std::size_t i = 0; i < cells; ++i) {
        const std::uint16_t v = Get<std::uint16_t>(unpacked.data(), 8 + 2 * i);
        // 0 marks a cell without data, so the levels start at 1. With base 10 and range 5, v = 1
        // gives 10 and v = 32501 gives 10 + 5 * 32500 / 65000 = 12.5.
        h[i] = v == 0 ? cmNoDataHeight : base + range * static_cast<float>(v - 1) / kSteps;
    }
    return true;
}
