// How the program reaches the tool databases: start-up steps 14 and 24, the
// command services behind 33031 and the Machines pop-up, wrapping the services
// installed before them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "apCommandServices.h"
#include "apStartupHooks.h"
#include "mcMachineRegistry.h"
#include "mcMachineServices.h"
#include "mcMaterialBlock.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolDatabaseModel.h"
#include "utAppShell.h"
#include "utDataFolders.h"
#include "utRecordingShell.h"

namespace unity_mcMachineServicesTest {

namespace fs = std::filesystem;

namespace {

// Runs each test on its own data folder under the temp directory, holding a copy of the shipped
// tool database, so that the user's real data folder is not touched. The process id in the name
// keeps test processes running side by side apart.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppMaterialBlock();
        GetAppMaterialBlock().InMM = true;
        home_ = fs::temp_directory_path() / ("tpservices-" + std::to_string(::getpid()));
        // A folder left by a run that ended early must go first: copy_file below throws when its
        // target already exists.
        fs::remove_all(home_);
        // The value is copied into a string because the setenv call may invalidate the pointer. An
        // unset variable comes back as null, which a std::string cannot be built from.
        const char* old = std::getenv("XDG_DATA_HOME");
        oldXdg_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
        // The folder is asked for only after the variable is changed and the remembered folders
        // are reset; TearDown resets them again once the variable is restored.
        ResetAppDataFolders();
        data_ = GetAppDataFolder();
        fs::create_directories(fs::path(data_) / "ToolDatabase");
        fs::copy_file(fs::path(TP_DATA_DIR) / "ToolDatabase" / "tools.tool_db",
                      fs::path(data_) / "ToolDatabase" / "tools.tool_db");
        mcMachineRegistry::Reset();
        apResetStartupHooks();
        // These services go in before the start-up step runs, because that step wraps whatever is
        // installed at the time.
        apSetCommandServices(&before_);
        McRegisterToolDatabaseServices();
    }
    void TearDown() override {
        // before_ is a member and dies with the fixture, so it must not stay installed.
        apSetCommandServices(nullptr);
        apResetStartupHooks();
        mcMachineRegistry::Reset();
        // Covers a test that stopped at a failed ASSERT before its exit hook ran.
        DestroyDefaultMachine();
        if (oldXdg_.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
        ResetAppDataFolders();
        fs::remove_all(home_);
        ResetAppMaterialBlock();
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    apRecordingCommandServices before_;
    fs::path home_;
    std::string data_, oldXdg_;
};

}  // namespace

TEST_F(ServicesTest, StartUpStepsSetUpTheRegistryTheServicesAndTheDefaultMachine) {
    // Put into the old services, so the count of 1 read further down has to be passed on by the
    // new ones.
    before_.gadgets.push_back({false, "/g.lua", false, false, "Gadget", "", -1});
    EXPECT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, "/program/"), apHookResult::Done);
    apCommandServices& services = apGetCommandServices();
    // The step has put another object in place of before_.
    EXPECT_NE(&services, &before_);
    EXPECT_TRUE(services.HasToolDatabase());
    EXPECT_EQ(services.MachineCount(), 0);  // mode 0: no Machines pop-up
    EXPECT_EQ(services.GadgetCount(), 1);   // the services before stay reachable
    EXPECT_EQ(mcMachineRegistry::Get().GetToolDatabasePath(), data_ + "/ToolDatabase/tools.tool_db");

    EXPECT_EQ(apRunStartupHook(apStartupStep::DefaultMachine, "/program/"), apHookResult::Done);
    ASSERT_NE(GetDefaultMachine(), nullptr);
    EXPECT_EQ(GetDefaultMachine()->Name, "Router 4x8");
    EXPECT_TRUE(apRunExitHook(apExitStep::DefaultMachine));
    EXPECT_EQ(GetDefaultMachine(), nullptr);
}

TEST_F(ServicesTest, TheCommandOpensTheDialogOnTheDatabaseInUse) {
    ASSERT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, "/program/"), apHookResult::Done);
    // Starts at a value no list can have, so the check at the end also fails when the dialog was
    // never found.
    int entries = -1;
    QString title;
    // The call below blocks in the dialog's own event loop, so the work on the dialog is queued
    // beforehand and runs from inside that loop. Its click on Cancel is what lets the call return.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<mcToolDatabaseDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            entries = static_cast<int>(dialog->Model().List().Size());
            title = dialog->windowTitle();
            qobject_cast<QPushButton*>(dialog->ControlWidget(mcDbId::kCancel))->click();
        }
    });
    apGetCommandServices().ShowToolDatabaseDialog();  // returns when the dialog closes
    EXPECT_GT(entries, 20);
    EXPECT_EQ(title, "Tool Database");
}

TEST_F(ServicesTest, TheMachinesPopUpListsTheMachinesOfModeOne) {
    ASSERT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, "/program/"), apHookResult::Done);
    // Router2 is created before Router1, so the order checked below is by name and not by
    // creation.
    for (const char* m : {"Router2", "Router1"}) {
        fs::create_directories(fs::path(data_) / "Machines" / m);
        fs::copy_file(fs::path(data_) / "ToolDatabase" / "tools.tool_db",
                      fs::path(data_) / "Machines" / m / (std::string(m) + ".tool_db"));
    }
    // The machine folders have to be there already, since mode 1 builds its list of machines from
    // them.
    ASSERT_TRUE(mcMachineRegistry::Get().Init("tools.tool_db", 1, data_, nullptr, nullptr));
    apCommandServices& services = apGetCommandServices();
    ASSERT_EQ(services.MachineCount(), 2);
    EXPECT_EQ(services.MachineName(0), "Router1");
    EXPECT_EQ(services.MachineName(1), "Router2");
    services.SelectMachine("Router2");
    EXPECT_EQ(services.SelectedMachine(), "Router2");
    // Choosing a machine also moves the registry to that machine's database, which bears the name
    // of its folder.
    EXPECT_EQ(mcMachineRegistry::Get().GetToolDatabasePath(), data_ + "/Machines/Router2/Router2.tool_db");
}

}  // namespace unity_mcMachineServicesTest
