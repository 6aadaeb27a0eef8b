/*
 * Checks the compound file code from both sides: files it writes must read back, and files damaged
 * in one chosen place must be refused with a fitting reason. The writer tests go through Create,
 * Root, the storage calls and Commit, then reopen the result with Open. The damage tests share a
 * fixture that writes one small file, keeps its bytes in memory and works out where the directory
 * and allocation table lie, so that a case can patch a single field of a copy and hand it to
 * OpenBytes. The last test walks stored seed files recursively and reads every stream in them.
 */
#include "stCompoundFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace unity_stCompoundFileTest {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian value: the bytes 01 02 00 00 give 0x0201 = 513. The top byte is cast
// before its shift because a plain int would run into the sign bit from 0x80 upwards.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A small sound file with known parts, and where those parts lie in its bytes
// (512-byte sectors, the directory and the allocation table in one sector each).
class DamagedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = (fs::temp_directory_path() / ("tp-damaged-" + std::to_string(::getpid()) + ".cfb")).string();
        std::string error;
        auto file = stCompoundFile::Create(path, true, error);
        ASSERT_TRUE(file) << error;
        {
            auto root = file->Root();
            // The sizes choose the layout. The format keeps streams under 4096 bytes in 64-byte
            // mini sectors, so 5000 bytes take ordinary sectors (ten of 512 bytes) that the main
            // allocation table chains, while the two small streams make sure that a mini
            // allocation table exists for the case that damages it.
            ASSERT_TRUE(root->WriteStream("Big", std::vector<std::uint8_t>(5000, 0xB1), error));
            ASSERT_TRUE(root->WriteStream("Small", std::vector<std::uint8_t>(100, 0x51), error));
            auto storage = root->CreateStorage("Store", error);
            ASSERT_TRUE(storage);
            ASSERT_TRUE(storage->WriteStream("Inner", std::vector<std::uint8_t>(10, 0x11), error));
        }
        ASSERT_TRUE(file->Commit(error)) << error;
        sound = ReadFile(path);
        fs::remove(path);
        // The header and two sectors, 3 * 512 bytes, so the header fields read next lie inside the
        // vector.
        ASSERT_GE(sound.size(), 1536u);
        dirStart = U32(sound, 0x30);
        fatSector = U32(sound, 0x4C);
        // A directory sector holds 512 / 128 = 4 entries, so the search stays within the first one
        // and does not have to follow the chain.
        for (std::uint32_t i = 0; i < 4; ++i)
            if (EntryName(i) == "Big") big = i;
        // Index 0 is the root entry and also the initial value of `big`, so it stands for "not
        // found" here.
        ASSERT_NE(big, 0u);
    }

    // Sector numbers count from the end of the 512-byte header: sector 0 starts at byte 512,
    // sector 3 at 2048.
    std::size_t SectorOffset(std::uint32_t sector) const { return 512 + std::size_t(sector) * 512; }
    std::size_t EntryOffset(std::uint32_t index) const { return SectorOffset(dirStart) + index * 128; }
    std::size_t FatOffset(std::uint32_t sector) const { return SectorOffset(fatSector) + sector * 4; }
    std::string EntryName(std::uint32_t index) const {
        std::string name;
        const std::size_t at = EntryOffset(index);
        // The byte at 0x40 is the name's length in bytes with its terminator: 8 for "Big", so i
        // takes 0, 2, 4 and 6, and the zero unit at 6 is skipped. Only the low byte of each unit
        // is kept, which is enough for the ASCII names used here.
        for (std::size_t i = 0; i + 1 < sound[at + 0x40]; i += 2)
            if (sound[at + i]) name += static_cast<char>(sound[at + i]);
        return name;
    }

    std::string path;
    std::vector<std::uint8_t> sound;
    std::uint32_t dirStart = 0, fatSector = 0, big = 0;
};

}  // namespace

TEST(CompoundNames, RulesOfTheFormat) {
    // Lengths count UTF-16 units, not bytes: the four-byte emoji is two units, so 15 letters plus
    // it make 17, and 30 letters plus it make 32, one too many. The last name is built with an
    // explicit length because a plain literal would stop at the zero byte and become the valid
    // name "nul".
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"Contents", true},
        {std::string(31, 'a'), true},
        {std::string(32, 'a'), false},
        {std::string(15, 'a') + "\xF0\x9F\x98\x80", true},                   // 15 units + a surrogate pair
        {std::string(30, 'a') + "\xF0\x9F\x98\x80", false},                  // 32 units
        {"\xE2\x82\xAC\xE2\x82\xAC", true},                                  // two BMP characters
        {"\x05SummaryInformation", true},                                    // control characters are allowed
        {"", false},
        {"a/b", false}, {"a\\b", false}, {"a:b", false}, {"a!b", false},
        {"bad\xFFtext", false},                                              // not UTF-8
        {std::string("nul\0here", 8), false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(stIsValidName(c.name, &error), c.valid) << c.name;
        // A reason must be given exactly when the name is refused; `error` is new in each round,
        // so no older text can satisfy this.
        EXPECT_EQ(error.empty(), c.valid) << c.name;
    }

    EXPECT_TRUE(stSameName("Contents", "CONTENTS"));
    EXPECT_TRUE(stSameName("caf\xC3\xA9", "CAF\xC3\x89"));            // é and É
    EXPECT_TRUE(stSameName("\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\x91"));  // σα and ΣΑ
    EXPECT_FALSE(stSameName("Contents", "Content"));
    EXPECT_FALSE(stSameName("a", "b"));
}

