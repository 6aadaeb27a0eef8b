// The job setup and material setup forms on a real main frame and a real
// document, offscreen: reached through the command router, File New and a
// toolpath command without material, driven by control id with real key
// presses and clicks. The saved new-file block is read back by Python's own
// INI parser. Screenshots of both forms run under xvfb-run.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../design/tests/vcDesignTestSupport.h"
#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "SheetForm.h"
#include "ToolpathPosForm.h"
#include "apCommandChecks.h"
#include "apDocumentHost.h"
#include "apStartupHooks.h"
#include "dcDocumentShell.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "mcToolpathManager.h"
#include "mcToolpathPosData.h"
#include "tpTestSupport.h"
#include "uiCommandRouter.h"
#include "uiJobSetupForms.h"
#include "uiJobSetupHost.h"
#include "uiQtAppShell.h"
#include "utCommonControls.h"
#include "utIniProfile.h"
#include "utMessageBox.h"
#include "utProfile.h"
#include "vcAppMonitor.h"
#include "vcCadContour.h"
#include "vcCadTool.h"
#include "tpTestRun.h"

namespace unity_uiJobSetupFormsTest {

namespace {

// Message boxes are answered here instead of shown, because a modal box would stop an offscreen
// test. The texts pile up until a test clears them, so a size check on the list covers each box
// since the last clear.
class QuietShell : public uiQtAppShell {
public:
    std::vector<std::string> texts;
    // Answers with the button the box type marks as its default, so the code under test goes on as
    // if the user had pressed Enter.
    int MessageBox(const std::string& text, const std::string&, unsigned type, void*) override {
        texts.push_back(text);
        return utDefaultButton(type);
    }
};

void Pump() { QCoreApplication::processEvents(); }

// Runs the event loop in short slices until the condition holds. The condition is tested before
// the clock, so one that already holds passes at once. A timeout only returns false, so the caller
// has to wrap the call in an expectation.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        // Timers and queued calls of the forms run only inside this call; sleeping alone would
        // never let a preview timer fire.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Replaces the edit's text by key presses, as a user typing would.
void Type(QLineEdit* edit, const QString& text) {
    // The focus matters beyond the typing: a later test checks that a refused field is the focus
    // widget.
    edit->setFocus();
    edit->selectAll();
    // With the whole text selected, one Backspace empties the field. The events go straight to the
    // widget through sendEvent, so each has been handled when the call returns.
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &erase);
    for (const QChar c : text) {
        // The key code is 0 because the edit inserts the event's text; this lets any character
        // through without a key table.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &key);
    }
}

// Looks among the form's direct children only, so a nested widget with the same number is not
// taken by mistake. A missing control fails the test but still returns null, which a caller that
// dereferences it would not survive.
template <class T>
T* Control(QWidget* form, int id) {
    T* w = form->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Each test gets its own shell, profile file and main frame, but the material block, tool registry
// and position data are process-wide. SetUp and TearDown therefore reset them on both sides of a
// test.
class JobFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These resets come before anything is built, so the frame and the forms do not start from
        // what an earlier test left behind.
        ResetAppWorkingCount();
        ResetAppMaterialBlock();
        ResetRotaryWrap();
        ResetToolpathManager();
        ResetCadToolRegistry();
        ResetJobToolpathPosData();
        // The process id and the test name together keep parallel runs and neighbouring tests from
        // sharing one INI file.
        profilePath = QDir::tempPath().toStdString() + "/tp-jobsetup-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
        // A file left by an interrupted run would otherwise supply stored values to this one.
        std::remove(profilePath.c_str());
        profile = std::make_unique<utIniProfile>(profilePath);
        shell.SetProfile(profile.get());
        docHost.hasCadDoc = true;
        frame = std::make_unique<MainFrame>();
        shell.SetMainWindow(frame.get());
        frame->resize(1200, 800);
        frame->show();
        InstallCommandRouter(*frame);
        uiRegisterJobSetupForms();
        // Keeps the document shell that the registration just installed, because OpenDocument
        // takes it out and has to put the same one back.
        documentShell = &GetDocumentShell();
        frame->SetPaneLayout(false);
        // Posted commands are recorded, not run; the router is called directly.
        uiSetCommandHook([this](int id) { posted.push_back(id); });
        Pump();
    }
    // Takes things down in the order of their dependence: forms first, then the document, the
    // router and the frame they worked on, and last the hooks and the profile.
    void TearDown() override {
        for (CorvaneAppToolbox* box : {frame->StartupToolbox(), frame->DrawingToolbox(), frame->ToolpathToolbox()})
            box->RemoveAllForms();
        doc.reset();
        UninstallCommandRouter();
        // The shell holds a plain pointer to the frame, so it is cleared before the frame is
        // destroyed. The profile below is handled the same way.
        shell.SetMainWindow(nullptr);
        frame.reset();
        uiSetJobSetupHost(nullptr);
        SetDocumentShell(nullptr);
        apSetJobSetupFirstHook(nullptr);
        apSetJobSetupOpenHook(nullptr);
        apSetNewDocumentSetupHook(nullptr);
        apSetExitHook(apExitStep::ToolpathPosData, nullptr);
        shell.SetProfile(nullptr);
        profile.reset();
        // Deleted only after the profile object is gone, so that the object no longer stands on
        // the file.
        std::remove(profilePath.c_str());
        ResetCadToolRegistry();
        vcDesignDocument::ResetCurrent();
        ResetAppMaterialBlock();
        FreeJobToolpathPosData();
    }
    // A document opened as a script would (no new-document form), with a block.
    void OpenDocument(double w, double h, double t, std::int32_t zOrigin = mcMBZOrigin::Z_TOP,
                      gePoint2 origin = {0, 0}) {
        // With no document shell installed, OnNewDocument has nobody to ask for the new-document
        // form. The shell returns right afterwards, so later steps of the test see the usual
        // setup.
        SetDocumentShell(nullptr);
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        SetDocumentShell(documentShell);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(GetAppMaterialBlock().Setup(true, w, h, t, mcMBXYOrigin::BLC, origin, zOrigin));
        Pump();
        // Commands posted while the document opened are dropped, so a test can compare the list
        // with exactly what its own clicks posted.
        posted.clear();
    }
    // The object is handed to the active layer and not deleted here. The returned pointer lets a
    // test watch how the forms move the design, so it must not be used once the document is reset.
    vcCadContour* AddSquare(double x, double y, double side) {
        auto* object = new vcCadContour(vcTest::Square(x, y, side));
        EXPECT_TRUE(doc->GetCadLayerManager().GetActiveLayer()->AddObject(object, true));
        return object;
    }
    // One corner is enough to see a scaling about (0, 0): a square starting at x = 40 that is
    // halved starts at x = 20.
    static gePoint2 FirstPoint(const vcCadContour* c) { return c->GetContour()->GetSpanAt(0)->StartPoint2D(); }
    // Runs the command through the router at once, not by posting it, and returns the toolbox's
    // current form. The result is null when there is no form or one of another type, so callers
    // assert it first.
    SheetForm* JobSetup() {
        uiGetCommandRouter().Execute(32937);
        Pump();
        return qobject_cast<SheetForm*>(frame->DrawingToolbox()->GetCurrentForm());
    }
    // Null means that no material form is current, which is why the tests also use it as the
    // condition for "the form has closed".
    ToolpathPosForm* MaterialForm() const {
        return qobject_cast<ToolpathPosForm*>(frame->ToolpathToolbox()->GetCurrentForm());
    }
    // Works for push buttons, check boxes and radios alike. Qt ignores click() on a disabled
    // button, so a click on one changes nothing and raises no error.
    static void Click(QWidget* form, int id) { Control<QAbstractButton>(form, id)->click(); }

