// The layer window and the layer bar offscreen, by control id, over a real
// document: clicks, the modal new and delete dialogs, and both windows following
// changes made in the other, by undo and by a Lua script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "../core/tests/uiLayerTestSupport.h"
#include "CorvaneScriptInterface.h"
#include "MainFrame.h"
#include "lbBind.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"
#include "rsStringTable.h"
#include "uiLayerDialogs.h"
#include "uiLayerManagementDialog.h"
#include "uiLayerSelection.h"
#include "uiLayerWidgets.h"
#include "tpTestRun.h"

namespace unity_uiLayerWindowsTest {

namespace {

// Document that the Lua function below hands out. It is set only around the script run in one
// test; while it is null, the function returns a null layer manager.
CorvaneCadDoc* scriptDocument = nullptr;

// The module is a namespace-scope object, so it is constructed before the tests run. Its function
// reads scriptDocument at each call, which lets a test choose the document later.
const luaScriptModule layerWindowsModule(u"uiLayerWindowsTestModule", [](lua_State* L) {
    lbFunction(L, "GetDocumentLayers",
               [] { return scriptDocument ? &scriptDocument->GetCadLayerManager() : nullptr; });
    return true;
});

// Finds a child by object name and by type W, at any depth. A miss is recorded but does not end
// the test, and null is returned, so a caller that dereferences the result at once relies on the
// control being there.
template <class W>
W* Control(QWidget& form, int id) {
    W* w = form.findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Runs `act` on the next modal dialog once it is shown.
void OnNextModal(std::function<void(QWidget&)> act) {
    // A modal dialog blocks the click that opens it, so the action must be queued before that
    // click. The zero timer fires once the dialog's own event loop runs, and `act` has to close
    // the dialog or the click never returns. A failed ASSERT here leaves only this lambda.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(*modal);
    });
}

// Starts each test with the layers Cuts, Engraving and Photo, in that order and with Cuts active,
// so that row numbers 0 to 2 in the tests stand for these names.
class LayerWindowsTest : public uiLayerTest::LayerDocumentTest {
protected:
    void SetUp() override {
        LayerDocumentTest::SetUp();
        MakeLayers({"Cuts", "Engraving", "Photo"});
        Layers().SetActiveLayer(Layer("Cuts"));
    }
    void TearDown() override {
        // Windows opened through the toggle and show functions live on the heap and outlast the
        // test body. They are deleted before the base class tears down, so they don't outlive the
        // layers they show; deleting null does nothing.
        delete uiLayerManagementDialog::Instance();
        delete uiLayerSelection::Instance();
        LayerDocumentTest::TearDown();
    }
    QStringList Rows(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    QStringList Entries(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
};

}  // namespace

// Checks that the window's controls act on the layers directly: choosing a row activates its
// layer, and the row's check box sets visibility.
TEST_F(LayerWindowsTest, RowsSelectionAndCheckBoxes) {
    uiLayerManagementDialog window(&Layers());
    QListWidget* list = Control<QListWidget>(window, 1190);
    EXPECT_EQ(Rows(list), (QStringList{"Cuts", "Engraving", "Photo"}));
    EXPECT_EQ(window.SelectedLayer(), Layer("Cuts"));
    EXPECT_EQ(Control<QLineEdit>(window, 1408)->text(), "Cuts");
    EXPECT_FALSE(Control<QPushButton>(window, 1024)->isEnabled());  // the top row
    EXPECT_TRUE(Control<QPushButton>(window, 1025)->isEnabled());

    // Clearing the flag first means that the modified state seen below can come only from the
    // change of row.
    doc->SetModifiedFlag(false);
    list->setCurrentRow(1);
    EXPECT_EQ(Layers().GetActiveLayer(), Layer("Engraving"));
    EXPECT_TRUE(doc->IsModified());

    // The square has to be selected while its layer is still visible; hiding the layer must then
    // drop it from the selection.
    vcCadContour* selected = AddSquare(Layer("Photo"), 0);
    doc->GetSelection()->Add(selected, true, false);
    list->item(2)->setCheckState(Qt::Unchecked);  // the row's check box
    EXPECT_FALSE(Layer("Photo")->IsVisible());
    EXPECT_FALSE(doc->GetSelection()->IsMember(selected));
    // Two of the three layers are still visible, so the box for all layers shows the partial
    // state.
    EXPECT_EQ(Control<QCheckBox>(window, 1001)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);

    Control<QCheckBox>(window, 1404)->click();  // lock the selected layer
    EXPECT_TRUE(Layer("Engraving")->IsLocked());
    // Activating, hiding and locking change the document but leave no undo step.
    EXPECT_EQ(doc->GetUndoManager()->GetUndoCount(), 0);
}

// The window has no parent for the window manager to place it by: it opens over
// the main window's middle, not at the screen's corner over the menus, and stays
// where the user moved it when shown again.
TEST_F(LayerWindowsTest, OpensCentredOnTheMainWindowAndKeepsItsPlaceAfterwards) {
    MainFrame frame;
    frame.setGeometry(300, 250, 700, 500);
    frame.show();
    ShowLayerManagementDialog(&Layers(), true, nullptr);
    uiLayerManagementDialog* window = uiLayerManagementDialog::Instance();
    ASSERT_TRUE(window && window->isVisible());
    // Compares the centres of the two frames, not their corners, since the sizes differ. Up to 4
    // pixels, horizontal and vertical added together, are allowed for rounding.
    const QPoint offset = window->frameGeometry().center() - frame.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
    // The window is moved while hidden, so showing it again would reveal any second centring: it
    // must still be at 20, 30.
    window->hide();
    window->move(20, 30);
    ShowLayerManagementDialog(&Layers(), true, nullptr);
    EXPECT_EQ(window->pos(), QPoint(20, 30));
}

TEST_F(LayerWindowsTest, WindowAndBarControlsCarryTheirPictures) {
    // One hidden and one locked layer give the bar's three entries different states to draw:
    // plain, hidden and locked.
    Layer("Engraving")->SetVisible(false);
    Layer("Photo")->SetLocked(true);
    uiLayerManagementDialog window(&Layers());
    uiLayerSelection bar(&Layers());
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    // Each row pairs a control id with the id of the picture its icon must match pixel for pixel
    // at 16 by 16. Control 1406 exists in both windows, hence the owner column.
    const struct {
        QWidget* owner;
        int control, picture;
    } cases[] = {{&window, 1024, 218}, {&window, 1025, 217}, {&window, 1000, 419}, {&window, 1404, 418},
                 {&window, 1406, 415}, {&window, 1405, 417}, {&bar, 1406, 415},    {&bar, 1418, 423}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " " << c.picture);
        const QAbstractButton* button = Control<QAbstractButton>(*c.owner, c.control);
        ASSERT_NE(button, nullptr);
        const QImage expected = uiLoadPicture(c.picture, 16).toImage();
        // Two null images compare equal, so without this check a picture missing on both sides
        // would pass.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(image(button->icon()), expected);
    }
    // The arrows are pictures alone; what they did stays in their tooltips.
    EXPECT_TRUE(Control<QPushButton>(window, 1024)->text().isEmpty());
    EXPECT_FALSE(Control<QPushButton>(window, 1024)->toolTip().isEmpty());
    EXPECT_EQ(Control<QLabel>(bar, 419)->pixmap().toImage(), uiLoadPicture(419, 16).toImage());
    // The bar's entries: a visible layer shows 414, a hidden one 415, a locked one carries the lock over it.
    QComboBox* entries = Control<QComboBox>(bar, 1399);
    ASSERT_EQ(entries->count(), 3);
    EXPECT_EQ(image(entries->itemIcon(0)), uiLoadPicture(414, 16).toImage());
    EXPECT_EQ(image(entries->itemIcon(1)), uiLoadPicture(415, 16).toImage());
    // This shows only that the locked entry differs from the plain visible picture; the combined
    // image itself is not compared.
    EXPECT_NE(image(entries->itemIcon(2)), uiLoadPicture(414, 16).toImage());
}

TEST_F(LayerWindowsTest, ShowOrHideAllThroughTheBox) {
    // Of n layers the first v are visible; `show` is the state that one click on the box must give
    // them all.
    struct Case {
        int n, v;
        bool show;
    };
    // The cases close in on the share of visible layers at which the click changes its meaning.
    // With 1 of 2, 2 of 5 or 1 of 3 visible it hides all; with 1 of 4 or 1 of 5 it shows all. The
    // turning point thus lies above a quarter and at or below a third.
    for (const Case& c : {Case{2, 1, false}, Case{5, 2, false}, Case{5, 1, true}, Case{3, 1, false},
                          Case{4, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.v));
        std::vector<std::string> names;
        for (int i = 0; i < c.n; ++i) names.push_back("L" + std::to_string(i));
        MakeLayers(names);
        for (int i = 0; i < c.n; ++i) Layer(names[static_cast<std::size_t>(i)])->SetVisible(i < c.v);
        // The window is built after the visibilities are set, so its box starts from this case's
        // mix, and it is destroyed before the next round makes new layers.
        uiLayerManagementDialog window(&Layers());
        Control<QCheckBox>(window, 1001)->click();
        for (const std::string& n : names) EXPECT_EQ(Layer(n)->IsVisible(), c.show) << n;
        EXPECT_EQ(Control<QCheckBox>(window, 1001)->checkState(), c.show ? Qt::Checked : Qt::Unchecked);
    }
}

// The apply button follows the typed text: it is off for the layer's present name and for a name
// another layer has.
TEST_F(LayerWindowsTest, RenameNeedsANewNameAndLetterCaseAloneIsOne) {
    uiLayerManagementDialog window(&Layers());
    QLineEdit* name = Control<QLineEdit>(window, 1408);
    QPushButton* apply = Control<QPushButton>(window, 1417);
    EXPECT_FALSE(apply->isEnabled());
    name->selectAll();
    QTest::keyClicks(name, "Engraving");
    EXPECT_FALSE(apply->isEnabled());
    // The button is disabled, so the handler is called directly to show that it refuses the name
    // by itself and puts the old text back.
    window.OnApplyName();
    EXPECT_EQ(name->text(), "Cuts");  // another layer's name: the old one again
    name->selectAll();
    // CUTS differs from Cuts only in letter case. The layer's own name must not count as a clash,
    // so the button comes on and the rename reaches both the layer and the row.
    QTest::keyClicks(name, "CUTS");
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_EQ(Layers().GetLayerAt(0)->GetName(), "CUTS");
    EXPECT_EQ(Control<QListWidget>(window, 1190)->item(0)->text(), "CUTS");
}

TEST_F(LayerWindowsTest, NewLayerDialogChecksAndUndoesInOneStep) {
    uiLayerManagementDialog window(&Layers());
    // Queued now, run inside the click on button 1406 below. It fails once on purpose and then
    // succeeds, all in the same dialog.
    OnNextModal([](QWidget& dialog) {
        EXPECT_EQ(dialog.objectName(), "420");
        // The dialog proposes a name built from string 463 with the number 1.
        EXPECT_EQ(Control<QLineEdit>(dialog, 1408)->text(), QString::fromStdString(rsFormatString(463, 1)));
        Control<QLineEdit>(dialog, 1408)->setText("Cuts");
        // The name is taken, so OK only posts message 454. The dialog stays open, and the lines
        // after this go on working with the same controls.
        static_cast<uiLayerNewDialog&>(dialog).OnOK();  // 454: stays open
        Control<QLineEdit>(dialog, 1408)->setText("Tabs");
        Control<QCheckBox>(dialog, 1001)->setChecked(false);  // keep the active layer
        static_cast<uiLayerNewDialog&>(dialog).OnOK();
    });
    Control<QPushButton>(window, 1406)->click();
    // Exactly one message: the refused OK posted it, and the accepted one added none.
    ASSERT_EQ(appShell.Messages().size(), 1u);
    EXPECT_EQ(appShell.Messages()[0].text, rsGetString(454));
    EXPECT_EQ(Rows(Control<QListWidget>(window, 1190)), (QStringList{"Cuts", "Engraving", "Photo", "Tabs"}));
    // The box was cleared in the dialog, so the new layer Tabs is added without becoming active or
    // selected.
    EXPECT_EQ(Layers().GetActiveLayer(), Layer("Cuts"));
    EXPECT_EQ(window.SelectedLayer(), Layer("Cuts"));
    // A single undo takes away everything the dialog did, and the list follows without being
    // refreshed by the test.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Rows(Control<QListWidget>(window, 1190)), (QStringList{"Cuts", "Engraving", "Photo"}));
}

TEST_F(LayerWindowsTest, DeleteDialogMovesTheObjectsAndOneUndoBringsAllBack) {
    AddSquare(Layer("Photo"), 0);
    AddSquare(Layer("Photo"), 10);
    // The document's bytes are taken after the squares are added, so the comparison after the undo
    // covers the objects as well as the layers.
    const auto before = Bytes();
    uiLayerManagementDialog window(&Layers());
    Control<QListWidget>(window, 1190)->setCurrentRow(2);
    OnNextModal([](QWidget& dialog) {
        EXPECT_EQ(Control<QLabel>(dialog, 1411)->text(), "Photo");
        // Photo is the last row, and the target offered for its objects is the layer just above
        // it.
        QComboBox* targets = Control<QComboBox>(dialog, 1410);
        EXPECT_EQ(targets->currentText(), "Engraving");
        // Choosing 1002 switches the target list off. The test then goes back to 1001 before OK,
        // so the objects are moved to Engraving and not lost with the layer.
        Control<QRadioButton>(dialog, 1002)->click();
        EXPECT_FALSE(targets->isEnabled());
        Control<QRadioButton>(dialog, 1001)->click();
        static_cast<uiLayerDeleteDialog&>(dialog).OnOK();
    });
    Control<QPushButton>(window, 1405)->click();
    EXPECT_EQ(Rows(Control<QListWidget>(window, 1190)), (QStringList{"Cuts", "Engraving"}));
    // Both squares from Photo have arrived; the layer held none before.
    EXPECT_EQ(Layer("Engraving")->GetCount(), 2);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Rows(Control<QListWidget>(window, 1190)), (QStringList{"Cuts", "Engraving", "Photo"}));
}

