// The toolpath list's everyday commands in the running program, as a person
// uses them: a profile made, double-clicked in the list and edited to a new
// depth, copied, recalculated after its vector moved, and saved; LinuxCNC's
// interpreter reads the machine file and sees the new depth and the new place.
#include "CorvaneApp.h"

#include "apStartupHooks.h"

#include "CToolListCtrlEx.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "ToolpathSaveForm.h"
#include "geMatrix.h"
#include "mcMachineRegistry.h"
#include "mcPostProcessorScanner.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolDatabaseModel.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathSaver.h"
#include "tpFormControls.h"
#include "uiGeometrySelectorDialog.h"
#include "tpRunningProgram.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "tpTestRun.h"

#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include <stdlib.h>

namespace unity_tpToolpathCommandsTest {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

constexpr int kEdit = 32900, kCopy = 33064, kRecalculateAll = 33129, kSaveToolpaths = 32902;
constexpr int kCalculate = 1, kClose = 2, kCutDepth = 1183;

// What the interpreter saw the cutter do: the lowest Z of a feed move and the
// X range of the feeds at that depth.
struct Feeds {
    double lowestZ = 1e9, minX = 1e9, maxX = -1e9;
    int count = 0;
};
Feeds ReadFeeds(const std::string& canonical) {
    Feeds f;
    std::istringstream lines(canonical);
    const std::regex feed(R"(STRAIGHT_FEED\(([-0-9.]+), ([-0-9.]+), ([-0-9.]+))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, feed)) continue;
        ++f.count;
        f.lowestZ = std::min(f.lowestZ, std::stod(m[3]));
        f.minX = std::min(f.minX, std::stod(m[1]));
        f.maxX = std::max(f.maxX, std::stod(m[1]));
    }
    return f;
}

class ToolpathCommands : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-tpcmds-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {"RS274_mm.pp"}));
        ToolpathSaveForm::SetFileDialogHook([this](const mcSaveFileRequest&) { return (folder / "job.ngc").string(); });
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
    }
    void TearDown() override {
        program.reset();
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        ResetToolpathManager();
        mcMachineRegistry::Reset();
        ResetSaverShared();  // its copy of the scanner's list names this test's folder
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        if (!folder.empty()) fs::remove_all(folder);
    }
    QWidget* Form() const { return program->frame->ToolpathToolbox()->GetCurrentForm(); }
    // Calculate on the open toolpath form, then the preview that follows closed.
    void CalculateAndClose() {
        ASSERT_TRUE(tpRunningProgram::Click(Form(), kCalculate));
        Pump(30);
        if (Form()) tpRunningProgram::Click(Form(), kClose);
        Pump();
    }
    CToolListCtrlEx* List() const { return program->frame->findChild<CToolListCtrlEx*>(); }
    // The machine file of every toolpath through the RS-274 definition, as read by rs274.
    Feeds SaveAndRead() {
        EXPECT_TRUE(program->Run(kSaveToolpaths));
        QWidget* form = Form();
        auto* posts = tpRunningProgram::Control<QComboBox>(form, 1505);
        EXPECT_TRUE(posts && posts->currentText().startsWith("RS-274")) << (posts ? posts->currentText().toStdString() : "");
        EXPECT_TRUE(tpRunningProgram::Click(form, 1063));
        const fs::path written = folder / "job.ngc";
        EXPECT_TRUE(fs::exists(written)) << ::testing::PrintToString(program->boxes);
        tpRunningProgram::Click(Form(), kClose);
        const tp::testing::ProcessResult read = tp::testing::RunGcodeInterpreter(written.string());
        EXPECT_EQ(read.exitCode, 0) << read.out;
        fs::remove(written);
        return ReadFeeds(read.out);
    }

    fs::path folder;
    std::unique_ptr<tpRunningProgram::Program> program;
};