    QuietShell shell;
    // Declared after the shell it refers to, so it is destroyed before it. The document host pair
    // below relies on the same order.
    utScopedAppShell installedShell{shell};
    apRecordingDocumentHost docHost;
    apScopedDocumentHost installedHost{docHost};
    std::string profilePath;
    std::unique_ptr<utIniProfile> profile;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<CorvaneCadDoc> doc;
    // Filled by the command hook from SetUp, in posting order. A test that expects a posted
    // command to have an effect must run that command itself.
    std::vector<int> posted;
    dcDocumentShell* documentShell = nullptr;  // the one uiRegisterJobSetupForms installed
};

}  // namespace

// The command's state and the open form are tied together: opening disables 32937.
TEST_F(JobFormsTest, JobSetupCommandShowsTheFormOnceInTheLeftToolbox) {
    OpenDocument(600, 400, 18);
    EXPECT_TRUE(uiGetCommandRouter().Routes().State(32937).enabled);
    SheetForm* form = JobSetup();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(frame->DrawingToolbox()->GetCurrentFormGroup()->caption, QString("Job Setup"));
    // The drawing panel's group box: white body under a light grey caption band.
    EXPECT_EQ(Control<utXPGroupBox>(form, 1986)->ClientBackground(), QColor(255, 255, 255));
    EXPECT_TRUE(apIsJobSetupOpen());
    EXPECT_FALSE(uiGetCommandRouter().Routes().State(32937).enabled);
    // Calls the command function directly, since the router already reports the command as
    // disabled; this reaches the function's own check.
    uiRunJobSetupCommand();  // refused while open: the same form stays
    EXPECT_EQ(frame->DrawingToolbox()->GetCurrentForm(), form);
    EXPECT_EQ(Control<QLabel>(form, 1071)->text(), QString("mm"));
    EXPECT_EQ(Control<QLineEdit>(form, 1073)->text().toDouble(), 600.0);
    Click(form, 1);
    EXPECT_TRUE(WaitUntil([&] { return !frame->DrawingToolbox()->HasForm(); }, 2000));
    EXPECT_FALSE(apIsJobSetupOpen());
    // Comparing the whole list also proves that OK posted nothing else.
    EXPECT_EQ(posted, std::vector<int>{32800});
    EXPECT_TRUE(shell.texts.empty());
}

