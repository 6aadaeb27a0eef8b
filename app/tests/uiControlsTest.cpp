/*
 * Drives the edit fields, file filters and small controls with synthetic Qt events or direct
 * calls, then compares what they show, return and report. Tests that expect a message first
 * install a recording shell, act, and read the text back from shell.Messages(); ClearRecords()
 * between steps keeps each count to one step. The link opener, the save path chooser and the
 * folder picker are static or global hooks, so a check that sets one takes it out again with
 * nullptr. The small controls share one table of lambdas that use the same shell and temporary
 * folder.
 */
#include "CCalcEdit.h"
#include "rsStringTable.h"
#include "uiDocumentWindows.h"
#include "uiFileFilters.h"
#include "uiQtAppShell.h"
#include "utCommonControls.h"
#include "utRecordingShell.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <functional>

namespace unity_uiControlsTest {

namespace {

// Feeds the text one character at a time, so a widget can react in the middle of the string, as
// CCalcEdit does on "=". sendEvent() is synchronous: when this returns, the widget has handled
// every press. No key releases are sent.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // The key code is 0, so the character travels in the event's text alone; a handler that
        // looks at key() would not recognise it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

// Kept at namespace scope so that the opener lambda, which captures nothing, can write it and the
// check can read it afterwards.
QString lastOpened;

}  // namespace

TEST(CalcEditTest, TypingEqualsAtTheEndReplacesTheTextByItsValue) {
    utRecordingShell shell;
    // Declared after the shell it installs: locals are destroyed in reverse order, so the shell
    // outlives its installation.
    utScopedAppShell installed(shell);
    CCalcEdit edit;
    // The foot mark counts twelve: 3' is 36, and 36 + 6 gives 42.
    Type(&edit, "3'+6=");
    EXPECT_EQ(edit.text(), "42");
    edit.clear();
    Type(&edit, "1+2");
    // Puts the cursor behind the "1", so "=" is inserted between "1" and "+2".
    edit.setCursorPosition(1);
    Type(&edit, "=");
    EXPECT_EQ(edit.text(), "1=+2");  // "=" not at the end evaluates nothing
    edit.clear();
    Type(&edit, "5/0=");
    // A failed evaluation leaves the typed text alone, with its "=", and reports exactly one
    // message.
    EXPECT_EQ(edit.text(), "5/0=");
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, "Divizion by zero!");
}

TEST(EditFieldTest, NumbersAreWrittenAndReadWithAPoint) {
    CCalcEdit edit;
    SetEditDouble(&edit, 12.5, true, -1);
    EXPECT_EQ(edit.text(), "12.5");
    // The last argument is 4, yet no zeros are padded on: the field holds "0.02", not "0.0200".
    SetEditDouble(&edit, 0.02, false, 4);
    EXPECT_EQ(edit.text(), "0.02");
    edit.setText("  1.25 ");
    bool trimmed = false;
    // Reading copes with the blanks on both sides and reports them through the flag, which starts
    // false so that true can only come from this call. 1.25 is exact in binary, so comparing with
    // EXPECT_EQ is sound.
    EXPECT_EQ(GetEditDouble(&edit, &trimmed), 1.25);
    EXPECT_TRUE(trimmed);
    TrimEditText(&edit, true);
    EXPECT_EQ(edit.text(), "1.25");
    SetEditInt(&edit, -7);
    EXPECT_EQ(GetEditInt(&edit), -7);
}

