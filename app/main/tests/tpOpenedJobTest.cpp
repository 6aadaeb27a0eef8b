// Jobs opened in the running program. A job opened the way start-up opens the
// command line's file, before the main window is shown: the toolpath toolbox's
// operations page and its information block keep apart and the block names the
// current toolpath. On a display: a drawing opened as the job shows its
// material block in the 3D view.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apDocumentEntry.h"
#include "mcMaterialBlock.h"
#include "q3dDrawable.h"
#include "q3dViewWidget.h"
#include "uiAppCommands.h"
#include "uiViewFrames.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "tpFormControls.h"
#include "tpRunningProgram.h"
#include "uiCommandRouter.h"
#include "uiDocumentWindows.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"
#include "../../../design/tests/vcDesignTestSupport.h"
#include "../../../document/tests/dcDxfTestDrawing.h"
#include "tpTestRun.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <filesystem>

#include <stdlib.h>

namespace unity_tpOpenedJobTest {

namespace fs = std::filesystem;

namespace {

using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

// A job with two profile toolpaths on a 30 mm square, saved at `path`.
void SaveTwoToolpathJob(const std::string& path) {
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    auto* square = new vcCadContour(vcTest::Square(10, 10, 30));
    ASSERT_TRUE(Doc()->GetCadLayerManager().GetActiveLayer()->AddObject(square, true));
    for (int i = 0; i < 2; ++i) {
        Doc()->GetSelection()->Clear();
        Doc()->GetSelection()->Add(square, true, false);
        QWidget* profile = tpFormControls::OpenProfileForm(program);
        ASSERT_NE(profile, nullptr);
        tpFormControls::Click(profile, 1);
        QWidget* preview = program.frame->ToolpathToolbox()->GetCurrentForm();
        ASSERT_NE(preview, nullptr) << ::testing::PrintToString(program.boxes);
        tpFormControls::Click(preview, 2);
    }
    ASSERT_EQ(GetToolpathManager().GetCount(), 2) << ::testing::PrintToString(program.boxes);
    uiSetSavePathChooser([path](const std::string&) { return path; });
    program.Run(57604);
    uiSetSavePathChooser(nullptr);
    ASSERT_TRUE(fs::exists(path));
}

// The program as start-up leaves it with the command line's file: the frame
// made, the file opened, and only then the window shown.
class OpenedAtStartup {
public:
    OpenedAtStartup(const std::string& path, QSize size) {
        // Boxes (offscreen: no 3D view) are answered with OK as they come.
        boxTimer_.setInterval(5);
        QObject::connect(&boxTimer_, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        });
        boxTimer_.start();
        frame = std::make_unique<MainFrame>();
        CorvaneApp::Get()->SetMainWindow(frame.get());
        InstallCommandRouter(*frame);
        installed_ = uiInstallDocumentHost();
        opened = installed_ && apOpenDocumentFile(path);
        frame->resize(size);
        frame->show();
        Pump();
    }
    ~OpenedAtStartup() {
        boxTimer_.stop();
        if (installed_) {
            if (Doc()) Doc()->SetModifiedFlag(false);
            for (CorvaneAppToolbox* box : {frame->StartupToolbox(), frame->DrawingToolbox(), frame->ToolpathToolbox()})
                if (box) box->RemoveAllForms();
            if (Doc()) Run(57602);
            uiRemoveDocumentHost();
        }
        UninstallCommandRouter();
        CorvaneApp::Get()->SetMainWindow(nullptr);
        frame.reset();
        Pump();
    }
    void Run(int command) {
        uiGetCommandRouter().Execute(command);
        Pump();
    }
    std::unique_ptr<MainFrame> frame;
    bool opened = false;

private:
    bool installed_ = false;
    QTimer boxTimer_;
};

// A paint device that keeps what is written on it: each text with the
// rectangle its glyphs take (from the painter's font), in device pixels.
struct DrawnText {
    QString text;
    QRect rect;
};

class TextRecorder : public QPaintEngine {
public:
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QFontMetrics metrics(item.font());
        const QPoint base = painter()->transform().map(at).toPoint();
        texts.push_back({item.text(), QRect(base.x(), base.y() - metrics.ascent(),
                                            metrics.horizontalAdvance(item.text()), metrics.height())});
    }
    Type type() const override { return QPaintEngine::User; }
    std::vector<DrawnText> texts;
};

class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TextRecorder engine;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 96;
            case PdmDepth: return 32;
            case PdmNumColors: return INT_MAX;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
            default: return size_.width() * 254 / 960;  // millimetres at 96 dpi
        }
    }

private:
    QSize size_;
};

// What the toolbox's canvas writes when it paints: every text, group captions
// left out (they belong to the groups).
std::vector<DrawnText> InformationTexts(CorvaneTaskPanel& panel) {
    TextDevice device(panel.Canvas()->size());
    {
        QPainter painter(&device);
        painter.setFont(panel.Canvas()->font());
        panel.OnDraw(painter, panel.Canvas()->rect());
    }
    std::vector<DrawnText> info;
    for (const DrawnText& t : device.engine.texts) {
        bool caption = false;
        for (const auto& g : panel.Groups()) caption = caption || (g->visible && t.text == g->caption);
        if (!caption) info.push_back(t);
    }
    return info;
}

bool Wrote(const std::vector<DrawnText>& texts, const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    return std::any_of(texts.begin(), texts.end(), [&](const DrawnText& t) { return t.text == wanted; });
}

class CountPaints : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

class OpenedJob : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-opened-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        ResetToolpathManager();
        fs::remove_all(folder);
    }
    fs::path folder;
};

}  // namespace