// Follows one typed value through its stages: the model notes the typing, the timer starts, and
// only its firing changes the block and the design. Cancel then has to undo a preview that was
// already applied.
TEST_F(JobFormsTest, TypedWidthWithScaleCheckedResizesBlockAndDesignWhenTheTimerFires) {
    OpenDocument(400, 400, 18);
    vcCadContour* square = AddSquare(40, 40, 40);
    SheetForm* form = JobSetup();
    ASSERT_NE(form, nullptr);
    Click(form, 1120);
    ASSERT_TRUE(Control<QCheckBox>(form, 1120)->isChecked());
    Type(Control<QLineEdit>(form, 1073), "200");
    EXPECT_TRUE(form->Model().controls.widthTyped);
    EXPECT_TRUE(form->PreviewTimer().isActive());
    EXPECT_EQ(form->PreviewTimer().interval(), 500);
    EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 400.0);  // not before the timer
    // The limit of 3000 ms is far above the 500 ms interval, so a slow machine does not fail the
    // test.
    ASSERT_TRUE(WaitUntil([&] { return !form->PreviewTimer().isActive(); }, 3000));
    EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 200.0);
    EXPECT_NEAR(FirstPoint(square).x, 20.0, 1e-9);  // min(200/400, 400/400) about (0, 0)

    // A calculator result that is no number ("inf") disables OK and previews nothing.
    Type(Control<QLineEdit>(form, 1073), "171!=");
    // The "=" makes the field calculate: 171! is about 1.24e309, above the largest double of about
    // 1.8e308, so the result is infinite.
    EXPECT_EQ(Control<QLineEdit>(form, 1073)->text(), QString("inf"));
    EXPECT_FALSE(Control<QWidget>(form, 1)->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return !form->PreviewTimer().isActive(); }, 3000));
    // The timer has run again, yet the block keeps the last good width of 200 and does not take
    // the infinite one.
    EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 200.0);

    Click(form, 2);  // Cancel: block and design as they were
    EXPECT_EQ(GetAppMaterialBlock().GetWidth(), 400.0);
    EXPECT_NEAR(FirstPoint(square).x, 40.0, 1e-9);
}

