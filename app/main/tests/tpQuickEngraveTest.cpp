// Quick engrave and the imported toolpath form in the running program, as a
// person reaches them: 33137 from the Toolpaths menu, the depth typed, Calculate
// and Save in the one panel through the shipped RS-274 definition (LinuxCNC's
// interpreter reads the file); the panel's binding to its own toolpath; the 3D
// view's switches put back when it closes. An imported toolpath re-edited with
// Shift and Ctrl held, its start depth changed, and saved again.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "ToolpathSaveForm.h"
#include "mcPostProcessorScanner.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "mcToolpathSaver.h"
#include "q3dGraphicsView.h"
#include "rsStringTable.h"
#include "tpRunningProgram.h"
#include "tpTestSupport.h"
#include "uiCommand.h"
#include "uiImportedToolpathForm.h"
#include "uiQuickEngraveDialog.h"
#include "uiRoughMachineForm.h"
#include "CorvaneModelManager.h"
#include "rlfDrawableRelief.h"
#include "utDataFolders.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "../../../forms/toolpath/core/tests/uiDrillFormTestSupport.h"
#include "../../../geometry/tests/q3dRecordingView.h"
#include "tpTestRun.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <stdlib.h>

namespace unity_tpQuickEngraveTest {

namespace {

namespace fs = std::filesystem;
using tpRunningProgram::Click;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;
using tpRunningProgram::Type;

constexpr int kQuickEngrave = 33137, kEditToolpath = 32900, kSaveToolpaths = 32902;

// The lowest Z the interpreter's feeds reach in the file.
double LowestFeedZ(const std::string& canon) {
    double low = 1e9;
    std::istringstream lines(canon);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("STRAIGHT_FEED(");
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 14));
        std::string x, y, z;
        std::getline(fields, x, ',');
        std::getline(fields, y, ',');
        std::getline(fields, z, ',');
        low = std::min(low, std::stod(z));
    }
    return low;
}

class QuickEngraveRun : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-engrave-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {"RS274_mm.pp"}));
        ToolpathSaveForm::SetFileDialogHook([this](const mcSaveFileRequest&) { return (folder / machineFile).string(); });
        q3dSetView(&view);
        view.SetShowRapids(true);
        view.SetShowPlunges(false);
        view.SetShowRetracts(true);
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
    }
    void TearDown() override {
        program.reset();
        q3dSetView(nullptr);
        uiClearKeyboardModifiers();
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        ResetToolpathManager();
        ResetSaverShared();
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        if (!folder.empty()) fs::remove_all(folder);
    }
    QWidget* Form() const { return program->frame->ToolpathToolbox()->GetCurrentForm(); }
    // Two "letters": a square and a ring, selected.
    void DrawLetters() {
        vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
        Doc()->GetSelection()->Clear();
        std::unique_ptr<vdContour> letters[] = {vcTest::Square(10, 10, 20), uiDrillFormTestSupport::Circle(60, 20, 10)};
        for (auto& contour : letters) {
            auto* object = new vcCadContour(std::move(contour));
            ASSERT_TRUE(layer->AddObject(object, true));
            Doc()->GetSelection()->Add(object, true, false);
        }
    }
    // The quick engrave panel from the Toolpaths menu with a 1 mm cutter.
    uiQuickEngraveDialog* Open() {
        program->Run(kQuickEngrave);
        auto* dialog = qobject_cast<uiQuickEngraveDialog*>(Form());
        if (!dialog) return nullptr;
        dialog->Model().tool = uiDrillFormTestSupport::Cutter(1, 0.5);
        dialog->DoDataExchange(false);
        dialog->OnSelectionChanged();
        return dialog;
    }
    void ChoosePost(QWidget* form, const QString& post) {
        auto* posts = tpRunningProgram::Control<QComboBox>(form, 1505);
        ASSERT_TRUE(posts && tpRunningProgram::BringIntoSight(posts));
        const int row = posts->findText(post, Qt::MatchStartsWith);
        ASSERT_GE(row, 0) << post.toStdString();
        QTest::mouseClick(posts, Qt::LeftButton, Qt::NoModifier, posts->rect().center());
        Pump();
        QAbstractItemView* list = posts->view();
        list->setCurrentIndex(posts->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
        Pump();
        ASSERT_EQ(posts->currentIndex(), row);
    }
    // The file the save wrote, read by the interpreter: its lowest feed Z.
    double Written() {
        const fs::path written = folder / machineFile;
        EXPECT_TRUE(fs::exists(written)) << ::testing::PrintToString(program->boxes);
        const tp::testing::ProcessResult read = tp::testing::RunGcodeInterpreter(written.string());
        EXPECT_EQ(read.exitCode, 0) << read.out;
        return LowestFeedZ(read.out);
    }

    fs::path folder;
    std::string machineFile = "engraved.ngc";
    q3dRecordingView view;
    std::unique_ptr<tpRunningProgram::Program> program;
};