// The pane's list took half the pane (its track size as a minimum height), and
// the information block was drawn from the panel's bottom over the operations
// page, its name line scrolled out of sight; it also kept showing the toolpath
// that was current when it last painted.
TEST_F(OpenedJob, TheToolpathInformationKeepsBelowTheOperationsAndNamesTheCurrentToolpath) {
    const std::string job = (folder / "two.ktp").string();
    SaveTwoToolpathJob(job);
    ResetToolpathManager();
    for (const QSize window : {QSize(1280, 900), QSize(1024, 640)}) {
        SCOPED_TRACE(window.height());
        OpenedAtStartup run(job, window);
        ASSERT_TRUE(run.opened);
        ASSERT_EQ(GetToolpathManager().GetCount(), 2);
        run.Run(32915);
        CorvaneAppToolbox* box = run.frame->ToolpathToolbox();
        ASSERT_TRUE(box->isVisible());
        ASSERT_FALSE(box->HasForm());
        CorvaneTaskPanel* panel = box->GetTaskPanel();
        // The list keeps its own height; the toolbox has the rest of the pane.
        if (window.height() == 900) {
            EXPECT_GT(box->height(), run.frame->ToolpathListForm()->height());
        }

        for (int current : {1, 0}) {
            SCOPED_TRACE(current);
            if (current == 0) {
                // A click on the first row, as a person makes it current.
                auto* list = run.frame->ToolpathListForm()->findChild<QTreeWidget*>("1190");
                ASSERT_NE(list, nullptr);
                CountPaints counter;
                panel->Canvas()->installEventFilter(&counter);
                const QRect row = list->visualItemRect(list->topLevelItem(0));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
                Pump();
                panel->Canvas()->removeEventFilter(&counter);
                ASSERT_EQ(GetToolpathManager().GetCurrentIndex(), 0);
                EXPECT_GT(counter.paints, 0) << "the information was not painted again";
            }
            const std::vector<DrawnText> info = InformationTexts(*panel);
            ASSERT_FALSE(info.empty());
            const QRect canvas = panel->Canvas()->rect();
            for (const DrawnText& t : info) {
                SCOPED_TRACE(t.text.toStdString());
                EXPECT_TRUE(canvas.contains(t.rect));
                for (const auto& g : panel->Groups()) {
                    if (!g->visible) continue;
                    EXPECT_FALSE(t.rect.intersects(g->captionRect.united(g->clientRect)));
                }
            }
            EXPECT_TRUE(Wrote(info, GetToolpathManager().GetToolpath(current)->GetName()));
            EXPECT_FALSE(Wrote(info, GetToolpathManager().GetToolpath(1 - current)->GetName()));
        }
    }
}

// On a display with OpenGL (the 3D view cannot be made offscreen).
class ToolpathSideOnDisplay2 : public OpenedJob {};

// File Open of a drawing sized the job's block but built nothing to draw it:
// the 3D view stayed empty, where a new document shows its block.
TEST_F(ToolpathSideOnDisplay2, ADrawingOpenedAsTheJobShowsItsMaterialBlockIn3d) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "taken under xvfb-run (TP_SCREENSHOTS=1)";
    if (!uiProbeOpenGL()) TP_SKIP_MISSING() << "no OpenGL here";
    const std::string drawing = (folder / "plan.dxf").string();
    std::ofstream(drawing, std::ios::binary) << dcDxfTestDrawing::kLayered;
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    program.Run(57602);
    ASSERT_EQ(Doc(), nullptr);
    // The close left no material, as the program does once its last document is gone.
    ASSERT_FALSE(IsMaterialBlockDefined());
    uiSetFileChooser([&](unsigned, const char*) { return drawing; });
    program.Run(57601);
    uiSetFileChooser(nullptr);
    ASSERT_NE(Doc(), nullptr) << ::testing::PrintToString(program.boxes);
    // A drawing brings no material: the open shows the job setup, and a person
    // takes it as it stands.
    QWidget* setup = program.frame->DrawingToolbox()->GetCurrentForm();
    ASSERT_TRUE(setup && setup->isVisible()) << "the job setup is on screen after the open";
    tpFormControls::Click(setup, 1);
    Pump(20);
    // The open shows the 3D view as New does; a person would open it otherwise.
    EXPECT_NE(q3dGetView(), nullptr);
    if (!q3dGetView()) program.Run(32917);
    ASSERT_NE(q3dGetView(), nullptr);
    const geBox3 block = GetAppMaterialBlock().Box;
    ASSERT_FALSE(block.IsInvalid());
    // The drawing is 22 by 11 (0..22 x -4..7), the block 25 mm thick.
    EXPECT_NEAR(block.XLength(), 22.0, 1e-6);
    EXPECT_NEAR(block.YLength(), 11.0, 1e-6);
    // Something visible in the scene covers the block's plan and stands its thickness high.
    bool shown = false;
    for (q3dDrawable* d : SceneList().Members()) {
        if (!d->IsVisible()) continue;
        const geBox3 box = d->GetBoundingBox();
        if (box.IsInvalid()) continue;
        const double slack = 0.2 * block.XLength();  // the relief's border cells
        shown = shown || (box.MinX <= block.MinX + 1e-6 && box.MaxX >= block.MaxX - 1e-6 &&
                          box.MinY <= block.MinY + 1e-6 && box.MaxY >= block.MaxY - 1e-6 &&
                          box.XLength() <= block.XLength() + 2 * slack &&
                          std::fabs(box.ZLength() - block.ZLength()) < 1e-3);
    }
    EXPECT_TRUE(shown) << "the 3D view draws no material block";
}

}  // namespace unity_tpOpenedJobTest
