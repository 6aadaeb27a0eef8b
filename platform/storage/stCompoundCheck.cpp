/*
 * Checks the structure of a compound file through a read callback and stops at the first
 * inconsistency. One Checker serves one check, and its steps run in a fixed order because they
 * build on each other: the header yields the sector geometry, the allocation table is then loaded
 * into memory, and the chains of the directory and the mini table are followed through it. The
 * directory walk also records the mini stream size that the last step compares. A failing step
 * stores its reason and returns false, and Run turns that into the caller's message.
 */
#include "stCompoundCheck.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
// Header keeps the sector count below this, so a marker value can never pass a test against
// sectorCount_.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::uint32_t kFirstMarker = 0xFFFFFFFC;  // the index, table, end and free markers
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
// Ends a link between directory entries. It has the same bits as kFreeSector but is compared with
// entry indexes, not sector numbers.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// The list starts at 0x4C, and 109 entries of 4 bytes fill the 512-byte header exactly: 76 + 436 =
// 512.
constexpr unsigned kHeaderFatEntries = 109;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened before the shift, since a top byte of 0x80 or more shifted by 24 would
// overflow a signed int.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

class Checker {
public:
    Checker(const stReadAt& read, std::uint64_t fileSize) : read_(read), fileSize_(fileSize) {}

    bool Run(std::string& error) {
        if (!Header() || !Fat() || !Directory() || !MiniFat()) {
            error = notCompound_ ? "it is not a compound file" : "the file is damaged (" + problem_ + ")";
            return false;
        }
        return true;
    }

private:
    bool Fail(std::string text) {
        problem_ = std::move(text);
        return false;
    }

    // The buffer must hold sectorSize_ bytes. With 512-byte sectors and a file of 1300 bytes there
    // are two sectors; sector 1 starts at 1024, so 276 bytes are read and the other 236 stay zero.
    bool ReadSector(std::uint32_t sector, std::uint8_t* buffer) {
        if (sector >= sectorCount_) return Fail("a sector lies beyond the end of the file");
        const std::uint64_t offset = dataStart_ + static_cast<std::uint64_t>(sector) * sectorSize_;
        if (offset + sectorSize_ > fileSize_) {
            // The last sector may be cut short; what is missing reads as zeros.
            std::fill(buffer, buffer + sectorSize_, 0);
            return read_(offset, buffer, static_cast<std::size_t>(fileSize_ - offset)) ||
                   Fail("a sector cannot be read");
        }
        return read_(offset, buffer, sectorSize_) || Fail("a sector cannot be read");
    }

    bool Header() {
        std::uint8_t start[8] = {};
        // A file shorter than the signature is read only as far as it goes and then fails the size
        // test, so it is reported as another kind of file and not as a damaged one.
        if (!read_(0, start, std::min<std::uint64_t>(fileSize_, sizeof start)) ||
            !stHasCompoundSignature(start, std::min<std::uint64_t>(fileSize_, sizeof start))) {
            notCompound_ = true;
            return false;
        }
        if (fileSize_ < kHeaderSize || !read_(0, header_, kHeaderSize)) return Fail("the header is cut short");
        if (U16(header_ + 0x1C) != 0xFFFE) return Fail("wrong byte order mark");
        const unsigned shift = U16(header_ + 0x1E);
        if (shift != 9 && shift != 12) return Fail("unsupported sector size");
        if (U16(header_ + 0x20) != 6) return Fail("unsupported mini sector size");
        if (U32(header_ + 0x38) != 4096) return Fail("unsupported mini stream cutoff");
        version4_ = shift == 12;
        sectorSize_ = 1u << shift;
        // The header occupies one whole sector when sectors are 4096 bytes, so sector 0 starts at
        // 4096 there and at 512 otherwise.
        dataStart_ = std::max<std::size_t>(kHeaderSize, sectorSize_);
        entriesPerSector_ = sectorSize_ / 4;
        // This must precede the subtraction below, which is unsigned and would wrap for a file
        // that ends inside the header sector.
        if (fileSize_ <= dataStart_) return Fail("the file holds no sectors");
        // Rounded up, so that a last sector cut short still counts and ReadSector can fill it out.
        const std::uint64_t sectors = (fileSize_ - dataStart_ + sectorSize_ - 1) / sectorSize_;
        if (sectors >= kMaxRegularSector) return Fail("the file is too large");
        sectorCount_ = static_cast<std::uint32_t>(sectors);
        return true;
    }