// Switching units touches two things at different times: the form's working block is in inches
// straight after the click, while the design is compared once the timer has run.
TEST_F(JobFormsTest, InchesTurnTheNumbersAndScaleTheDesign) {
    OpenDocument(100, 100, 20);
    vcCadContour* square = AddSquare(10, 10, 20);
    SheetForm* form = JobSetup();
    ASSERT_NE(form, nullptr);
    Click(form, 1075);
    EXPECT_EQ(Control<QLabel>(form, 1071)->text(), QString("inches"));
    // 100 mm times 0.03937007874 gives 3.937007874 inches.
    EXPECT_NEAR(form->Model().Working().GetWidth(), 3.937007874, 1e-12);
    // The field shows a rounded number, so it gets a wider tolerance than the model.
    EXPECT_NEAR(Control<QLineEdit>(form, 1073)->text().toDouble(), 3.937, 0.001);
    // A unit change is previewed after 100 ms, sooner than the 500 ms that typing waits for.
    EXPECT_EQ(form->PreviewTimer().interval(), 100);
    ASSERT_TRUE(WaitUntil([&] { return !form->PreviewTimer().isActive(); }, 3000));
    EXPECT_NEAR(FirstPoint(square).x, 10 * 0.03937007874, 1e-12);
    EXPECT_FALSE(GetAppMaterialBlock().InMM);
}

// The rows cover two readings. A centre Z origin checks the bottom radio but lights neither
// picture. An offset of 0.00005 counts as none while 0.0002 ticks the box, so the limit lies
// between them.
TEST_F(JobFormsTest, OpeningReadsZZeroAndTheOffsetBox) {
    struct Case {
        std::int32_t zOrigin;
        gePoint2 origin;
        bool bottomChecked, topLit, bottomLit, offsetChecked;
    };
    const Case cases[] = {
        {mcMBZOrigin::Z_CENTRE, {0, 0}, true, false, false, false},
        {mcMBZOrigin::Z_TOP, {0, 0.00005}, false, true, false, false},
        {mcMBZOrigin::Z_BOTTOM, {0, 0.0002}, true, false, true, true},
    };
    for (const Case& c : cases) {
        // The origin's y differs in each row, so it is enough to name the failing case.
        SCOPED_TRACE(c.origin.y);
        OpenDocument(100, 50, 20, c.zOrigin, c.origin);
        SheetForm* form = JobSetup();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(Control<QRadioButton>(form, 1049)->isChecked(), c.bottomChecked);
        EXPECT_EQ(form->FindImage(208)->visible, c.topLit);
        EXPECT_EQ(form->FindImage(209)->visible, c.bottomLit);
        EXPECT_EQ(Control<QCheckBox>(form, 1119)->isChecked(), c.offsetChecked);
        Click(form, 1);
        ASSERT_TRUE(WaitUntil([&] { return !frame->DrawingToolbox()->HasForm(); }, 2000));
        // The form has no choice for the centre, so OK stores what the checked radio says: the
        // bottom.
        if (c.zOrigin == mcMBZOrigin::Z_CENTRE) {
            EXPECT_EQ(GetAppMaterialBlock().ZOrigin, mcMBZOrigin::Z_BOTTOM);
        }
        // Frees the old document before the next pass; assigning a new one in OpenDocument would
        // build it while the old one still existed.
        doc.reset();
    }
}

