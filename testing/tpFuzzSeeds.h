#pragma once
// Seed files for the fuzz targets, made by the program's own writers. Each
// folder's tests hold a `FuzzSeeds` suite that runs only when TP_FUZZ_SEEDS names
// an output folder (and is skipped otherwise), writing one sub-folder per target:
//
//     TP_FUZZ_SEEDS=$PWD/util/fuzz/corpus build/util/tp_util_tests --gtest_filter='FuzzSeeds.*'
//
//     TEST(FuzzSeeds, tfTaggedFileFuzz) {
//         tp::testing::FuzzSeeds seeds("tfTaggedFileFuzz");
//         if (!seeds) TP_SKIP_BY_DESIGN() << seeds.SkipReason();
//         seeds.Write("empty", bytes);
//     }
//
// The seeds are committed beside the targets (<folder>/fuzz/corpus/<target>);
// regenerate them when a writer's format changes. Header-only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tp::testing {

class FuzzSeeds {
public:
    explicit FuzzSeeds(const char* target) {
        const char* root = std::getenv("TP_FUZZ_SEEDS");
        if (!root || !*root) return;
        folder_ = std::filesystem::path(root) / target;
        std::filesystem::create_directories(folder_);
    }

    explicit operator bool() const { return !folder_.empty(); }
    static const char* SkipReason() { return "TP_FUZZ_SEEDS names no output folder"; }
    // Where the seeds go, for a generator that reads a seed back to check it.
    const std::filesystem::path& Folder() const { return folder_; }

    // Writes one seed; `prefix` bytes (a target's selector byte, a count) go first.
    void Write(const std::string& name, std::span<const std::uint8_t> bytes,
               std::span<const std::uint8_t> prefix = {}) const {
        std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << (folder_ / name);
    }
    void Write(const std::string& name, std::string_view text) const {
        Write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // With one selector byte first.
    void Write(const std::string& name, std::uint8_t selector, std::span<const std::uint8_t> bytes) const {
        const std::uint8_t prefix[1] = {selector};
        Write(name, bytes, prefix);
    }

private:
    std::filesystem::path folder_;
};

}  // namespace tp::testing