    bool Fat() {
        const std::uint32_t fatSectors = U32(header_ + 0x2C);
        const std::uint32_t firstDifat = U32(header_ + 0x44);
        const std::uint32_t difatSectors = U32(header_ + 0x48);
        if (fatSectors == 0 || fatSectors > sectorCount_) return Fail("wrong allocation table size");
        // A table far larger than the sectors it describes is not a table of this file
        // (and the reader sizes buffers by it).
        const std::uint64_t fatEntries = static_cast<std::uint64_t>(fatSectors) * entriesPerSector_;
        // For 100 sectors of 512 bytes the limit is 200 + 128 = 328 entries: two table sectors
        // (256 entries) pass, three (384) do not.
        if (fatEntries > 2ull * sectorCount_ + entriesPerSector_) return Fail("wrong allocation table size");
        if (difatSectors > sectorCount_) return Fail("wrong allocation table index size");

        std::vector<std::uint32_t> fatList;
        fatList.reserve(fatSectors);
        for (unsigned i = 0; i < kHeaderFatEntries && fatList.size() < fatSectors; ++i)
            fatList.push_back(U32(header_ + 0x4C + 4 * i));
        std::vector<std::uint8_t> sector(sectorSize_);
        std::vector<bool> seen(sectorCount_, false);
        std::uint32_t next = firstDifat;
        for (std::uint32_t k = 0; k < difatSectors && fatList.size() < fatSectors; ++k) {
            // An end or free marker met too early is caught here as well, being larger than every
            // sector number.
            if (next >= sectorCount_ || seen[next]) return Fail("the allocation table index is broken");
            seen[next] = true;
            if (!ReadSector(next, sector.data())) return false;
            // The last slot of an index sector links to the next one, so a 512-byte sector lists
            // 127 table sectors, not 128.
            for (unsigned i = 0; i + 1 < entriesPerSector_ && fatList.size() < fatSectors; ++i)
                fatList.push_back(U32(sector.data() + 4 * i));
            next = U32(sector.data() + 4 * (entriesPerSector_ - 1));
        }
        if (fatList.size() < fatSectors) return Fail("the allocation table index is incomplete");

        fat_.assign(static_cast<std::size_t>(fatEntries), kFreeSector);
        // The position in the list decides which sectors a table sector describes. With 512-byte
        // sectors the link of sector 300 is slot 44 of list item 2, which is why a gap must keep
        // its place.
        for (std::size_t i = 0; i < fatList.size(); ++i) {
            const std::uint32_t s = fatList[i];
            if (s == kFreeSector) continue;  // some writers leave gaps; those sectors stay free
            if (!ReadSector(s, sector.data())) return false;
            for (unsigned j = 0; j < entriesPerSector_; ++j)
                fat_[i * entriesPerSector_ + j] = U32(sector.data() + 4 * j);
        }
        // Every link names a sector the table describes, or is one of the markers.
        for (const std::uint32_t link : fat_)
            if (link >= fat_.size() && link < kFirstMarker) return Fail("the allocation table links outside itself");
        return true;
    }

    // The sectors of the chain from `first`, refusing loops, sectors outside the
    // file and a chain not ended properly.
    bool Chain(std::uint32_t first, std::vector<std::uint32_t>& chain, const char* what) {
        chain.clear();
        std::vector<bool> seen(sectorCount_, false);
        std::uint32_t s = first;
        while (s != kEndOfChain) {
            // The table may describe fewer sectors than the file has, or more, so both bounds are
            // needed before seen and fat_ are indexed. A free marker inside a chain fails here
            // too.
            if (s >= sectorCount_ || s >= fat_.size()) return Fail(std::string("the chain of the ") + what + " is broken");
            if (seen[s]) return Fail(std::string("the chain of the ") + what + " loops");
            seen[s] = true;
            chain.push_back(s);
            s = fat_[s];
        }
        return true;
    }

