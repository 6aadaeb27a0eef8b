// The shipped example gadget, reached through the Gadgets menu as a person
// reaches it: it asks first, shows its HTML dialog, and asks nothing the second
// time. The web engine needs a display: these run under xvfb-run.
#ifdef TP_WEBENGINE
#include "tpRunningProgram.h"

#include "apStartupHooks.h"
#include "uiHTMLDialog.h"
#include "utDataFolders.h"
#include "vcCadLayer.h"
#include "vdContour.h"
#include "tpTestRun.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QWebEnginePage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace unity_tpGadgetsTest {

namespace {

namespace fs = std::filesystem;
using tpRunningProgram::Pump;

// Gives up on a dialog the page never ended.
constexpr int kDialogLimitMs = 30000;

class GadgetsOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            TP_SKIP_MISSING() << "the web engine runs under xvfb-run (QT_QPA_PLATFORM=xcb)";
        char pattern[] = "/tmp/tp-gadgets-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        SetProgramVersion(GetProgramVersion());  // forgets the folders an earlier test found
        // As start-up seeds the data folder and runs step 15.
        fs::create_directories(GetAppDataFolder());
        fs::copy(fs::path(TP_DATA_DIR) / "Gadgets", GetGadgetsFolder(), fs::copy_options::recursive);
        ASSERT_EQ(apRunStartupHook(apStartupStep::Gadgets, ""), apHookResult::Done);
        program_ = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program_->Ready());
    }
    void TearDown() override {
        program_.reset();
        uiSetHTMLDialogLoadedHook(nullptr);
        std::error_code ec;
        if (!folder_.empty()) {
            fs::remove_all(GetGadgetsFolder(), ec);
            apRunStartupHook(apStartupStep::Gadgets, "");  // no folder: no gadgets for the next tests
        }
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    int Questions() const {
        int n = 0;
        for (const std::string& box : program_->boxes) n += box.find("runs with your rights") != std::string::npos;
        return n;
    }
    QMenu* GadgetsMenu() const {
        for (QAction* top : program_->frame->menuBar()->actions())
            if (top->text() == "&Gadgets") return top->menu();
        return nullptr;
    }

    fs::path folder_;
    std::unique_ptr<tpRunningProgram::Program> program_;
};

TEST_F(GadgetsOnDisplay, TheExampleAsksOnceAndTakesItsValuesFromItsDialog) {
    QMenu* gadgets = GadgetsMenu();
    ASSERT_NE(gadgets, nullptr);
    ASSERT_EQ(gadgets->actions().size(), 1);
    EXPECT_EQ(gadgets->actions()[0]->text(), "Examples");
    QMenu* examples = gadgets->actions()[0]->menu();
    ASSERT_NE(examples, nullptr);
    ASSERT_EQ(examples->actions().size(), 1);
    EXPECT_EQ(examples->actions()[0]->text(), "Circle Array");
    if (std::getenv("TP_SCREENSHOTS")) {
        program_->frame->menuBar()->setActiveAction(gadgets->menuAction());  // opens it below its title
        Pump(20);
        gadgets->setActiveAction(examples->menuAction());
        examples->popup(gadgets->mapToGlobal(gadgets->actionGeometry(examples->menuAction()).topRight()));
        Pump(20);
        fs::create_directories(TP_ARTIFACT_DIR);
        EXPECT_TRUE(program_->frame->screen()->grabWindow(0).save(
            QString::fromStdString((fs::path(TP_ARTIFACT_DIR) / "gadgets-menu.png").string()), "PNG"));
        examples->close();
        gadgets->close();
        Pump();
    }

    QString shown;
    int dialogs = 0;
    uiSetHTMLDialogLoadedHook([&](QDialog& dialog, QWebEnginePage& page) {
        ++dialogs;
        QTimer::singleShot(kDialogLimitMs, &dialog, [&dialog] { dialog.done(42); });
        if (std::getenv("TP_SCREENSHOTS")) {
            Pump(20);
            dialog.grab().save(QString::fromStdString((fs::path(TP_ARTIFACT_DIR) / "gadget-dialog.png").string()),
                               "PNG");
        }
        page.runJavaScript("[Units.textContent, Count.value, Radius.value].join('|')",
                           [&shown, &page](const QVariant& v) {
                               shown = v.toString();
                               page.runJavaScript("Count.value = '3'; Radius.value = '4.5'; ButtonOK.click();");
                           });
    });
    vcCadLayer* layer = tpRunningProgram::Doc()->GetCadLayerManager().GetActiveLayer();
    const int objects = layer->GetCount();
    ASSERT_TRUE(program_->Run(32000));
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shown.toStdString(), "mm|4|10");
    // Three columns of the default two rows, each a closed circle of radius 4.5 on
    // the active layer, and no box but the question.
    EXPECT_EQ(program_->boxes.size(), 1u) << ::testing::PrintToString(program_->boxes);
    ASSERT_EQ(layer->GetCount(), objects + 6);
    int circles = 0;
    layer->GetObjects().ForEach([&circles](vcCadObject* o) {
        const geBox2 box = o->GetBoundingBox();
        if (o->GetContour() && o->GetContour()->IsClosed() && std::fabs(box.XLength() - 9) < 1e-6 &&
            std::fabs(box.YLength() - 9) < 1e-6)
            ++circles;
    });
    EXPECT_EQ(circles, 6);

    // The second run asks nothing; Cancel in the dialog draws nothing and says nothing.
    const std::size_t boxes = program_->boxes.size();
    uiSetHTMLDialogLoadedHook([&](QDialog& dialog, QWebEnginePage&) {
        ++dialogs;
        dialog.reject();
    });
    ASSERT_TRUE(program_->Run(32000));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(program_->boxes.size(), boxes);
}

// A "-wait" program hands a script over on the clipboard: after the program's
// consent and the pasted script's own, its main runs with "CLIPBOARD_DATA". A
// program without "-wait" is left running.
TEST_F(GadgetsOnDisplay, AWaitedForProgramsClipboardScriptRunsAfterBothConsents) {
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) TP_SKIP_MISSING() << "xclip is missing (package xclip)";
    const fs::path programs = fs::path(GetGadgetsFolder()) / "Programs";
    fs::create_directories(programs);
    const fs::path marker = folder_ / "report-ran";
    {
        std::ofstream(programs / "Put-wait.sh")
            << "printf '%s\\n' '-- CORVANE LUA SCRIPT' "
               "'function main(a) MessageBox(\"main got \" .. a) return true end' | xclip -selection clipboard\n";
        std::ofstream(programs / "Report.sh") << "sleep 2\ntouch '" << marker.string() << "'\n";
    }
    program_.reset();
    ASSERT_EQ(apRunStartupHook(apStartupStep::Gadgets, ""), apHookResult::Done);
    program_ = std::make_unique<tpRunningProgram::Program>();
    ASSERT_TRUE(program_->Ready());

    ASSERT_TRUE(program_->Run(32001));  // Programs > Put
    ASSERT_GE(program_->boxes.size(), 3u);
    EXPECT_NE(program_->boxes[0].find("The gadget program \"Put\""), std::string::npos) << program_->boxes[0];
    EXPECT_NE(program_->boxes[1].find("function main(a)"), std::string::npos) << program_->boxes[1];
    EXPECT_EQ(program_->boxes[2], "main got CLIPBOARD_DATA");

    QElapsedTimer started;
    started.start();
    ASSERT_TRUE(program_->Run(32002));  // Programs > Report: not waited for
    EXPECT_LT(started.elapsed(), 1500);
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace

}  // namespace unity_tpGadgetsTest
#endif
