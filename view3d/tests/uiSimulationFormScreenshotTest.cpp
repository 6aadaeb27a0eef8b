// A pocket previewed step by step from the panel on a real OpenGL view (under
// xvfb-run): each step cuts into the document's simulation relief, the view
// shows it, and the panel and the view are kept as a picture for a person.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "CorvaneCadDoc.h"
#include "mcMaterialBlock.h"
#include "mcMoveStream.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "q3dDrawable.h"
#include "q3dSimulation.h"
#include "q3dSimulationBuild.h"
#include "q3dSimulationWalk.h"
#include "q3dViewWidget.h"
#include "uiSimulationForm.h"
#include "uiViewFrames.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "tpTestRun.h"

namespace unity_uiSimulationFormScreenshotTest {

bool CanDrawPreview() {
    if (!std::getenv("TP_SCREENSHOTS")) return false;
#if defined(__SANITIZE_ADDRESS__)
    return false;  // Mesa keeps blocks the leak check finds after unloading
#endif
    return uiProbeOpenGL();
}

// A 40 x 40 pocket at depth 3 in the middle of the block: zigzag feeds 4 apart.
std::vector<std::uint8_t> PocketMoves(const mcToolpath& tp) {
    const float z = -3.0f;
    const mcMovePoint home{0, 0, 20, 0};
    return mcBuildMoveStream([&](auto& sink) {
        mcMovePoint cur = home;
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, home, 0);
        const mcMovePoint entry{30, 30, z, 0};
        at = tp.WriteMoveTo(sink, cur, entry, at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, entry, at);
        mcMovePoint p = entry;
        for (int row = 0; row <= 10; ++row) {
            const mcMovePoint across{row % 2 == 0 ? 70.0f : 30.0f, p.Y, z, 0};
            at += WriteLineMove(sink, mcMoveKind::Feed, p, across, at);
            p = across;
            if (row == 10) break;
            const mcMovePoint up{p.X, p.Y + 4.0f, z, 0};
            at += WriteLineMove(sink, mcMoveKind::Feed, p, up, at);
            p = up;
        }
        cur = p;
        at = tp.WriteRetractToSafeZ(sink, cur, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, cur, at);
        return at + WritePointMove(sink, mcMoveKind::End, home, at);
    });
}

TEST(Screenshot, SimulationPanelPreviewsAPocketStepByStep) {
    if (!CanDrawPreview()) TP_SKIP_MISSING() << "needs xvfb-run and an OpenGL context";
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    ResetAppMaterialBlock();
    GetAppMaterialBlock().Setup(true, 100, 100, 10, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    {
        CorvaneCadDoc doc;
        ASSERT_TRUE(BuildDocumentSimulation(doc));
        auto t = std::make_unique<mcToolpath>("Pocket", mctest::EndMill(), mcToolpathPosData(), nullptr);
        t->SetMoveData(PocketMoves(*t));
        GetToolpathManager().AppendToolpath(std::move(t));
        // Its tick cleared, as a person hides a toolpath's lines: the preview
        // leaves the tick alone, and the pictures compare the cut walls only.
        GetToolpathManager().SetToolpathVisible(0, false, false);

        q3dViewWidget view;
        view.resize(480, 400);
        view.show();
        QCoreApplication::processEvents();
        q3dSetSimulationViewMaker([&view]() -> q3dGraphicsView* { return &view; });
        {
            CSimulationForm form(false);
            form.show();
            form.OnInitDialog();
            view.SetStandardView(q3dStandardView::Iso);
            QCoreApplication::processEvents();
            const QImage before = view.grabFramebuffer();
            auto* step = qobject_cast<QAbstractButton*>(form.Control(1977));
            ASSERT_NE(step, nullptr);
            // Rapid in, plunge, then feeds: enough steps for most of the pocket's rows.
            for (int i = 0; i < 20 && step->isEnabled(); ++i) {
                step->click();
                QCoreApplication::processEvents();
            }
            ASSERT_NE(GetSimulationWalk(), nullptr);
            view.Redraw(false);
            QCoreApplication::processEvents();
            const QImage after = view.grabFramebuffer();
            int changed = 0;
            for (int y = 0; y < after.height(); ++y)
                for (int x = 0; x < after.width(); ++x) changed += before.pixel(x, y) != after.pixel(x, y);
            // The floor shades as the top does: the new walls are what changes.
            EXPECT_GT(changed, 1000);

            // Panel and view side by side for a person to look at.
            const QImage panel = form.grab().toImage();
            QImage sheet(panel.width() + after.width(), std::max(panel.height(), after.height()),
                         QImage::Format_RGB32);
            sheet.fill(Qt::white);
            QPainter painter(&sheet);
            painter.drawImage(0, 0, panel);
            painter.drawImage(panel.width(), 0, after);
            painter.end();
            QDir().mkpath(QStringLiteral(TP_ARTIFACT_DIR));
            sheet.save(QStringLiteral(TP_ARTIFACT_DIR) + "/simulation-panel-pocket-steps.png");
            form.Control(1979)->setEnabled(true);
            qobject_cast<QAbstractButton*>(form.Control(1979))->click();
            EXPECT_EQ(GetSimulationWalk(), nullptr);
        }
        q3dSetSimulationViewMaker(nullptr);
        GetToolpathManager().DeleteAllToolpaths();
    }
    ResetAppMaterialBlock();
}

}  // namespace unity_uiSimulationFormScreenshotTest