// Cancel is disabled in both passes, but the scaling box 1120 is enabled only for an imported
// file.
TEST_F(JobFormsTest, AFileWithoutMaterialCannotCancelTheJobSetup) {
    OpenDocument(300, 200, 25);
    for (const bool imported : {true, false}) {
        SCOPED_TRACE(imported);
        uiShowJobSetupForFileWithoutMaterial(imported);
        auto* form = qobject_cast<SheetForm*>(frame->DrawingToolbox()->GetCurrentForm());
        ASSERT_NE(form, nullptr);
        EXPECT_FALSE(Control<QWidget>(form, 2)->isEnabled());
        EXPECT_TRUE(Control<QWidget>(form, 1075)->isEnabled());
        EXPECT_EQ(Control<QWidget>(form, 1120)->isEnabled(), imported);
        // The form is dropped without OK or Cancel, leaving the toolbox empty for the second pass.
        frame->DrawingToolbox()->RemoveAllForms();
    }
}

TEST_F(JobFormsTest, NewDocumentCancelLeavesNoMaterialAndClosesWithoutAQuestion) {
    // OpenDocument is not used here, because it removes the document shell and with it the form
    // this test needs.
    doc = std::make_unique<CorvaneCadDoc>();
    doc->OnNewDocument();  // through the document shell: the new-document form
    Pump();
    auto* form = qobject_cast<SheetForm*>(frame->StartupToolbox()->GetCurrentForm());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Model().Options().newDocument);
    EXPECT_FALSE(Control<QWidget>(form, 1118)->isEnabled());
    // Forgets what opening the document posted, so the wait below can end only on a command from
    // Cancel.
    posted.clear();
    Click(form, 2);
    EXPECT_TRUE(WaitUntil([&] { return !posted.empty(); }, 2000));
    EXPECT_FALSE(frame->StartupToolbox()->HasForm());
    EXPECT_FALSE(IsMaterialBlockDefined());
    // An unmodified document gives no reason to ask about saving; the empty list of texts confirms
    // that no question came.
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(shell.texts.empty());
    EXPECT_EQ(posted, std::vector<int>{57602});
}

// The typed sizes go the whole way from the fields through the block into the INI file, where a
// reader independent of the program's own profile code picks them up.
TEST_F(JobFormsTest, NewDocumentOKSavesTheBlockThatPythonsIniParserReads) {
    TP_REQUIRE_PYTHON_MODULE("configparser");
    doc = std::make_unique<CorvaneCadDoc>();
    doc->OnNewDocument();
    Pump();
    auto* form = qobject_cast<SheetForm*>(frame->StartupToolbox()->GetCurrentForm());
    ASSERT_NE(form, nullptr);
    Type(Control<QLineEdit>(form, 1073), "610");
    Type(Control<QLineEdit>(form, 1074), "305");
    Type(Control<QLineEdit>(form, 1050), "18.5");
    // Selects the bottom as Z zero, and the next click the centre as XY origin; both differ from
    // the top and corner setup used by OpenDocument.
    Click(form, 1049);
    Click(form, 1094);
    Click(form, 1);
    // Searches the list instead of comparing it, so other posted commands may stand beside 33250.
    const auto restored = [&] { return std::find(posted.begin(), posted.end(), 33250) != posted.end(); };
    EXPECT_TRUE(WaitUntil(restored, 2000));
    EXPECT_FALSE(frame->StartupToolbox()->HasForm());
    const auto result = tp::testing::RunPython(
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.read(sys.argv[1] if len(sys.argv) > 1 else sys.stdin.readline().strip())\n"
        "s = c['NewFileMaterialBlock']\n"
        "print(s['InMM'], s['ZOrigin'], s['XYOrigin'], float(s['MinX']), float(s['MaxX']), float(s['MinY']),"
        " float(s['MaxY']), float(s['MinZ']), float(s['MaxZ']))\n",
        profilePath + "\n");
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::istringstream out(result.out);
    int inMM = -1, zOrigin = -1, xyOrigin = -1;
    double minX = 0, maxX = 0, minY = 0, maxY = 0, minZ = 0, maxZ = 0;
    ASSERT_TRUE(out >> inMM >> zOrigin >> xyOrigin >> minX >> maxX >> minY >> maxY >> minZ >> maxZ) << result.out;
    EXPECT_EQ(inMM, 1);
    EXPECT_EQ(zOrigin, mcMBZOrigin::Z_BOTTOM);
    EXPECT_EQ(xyOrigin, mcMBXYOrigin::CENTRE);
    // A width of 610 centred on 0 runs from -305 to 305, so the difference gives the size and the
    // sum below gives 0.
    EXPECT_DOUBLE_EQ(maxX - minX, 610.0);
    EXPECT_DOUBLE_EQ(maxY - minY, 305.0);
    EXPECT_DOUBLE_EQ(minX + maxX, 0.0);  // centred on the origin point (0, 0)
    EXPECT_DOUBLE_EQ(minZ, 0.0);
    EXPECT_DOUBLE_EQ(maxZ, 18.5);
}