TEST_F(QuickEngraveRun, TypedDepthCalculatedAndSavedInOnePanelAndOnlyItsOwnToolpathIsSaved) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    DrawLetters();
    uiQuickEngraveDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr) << "33137 opens the quick engrave panel";
    EXPECT_FALSE(view.ShowRapids() || view.ShowPlunges() || view.ShowRetracts());
    ASSERT_TRUE(Type(dialog, 1500, "-1.5"));
    ASSERT_TRUE(Click(dialog, 1486));
    ASSERT_TRUE(Click(dialog, 1490));  // nose cone on to reach its passes, 0 typed, off again
    ASSERT_TRUE(Type(dialog, 1494, "0"));
    ASSERT_TRUE(Click(dialog, 1490));
    ChoosePost(dialog, QStringLiteral("RS-274"));
    // Save on a fresh panel calculates first.
    ASSERT_TRUE(Click(dialog, 1063));
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
    EXPECT_NEAR(Written(), -1.5, 1e-3);
    EXPECT_DOUBLE_EQ(dialog->Model().record.CutDepth, 1.5);
    EXPECT_EQ(dialog->Model().record.NumNoseConePasses, 1);

    // Renamed, then calculated: a second toolpath beside the first.
    ASSERT_TRUE(Type(dialog, 1047, "Second engraving"));
    ASSERT_TRUE(Click(dialog, 1));
    ASSERT_EQ(GetToolpathManager().GetCount(), 2);
    EXPECT_EQ(GetToolpathManager().GetToolpath(1)->GetName(), "Second engraving");

    // Another toolpath current: the panel will not write it.
    GetToolpathManager().SetCurrentToolpath(0, false);
    program->boxes.clear();
    fs::remove(folder / machineFile);
    ASSERT_TRUE(Click(dialog, 1063));
    EXPECT_FALSE(fs::exists(folder / machineFile));
    EXPECT_EQ(program->boxes, std::vector<std::string>{rsGetString(498)});

    ASSERT_TRUE(Click(dialog, 2));
    Pump();
    EXPECT_FALSE(program->frame->ToolpathToolbox()->HasForm());
    EXPECT_TRUE(view.ShowRapids());
    EXPECT_FALSE(view.ShowPlunges());
    EXPECT_TRUE(view.ShowRetracts());
}

// The panel stays open over the toolpath list and an outline's preview lies on
// the vectors: without a word on the status bar, Calculate seemed to do nothing.
TEST_F(QuickEngraveRun, CalculateSaysOnTheStatusBarWhichToolpathItMade) {
    DrawLetters();
    uiQuickEngraveDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Type(dialog, 1500, "1.5"));
    ASSERT_TRUE(Click(dialog, 1));
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
    EXPECT_EQ(program->frame->statusBar()->currentMessage().toStdString(), "Calculated Quick Engrave 1");
}

TEST_F(QuickEngraveRun, AnImportedToolpathReEditedWithShiftAndCtrlIsSavedTwoDeeper) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    DrawLetters();
    uiQuickEngraveDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Type(dialog, 1500, "1"));
    ASSERT_TRUE(Click(dialog, 1));
    ASSERT_TRUE(Click(dialog, 2));
    ASSERT_EQ(GetToolpathManager().GetCount(), 1);
    GetToolpathManager().SetCurrentToolpath(0, false);

    uiSetKeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(program->Run(kEditToolpath));
    uiClearKeyboardModifiers();
    auto* form = qobject_cast<uiImportedToolpathForm*>(Form());
    ASSERT_NE(form, nullptr) << "Shift and Ctrl open the imported toolpath form";
    ASSERT_TRUE(Type(form, 1182, "2"));
    ASSERT_TRUE(Click(form, 1));
    EXPECT_EQ(GetToolpathManager().GetToolpath(0)->GetParameters().GetString("ToolpathType", ""), "ImportedToolpath");

    ASSERT_TRUE(program->Run(kSaveToolpaths));
    ChoosePost(Form(), QStringLiteral("RS-274"));
    ASSERT_TRUE(Click(Form(), 1063));
    EXPECT_NEAR(Written(), -3.0, 1e-3);
}

