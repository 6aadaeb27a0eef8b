// Machines and materials on temporary folder trees: order, selection, dropped
// machines, the editing flag, fallback, and the machine bed's record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "arArchive.h"
#include "mcMachineRegistry.h"
#include "mcTestJob.h"
#include "mcToolTestSupport.h"
#include "tpByteWriter.h"

namespace unity_mcMachineRegistryTest {

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder tree, named by process id and test name, so tests running side by
// side share no files. The registry is one object for the whole process, so it is reset on both
// sides of a test. The job is a member and therefore exists before SetUp, with its shell ready to
// record what Init reports.
class MachineRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        mcMachineRegistry::Reset();
        data_ = fs::temp_directory_path() / ("tpmach-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, and a tree left by an aborted run would add machines to
        // this one.
        fs::remove_all(data_);
        fs::create_directories(data_);
    }
    void TearDown() override {
        mcMachineRegistry::Reset();
        fs::remove_all(data_);
    }
    // The parent folders come first because an ofstream does not create them. The stream is a
    // temporary, closed when its statement ends, so the file is complete on return.
    void Touch(const fs::path& p, const std::string& text = "x") {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // A machine folder with its database under the name given (any case).
    void Machine(const std::string& name, const std::string& dbName = "") {
        Touch(data_ / "Machines" / name / ((dbName.empty() ? name : dbName) + ".tool_db"));
    }
    // With null names the selection is left to the profile, which is why the sorting test writes
    // SelectedMachine before calling this.
    bool Init(int mode, const char* machine = nullptr, const char* material = nullptr) {
        return mcMachineRegistry::Get().Init("tools.tool_db", mode, data_.string(), machine, material);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& m : job.shell.Messages()) t.push_back(m.text);
        return t;
    }

    mcTestJob job;
    fs::path data_;
};

}  // namespace

TEST_F(MachineRegistryTest, ModeZeroHasNoMachinesAndTheDefaultDatabase) {
    Machine("Router1");
    ASSERT_TRUE(Init(0));
    auto& r = mcMachineRegistry::Get();
    EXPECT_EQ(r.MachineCount(), 0);
    EXPECT_EQ(r.GetSelectedMachine(), nullptr);
    EXPECT_EQ(r.GetSelectedMachineName(), nullptr);
    EXPECT_TRUE(r.CanEditToolDatabase());
    // The ending has 27 characters, 14 for "/ToolDatabase/" and 13 for the file name. The
    // temporary folder in front of it differs from run to run and is not compared.
    EXPECT_EQ(r.GetToolDatabasePath().substr(r.GetToolDatabasePath().size() - 27), "/ToolDatabase/tools.tool_db");
    // Without a data folder even mode 0 is refused.
    EXPECT_FALSE(mcMachineRegistry::Get().Init("tools.tool_db", 0, "", nullptr, nullptr));
}

TEST_F(MachineRegistryTest, NamesSortByCodeUnitsAndSelectionIgnoresCaseAndSpaces) {
    // Capitals sort before small letters, so Router1 leads, and router10 precedes router2 because
    // '1' is less than '2'.
    for (const char* m : {"router2", "Router1", "router10"}) Machine(m);
    fs::create_directories(data_ / "elsewhere" / "Linked");
    fs::create_directory_symlink(data_ / "elsewhere" / "Linked", data_ / "Machines" / "Linked");
    // Differs from the folder in case and spaces. Init must find the machine and write the
    // folder's own spelling back.
    WriteProfileString("Machines", "SelectedMachine", " router1 ");
    ASSERT_TRUE(Init(1));
    auto& r = mcMachineRegistry::Get();
    EXPECT_EQ(r.MachineNames(), (std::vector<std::string>{"Router1", "router10", "router2"}));
    ASSERT_NE(r.GetSelectedMachineName(), nullptr);
    EXPECT_EQ(*r.GetSelectedMachineName(), "Router1");
    EXPECT_EQ(GetProfileString("Machines", "SelectedMachine", ""), "Router1");
    EXPECT_EQ(r.GetToolDatabasePath(), (data_ / "Machines/Router1/Router1.tool_db").string());
    // The command less the base is the index into the sorted names: 32102 - 32100 = 2 is router2,
    // while 3 is past the end and gives null.
    EXPECT_EQ(r.GetMachineForCommand(32100, 32102)->Name, "router2");
    EXPECT_EQ(r.GetMachineForCommand(32100, 32103), nullptr);
    r.SelectMachine(r.GetMachineForCommand(32100, 32101));
    EXPECT_EQ(GetProfileString("Machines", "SelectedMachine", ""), "router10");
    EXPECT_EQ(r.FindMachine(""), -1);
    EXPECT_EQ(r.FindMachine("ROUTER2\t"), 2);
}