// Both windows watch one layer manager, and neither is refreshed by hand here: a change made in
// one, by undo or by a script has to reach the other through the layers. The steps build on each
// other, so their order matters.
TEST_F(LayerWindowsTest, WindowAndBarFollowEachOtherUndoAndScripts) {
    uiLayerManagementDialog window(&Layers());
    uiLayerSelection bar(&Layers());
    QComboBox* entries = Control<QComboBox>(bar, 1399);
    EXPECT_EQ(Entries(entries), (QStringList{"Cuts", "Engraving", "Photo"}));
    EXPECT_EQ(entries->currentText(), "Cuts");

    // Colour and lock from the window.
    Control<uiColourButton>(window, 1402)->Choose(0x0000FF);
    EXPECT_EQ(Control<uiColourButton>(bar, 1402)->Colour(), 0x0000FFu);
    Control<QCheckBox>(window, 1404)->click();
    EXPECT_TRUE(Control<QCheckBox>(bar, 1404)->isChecked());
    // Order, then undo of it.
    Control<QPushButton>(window, 1025)->click();
    // The window's button 1025 moved the selected layer one place down, so Cuts and Engraving
    // changed places.
    EXPECT_EQ(Entries(entries), (QStringList{"Engraving", "Cuts", "Photo"}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Entries(entries), (QStringList{"Cuts", "Engraving", "Photo"}));
    EXPECT_EQ(Rows(Control<QListWidget>(window, 1190)), (QStringList{"Cuts", "Engraving", "Photo"}));
    // Activating in the window makes the bar's current entry, and back.
    Control<QListWidget>(window, 1190)->setCurrentRow(2);
    EXPECT_EQ(entries->currentText(), "Photo");
    entries->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the test emits it to reach the bar's handler.
    emit entries->activated(1);
    EXPECT_EQ(window.SelectedLayer(), Layer("Engraving"));
    // Hiding from the bar.
    Control<QCheckBox>(bar, 1000)->click();
    // Row 1 is Engraving, made active through the bar just before; the bar's box acts on the
    // active layer.
    EXPECT_EQ(Control<QListWidget>(window, 1190)->item(1)->checkState(), Qt::Unchecked);

    // A lock set by a script.
    scriptDocument = doc.get();
    {
        // The shell, the interface and the engine live only in this block, so the engine is gone
        // before the results are checked.
        utRecordingShell shell;
        CorvaneScriptInterface scripts;
        luaScriptEngine engine;
        engine.OpenScriptEngine(lbProfile::Full);
        engine.BindScriptInterface(&scripts);
        // The command calls the module's function for the layer manager, finds the layer by name
        // and assigns its Locked property, so the lock is set without touching either window.
        EXPECT_EQ(engine.RunScriptCommand("GetDocumentLayers():FindLayerWithName('Photo').Locked = true", false),
                  kScriptSucceeded);
    }
    // Cleared so that the global does not keep pointing at a document the fixture is about to
    // destroy.
    scriptDocument = nullptr;
    EXPECT_TRUE(Layer("Photo")->IsLocked());
    // Box 1404 shows the state of the current layer, so Photo has to be chosen before its lock can
    // be seen. The choice also activates it, which brings the bar to the same layer.
    Control<QListWidget>(window, 1190)->setCurrentRow(2);
    EXPECT_TRUE(Control<QCheckBox>(window, 1404)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(bar, 1404)->isChecked());
}

TEST_F(LayerWindowsTest, BarMadeWithoutADocumentFillsWhenOneOpens) {
    // Without a layer manager the bar must still be constructed, with an empty list and its
    // controls disabled.
    uiLayerSelection bar(nullptr);
    EXPECT_EQ(Control<QComboBox>(bar, 1399)->count(), 0);
    EXPECT_FALSE(Control<QWidget>(bar, 1000)->isEnabled());
    // Attaching the monitors is what tells the existing bar about the layers. It fills and enables
    // itself; the test does not call Rebuild.
    vcCadLayerMonitor::AttachAllMonitors(&Layers());
    EXPECT_EQ(Entries(Control<QComboBox>(bar, 1399)), (QStringList{"Cuts", "Engraving", "Photo"}));
    EXPECT_TRUE(Control<QWidget>(bar, 1000)->isEnabled());
}

TEST_F(LayerWindowsTest, BarRenamesInPlaceAndPicksSheets) {
    uiLayerSelection bar(&Layers());
    QComboBox* entries = Control<QComboBox>(bar, 1399);
    // Photo is another layer's name, so the rename is refused and the entry shows Cuts again.
    entries->setEditText("Photo");
    bar.OnRenameInPlace();
    EXPECT_EQ(entries->currentText(), "Cuts");
    // The spaces around the name are dropped and the change of case is accepted: the active layer
    // is then found as "cuts".
    entries->setEditText(" cuts ");
    bar.OnRenameInPlace();
    EXPECT_EQ(Layer("cuts"), Layers().GetActiveLayer());

    // Three sheets give the entries 0, 1 and 2, so an entry's index is also its sheet number.
    ASSERT_TRUE(Layers().SetupSheets(3, geBox2(gePoint2(0, 0), gePoint2(100, 100)), false));
    bar.Rebuild();
    QComboBox* sheets = Control<QComboBox>(bar, 1400);
    EXPECT_EQ(Entries(sheets), (QStringList{"0", "1", "2"}));
    // An object is selected beforehand to show that picking a sheet also empties the selection.
    vcCadContour* selected = AddSquare(Layer("Engraving"), 0);
    doc->GetSelection()->Add(selected, true, false);
    sheets->setCurrentIndex(2);
    emit sheets->activated(2);
    EXPECT_EQ(Layers().GetActiveSheet(), 2u);
    EXPECT_EQ(doc->GetSelection()->GetCount(), 0);
}

// The window is made by the first toggle and only hidden afterwards, so the same instance must
// come back each time.
TEST_F(LayerWindowsTest, TogglingShowsHidesAndKeepsOneWindow) {
    ToggleLayerManagementDialog();
    uiLayerManagementDialog* window = uiLayerManagementDialog::Instance();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_GE(window->minimumWidth(), 180);
    EXPECT_GE(window->minimumHeight(), 380);
    // The rectangle, 260 by 420, is larger than the 180 by 380 minimum, so its size can be
    // restored unchanged. Only the size is compared afterwards, not the position.
    const QRect placed(40, 50, 260, 420);
    RestoreLayerManagementPlacement({true, true, placed});
    const uiLayerWindowPlacement saved = SaveLayerManagementPlacement();
    EXPECT_TRUE(saved.visible);
    EXPECT_EQ(saved.rect.size(), placed.size());
    // Escape hides the window without destroying it; the pointer kept from the first toggle is
    // still used after this.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    ToggleLayerManagementDialog();
    EXPECT_EQ(uiLayerManagementDialog::Instance(), window);
    EXPECT_TRUE(window->isVisible());
    Control<QPushButton>(*window, 2)->click();
    EXPECT_FALSE(window->isVisible());
}

// A layer name may hold a line break, which the row shows as a space. The percent signs must come
// through as they are, so the name must not be used as a format string.
TEST_F(LayerWindowsTest, NamesFromFilesShowOnOneLine) {
    Layer("Photo")->SetName("Traced\nphoto %s%n");
    uiLayerManagementDialog window(&Layers());
    EXPECT_EQ(Control<QListWidget>(window, 1190)->item(2)->text(), "Traced photo %s%n");
}

// Four layers: the bitmap layer, a coloured one, a locked one and a hidden one.
class Screenshot : public uiLayerTest::LayerDocumentTest {};

TEST_F(Screenshot, LayerWindowAndBar) {
    // Skipped unless the environment variable is set; its value does not matter.
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    MakeLayers({"Cut lines", "Engraving", "Traced photo"});
    // Called for its effect, with the result ignored: the bitmap layer joins the three named ones
    // as the fourth.
    Layers().GetBitmapLayer();
    Layer("Cut lines")->SetColour(0x0000C0u);
    Layer("Engraving")->SetLocked(true);
    Layer("Traced photo")->SetVisible(false);
    uiLayerManagementDialog window(&Layers());
    window.resize(220, 420);
    window.show();
    uiLayerSelection bar(&Layers());
    bar.resize(220, 170);
    bar.show();
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    // Saving a picture does not create missing folders, so the path is made first.
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + "/layer-window.png"));
    EXPECT_TRUE(bar.grab().save(folder + "/layer-bar.png"));
}

}  // namespace unity_uiLayerWindowsTest