// OK with a size that gives no value is refused by the field's caption: the
// form stays, the field keeps its text and the block is as it was.
TEST_F(JobFormsTest, JobSetupOKRefusesASizeThatGivesNoValue) {
    // One row is one attempt at OK. An empty message marks an accepted value, and the thickness is
    // checked in each row, also where another field was typed.
    struct Case {
        int field;
        const char* typed;
        const char* message;  // empty: accepted
        double thickness;     // the block's after OK
    };
    // 10^308 still fits in a double, so it is the range check that refuses it and not an overflow.
    // 100001 lies just past the limit, and "2*5" shows that a formula is accepted as 10.
    const Case cases[] = {
        {1050, "abc", "Thickness (Z): \"abc\" is not a number.", 18},
        {1050, "-2", "Thickness (Z): the value must not be negative (-2).", 18},
        {1082, "1+", "X: \"1+\" is not a number.", 18},  // the offset, enabled by its check box
        // Past 100 m: such a block saved, reopened and could not be simulated.
        {1050, "10^308", "Thickness (Z): \"10^308\" is not within 0 to 100000.", 18},
        {1073, "100001", "Width (X): \"100001\" is not within 0 to 100000.", 18},
        {1082, "-200000", "X: \"-200000\" is not within -100000 to 100000.", 18},
        {1050, "2*5", "", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        OpenDocument(600, 400, 18);
        shell.texts.clear();
        SheetForm* form = JobSetup();
        ASSERT_NE(form, nullptr);
        // The offset field can be typed in only after its check box is ticked.
        if (c.field == 1082) Click(form, 1119);
        Type(Control<QLineEdit>(form, c.field), c.typed);
        Click(form, 1);
        Pump();
        EXPECT_EQ(GetAppMaterialBlock().GetThickness(), c.thickness);
        if (*c.message) {
            ASSERT_EQ(shell.texts.size(), 1u);
            EXPECT_EQ(shell.texts[0], c.message);
            EXPECT_EQ(frame->DrawingToolbox()->GetCurrentForm(), form);
            EXPECT_EQ(Control<QLineEdit>(form, c.field)->text(), QString(c.typed));
            EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(form, c.field));
            // A refused form is still open, so it is cancelled here; the wait after the branches
            // then serves both outcomes.
            Click(form, 2);
        } else {
            EXPECT_TRUE(shell.texts.empty());
        }
        EXPECT_TRUE(WaitUntil([&] { return !frame->DrawingToolbox()->HasForm(); }, 2000));
    }
}