// Before a form uses its fields: the first reachable one without a value is
// refused by the name of its caption, brought forward, focused and left as typed.
TEST(EditFieldTest, AcceptEditValuesRefusesTheFirstReachableFieldByItsCaption) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    QWidget form;
    // The message expected below begins "Cut Depth:", so the mnemonic "&" has to go and the
    // caption's own colon must not be doubled.
    auto* depthCaption = new QLabel("&Cut Depth:", &form);
    depthCaption->setGeometry(10, 10, 80, 20);
    auto* depth = new CCalcEdit(&form);
    depth->setGeometry(100, 10, 60, 20);
    // This bound turns -5 into a refusal; ramp gets none and may be negative.
    depth->SetValueBound(flValueBound::NotNegative);
    (new QLabel("mm", &form))->setGeometry(170, 10, 30, 20);  // a units label to the right is no caption
    auto* hidden = new CCalcEdit(&form);
    // "abc" here and in the disabled field would be refused if it were checked, so the final
    // acceptance shows that both fields are passed over.
    hidden->setText("abc");
    hidden->hide();  // not reachable: not checked
    auto* disabled = new CCalcEdit(&form);
    disabled->setText("abc");
    disabled->setEnabled(false);
    auto* tabs = new QTabWidget(&form);
    tabs->addTab(new QWidget, "First");
    auto* page = new QWidget;
    // As the second tab this page is not the current one. Its field is out of sight, but unlike
    // the hidden field it still counts as reachable.
    tabs->addTab(page, "Second");
    (new QLabel("Ramp", page))->setGeometry(0, 0, 40, 20);
    auto* ramp = new CCalcEdit(page);
    ramp->setGeometry(50, 0, 40, 20);
    form.show();

    depth->setText("-5");
    EXPECT_FALSE(AcceptEditValues(&form));
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, "Cut Depth: the value must not be negative (-5).");
    EXPECT_EQ(depth->text(), "-5");
    // The form's own focusWidget() is asked, because it names the focused child even when the
    // window is not the active one.
    EXPECT_EQ(form.focusWidget(), depth);

    shell.ClearRecords();
    // An expression counts as a value, so the check goes on to ramp; reading the field later gives
    // 6.
    depth->setText("2*3");
    ramp->setText("1+");  // on the tab page behind
    EXPECT_FALSE(AcceptEditValues(&form));
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, "Ramp: \"1+\" is not a number.");
    EXPECT_EQ(tabs->currentWidget(), page);
    EXPECT_EQ(form.focusWidget(), ramp);

    shell.ClearRecords();
    ramp->setText("-1.5");  // no bound: signed
    EXPECT_TRUE(AcceptEditValues(&form));
    EXPECT_TRUE(shell.Messages().empty());
    EXPECT_EQ(GetEditDouble(depth), 6);
    EXPECT_EQ(GetEditDouble(ramp), -1.5);
}

// A caption above its field names it too; a field with no caption at all is
// named in words, never by its control id.
TEST(EditFieldTest, AFieldIsNamedByTheCaptionAboveItOrInWords) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    QWidget form;
    (new QLabel("Angle", &form))->setGeometry(10, 10, 80, 16);
    auto* angle = new CCalcEdit(&form);
    // The object name holds the control id, which must not turn up in the message.
    angle->setObjectName("1107");
    angle->setGeometry(10, 30, 60, 20);
    auto* lonely = new CCalcEdit(&form);
    lonely->setObjectName("1108");
    // The label ends at y = 26 and this field starts at 200, too far below for "Angle" to be taken
    // as its caption.
    lonely->setGeometry(10, 200, 60, 20);
    form.show();
    angle->setText("abc");
    EXPECT_FALSE(AcceptEditValues(&form));
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, "Angle: \"abc\" is not a number.");
    shell.ClearRecords();
    angle->setText("90");
    lonely->setText("abc");
    EXPECT_FALSE(AcceptEditValues(&form));
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text, "This field: \"abc\" is not a number.");
}

