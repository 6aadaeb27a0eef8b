// A drawing dropped on the start screen, on a real X server (TapercutScreenshot
// runs the TapercutOnDisplay suite under xvfb-run): it opens as File > Open opens
// it, and after the job setup's OK both leave the drawing's 2D view in front and
// the drawing toolbox's layer bar without a heading of its own.
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneTaskPanel.h"
#include "MainFrame.h"
#include "apFrameRules.h"
#include "rsStringTable.h"
#include "tpFormControls.h"
#include "tpRunningProgram.h"
#include "uiAppCommands.h"
#include "uiViewFrames.h"
#include "vcCadLayer.h"
#include "vcQtCadView.h"
#include "../../../document/tests/dcDxfTestDrawing.h"
#include "tpTestRun.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace unity_tpDroppedDrawingTest {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

constexpr int kClose = 57602, kOpen = 57601;

// What a person sees of the opened drawing: the tab in front and the drawing
// toolbox's headings.
struct Opened {
    bool designInFront = false;
    std::vector<std::string> headings;
};

Opened Look(MainFrame& frame) {
    Opened o;
    const QMdiSubWindow* front = frame.MdiClient()->activeSubWindow();
    o.designInFront = front && front == frame.MdiClient()->FindFrame(ChildFrame::Kind::Design2d);
    for (const auto& group : frame.DrawingToolbox()->GetTaskPanel()->Groups())
        if (group->visible && group->captionVisible) o.headings.push_back(group->caption.toStdString());
    return o;
}

// The drawing opened from the start screen by `open`, its job setup taken with OK.
Opened OpenFromStartScreen(const std::function<void(tpRunningProgram::Program&)>& open) {
    tpRunningProgram::Program program;
    EXPECT_TRUE(program.Ready());
    program.Run(kClose);
    EXPECT_EQ(Doc(), nullptr);
    open(program);
    EXPECT_NE(Doc(), nullptr) << ::testing::PrintToString(program.boxes);
    QWidget* setup = program.frame->DrawingToolbox()->GetCurrentForm();
    EXPECT_TRUE(setup && setup->isVisible()) << "the job setup is on screen after the open";
    if (setup) tpFormControls::Click(setup, 1);
    Pump(20);
    return Look(*program.frame);
}

TEST(TapercutOnDisplay, ADrawingDroppedOnTheStartScreenOpensAsFileOpenOpensIt) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "the 3D view needs a real X server (TP_SCREENSHOTS=1)";
    const fs::path drawing = fs::temp_directory_path() / ("tp-dropped-" + std::to_string(::getpid()) + ".dxf");
    std::ofstream(drawing, std::ios::binary) << dcDxfTestDrawing::kLayered;

    const Opened byMenu = OpenFromStartScreen([&](tpRunningProgram::Program& program) {
        uiSetFileChooser([&](unsigned, const char*) { return drawing.string(); });
        program.Run(kOpen);
        uiSetFileChooser(nullptr);
    });
    const Opened byDrop = OpenFromStartScreen([&](tpRunningProgram::Program& program) {
        // As the window system hands a drop from the file manager to the window.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(drawing.string()))});
        const QPoint at = program.frame->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(program.frame.get(), &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the start screen takes the drop";
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(program.frame.get(), &drop);
        Pump();
    });
    fs::remove(drawing);

    for (const Opened* o : {&byMenu, &byDrop}) {
        SCOPED_TRACE(o == &byMenu ? "File > Open" : "dropped");
        EXPECT_TRUE(o->designInFront) << "the drawing's 2D view is the tab in front";
        EXPECT_EQ(std::count(o->headings.begin(), o->headings.end(), rsGetString(kLayerPageGroup)), 0)
            << ::testing::PrintToString(o->headings);
    }
    EXPECT_EQ(byDrop.headings, byMenu.headings);
}

// A drawing dropped on the design view of an open job was ignored without a
// word: the drop is offered, places nothing, and says how drawings come in.
TEST(TapercutOnDisplay, ADrawingDroppedOnAnOpenJobSaysHowDrawingsComeIn) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        TP_SKIP_MISSING() << "drops are handed over on a real X server (TapercutScreenshot runs it under xvfb-run)";
    const fs::path drawing = fs::temp_directory_path() / ("tp-dropped-" + std::to_string(::getpid()) + ".dxf");
    std::ofstream(drawing, std::ios::binary) << dcDxfTestDrawing::kLayered;
    tpRunningProgram::Program program;
    ASSERT_TRUE(program.Ready());
    QWidget* canvas = uiOpenDesignView()->Canvas();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(drawing.string()))});
    const QPoint at = canvas->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the pointer shows that something happens";
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &drop);
    Pump();
    fs::remove(drawing);
    EXPECT_FALSE(drop.isAccepted());
    const std::string told = drawing.filename().string() +
                             " is a drawing: drawings are brought into a job with File > Import Vectors.";
    EXPECT_EQ(program.boxes, std::vector<std::string>{told});
    EXPECT_EQ(Doc()->GetCadLayerManager().GetActiveLayer()->GetObjects().GetCount(), 0);
}

}  // namespace unity_tpDroppedDrawingTest