TEST_F(ToolpathCommands, EditCopyAndRecalculateAllReachTheMachineFile) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    // A 30 mm square at (10, 10), selected, profiled 3 mm deep.
    auto* square = new vcCadContour(vcTest::Square(10, 10, 30));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    Doc()->GetSelection()->Clear();
    Doc()->GetSelection()->Add(square, true, false);
    EXPECT_FALSE(program->CanRun(kEdit)) << "nothing to edit yet";
    EXPECT_FALSE(program->CanRun(kCopy));
    ASSERT_NE(tpFormControls::OpenProfileForm(*program), nullptr);
    ASSERT_TRUE(tpRunningProgram::Type(Form(), kCutDepth, "3"));
    CalculateAndClose();
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
    Feeds first = SaveAndRead();
    EXPECT_NEAR(first.lowestZ, -3, 1e-3);

    // A double click on its row in the list opens its form; 5 mm deep now.
    ASSERT_TRUE(program->Run(32915));
    CToolListCtrlEx* list = List();
    ASSERT_TRUE(list && tpRunningProgram::BringIntoSight(list));
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    Pump(30);
    ASSERT_TRUE(Form() && Form()->isVisible()) << "the profile's form, to edit it";
    ASSERT_TRUE(tpRunningProgram::Type(Form(), kCutDepth, "5"));
    CalculateAndClose();
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << "edited, not added";
    EXPECT_NEAR(SaveAndRead().lowestZ, -5, 1e-3);

    // Edit Toolpath from the menu or toolbar opens the same form.
    ASSERT_TRUE(program->Run(kEdit));
    ASSERT_TRUE(Form() && Form()->isVisible());
    tpRunningProgram::Click(Form(), kClose);

    // Copy Toolpath puts a second one in the list.
    ASSERT_TRUE(program->Run(kCopy));
    ASSERT_EQ(GetToolpathManager().GetCount(), 2);
    EXPECT_NE(GetToolpathManager().GetToolpath(0)->GetName(), GetToolpathManager().GetToolpath(1)->GetName());

    // The square moved 50 mm right; Recalculate All follows it with both.
    square->Transform(TranslationMatrix2D(geVector2(50, 0)));
    const std::size_t asked = program->boxes.size();
    ASSERT_TRUE(program->Run(kRecalculateAll));
    ASSERT_GT(program->boxes.size(), asked) << "the result is told";
    EXPECT_EQ(program->boxes.back(), rsGetString(489)) << "every toolpath recalculated";
    EXPECT_EQ(GetToolpathManager().GetCount(), 2);
    const Feeds moved = SaveAndRead();
    EXPECT_NEAR(moved.lowestZ, -5, 1e-3);
    EXPECT_NEAR(moved.minX - first.minX, 50, 1e-3);
    EXPECT_NEAR(moved.maxX - first.maxX, 50, 1e-3);
    EXPECT_GT(moved.count, first.count) << "both toolpaths are written";
}

// Select by Filter is in the Edit menu; its dialog's OK selects what passes.
TEST_F(ToolpathCommands, SelectByFilterIsInTheEditMenuAndSelectsWhatPasses) {
    vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
    for (double x : {10.0, 60.0}) ASSERT_TRUE(layer->AddObject(new vcCadContour(vcTest::Square(x, 10, 30)), true));
    Doc()->GetSelection()->Clear();
    bool answered = false;
    QTimer ok;
    ok.setInterval(10);
    QObject::connect(&ok, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<uiGeometrySelectorDialog*>(QApplication::activeModalWidget())) {
            if (answered) return;
            answered = true;
            // "Closed vectors" ticked on its box, as a person ticks it.
            auto* closed = tpRunningProgram::Control<QAbstractButton>(d, 1944);
            ASSERT_TRUE(closed && closed->isVisible() && closed->isEnabled());
            QTest::mouseClick(closed, Qt::LeftButton, Qt::NoModifier, QPoint(8, closed->height() / 2));
            EXPECT_TRUE(closed->isChecked());
            d->accept();
        }
    });
    ok.start();
    ASSERT_TRUE(program->Run(33362));
    ok.stop();
    EXPECT_TRUE(answered) << "the filter dialog opened";
    EXPECT_EQ(Doc()->GetSelection()->GetCount(), 2);
}

// A form tool takes its profile from the one open vector selected in the
// design (the dialog was never handed it, so every try ended in message 331).
TEST_F(ToolpathCommands, AFormToolTakesItsProfileFromTheSelectedOpenVector) {
    auto* profile = new vcCadContour(vcTest::Open({{0, 0}, {3, 1}, {4, 8}}));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(profile, true));
    Doc()->GetSelection()->Clear();
    Doc()->GetSelection()->Add(profile, true, false);
    std::string diameter;
    bool answered = false;
    QTimer person;
    person.setInterval(10);
    QObject::connect(&person, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<mcToolDatabaseDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        tpRunningProgram::Click(dialog, mcDbId::kNewTool);
        auto* kinds = tpRunningProgram::Control<QComboBox>(dialog, mcDbId::kKind);
        ASSERT_TRUE(kinds && kinds->isVisible());
        const int form = kinds->findData(8);
        ASSERT_GE(form, 0);
        kinds->setCurrentIndex(form);
        emit kinds->activated(form);  // chosen from the list
        Pump();
        diameter = dialog->Model().Control(mcDbId::kDiameter).text;
        tpRunningProgram::Click(dialog, mcDbId::kCancel);
    });
    person.start();
    // The shipped tool database, where the first start puts it and as start-up loads it.
    fs::create_directories(GetToolDatabaseFolder());
    fs::copy_file(fs::path(TP_DATA_DIR) / "ToolDatabase" / "tools.tool_db", fs::path(GetToolDatabaseFolder()) / "tools.tool_db");
    ASSERT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, TP_DATA_DIR), apHookResult::Done);
    ASSERT_TRUE(program->Run(32915));  // the toolpaths pane
    ASSERT_TRUE(program->Run(33031));
    for (int i = 0; i < 100 && !answered; ++i) Pump();
    person.stop();
    ASSERT_TRUE(answered) << "the tool database opened";
    for (const std::string& box : program->boxes)
        EXPECT_EQ(box.find(rsGetString(kMcTextNoProfile)), std::string::npos) << box;
    EXPECT_EQ(diameter, "8.0") << "twice the profile's width";
}

}  // namespace unity_tpToolpathCommandsTest