TEST(CompoundWriter, RefusesCaseTwinsButNotTheSameNameElsewhere) {
    const std::string path = (fs::temp_directory_path() / ("tp-twins-" + std::to_string(::getpid()))).string();
    std::string error;
    auto file = stCompoundFile::Create(path, true, error);
    ASSERT_TRUE(file) << error;
    {
        // The block releases both storage handles before Commit, as stCompoundFile requires.
        auto root = file->Root();
        ASSERT_TRUE(root->CreateStream("Data", error));
        EXPECT_FALSE(root->CreateStream("dATA", error));
        // Streams and storages share one set of names within a storage, so a storage cannot take a
        // stream's name either.
        EXPECT_FALSE(root->CreateStorage("DATA", error));
        auto inner = root->CreateStorage("Inner", error);
        ASSERT_TRUE(inner);
        EXPECT_TRUE(inner->WriteStream("data", std::vector<std::uint8_t>{1}, error)) << error;
        EXPECT_FALSE(inner->WriteStream("Data", std::vector<std::uint8_t>{1}, error));
        EXPECT_TRUE(root->WriteStream("Data", std::vector<std::uint8_t>{2}, error));  // the claimed stream
        EXPECT_FALSE(root->WriteStream("Data", std::vector<std::uint8_t>{3}, error)); // written once only
    }
    ASSERT_TRUE(file->Commit(error)) << error;
    file = stCompoundFile::Open(path, error);
    ASSERT_TRUE(file) << error;
    auto root = file->Root();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(root->ReadStream("data", bytes, error));
    // The refused second write must not have replaced the 2 with its 3.
    EXPECT_EQ(bytes, std::vector<std::uint8_t>{2});
    fs::remove(path);
}

// The writer stops where the reader's bounds would refuse the file, so every
// file written here reads back.
TEST(CompoundWriter, FileWithTheMostEntriesReadsBack) {
    const std::string path = (fs::temp_directory_path() / ("tp-many-" + std::to_string(::getpid()))).string();
    std::string error;
    auto file = stCompoundFile::Create(path, true, error);
    ASSERT_TRUE(file) << error;
    {
        auto root = file->Root();
        auto storage = root->CreateStorage("Many", error);
        ASSERT_TRUE(storage);
        // The storage "Many" counts as an entry itself, so 7999 streams bring the total to the
        // limit of 8000 and the next one is refused.
        for (std::size_t i = 1; i < stMaxEntries; ++i)
            ASSERT_TRUE(storage->CreateStream("S" + std::to_string(i), error)) << i << ": " << error;
        EXPECT_FALSE(storage->CreateStream("OneTooMany", error));
        EXPECT_NE(error.find("cannot hold more"), std::string::npos) << error;
    }
    ASSERT_TRUE(file->Commit(error)) << error;
    file = stCompoundFile::Open(path, error);
    ASSERT_TRUE(file) << error;
    auto many = file->Root()->OpenStorage("Many", error);
    ASSERT_TRUE(many) << error;
    EXPECT_EQ(many->Entries().size(), stMaxEntries - 1);
    fs::remove(path);
}

TEST_F(DamagedFileTest, SoundFileReads) {
    std::string error;
    auto file = stCompoundFile::OpenBytes(sound, error);
    ASSERT_TRUE(file) << error;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(file->Root()->ReadStream("Big", bytes, error)) << error;
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(5000, 0xB1));
}

