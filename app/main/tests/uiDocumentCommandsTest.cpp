// The open document in the running program: File > New, Save As, Close and the
// recent list by command id, over the real document library, with the save
// dialog and the message boxes answered.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apAppDefaults.h"
#include "apRecentFiles.h"
#include "apWindowLayout.h"
#include "tpTestSupport.h"
#include "uiCommandRouter.h"
#include "apDocumentForms.h"
#include "uiDocumentForms.h"
#include "uiDocumentWindows.h"
#include "uiLayerManagementDialog.h"
#include "uiToolpathManagementDialog.h"
#include "uiTransformForms.h"
#include "utCommonControls.h"
#include "utTaskPanelDlg.h"
#include "uiViewFrames.h"
#include "uiQtClipboard.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "tpTestRun.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>

namespace unity_uiDocumentCommandsTest {

namespace fs = std::filesystem;

namespace {

CorvaneApp& App() { return *CorvaneApp::Get(); }

// Answers every message box that comes up with `button` (OK where it has no
// such button) and keeps the texts. The offscreen platform has no OpenGL, so
// the posted 32917 reports that it made no 3D view: that box is answered and
// not kept.
class Answerer {
public:
    Answerer() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            const std::string text = box->text().toStdString();
            if (text.rfind("Create3dView", 0) != 0) texts.push_back(text);
            QAbstractButton* b = box->button(button);
            if (!b) b = box->button(QMessageBox::Ok);
            if (b) b->click();
        });
        timer_.start();
    }
    QMessageBox::StandardButton button = QMessageBox::Ok;
    std::vector<std::string> texts;

private:
    QTimer timer_;
};

class DocumentCommands : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-doccmd-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        frame = std::make_unique<MainFrame>();
        App().SetMainWindow(frame.get());
        InstallCommandRouter(*frame);
        uiGetAppDocumentShell().resetAfterDocument = [] { App().OnDocumentDestroyed(); };
        ASSERT_TRUE(uiInstallDocumentHost());
        uiSetSavePathChooser([this](const std::string&) { return savePath; });
        for (const std::string& path : apRecentFiles()) apRemoveRecentFile(path);
    }
    void TearDown() override {
        // What a test put on the system clipboard (a copied vector, another
        // program's bytes under the vector format) goes with it: a later test of
        // the process would find Paste enabled.
        QGuiApplication::clipboard()->clear();
        // Some tests replace the move form's maker: the start-up one comes back.
        uiRegisterTransformForms();
        uiRemoveDocumentHost();
        uiSetSavePathChooser(nullptr);
        uiGetAppDocumentShell().resetAfterDocument = nullptr;
        UninstallCommandRouter();
        App().SetMainWindow(nullptr);
        frame.reset();
        fs::remove_all(folder);
    }
    void Run(int command) {
        uiGetCommandRouter().Execute(command);
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    }
    // File > New, and the job setup form it shows taken away as its OK would
    // (while it is open, Save and Save As are disabled).
    void NewDocument() {
        Run(57600);
        frame->StartupToolbox()->RemoveAllForms();
    }
    CorvaneCadDoc* Doc() const { return uiGetCadDocumentHost()->GetDocument(); }
    int DesignFrames() const {
        int n = 0;
        for (QMdiSubWindow* w : frame->MdiClient()->subWindowList())
            if (auto* child = qobject_cast<ChildFrame*>(w); child && child->GetKind() == ChildFrame::Kind::Design2d)
                ++n;
        return n;
    }

    fs::path folder;
    std::string savePath;
    std::unique_ptr<MainFrame> frame;
    Answerer boxes;
};

TEST_F(DocumentCommands, NewMakesAnUntitledDocumentWithItsDesignFrame) {
    Run(57600);
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetTitle(), "Untitled");
    ASSERT_EQ(DesignFrames(), 1);
    EXPECT_TRUE(frame->MdiClient()->FindFrame(ChildFrame::Kind::Design2d)->windowTitle().startsWith("Untitled"));
    vcCadLayerManager& layers = Doc()->GetCadLayerManager();
    EXPECT_EQ(layers.GetCount(), 2);
    EXPECT_EQ(layers.GetActiveLayer()->GetName(), "Layer 1");
    EXPECT_NE(layers.GetReservedLayer(false), nullptr);
    // A second New on an unmodified document: no question, still one frame.
    Run(57600);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(DesignFrames(), 1);
}

