// Under xvfb-run only (the TapercutScreenshot test): the drawing commands as a
// person meets them, kept as pictures in the test artifacts: the Design menu
// open on its Draw submenu, and a drawing in node editing.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadTool.h"
#include "vcQtCadView.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"

#include <QAbstractButton>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace unity_tpScreenshotsTest {

namespace {

namespace fs = std::filesystem;

CorvaneApp& App() { return *CorvaneApp::Get(); }
CorvaneCadDoc* Doc() { return uiGetCadDocumentHost()->GetDocument(); }

void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents();
}

fs::path Shot(const char* name) {
    const fs::path shot = fs::path(TP_ARTIFACT_DIR) / name;
    fs::create_directories(shot.parent_path());
    fs::remove(shot);
    return shot;
}

// A picture that painted nothing would be one colour.
bool Varied(const QImage& image) {
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != image.pixel(0, 0)) return true;
    return false;
}

// The running program with a new document: its main window on the display,
// the router and document host installed, message boxes answered.
class OnDisplay {
public:
    OnDisplay() {
        frame = std::make_unique<MainFrame>();
        App().SetMainWindow(frame.get());
        frame->resize(1024, 768);
        frame->show();
        InstallCommandRouter(*frame);
        installed = uiInstallDocumentHost();
        boxTimer.setInterval(5);
        QObject::connect(&boxTimer, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            if (QAbstractButton* b = box->button(QMessageBox::Ok)) b->click();
            else if (QAbstractButton* c = box->button(QMessageBox::Cancel)) c->click();
        });
        boxTimer.start();
        if (!installed) return;
        Run(57600);
        if (Doc())
            if (QWidget* setup = frame->StartupToolbox()->GetCurrentForm())
                if (auto* ok = setup->findChild<QAbstractButton*>("1")) ok->click();
        Pump();
    }
    ~OnDisplay() {
        boxTimer.stop();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (installed) {
            if (Doc()) Doc()->SetModifiedFlag(false);
            for (CorvaneAppToolbox* box : {frame->StartupToolbox(), frame->DrawingToolbox(), frame->ToolpathToolbox()})
                if (box) box->RemoveAllForms();
            if (Doc()) Run(57602);
            uiRemoveDocumentHost();
        }
        UninstallCommandRouter();
        App().SetMainWindow(nullptr);
        frame.reset();
        Pump();
    }
    void Run(int command) {
        uiGetCommandRouter().Execute(command);
        Pump();
    }
    bool Ready() const { return installed && Doc(); }

    std::unique_ptr<MainFrame> frame;
    bool installed = false;
    QTimer boxTimer;
};

QAction* FindMenu(const QList<QAction*>& actions, const QString& caption) {
    for (QAction* action : actions)
        if (action->menu() && action->text() == caption) return action;
    return nullptr;
}

}  // namespace

TEST(TapercutOnDisplay, DesignMenuOpenOnItsDrawSubmenu) {
    if (!std::getenv("TP_SCREENSHOTS")) GTEST_SKIP() << "screenshots are taken under xvfb-run (TP_SCREENSHOTS=1)";
    const fs::path shot = Shot("design-menu.png");
    OnDisplay run;
    ASSERT_TRUE(run.Ready()) << "no new document";
    QMenuBar* bar = run.frame->menuBar();
    QAction* designAction = FindMenu(bar->actions(), QStringLiteral("&Design"));
    ASSERT_NE(designAction, nullptr) << "no Design menu on the menu bar";
    QMenu* design = designAction->menu();
    QAction* drawAction = FindMenu(design->actions(), QStringLiteral("&Draw"));
    ASSERT_NE(drawAction, nullptr) << "no Draw submenu in the Design menu";
    QMenu* draw = drawAction->menu();
    bool hasCircle = false;
    for (QAction* action : draw->actions()) hasCircle = hasCircle || action->data().toInt() == 32787;
    EXPECT_TRUE(hasCircle) << "the Draw submenu lacks the circle command";
    for (const char* caption : {"&Edit", "&Arrange", "&Guides"})
        EXPECT_NE(FindMenu(design->actions(), QString::fromLatin1(caption)), nullptr) << caption;

    // Opened the way a person does: the menu bar's Design title, then Draw.
    bar->setActiveAction(designAction);
    Pump();
    ASSERT_TRUE(design->isVisible());
    design->setActiveAction(drawAction);
    Pump();
    if (!draw->isVisible()) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QCoreApplication::sendEvent(design, &right);
        Pump();
    }
    ASSERT_TRUE(draw->isVisible());

    // The popups are windows of their own: the picture puts each where it
    // stands on the screen, over the main window.
    QRect area = run.frame->frameGeometry();
    std::vector<QWidget*> popups = {design, draw};
    for (QWidget* popup : popups) area |= popup->geometry();
    QImage picture(area.size(), QImage::Format_ARGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.drawPixmap(run.frame->mapToGlobal(QPoint(0, 0)) - area.topLeft(), run.frame->grab());
        for (QWidget* popup : popups) painter.drawPixmap(popup->geometry().topLeft() - area.topLeft(), popup->grab());
    }
    EXPECT_TRUE(picture.save(QString::fromStdString(shot.string()), "PNG"));
    EXPECT_TRUE(Varied(QImage(QString::fromStdString(shot.string()))));
    draw->close();
    design->close();
    Pump();
}

TEST(TapercutOnDisplay, DrawingInNodeEditing) {
    if (!std::getenv("TP_SCREENSHOTS")) GTEST_SKIP() << "screenshots are taken under xvfb-run (TP_SCREENSHOTS=1)";
    const fs::path shot = Shot("node-editing.png");
    OnDisplay run;
    ASSERT_TRUE(run.Ready()) << "no new document";
    vcCadLayer* layer = Doc()->GetCadLayerManager().GetActiveLayer();
    ASSERT_NE(layer, nullptr);
    auto* rectangle = new vcCadContour(vcTest::Square(20, 20, 60));
    ASSERT_TRUE(layer->AddObject(rectangle, true));
    auto curveShape = std::make_unique<vdContour>(0.001);
    ASSERT_TRUE(curveShape->AppendBezier(gePoint2{100, 30}, gePoint2{160, 50}, gePoint2{110, 90}, gePoint2{140, 10}));
    ASSERT_TRUE(curveShape->AppendBezier(gePoint2{160, 50}, gePoint2{200, 90}, gePoint2{180, 110}, gePoint2{190, 60}));
    auto* curve = new vcCadContour(std::move(curveShape));
    ASSERT_TRUE(layer->AddObject(curve, true));

    Doc()->ActivateSelectTool(0, false);
    vcSelectionList& selection = *Doc()->GetSelection();
    selection.Clear();
    selection.Add(curve, true, false);
    vcQtCadView* view = uiOpenDesignView();
    ASSERT_NE(view, nullptr);
    const auto grab = [view] {
        view->Canvas()->update();
        Pump();
        return view->grab().toImage();
    };
    const QImage selected = grab();
    run.Run(32924);
    ASSERT_NE(Doc()->GetActiveTool(), nullptr);
    EXPECT_EQ(Doc()->GetActiveTool()->GetName(), "vcHandleEditTool");
    EXPECT_EQ(selection.GetCount(), 1);

    const QImage picture = grab();
    EXPECT_TRUE(picture.save(QString::fromStdString(shot.string()), "PNG"));
    EXPECT_TRUE(Varied(QImage(QString::fromStdString(shot.string()))));
    // The nodes and handles are drawn over what the select tool showed.
    EXPECT_NE(picture, selected);
}

}  // namespace unity_tpScreenshotsTest