TEST(FileFilterTest, BothFormsOfTheStringsBecomeQtFilters) {
    struct Case {
        const char* filter;
        QStringList expected;
    };
    // In the bar form names and patterns alternate, and one or two bars end the list. Patterns
    // separated by ";" are joined by blanks inside the brackets, so "Pictures|*.png;*.jpg|" gives
    // "Pictures (*.png *.jpg)", and "*.*" becomes "*". Strings already separated by ";;" are only
    // split, and an empty string gives an empty list.
    const Case cases[] = {
        {"Tapercut Pro Files (*.ktp)|*.ktp|All Files (*.*)|*.*||", {"Tapercut Pro Files (*.ktp)", "All Files (*)"}},
        {"Pictures|*.png;*.jpg|", {"Pictures (*.png *.jpg)"}},
        {"Old (*.a)|*.a;*.b||", {"Old (*.a *.b)"}},  // Qt filters by the brackets: they must hold the patterns
        {"DXF Files (*.dxf);;All Files (*)", {"DXF Files (*.dxf)", "All Files (*)"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(uiFileDialogFilters(c.filter), c.expected);
    }
}

// DXF drawings open as documents, yet File > Open offered no DXF type.
TEST(FileFilterTest, TheOpenDialogOffersDxfDrawings) {
    const QStringList filters = uiFileDialogFilters(rsGetString(210));
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.front().contains("*.ktp") && filters.front().contains("*.dxf")) << filters.front().toStdString();
}

// The Save dialog showed the framework's raw "...|*.ktp|...||" string.
TEST(FileFilterTest, TheSaveDialogOffersTheDocumentTypesWithoutSeparators) {
    uiSetSavePathChooser(nullptr);
    QStringList offered;
    // ChooseSavePath() blocks in the dialog's own event loop, so the timer is started beforehand.
    // It fires inside that loop, copies the filters and rejects the dialog, which lets the call
    // return false.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        offered = dialog->nameFilters();
        dialog->reject();
    });
    std::string chosen;
    EXPECT_FALSE(uiGetAppDocumentShell().ChooseSavePath("/tmp/x.ktp", "ktp",
                                                        "Tapercut Pro Files (*.ktp)|*.ktp|All Files (*.*)|*.*||", chosen));
    EXPECT_EQ(offered, (QStringList{"Tapercut Pro Files (*.ktp)", "All Files (*)"}));
}

