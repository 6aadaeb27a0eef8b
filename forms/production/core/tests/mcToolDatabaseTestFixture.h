/*
 * Builds a small machine folder on disk for each test and points the application's global state at
 * it. SetUp resets the material block and the registry, writes the database and then starts the
 * registry on that folder, so the order matters; TearDown undoes it. Messages go to a recording
 * shell, where tests read them through Texts, and ReadBytes lets them compare the database before
 * and after a save.
 */
#pragma once
// The shared fixture of the tool database dialog's tests (model and window): a
// job in millimetres, a recording shell, and a machine "Shop" (machine mode 1)
// whose database holds group "G" with an end mill and a V-bit, then a ball nose.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mcMachineRegistry.h"
#include "mcMaterialBlock.h"
#include "mcToolDatabase.h"
#include "mcToolKinds.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace mctdb {

// Cutting values follow from the diameter: 6 gives a stepdown of 3 and a stepover of 2.4, or 40 %,
// numbers that the tests rely on.
inline mcToolData Data(bool inMM, double dia, const char* name) {
    mcToolData d;
    d.InMM = inMM;
    d.ToolDia = dia;
    d.Stepdown = dia / 2;
    d.Stepover = d.ClearStepover = dia * 0.4;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    d.SpindleSpeed = 18000;
    d.ToolNumber = 1;
    d.SetName(name);
    return d;
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class ShopFixture : public ::testing::Test {
protected:
    explicit ShopFixture(bool groupExpanded) : groupExpanded_(groupExpanded) {}
    void SetUp() override {
        namespace fs = std::filesystem;
        ResetAppMaterialBlock();
        GetAppMaterialBlock().InMM = true;
        mcMachineRegistry::Reset();
        // Process id and test name keep tests that run side by side out of each other's folders.
        data_ = fs::temp_directory_path() / ("tptooldb-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data_);
        fs::create_directories(data_ / "Machines" / "Shop");
        db_ = (data_ / "Machines" / "Shop" / "Shop.tool_db").string();
        mcToolList l;
        auto g = std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_START);
        g->SetName("G");
        g->Expanded = groupExpanded_;
        l.Append(std::move(g));
        l.Append(std::make_unique<mcEndMillTool>(Data(true, 6, "End 6")));
        l.Append(std::make_unique<mcVBitTool>(90.0, Data(true, 12, "Vee")));
        l.Append(std::make_unique<mcToolGroupMarker>(mcToolType::GROUP_END));
        l.Append(std::make_unique<mcBallNoseTool>(Data(true, 3, "Ball 3")));
        // Must come before Init, so that the machine finds its database in place.
        ASSERT_TRUE(WriteToolDatabase(l, db_));
        ASSERT_TRUE(mcMachineRegistry::Get().Init("tools.tool_db", 1, data_.string(), "Shop", nullptr));
        // Messages from the setup itself must not count in a test.
        shell.ClearRecords();
    }
    void TearDown() override {
        mcMachineRegistry::Reset();
        std::filesystem::remove_all(data_);
        ResetAppMaterialBlock();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& m : shell.Messages()) t.push_back(m.text);
        return t;
    }

    utRecordingShell shell;
    // Declared after shell, so it is built after it and destroyed before it; swapping the two
    // would leave it holding a shell that no longer exists.
    utScopedAppShell installed{shell};
    std::filesystem::path data_;
    std::string db_;

private:
    bool groupExpanded_;
};

}  // namespace mctdb