TEST_F(DocumentCommands, SaveAsWritesTheFileAndHeadsTheRecentList) {
    TP_REQUIRE_PYTHON_MODULE("olefile");
    NewDocument();
    savePath = (folder / "Schild für Müller.ktp").string();
    Run(57604);
    ASSERT_TRUE(fs::exists(savePath));
    EXPECT_EQ(apRecentFile(0), savePath);
    EXPECT_EQ(Doc()->GetTitle(), "Schild für Müller");
    const tp::testing::ProcessResult listed = tp::testing::RunPython(
        "import olefile,sys\n"
        "f=olefile.OleFileIO(sys.stdin.read())\n"
        "print(sorted('/'.join(e) for e in f.listdir()))\n",
        savePath);
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find("VectorData/2dDataV2"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("VersionData/Version"), std::string::npos) << listed.out;

    // Closed, then reopened through recent entry 1.
    Run(57602);
    EXPECT_EQ(Doc(), nullptr);
    EXPECT_EQ(DesignFrames(), 0);
    Run(57616);
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetPathName(), savePath);
    EXPECT_EQ(DesignFrames(), 1);
}

// A modified document closed by 57602: Cancel keeps it, No closes it unsaved,
// Yes saves it and closes.
TEST_F(DocumentCommands, CloseAsksOnceAndActsOnTheAnswer) {
    const struct {
        QMessageBox::StandardButton button;
        bool open;
        bool saved;
    } cases[] = {{QMessageBox::Cancel, true, false}, {QMessageBox::No, false, false}, {QMessageBox::Yes, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Run(57600);
        Doc()->SetModifiedFlag(true);
        savePath = (folder / "closing.ktp").string();
        fs::remove(savePath);
        boxes.button = c.button;
        boxes.texts.clear();
        Run(57602);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"Save changes to Untitled?"});
        EXPECT_EQ(Doc() != nullptr, c.open);
        EXPECT_EQ(DesignFrames(), c.open ? 1 : 0);
        EXPECT_EQ(fs::exists(savePath), c.saved);
        uiGetCadDocumentHost()->DestroyDocument();
    }
}

TEST_F(DocumentCommands, ClosingTheDesignFrameOrTheMainWindowAsksOnce) {
    Run(57600);
    Doc()->SetModifiedFlag(true);
    boxes.button = QMessageBox::Cancel;
    frame->MdiClient()->FindFrame(ChildFrame::Kind::Design2d)->close();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(Doc(), nullptr);
    EXPECT_EQ(DesignFrames(), 1);

    boxes.button = QMessageBox::No;
    boxes.texts.clear();
    EXPECT_TRUE(frame->close());
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(Doc(), nullptr);
}

TEST_F(DocumentCommands, ARemovedFilesRecentEntryLeavesTheListAndNoDocument) {
    NewDocument();
    savePath = (folder / "gone.ktp").string();
    Run(57604);
    Run(57602);
    fs::remove(savePath);
    boxes.texts.clear();
    Run(57616);
    EXPECT_EQ(Doc(), nullptr);
    EXPECT_EQ(boxes.texts.size(), 1u);  // the open's own message
    EXPECT_TRUE(apRecentFiles().empty());
}

// The document's clipboard seam, once installed, is the system's: bytes set
// through it are on QClipboard under Qt's spelling of the named format, and
// what another program put there comes back through it.
TEST_F(DocumentCommands, TheInstalledClipboardIsTheSystemsUnderTheNamedFormat) {
    const QString mime = "application/x-qt-windows-mime;value=\"CorvaneVectorDataV3\"";
    EXPECT_EQ(uiQtClipboard::MimeType(kVectorDataFormat), mime);
    dcClipboard* clipboard = GetClipboard();
    ASSERT_NE(clipboard, nullptr);
    ASSERT_TRUE(clipboard->Open());
    EXPECT_FALSE(clipboard->Open());  // already open
    ASSERT_TRUE(clipboard->SetData(kVectorDataFormat, {2, 0, 0, 0, 0, 1, 0xFF}));
    clipboard->Close();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->data(mime), QByteArray("\x02\x00\x00\x00\x00\x01\xFF", 7));

    auto* foreign = new QMimeData;
    foreign->setData(mime, QByteArray("abc"));
    foreign->setText("plain words");
    QGuiApplication::clipboard()->setMimeData(foreign);
    EXPECT_TRUE(clipboard->HasData(kVectorDataFormat));
    EXPECT_FALSE(clipboard->HasData("SomethingElse"));
    EXPECT_EQ(clipboard->GetText(), "plain words");
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(clipboard->GetData(kVectorDataFormat, bytes));  // not open
    ASSERT_TRUE(clipboard->Open());
    ASSERT_TRUE(clipboard->GetData(kVectorDataFormat, bytes));
    clipboard->Close();
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