TEST(CommonControlsTest, EdgeCases) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    QTemporaryDir temp;
    const struct {
        const char* name;
        std::function<void()> check;
    } table[] = {
        {"a link without URL opens its own text; one without text shows its URL",
         [] {
             utHyperLink own("https://example.org/own");
             EXPECT_EQ(own.GetURL(), "https://example.org/own");
             utHyperLink bare(QString(), "https://example.org/bare");
             EXPECT_EQ(bare.text(), "https://example.org/bare");
             // The opener is static and serves every link, so it is reset at the end of this
             // check.
             utHyperLink::SetOpenerForTests([](const QString& u) {
                 lastOpened = u;
                 return true;
             });
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(&own, &release);
             EXPECT_EQ(lastOpened, "https://example.org/own");
             EXPECT_TRUE(own.IsVisited());
             EXPECT_EQ(own.CurrentColour(), QColor(utHyperLink::kVisitedColour));
             utHyperLink::SetOpenerForTests(nullptr);
         }},
        {"failures are reported with their code's text",
         [&] {
             shell.ClearRecords();
             utHyperLink::ReportError(26);
             utHyperLink::SetOpenerForTests([](const QString&) { return false; });
             EXPECT_EQ(utHyperLink::GotoURL("https://example.org"), 31);
             // The installed opener fails, which gave 31 above; 2 shows that a missing local file
             // is told apart from an opener that refuses.
             EXPECT_EQ(utHyperLink::GotoURL(temp.path() + "/missing.pdf"), 2);
             utHyperLink::SetOpenerForTests(nullptr);
             // Only ReportError() adds a message; the two failed GotoURL() calls just return their
             // codes.
             ASSERT_EQ(shell.Messages().size(), 1u);
             EXPECT_EQ(shell.Messages()[0].text, "Unable to open hyperlink:\n\nA sharing violation occurred. ");
             EXPECT_EQ(utHyperLink::ErrorText(99), "Unknown Error (99) occurred.");
         }},
        {"a window-style group box without caption is framed 6 pixels lower and has no title band",
         [] {
             utXPGroupBox box;
             box.resize(100, 60);
             box.SetStyle(1);
             const auto empty = box.ComputeLayout();
             // With a title the frame starts at 1, as checked below; without one it starts 6
             // lower, at 7.
             EXPECT_EQ(empty.frame.top(), 1 + 6);
             EXPECT_FALSE(empty.titleBand);
             EXPECT_TRUE(empty.caption.isEmpty());
             box.setTitle("Tool");
             const auto titled = box.ComputeLayout();
             EXPECT_EQ(titled.frame.top(), 1);
             EXPECT_TRUE(titled.titleBand);
             EXPECT_EQ(titled.caption.left(), 3);
             box.SetAlignment(7);  // unknown: left
             EXPECT_EQ(box.ComputeLayout().caption.left(), 3);
         }},
        {"a click in the middle of a slider jumps near 50 and notifies track, then position",
         [] {
             utNiceSlider slider(Qt::Horizontal);
             slider.setRange(0, 100);
             slider.resize(210, 20);
             std::vector<int> codes;
             QObject::connect(&slider, &utNiceSlider::ThumbNotify, [&](int code, int) { codes.push_back(code); });
             const QPointF middle(105, 10);
             QMouseEvent press(QEvent::MouseButtonPress, middle, middle, Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QApplication::sendEvent(&slider, &press);
             // 105 is half of the width of 210, hence half of the range 0 to 100; the tolerance of
             // 2 leaves room for the handle and rounding.
             EXPECT_NEAR(slider.value(), 50, 2);
             QMouseEvent release(QEvent::MouseButtonRelease, middle, middle, Qt::LeftButton, Qt::NoButton,
                                 Qt::NoModifier);
             QApplication::sendEvent(&slider, &release);
             // Two entries are needed for front() and back() to be different notifications; more
             // track codes may come between them.
             ASSERT_GE(codes.size(), 2u);
             EXPECT_EQ(codes.front(), utNiceSlider::TB_THUMBTRACK);
             EXPECT_EQ(codes.back(), utNiceSlider::TB_THUMBPOSITION);
         }},
        {"a folder loses one trailing slash, a lone slash stays, a missing one is refused",
         [&] {
             // The shell is shared by the whole table and still holds the hyperlink message, which
             // would spoil the count of one below.
             shell.ClearRecords();
             QWidget parent;
             auto* folder = new CGetFolderControl(&parent);
             folder->setGeometry(10, 10, 200, 20);
             ASSERT_TRUE(folder->AddButton());
             // 10 + 200 = 210 is the first column past the field, so 211 leaves one column free.
             EXPECT_EQ(folder->Button()->geometry().left(), 211);  // one pixel right of the field
             folder->SetFolder("/data/");
             EXPECT_EQ(folder->text(), "/data");
             folder->setText("/");
             EXPECT_EQ(folder->GetFolder(), "/");
             folder->SetFlags(CGetFolderControl::kMustExist);
             folder->setText(temp.path() + "/nowhere/");
             EXPECT_FALSE(folder->Validate());
             ASSERT_EQ(shell.Messages().size(), 1u);
             EXPECT_EQ(shell.Messages()[0].text, "The folder does not exist.\nChoose an existing folder.");
             folder->setText(temp.path() + "/");
             EXPECT_TRUE(folder->Validate());
             // The picker hands its choice back through the reference and returns true for
             // "chosen". click() runs it synchronously, so it can be removed on the next line.
             CChooseDirDlg::SetPickerForTests([](const QString&, const QString&, QString& f) {
                 f = "/chosen";
                 return true;
             });
             folder->Button()->click();
             CChooseDirDlg::SetPickerForTests(nullptr);
             EXPECT_EQ(folder->text(), "/chosen");
         }},
        {"notes closed with OK without typing are not modified",
         [] {
             uiNotesDialog dialog("Job notes", QRect(10, 10, 300, 200));
             dialog.accept();
             EXPECT_FALSE(dialog.modified);
             uiNotesDialog typed("Job notes", QRect());
             typed.NotesEdit()->appendPlainText("more");
             typed.accept();
             EXPECT_TRUE(typed.modified);
             EXPECT_EQ(typed.notes, "Job notes\nmore");
         }},
        {"the all-keys edit keeps Enter, Escape and Tab",
         [] {
             uiAllKeysDialogEdit edit;
             for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Tab}) {
                 QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
                 QApplication::sendEvent(&edit, &e);
                 // QWidget's default key handler ignores a press, which would pass it on to the
                 // parent dialog; an accepted event stays with the edit.
                 EXPECT_TRUE(e.isAccepted()) << key;
             }
         }},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

}  // namespace unity_uiControlsTest