// The material setup's OK refuses a thickness that gives no value the same way.
TEST_F(JobFormsTest, MaterialSetupOKRefusesAThicknessThatGivesNoValue) {
    OpenDocument(600, 400, 18);
    // Equal Z limits mean no thickness, which makes the toolpath command open the material setup
    // first.
    GetAppMaterialBlock().Box.MinZ = GetAppMaterialBlock().Box.MaxZ = 0.0;
    apRunToolpathCommand(33067, [](int) {}, true);
    Pump();
    ToolpathPosForm* form = MaterialForm();
    ASSERT_NE(form, nullptr);
    Type(Control<QLineEdit>(form, 1050), "abc");
    Click(form, 1);
    Pump();
    ASSERT_EQ(shell.texts.size(), 1u);
    EXPECT_EQ(shell.texts[0], "Thickness: \"abc\" is not a number.");
    EXPECT_EQ(MaterialForm(), form);
    EXPECT_TRUE(posted.empty());
    // The field calculates 2*9, and the block is expected to be 18 thick at the end.
    Type(Control<QLineEdit>(form, 1050), "2*9");
    // A safe gap or a home point past 100 m is refused by name (it was dropped
    // without a word, and the home Z typed beside it with it).
    Type(Control<QLineEdit>(form, 1045), "40");
    const std::pair<int, const char*> refused[] = {{1046, "Safe Z: \"10^308\" is not within -100000 to 100000."},
                                                   {1043, "X: \"10^308\" is not within -100000 to 100000."}};
    for (const auto& [field, message] : refused) {
        SCOPED_TRACE(message);
        shell.texts.clear();
        // The old text is put back after each refusal, so the next pass has only one bad field and
        // its message is certain to come from that field.
        const QString before = Control<QLineEdit>(form, field)->text();
        Type(Control<QLineEdit>(form, field), "10^308");
        Click(form, 1);
        Pump();
        ASSERT_EQ(shell.texts.size(), 1u);
        EXPECT_EQ(shell.texts[0], message);
        EXPECT_EQ(MaterialForm(), form);
        EXPECT_TRUE(posted.empty());
        Type(Control<QLineEdit>(form, field), before);
    }
    Click(form, 1);
    EXPECT_TRUE(WaitUntil([&] { return !posted.empty(); }, 2000));
    EXPECT_EQ(GetMaterialThickness(), 18.0);
    mcToolpathPosData position;
    GetJobToolpathPosData(position);
    EXPECT_FLOAT_EQ(position.HomeZ, 40) << "the home Z typed beside the refused values";
}

// Safe Z 0 beside Plunge Z 3: the message said the gap was set to its default,
// yet the form held the plunge gap to the typed 0, and the next OK stored the 0
// as every later job's plunge gap.
TEST_F(JobFormsTest, MaterialSetupWithNoSafeGapShowsTheDefaultAndKeepsThePlungeGap) {
    OpenDocument(600, 400, 18);
    ASSERT_TRUE(uiGetCommandRouter().Routes().State(32904).enabled);
    uiGetCommandRouter().Execute(32904);
    Pump();
    ToolpathPosForm* form = MaterialForm();
    ASSERT_NE(form, nullptr);
    // The plunge gap is typed before the safe gap, so the later 0 has the chance to pull it down.
    Type(Control<QLineEdit>(form, 1894), "3");
    Type(Control<QLineEdit>(form, 1046), "0");
    // The first OK only reports and corrects the safe gap; the values are stored by the second OK
    // further down.
    Click(form, 1);
    Pump();
    ASSERT_EQ(MaterialForm(), form) << "the form stays to show the default safe gap";
    EXPECT_EQ(Control<QLineEdit>(form, 1046)->text().toDouble(), 5.0);
    EXPECT_EQ(Control<QLineEdit>(form, 1894)->text().toDouble(), 3.0);
    Click(form, 1);
    EXPECT_TRUE(WaitUntil([&] { return MaterialForm() == nullptr; }, 2000));
    // One text over both clicks shows that the corrected value was accepted without a second
    // message.
    ASSERT_EQ(shell.texts.size(), 1u);
    EXPECT_EQ(shell.texts[0], "The safe Z gap must be greater than zero.\nIt has been set to its default value.");
    EXPECT_EQ(JobToolpathPosData().SafeZGap, 5.0);
    EXPECT_EQ(JobToolpathPosData().StartZGap, 3.0);
    EXPECT_EQ(ProfileGetDouble("Material", "StartZGap", 0), 3.0);
}