TEST_F(DamagedFileTest, DamagedStructuresAreRefusedWithAReason) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* reason;
    };
    // The patches follow the format's fields. In the header, 0x1E is the sector size as a power of
    // two (10 means 1024 bytes), 0x2C the number of allocation table sectors, 0x3C the first mini
    // table sector and 0x4C the first table sector. In an entry, 0x40 is the name length, 0x42 the
    // type, 0x44 and 0x48 the left and right siblings and 0x78 the stream size. The links 100 and
    // 0x123456 test different checks: a table sector holds 512 / 4 = 128 links, so 100 is still
    // inside the table, though past the file's sectors.
    const Case cases[] = {
        {"cut inside the header", [](auto& b) { b.resize(300); }, "header is cut short"},
        {"cut before the directory", [&](auto& b) { b.resize(SectorOffset(dirStart)); }, "beyond the end"},
        {"odd sector size", [](auto& b) { Put16(b, 0x1E, 10); }, "unsupported sector size"},
        {"byte order", [](auto& b) { Put16(b, 0x1C, 0xFEFF); }, "byte order"},
        {"no allocation table", [](auto& b) { Put32(b, 0x2C, 0); }, "allocation table size"},
        {"allocation table beyond the file", [](auto& b) { Put32(b, 0x2C, 0x100000); }, "allocation table size"},
        {"allocation table sector outside", [](auto& b) { Put32(b, 0x4C, 0x10000); }, "beyond the end"},
        {"directory chain loops", [&](auto& b) { Put32(b, FatOffset(dirStart), dirStart); }, "directory loops"},
        {"directory chain leaves the file", [&](auto& b) { Put32(b, FatOffset(dirStart), 100); }, "directory is broken"},
        {"table links outside itself", [&](auto& b) { Put32(b, FatOffset(dirStart), 0x123456); }, "links outside"},
        {"directory tree loops to the root", [&](auto& b) { Put32(b, EntryOffset(big) + 0x48, 0); }, "tree loops"},
        {"entry is its own sibling", [&](auto& b) { Put32(b, EntryOffset(big) + 0x44, big); }, "tree loops"},
        {"link beyond the directory", [&](auto& b) { Put32(b, EntryOffset(big) + 0x44, 5000); }, "outside the directory"},
        {"unknown entry type", [&](auto& b) { b[EntryOffset(big) + 0x42] = 9; }, "unknown type"},
        {"root is not a root", [&](auto& b) { b[EntryOffset(0) + 0x42] = 1; }, "unknown type"},
        {"name longer than an entry", [&](auto& b) { Put16(b, EntryOffset(big) + 0x40, 80); }, "broken name"},
        {"stream larger than the file", [&](auto& b) { Put32(b, EntryOffset(big) + 0x78, 0x7FFFFFFF); }, "larger than the file"},
        {"mini table chain loops", [&](auto& b) { Put32(b, FatOffset(U32(b, 0x3C)), U32(b, 0x3C)); }, "mini allocation table loops"},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so one patch cannot hide or cause the failure of
        // another.
        std::vector<std::uint8_t> bytes = sound;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(stCompoundFile::OpenBytes(bytes, error)) << c.what;
        EXPECT_NE(error.find("damaged"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(DamagedFileTest, BrokenStreamChainFailsOnlyThatStream) {
    std::vector<std::uint8_t> bytes = sound;
    // 0x74 holds the stream's first sector, which is also the index of that sector's link in the
    // allocation table.
    const std::uint32_t first = U32(bytes, EntryOffset(big) + 0x74);
    Put32(bytes, FatOffset(first), 0xFFFFFFFE);  // the chain ends after one of its ten sectors
    std::string error;
    auto file = stCompoundFile::OpenBytes(bytes, error);
    // Opening succeeds because the break lies in one stream's chain, not in the directory or the
    // tables; it shows up only when that stream is read.
    ASSERT_TRUE(file) << error;
    auto root = file->Root();
    std::vector<std::uint8_t> content;
    EXPECT_FALSE(root->ReadStream("Big", content, error));
    EXPECT_NE(error.find("\"Big\" is damaged"), std::string::npos) << error;
    // A failed read hands out no partial content, not even the one sector that could still be
    // reached.
    EXPECT_TRUE(content.empty());
    EXPECT_TRUE(root->ReadStream("Small", content, error)) << error;
    EXPECT_EQ(content, std::vector<std::uint8_t>(100, 0x51));
}

// The fuzz target's seeds must stay sound files (a seed the reader refuses starts
// the fuzzer from nothing): each opens and every stream in it reads.
TEST(CompoundReader, FuzzSeedsReadWhole) {
    const std::filesystem::path seeds =
        std::filesystem::path(TP_TEST_DATA_DIR).parent_path().parent_path() / "fuzz/corpus/stCompoundFileFuzz";
    int files = 0, streams = 0;
    // Calls itself for nested storages, which is why it is a std::function captured by reference.
    // A failed ASSERT inside leaves only the current call, so the walk goes on with the caller's
    // next entry.
    std::function<void(stStorage&)> walk = [&](stStorage& storage) {
        std::string error;
        std::vector<std::uint8_t> bytes;
        for (const stEntry& entry : storage.Entries()) {
            if (entry.isStorage) {
                auto inner = storage.OpenStorage(entry.name, error);
                ASSERT_TRUE(inner) << error;
                walk(*inner);
            } else {
                EXPECT_TRUE(storage.ReadStream(entry.name, bytes, error)) << error;
                EXPECT_EQ(bytes.size(), entry.size);
                ++streams;
            }
        }
    };
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::string error;
        auto file = stCompoundFile::Open(entry.path().string(), error);
        ASSERT_TRUE(file) << error;
        // The temporary root handle lives until the end of this statement, thus through the whole
        // walk, and is released before `file` is destroyed.
        walk(*file->Root());
        ++files;
    }
    // The exact totals catch a folder that is empty or a stream that is skipped without an error;
    // adding or changing a seed means adjusting them.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(streams, 7);
}

}  // namespace unity_stCompoundFileTest