// Copy, File > New, Paste: a selected vector travels through the system
// clipboard into the next document, where it lands on the active layer.
TEST_F(DocumentCommands, ACopiedVectorPastesIntoTheNextDocument) {
    NewDocument();
    ASSERT_NE(Doc()->GetCadView(), nullptr);  // the design view copies and pastes
    auto* square = new vcCadContour(vcTest::Square(5, 5, 20));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    Doc()->GetSelection()->Add(square, true, false);
    Run(57634);
    Doc()->SetModifiedFlag(false);
    Run(57602);
    ASSERT_EQ(Doc(), nullptr);
    NewDocument();
    EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), 0);
    Run(57637);
    ASSERT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), 1);
    int pasted = 0;
    Doc()->GetSelection()->ForEach([&](vcCadObject* o) { pasted += dynamic_cast<vcCadContour*>(o) != nullptr; });
    EXPECT_EQ(pasted, 1);
    Doc()->SetModifiedFlag(false);
    Run(57602);
}

// A form row is disabled until its library registers a maker; then the command
// shows the form in its toolbox and, for a row that says so, marks the
// document modified.
TEST_F(DocumentCommands, AFormRowOpensItsRegisteredForm) {
    ASSERT_EQ(apDocumentFormRows().size(), 25u);
    NewDocument();
    uiRegisterDocumentForm(32925, nullptr);  // the move form registers itself at start-up
    EXPECT_FALSE(uiGetCommandRouter().Routes().State(32925).enabled);
    // The form is started once it is in its toolbox (its tool comes up then).
    struct CountingForm : utTaskPanelDlg {
        CountingForm(int* started) : utTaskPanelDlg(nullptr, 230), started_(started) {}
        bool OnInitDialog() override {
            ++*started_;
            return utTaskPanelDlg::OnInitDialog();
        }
        int* started_;
    };
    int made = 0, started = 0;
    ASSERT_TRUE(uiRegisterDocumentForm(32925, [&made, &started](CorvaneCadDoc&, int command, int) {
        ++made;
        EXPECT_EQ(command, 32925);
        return std::make_unique<CountingForm>(&started);
    }));
    EXPECT_FALSE(uiRegisterDocumentForm(12345, nullptr));
    EXPECT_TRUE(uiGetCommandRouter().Routes().State(32925).enabled);
    ASSERT_FALSE(Doc()->IsModified());
    Run(32925);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(started, 1);
    ASSERT_NE(frame->GetFormToolbox(), nullptr);
    EXPECT_TRUE(frame->GetFormToolbox()->HasForm());
    EXPECT_TRUE(Doc()->IsModified());
    uiRegisterDocumentForm(32925, nullptr);
    EXPECT_FALSE(uiGetCommandRouter().Routes().State(32925).enabled);
}

// A form that replaces the others makes its toolbox drop them first: the edit
// toolbox hides its pages; one that does not leaves them.
TEST_F(DocumentCommands, AFormThatReplacesTheOthersHidesTheEditToolboxPages) {
    NewDocument();
    CorvaneAppToolbox* toolbox = frame->GetFormToolbox();
    ASSERT_NE(toolbox, nullptr);
    if (toolbox->HasNoPages()) frame->BuildDrawingToolboxPages();
    ASSERT_FALSE(toolbox->HasNoPages());
    bool replaces = false;
    ASSERT_TRUE(uiRegisterDocumentForm(32925, [&replaces](CorvaneCadDoc&, int, int) {
        auto form = std::make_unique<utTaskPanelDlg>(nullptr, 230);
        form->replacesOtherForms = replaces;
        return form;
    }));
    const auto visiblePages = [toolbox] {
        int n = 0;
        for (const auto& page : toolbox->Pages()) n += page->group->visible ? 1 : 0;
        return n;
    };
    const int before = visiblePages();
    ASSERT_GT(before, 0);
    Run(32925);
    EXPECT_EQ(visiblePages(), before);
    replaces = true;
    Run(32925);
    EXPECT_EQ(visiblePages(), 0);
    EXPECT_TRUE(toolbox->HasForm());
    uiRegisterDocumentForm(32925, nullptr);
}

