#pragma once
// What the toolpath forms' window tests share: a real main frame with the
// command router and the toolpath forms registered, a profile and data folder of
// the test's own, a recording message shell, a document with material on
// request, control lookup by id, and the screenshot of a form under xvfb-run.
//
//     class MyFormTest : public uiToolpathFormWindowTest::FormWindowTest {};
//     TEST_F(MyFormTest, X) { OpenDocument();  uiGetCommandRouter().Execute(33067); ... }
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../design/tests/vcDesignTestSupport.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apCommandChecks.h"
#include "apDocumentHost.h"
#include "dcDocumentShell.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "uiCommand.h"
#include "uiCommandRouter.h"
#include "uiDrillFormModel.h"
#include "uiGeometrySelectorDialog.h"
#include "uiGeometrySelectorModel.h"
#include "uiJobFormControls.h"
#include "uiQtAppShell.h"
#include "uiPocketMachineFormModel.h"
#include "uiProfileMachineForm.h"
#include "uiProfileMachineFormModel.h"
#include "uiTapercutFormModel.h"
#include "uiToolpathFormCommon.h"
#include "uiToolpathForms.h"
#include "utCommonControls.h"
#include "utDataFolders.h"
#include "utIniProfile.h"
#include "utMessageBox.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"
#include "vdProgress.h"
#include "vrVoronoiEngine.h"
#include "tpTestRun.h"

namespace uiToolpathFormWindowTest {

// Records every message box (text and type) and answers its default button.
class QuietShell : public uiQtAppShell {
public:
    std::vector<std::string> texts;
    std::vector<unsigned> types;
    int MessageBox(const std::string& text, const std::string&, unsigned type, void*) override {
        texts.push_back(text);
        types.push_back(type);
        return utDefaultButton(type);
    }
};

inline void Pump() { QCoreApplication::processEvents(); }

// Replaces the edit's text by key presses, as a user typing would.
inline void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

template <class T>
T* Control(QWidget* form, int id) {
    T* w = uiJobControl<T>(form, id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

class FormWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppWorkingCount();
        ResetAppMaterialBlock();
        ResetRotaryWrap();
        ResetToolpathManager();
        ResetCadToolRegistry();
        ResetJobToolpathPosData();
        ResetFormNameCounters();
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
        const std::string base = QDir::tempPath().toStdString() + "/tp-toolpathform-" + std::to_string(::getpid()) +
                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
        folder = base;
        ::setenv("XDG_DATA_HOME", base.c_str(), 1);
        SetProgramVersion({6, 503, false});
        profilePath = base + "/profile.ini";
        profile = std::make_unique<utIniProfile>(profilePath);
        shell.SetProfile(profile.get());
        docHost.hasCadDoc = true;
        frame = std::make_unique<MainFrame>();
        shell.SetMainWindow(frame.get());
        frame->resize(1200, 800);
        frame->show();
        InstallCommandRouter(*frame);
        uiRegisterToolpathForms();
        frame->SetPaneLayout(false);
        uiSetCommandHook([this](int id) { posted.push_back(id); });
        apSetJobSetupFirstHook([this](int command, bool) { pending.push_back(command); });
        Pump();
    }
    void TearDown() override {
        uiClearKeyboardModifiers();
        for (CorvaneAppToolbox* box : {frame->StartupToolbox(), frame->DrawingToolbox(), frame->ToolpathToolbox()})
            box->RemoveAllForms();
        doc.reset();
        UninstallCommandRouter();
        shell.SetMainWindow(nullptr);
        frame.reset();
        apSetJobSetupFirstHook(nullptr);
        SetGeometrySelectorRunner(nullptr);
        SetShow3dViewHook(nullptr);
        RegisterDrillFormEditingDialog(nullptr);
        RegisterTapercutFormEditingDialog(nullptr);
        RegisterProfileFormEditingDialog(nullptr);
        RegisterPocketFormEditingDialog(nullptr);
        SetPassDepthDialogRunner(nullptr);
        GeometrySelectorRect() = {};
        shell.SetProfile(nullptr);
        profile.reset();
        std::filesystem::remove_all(folder);
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion({6, 503, false});
        ResetCadToolRegistry();
        vcDesignDocument::ResetCurrent();
        ResetAppMaterialBlock();
        FreeJobToolpathPosData();
        vrResetVoronoiEngineForTests();
        vdProgress::ResetProcessState();
    }
    // A new document; with `material`, a 100 x 100 mm block of the thickness,
    // its surface at Z 0.
    void OpenDocument(bool material = true, double thickness = 20) {
        SetDocumentShell(nullptr);
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        ResetAppMaterialBlock();
        if (material) {
            ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 100, 100, thickness, mcMBXYOrigin::BLC, {0, 0},
                                                    mcMBZOrigin::Z_TOP));
        }
        ResetJobToolpathPosData();
        Pump();
    }
    // A closed square with its lower left corner at (x, y) on the active layer,
    // selected with `select`.
    vcCadContour* AddSquare(double x, double y, double side, bool select) {
        auto* object = new vcCadContour(vcTest::Square(x, y, side));
        EXPECT_TRUE(doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        if (select) doc->GetSelection()->Add(object, true, false);
        return object;
    }
    QWidget* CurrentForm() const { return frame->ToolpathToolbox()->GetCurrentForm(); }
    static void Click(QWidget* form, int id) { Control<QAbstractButton>(form, id)->click(); }

    QuietShell shell;
    utScopedAppShell installedShell{shell};
    apRecordingDocumentHost docHost;
    apScopedDocumentHost installedHost{docHost};
    std::string folder;
    std::string profilePath;
    std::unique_ptr<utIniProfile> profile;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<CorvaneCadDoc> doc;
    std::vector<int> posted;
    std::vector<int> pending;
};

// Under xvfb-run only (TP_SCREENSHOTS set): runs `command` on a main frame of
// `size` over a new 600 x 400 x 18 mm job, lets `fill` set up the form it shows
// (null when none), and saves the frame as `file` among the test artifacts.
inline void SaveFormScreenshot(int command, const QString& file, QSize size,
                               const std::function<void(QWidget* form)>& fill) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    QuietShell shell;
    utScopedAppShell installed(shell);
    apRecordingDocumentHost docHost;
    docHost.hasCadDoc = true;
    apScopedDocumentHost hostInstalled(docHost);
    ResetAppMaterialBlock();
    ResetFormNameCounters();
    SetDocumentShell(nullptr);
    {
        CorvaneCadDoc doc;
        doc.OnNewDocument();
        ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 600, 400, 18, mcMBXYOrigin::BLC, {0, 0}, mcMBZOrigin::Z_TOP));
        ResetJobToolpathPosData();
        MainFrame frame;
        shell.SetMainWindow(&frame);
        frame.resize(size);
        frame.show();
        InstallCommandRouter(frame);
        uiRegisterToolpathForms();
        frame.SetPaneLayout(false);
        uiSetCommandHook([](int) {});
        uiGetCommandRouter().Execute(command);
        QCoreApplication::processEvents();
        fill(frame.ToolpathToolbox()->GetCurrentForm());
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame.grab().save(folder + "/" + file));
        frame.ToolpathToolbox()->RemoveAllForms();
        UninstallCommandRouter();
        shell.SetMainWindow(nullptr);
    }
    vcDesignDocument::ResetCurrent();
    ResetAppMaterialBlock();
    FreeJobToolpathPosData();
}

}  // namespace uiToolpathFormWindowTest