TEST_F(MachineRegistryTest, DatabaseAndDefinitionFilesAreFoundInAnyCase) {
    Machine("Shop", "SHOP");  // Shop/SHOP.tool_db
    // The definition file also differs in case from its folder, and its 0 must turn off the
    // editing that is otherwise allowed.
    Touch(data_ / "Machines" / "Shop" / "shop.CFG", "B|CanEditToolDatabase=0\n");
    ASSERT_TRUE(Init(1));
    auto& r = mcMachineRegistry::Get();
    EXPECT_EQ(r.MachineNames(), (std::vector<std::string>{"Shop"}));
    EXPECT_EQ(r.GetToolDatabasePath(), (data_ / "Machines/Shop/SHOP.tool_db").string());
    EXPECT_FALSE(r.CanEditToolDatabase());
}

TEST_F(MachineRegistryTest, MachinesWithoutADatabaseAreDroppedWithAMessage) {
    Machine("Good");
    fs::create_directories(data_ / "Machines" / "Empty");
    ASSERT_TRUE(Init(1));
    EXPECT_EQ(mcMachineRegistry::Get().MachineNames(), (std::vector<std::string>{"Good"}));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Machine:Empty does not contain a tool database file\n" +
                              (data_ / "Machines/Empty/Empty.tool_db").string());
    EXPECT_EQ(job.shell.Messages()[0].type, 128u);

    // Nothing left: the message, and back to the default database.
    mcMachineRegistry::Reset();
    job.shell.ClearRecords();
    // The Empty folder remains, so Init still meets a machine but no usable one. It fails and
    // falls back to mode 0, though mode 1 was asked for.
    fs::remove_all(data_ / "Machines" / "Good");
    EXPECT_FALSE(Init(1));
    EXPECT_EQ(mcMachineRegistry::Get().Mode(), 0);
    EXPECT_EQ(Texts().back(), "No valid machine tool databases found!");
}

TEST_F(MachineRegistryTest, MaterialsOfTheSelectedMachine) {
    Machine("Mill");
    Touch(data_ / "Machines/Mill/Materials/Oak/Oak.tool_db");
    // Both name and extension differ in case from the usual form. The material is still listed
    // under its folder's spelling, Acrylic.
    Touch(data_ / "Machines/Mill/Materials/Acrylic/acrylic.TOOL_DB");
    fs::create_directories(data_ / "Machines/Mill/Materials/Foam");
    ASSERT_TRUE(Init(2, "Mill", "oak"));
    auto& r = mcMachineRegistry::Get();
    EXPECT_EQ(r.MaterialNames(), (std::vector<std::string>{"Acrylic", "Oak"}));
    ASSERT_NE(r.GetSelectedMaterialName(), nullptr);
    EXPECT_EQ(*r.GetSelectedMaterialName(), "Oak");
    EXPECT_EQ(r.GetToolDatabasePath(), (data_ / "Machines/Mill/Materials/Oak/Oak.tool_db").string());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "Machine:Mill does not contain a tool database file for material Foam\n" +
                              (data_ / "Machines/Mill/Materials/Foam/Foam.tool_db").string());
}

TEST_F(MachineRegistryTest, DefaultMachineBedAndRecord) {
    CreateDefaultMachine();
    mcMachineProperties& m = *GetDefaultMachine();
    // The bed is held as 2500 x 1200 mm but answered in the program's units, so with inches set
    // 2500 / 25.4 gives 98.42519685.
    job.UseInches();
    const geBox2 bed = m.GetBedRectangle();
    EXPECT_NEAR(bed.MinX, 0, 1e-12);
    EXPECT_NEAR(bed.MaxX, 98.42519685, 1e-8);
    EXPECT_NEAR(bed.MaxY, 47.24409449, 1e-8);

    tp::testing::ByteWriter w;
    // Version 1, then the prefix of a wide string and its length, 10 characters, each written
    // below as 16 bits.
    w.i32(1).u8(0xFF).u16(0xFFFE).u8(10);
    for (char c : std::string("Router 4x8")) w.u16(static_cast<std::uint16_t>(c));
    w.u8(1).f64(2500).f64(1200).u32(13158600).u8(0).u8(1).f64(0).f64(0);
    EXPECT_EQ(mctest::Store(m), w.b);
    mcMachineProperties back;
    {
        arArchive ar{std::span<const std::uint8_t>(w.b)};
        back.Serialize(ar);
    }
    EXPECT_EQ(back.Name, "Router 4x8");
    EXPECT_FALSE(back.UseBedExtent);
    // Changes the low byte of the version from 1 to 2, which the reader must refuse by throwing.
    w.b[0] = 2;
    arArchive bad{std::span<const std::uint8_t>(w.b)};
    EXPECT_THROW(back.Serialize(bad), arException);
    DestroyDefaultMachine();
    EXPECT_EQ(GetDefaultMachine(), nullptr);
}

}  // namespace unity_mcMachineRegistryTest