    bool Directory() {
        std::vector<std::uint32_t> chain;
        if (!Chain(U32(header_ + 0x30), chain, "directory")) return false;
        if (chain.empty()) return Fail("the directory is empty");
        // A 512-byte sector holds 4 entries and a 4096-byte one 32. The limit is tested before the
        // directory buffer is allocated.
        const std::uint64_t entryCount = static_cast<std::uint64_t>(chain.size()) * (sectorSize_ / kEntrySize);
        if (entryCount > stMaxDirectoryEntries) return Fail("the directory holds too many entries");
        entryCount_ = static_cast<std::uint32_t>(entryCount);
        directory_.resize(chain.size() * sectorSize_);
        for (std::size_t i = 0; i < chain.size(); ++i)
            if (!ReadSector(chain[i], directory_.data() + i * sectorSize_)) return false;

        // Walk the tree the way the reader does (left, right, child), without recursion.
        std::vector<bool> seen(entryCount_, false);
        // Pairs of entry index and depth still to visit, starting from the root entry 0. Entries
        // that no link reaches are not examined.
        std::vector<std::pair<std::uint32_t, unsigned>> todo{{0u, 0u}};
        while (!todo.empty()) {
            const auto [index, depth] = todo.back();
            todo.pop_back();
            if (index == kNoStream) continue;
            if (index >= entryCount_) return Fail("a directory link points outside the directory");
            // An entry reached by two different links is refused here as well, so each entry is
            // expanded at most once and the walk must end.
            if (seen[index]) return Fail("the directory tree loops");
            if (depth > stMaxDirectoryDepth) return Fail("the directory is nested too deeply");
            seen[index] = true;
            const std::uint8_t* e = directory_.data() + static_cast<std::size_t>(index) * kEntrySize;
            const std::uint16_t nameBytes = U16(e + 0x40);
            if (nameBytes > 64 || nameBytes % 2 != 0) return Fail("a directory entry has a broken name");
            const std::uint8_t type = e[0x42];
            // Type 5 is the root and only entry 0 may have it; 1 is a storage and 2 a stream.
            if (index == 0 ? type != 5 : (type != 1 && type != 2)) return Fail("a directory entry has an unknown type");
            if (type == 2) {
                std::uint64_t size = U32(e + 0x78);
                // The upper half of the size counts only with 4096-byte sectors; in the other
                // version it is ignored.
                if (version4_) size |= static_cast<std::uint64_t>(U32(e + 0x7C)) << 32;
                if (size > fileSize_) return Fail("a stream is larger than the file");
            }
            // The root entry's size field gives the length of the mini stream, which MiniFat tests
            // later.
            if (index == 0) miniStreamSize_ = U32(e + 0x78);
            todo.emplace_back(U32(e + 0x44), depth + 1);
            todo.emplace_back(U32(e + 0x48), depth + 1);
            if (type != 2) todo.emplace_back(U32(e + 0x4C), depth + 1);
        }
        return true;
    }

    bool MiniFat() {
        const std::uint32_t first = U32(header_ + 0x3C);
        // Both markers are accepted as the sign of a file without a mini table.
        if (first == kEndOfChain || first == kFreeSector) return true;
        std::vector<std::uint32_t> chain;
        if (!Chain(first, chain, "mini allocation table")) return false;
        // Mini sectors live inside the file, so their table cannot describe more
        // of them than the file can hold (the reader sizes buffers by it).
        const std::uint64_t entries = static_cast<std::uint64_t>(chain.size()) * entriesPerSector_;
        // Mini sectors have 64 bytes, and one table sector of slack is allowed for rounding. A
        // file of 10000 bytes with 512-byte sectors may have 156 + 128 = 284 entries, so two table
        // sectors pass and three do not.
        if (entries > fileSize_ / 64 + entriesPerSector_) return Fail("wrong mini allocation table size");
        if (miniStreamSize_ > fileSize_) return Fail("the mini stream is larger than the file");
        return true;
    }

    // Borrowed, so the callback must outlive the Checker.
    const stReadAt& read_;
    std::uint64_t fileSize_;
    std::uint8_t header_[kHeaderSize] = {};
    bool version4_ = false;
    std::uint32_t sectorSize_ = 512;
    std::uint64_t dataStart_ = kHeaderSize;
    std::uint32_t entriesPerSector_ = 128;
    std::uint32_t sectorCount_ = 0;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint8_t> directory_;
    std::uint32_t entryCount_ = 0;
    std::uint64_t miniStreamSize_ = 0;
    std::string problem_;
    bool notCompound_ = false;
};

}  // namespace

// The size is tested first, so memcmp never reads past a shorter buffer.
bool stHasCompoundSignature(const std::uint8_t* bytes, std::size_t size) {
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

bool stCheckCompoundStructure(const stReadAt& read, std::uint64_t fileSize, std::string& error) {
    Checker checker(read, fileSize);
    return checker.Run(error);
}
