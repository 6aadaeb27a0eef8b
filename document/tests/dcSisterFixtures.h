#pragma once
// Sister-product files for the import tests. The streams of each fixture are
// written field by field from the file tables by a Python struct script
// (document/tests/data/sister/make_sister_fixtures.py), independently of the
// program's writers; here they are packed into a compound file by the storage
// layer's writer. Python's olefile lists the packed trees in the tests.
//
//     std::string path = dcSister::Pack(dcSister::Fixture("q3d-mm"), ".q3d");
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "mcMaterialBlock.h"
#include "stCompoundFile.h"

namespace dcSister {

using Bytes = std::vector<std::uint8_t>;

// Stream paths ("Storage/Sub/Stream") to bytes; a path ending in '/' is an
// empty storage.
using Tree = std::map<std::string, Bytes>;

// Beside the shipped data folder in the source tree (every test program knows it).
inline std::string FixtureFolder() { return std::string(TP_DATA_DIR) + "/../document/tests/data/sister"; }

// The fixture's streams: u16 path length, the path, u32 byte count, the bytes.
inline Tree Fixture(const std::string& name) {
    std::ifstream in(FixtureFolder() + "/" + name + ".streams", std::ios::binary);
    const Bytes all{std::istreambuf_iterator<char>(in), {}};
    Tree tree;
    std::size_t at = 0;
    auto take = [&](std::size_t n) {
        const std::size_t from = at;
        at = std::min(all.size(), at + n);
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(at));
    };
    while (at + 2 <= all.size()) {
        std::uint16_t length = 0;
        std::memcpy(&length, all.data() + at, 2);
        at += 2;
        const Bytes name_ = take(length);
        std::uint32_t size = 0;
        if (at + 4 > all.size()) break;
        std::memcpy(&size, all.data() + at, 4);
        at += 4;
        tree[std::string(name_.begin(), name_.end())] = take(size);
    }
    return tree;
}

// The tree as a compound file in a folder of this process's own.
inline std::string Pack(const Tree& tree, const std::string& extension) {
    static int serial = 0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tp-sister-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / ("fixture" + std::to_string(++serial) + extension)).string();
    std::string error;
    std::unique_ptr<stCompoundFile> file = stCompoundFile::Create(path, true, error);
    if (!file) return {};
    {
        std::unique_ptr<stStorage> root = file->Root();
        for (const auto& [name, bytes] : tree) {
            std::vector<std::unique_ptr<stStorage>> chain;
            stStorage* at = root.get();
            std::size_t from = 0;
            for (std::size_t slash; (slash = name.find('/', from)) != std::string::npos; from = slash + 1) {
                const std::string part = name.substr(from, slash - from);
                std::unique_ptr<stStorage> next =
                    at->Find(part) ? at->OpenStorage(part, error) : at->CreateStorage(part, error);
                if (!next) return {};
                at = next.get();
                chain.push_back(std::move(next));
            }
            if (from < name.size() && !at->WriteStream(name.substr(from), bytes, error)) return {};
        }
    }
    return file->Commit(error) ? path : std::string();
}

inline std::string PackFixture(const std::string& name) {
    return Pack(Fixture(name), "." + name.substr(0, 3));
}

// A job block as the fixtures' own: 100 x 50 (or 4 x 2 inches) on the table.
inline mcMaterialBlock Block(bool inMM, double thickness, std::int32_t zOrigin) {
    mcMaterialBlock b;
    b.Setup(inMM, inMM ? 100 : 4, inMM ? 50 : 2, thickness, mcMBXYOrigin::BLC, gePoint2(0, 0), zOrigin);
    return b;
}

}  // namespace dcSister