TEST_F(JobFormsTest, ToolpathCommandWithoutMaterialOpensMaterialSetupWithItselfPending) {
    OpenDocument(600, 400, 18);
    GetAppMaterialBlock().Box.MinZ = GetAppMaterialBlock().Box.MaxZ = 0.0;  // no thickness
    int shownForm = 0;
    // The callback stands for opening the command's own form, so the counter tells whether the
    // command got past the material check.
    const auto run = [&] { apRunToolpathCommand(33067, [&](int) { ++shownForm; }, true); };
    run();
    Pump();
    ToolpathPosForm* form = MaterialForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Model().pendingCommand, 33067);
    EXPECT_EQ(frame->ToolpathToolbox()->GetCurrentFormGroup()->caption, QString("Material Setup"));
    Type(Control<QLineEdit>(form, 1050), "18");
    EXPECT_EQ(GetMaterialThickness(), 18.0);  // at once
    Click(form, 2);
    EXPECT_TRUE(WaitUntil([&] { return MaterialForm() == nullptr; }, 2000));
    // Cancel takes back the thickness that typing had already applied, and the pending command is
    // dropped with it.
    EXPECT_EQ(GetMaterialThickness(), 0.0);
    EXPECT_TRUE(posted.empty());

    run();
    Pump();
    form = MaterialForm();
    ASSERT_NE(form, nullptr);
    Type(Control<QLineEdit>(form, 1050), "18");
    // A negative gap is taken without its sign: -3 is stored as 3, and no message is shown.
    Type(Control<QLineEdit>(form, 1046), "-3");
    Click(form, 1);
    EXPECT_TRUE(WaitUntil([&] { return !posted.empty(); }, 2000));
    EXPECT_EQ(MaterialForm(), nullptr);
    EXPECT_EQ(posted, std::vector<int>{33067});
    EXPECT_EQ(JobToolpathPosData().SafeZGap, 3.0);
    run();  // the posted command finds the material now
    // A count of 1 after three runs shows that the first two stopped at the material setup.
    EXPECT_EQ(shownForm, 1);
    EXPECT_EQ(shell.texts.size(), 0u);

    // Material Setup itself: the same form, nothing pending.
    uiGetCommandRouter().Execute(32904);
    Pump();
    ASSERT_NE(MaterialForm(), nullptr);
    EXPECT_EQ(MaterialForm()->Model().pendingCommand, 0);
    EXPECT_EQ(Control<QLineEdit>(MaterialForm(), 1046)->text().toDouble(), 3.0);

    // Exit step 5 frees the job's position data.
    EXPECT_TRUE(apRunExitHook(apExitStep::ToolpathPosData));
}

// Stands outside the fixture, so it installs its own shell and host and has to clear the hooks and
// the global block itself.
TEST(Screenshot, JobSetupAndMaterialSetupForms) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    QuietShell shell;
    utScopedAppShell installed(shell);
    apRecordingDocumentHost docHost;
    docHost.hasCadDoc = true;
    apScopedDocumentHost hostInstalled(docHost);
    ResetAppMaterialBlock();
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 600, 400, 18, mcMBXYOrigin::BLC, {0, 0}, mcMBZOrigin::Z_TOP));
    {
        MainFrame frame;
        shell.SetMainWindow(&frame);
        frame.resize(1200, 800);
        frame.show();
        InstallCommandRouter(frame);
        uiRegisterJobSetupForms();
        frame.SetPaneLayout(false);
        // Posted commands are swallowed, so nothing runs behind the two forms while the picture is
        // taken.
        uiSetCommandHook([](int) {});
        uiRunJobSetupCommand();
        uiShowMaterialSetup(0, true);
        frame.ShowToolpathPane(false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame.grab().save(folder + "/job-setup-forms.png"));
        for (CorvaneAppToolbox* box : {frame.DrawingToolbox(), frame.ToolpathToolbox()}) box->RemoveAllForms();
        UninstallCommandRouter();
        // Must come before the closing brace, where the frame is destroyed while the shell lives
        // on.
        shell.SetMainWindow(nullptr);
    }
    uiSetJobSetupHost(nullptr);
    SetDocumentShell(nullptr);
    apSetJobSetupFirstHook(nullptr);
    apSetJobSetupOpenHook(nullptr);
    apSetNewDocumentSetupHook(nullptr);
    ResetAppMaterialBlock();
    FreeJobToolpathPosData();
}

}  // namespace unity_uiJobSetupFormsTest