// Closing keeps the window layout of a registered floating window and of the
// design frame; restoring gives the window its placement back.
TEST_F(DocumentCommands, CloseKeepsTheWindowLayoutOfARegisteredWindow) {
    const bool dialogs = GetWindowPreserveDialogLayout(), views = GetWindowPreserveViewLayout();
    SetWindowPreserveDialogLayout(true);
    SetWindowPreserveViewLayout(true);
    std::vector<std::string> restored;
    apRegisterLayoutWindow(kLayerWindowLayoutName, {[](vwmState& s) {
                                                        s.visible = true;
                                                        s.rect = {10, 20, 310, 420};
                                                        return true;
                                                    },
                                                    [&restored](const vwmState& s) {
                                                        restored.push_back(q3dFormatRect(s.rect));
                                                    }});
    NewDocument();
    Run(57602);  // unmodified: closes without a question
    EXPECT_EQ(Doc(), nullptr);
    const vwmState* layer = GetWindowStateList().FindState(kLayerWindowLayoutName);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(vwmFormatState(*layer), "1|LayerManagementDialog|1|1|0|10 20 310 420|");
    EXPECT_NE(GetWindowStateList().FindState(kDesignViewLayoutName), nullptr);
    EXPECT_NE(GetWindowStateList().FindState(kMainWindowLayoutName), nullptr);
    NewDocument();
    uiGetCadDocumentHost()->RestoreWindowStates();
    EXPECT_EQ(restored, (std::vector<std::string>{"10 20 310 420"}));
    // The program's own layer window again, as start-up registered it.
    uiRegisterFloatingLayoutWindow(kLayerWindowLayoutName, &SaveLayerManagementPlacement,
                                   &RestoreLayerManagementPlacement);
    SetWindowPreserveDialogLayout(dialogs);
    SetWindowPreserveViewLayout(views);
}

// The program's floating windows are in the layout as start-up registered them:
// the layer window shown at a place is stored so, and comes back there.
TEST_F(DocumentCommands, TheLayerWindowKeepsItsPlaceThroughTheDocumentsLayout) {
    const bool dialogs = GetWindowPreserveDialogLayout();
    SetWindowPreserveDialogLayout(true);
    NewDocument();
    const QRect placed(40, 50, 260, 420);
    RestoreLayerManagementPlacement({true, true, placed});
    Run(57602);
    const vwmState* layer = GetWindowStateList().FindState(kLayerWindowLayoutName);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->visible);
    EXPECT_EQ(layer->rect, (q3dRect{40, 50, 300, 470}));
    RestoreLayerManagementPlacement({true, false, QRect(0, 0, 200, 400)});
    NewDocument();
    uiGetCadDocumentHost()->RestoreWindowStates();
    const uiLayerWindowPlacement back = SaveLayerManagementPlacement();
    EXPECT_TRUE(back.visible);
    EXPECT_EQ(back.rect, placed);
    RestoreLayerManagementPlacement({true, false, placed});
    Run(57602);
    SetWindowPreserveDialogLayout(dialogs);
}

// The notes: an unchanged text leaves the document unmodified, a changed one
// (of any length) is stored and marks it; the rectangle is kept both times.
TEST_F(DocumentCommands, NotesAreStoredOnlyWhenChanged) {
    NewDocument();
    ASSERT_FALSE(Doc()->IsModified());
    const auto answerNotes = [](const QString& text) {
        QTimer::singleShot(20, [text] {
            auto* dialog = qobject_cast<uiNotesDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            if (!text.isNull()) dialog->NotesEdit()->setPlainText(text);
            dialog->accept();
        });
    };
    answerNotes(QString());
    Run(33255);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_FALSE(Doc()->GetNotesRect().IsEmpty());
    const QString longText(70000, QChar('n'));
    answerNotes(longText);
    Run(33255);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetNotes(), longText.toStdString());
}

// Under xvfb-run only (the TapercutScreenshot test): the main window after
// File > New, kept as a picture for a person to look at. The suite's other
// test is a plain TEST, so this one drives the fixture itself.
class OnDisplayRun : public DocumentCommands {
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Finish() { TearDown(); }
    MainFrame& Frame() { return *frame; }
    void New() { NewDocument(); }
    CorvaneCadDoc* Document() const { return Doc(); }
    int Frames() const { return DesignFrames(); }
};

TEST(TapercutOnDisplay, NewDocument) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run (TP_SCREENSHOTS=1)";
    const fs::path shot = fs::path(TP_ARTIFACT_DIR) / "tapercut-new-document.png";
    fs::create_directories(shot.parent_path());
    fs::remove(shot);
    OnDisplayRun run;
    run.Start();
    MainFrame& frame = run.Frame();
    frame.resize(1024, 768);
    frame.show();
    run.New();
    EXPECT_NE(run.Document(), nullptr);
    EXPECT_EQ(run.Frames(), 1);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(frame.grab().save(QString::fromStdString(shot.string()), "PNG"));
    const QImage image(QString::fromStdString(shot.string()));
    EXPECT_FALSE(image.isNull()) << shot;
    // A window that painted nothing would be one colour.
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 7)
        for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_TRUE(varied);
    frame.hide();
    run.Finish();
}

}  // namespace

}  // namespace unity_uiDocumentCommandsTest