// Under xvfb-run only (the TapercutScreenshot test): both panels as a person
// sees them, kept in the test artifacts.
TEST_F(QuickEngraveRun, ScreenshotsOfTheQuickEngraveAndImportedToolpathPanels) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run (TP_SCREENSHOTS=1)";
    DrawLetters();
    uiQuickEngraveDialog* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Type(dialog, 1500, "1.5"));
    ASSERT_TRUE(Click(dialog, 1487));
    ASSERT_TRUE(Click(dialog, 1455));
    ASSERT_TRUE(Click(dialog, 2011));
    ASSERT_TRUE(Click(dialog, 1));
    auto keep = [this](const char* name) {
        const fs::path shot = fs::path(TP_ARTIFACT_DIR) / name;
        fs::create_directories(shot.parent_path());
        Pump(30);
        EXPECT_TRUE(program->frame->grab().save(QString::fromStdString(shot.string()), "PNG")) << shot;
    };
    keep("quick-engrave-panel.png");
    ASSERT_TRUE(Click(dialog, 2));
    GetToolpathManager().SetCurrentToolpath(0, false);
    uiSetKeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(program->Run(kEditToolpath));
    uiClearKeyboardModifiers();
    ASSERT_NE(qobject_cast<uiImportedToolpathForm*>(Form()), nullptr);
    keep("imported-toolpath-panel.png");
}

// A 3D roughing of a dome: Recalculate All (33129) rebuilds it from its stored
// settings in its place, and Edit Toolpath (32900) opens the roughing form on
// them, its direction read as the form shows it.
TEST_F(QuickEngraveRun, ARoughingIsRebuiltByRecalculateAllAndReopensInItsForm) {
    CorvaneModelManager* models = Doc()->GetModelManager();
    ASSERT_TRUE(models->CreateWorkingModel(20000, false, false));
    const rlfDrawableRelief& w = *models->GetExistingWorkingModel();
    cmMeshModel dome(w.GetColumns(), w.GetRows(), w.GetSizeX(), w.GetSizeY());
    dome.SetOrigin(w.GetOriginX(), w.GetOriginY(), w.GetOriginZ());
    for (std::int32_t r = 0; r < dome.GetRows(); ++r)
        for (std::int32_t c = 0; c < dome.GetColumns(); ++c) {
            const double x = w.GetOriginX() + (c + 0.5) * w.GetCellX() - 60, y = w.GetOriginY() + (r + 0.5) * w.GetCellY() - 60;
            dome.SetHeight(c, r, static_cast<float>(-8 + std::max(0.0, 6 - (x * x + y * y) / 100) - w.GetOriginZ()));
        }
    ASSERT_NE(models->AddComponent(dome, 0, true, "dome", 0, utUuid{}, false, false), nullptr);
    Doc()->GetSelection()->Clear();
    vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
    auto* boundary = new vcCadContour(vcTest::Square(40, 40, 40));
    ASSERT_TRUE(layer->AddObject(boundary, true));
    Doc()->GetSelection()->Add(boundary, true, false);
    uiRoughMachineFormModel rough;
    rough.tool = uiDrillFormTestSupport::Cutter(6, 3);
    rough.record.RoughingAllowance = 0.5;
    rough.record.RoughingRasterAngle = 90;
    mcToolpath* made = rough.CreateToolpath(false, true);
    ASSERT_NE(made, nullptr) << ::testing::PrintToString(program->boxes);
    const utUuid id = made->GetId();
    const double lowBefore = made->GetBoundingBox().MinZ;
    // A larger allowance stored: the rebuild stays further above the dome.
    made->GetParameters().SetDouble("_pkpdRoughingAllowance", 2.0);
    Doc()->GetSelection()->Clear();
    ASSERT_TRUE(program->Run(33129));
    ASSERT_EQ(GetToolpathManager().GetCount(), 1) << ::testing::PrintToString(program->boxes);
    mcToolpath* rebuilt = GetToolpathManager().FindToolpath(id);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_GT(rebuilt->GetBoundingBox().MinZ, lowBefore + 1.0);

    GetToolpathManager().SetCurrentToolpath(0, false);
    ASSERT_TRUE(program->Run(32915));  // the toolpaths pane, where Edit Toolpath is
    QTest::qWait(300);                  // the toolbox lights its links at idle
    ASSERT_TRUE(program->Run(kEditToolpath));
    auto* form = qobject_cast<uiRoughMachineForm*>(Form());
    ASSERT_NE(form, nullptr) << "the roughing form opens on its toolpath";
    EXPECT_EQ(tpRunningProgram::Control<QComboBox>(form, 1247)->currentIndex(), 1);  // along Y
    EXPECT_EQ(tpRunningProgram::Control<QLabel>(form, 1498)->text().toStdString(), rebuilt->GetTool()->GetName());
    if (std::getenv("TP_SCREENSHOTS")) {
        const fs::path shot = fs::path(TP_ARTIFACT_DIR) / "roughing-panel.png";
        fs::create_directories(shot.parent_path());
        Pump(30);
        EXPECT_TRUE(program->frame->grab().save(QString::fromStdString(shot.string()), "PNG"));
    }
    ASSERT_TRUE(Click(form, 2));
    EXPECT_FALSE(program->frame->ToolpathToolbox()->HasForm());
}

}  // namespace

}  // namespace unity_tpQuickEngraveTest
