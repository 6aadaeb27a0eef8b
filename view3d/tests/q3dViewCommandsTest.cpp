// The 3D view's commands in a command map: enabled only while a 3D view exists,
// its check marks, running them, and the zooms both views share going to the
// active one. The widget is made but never shown, so no context is needed.
#include <gtest/gtest.h>

#include <QPrinter>

#include <string>
#include <vector>

#include "apCommandRoutes.h"
#include "mcMaterialBlock.h"
#include "mcRotaryWrap.h"
#include "q3dGraphicsView.h"
#include "q3dPictureRules.h"
#include "q3dPreviewView.h"
#include "q3dViewCommands.h"
#include "q3dViewWidget.h"
#include "utRecordingShell.h"

namespace unity_q3dViewCommandsTest {

TEST(q3dViewCommands, DisabledWithoutA3dViewThenFollowTheView) {
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    apCommandRoutes routes;
    q3dRegisterViewCommands(routes, [] { return false; });
    for (int id : {32869, 32906, 32977, 33046, 33256, 33257, 32999, 33001}) {
        SCOPED_TRACE(id);
        const apCommandState s = routes.State(id);
        EXPECT_TRUE(s.handled);
        EXPECT_FALSE(s.enabled);
        EXPECT_FALSE(routes.Execute(id));
    }

    q3dViewWidget view;
    const int quality = GetSimulationQuality();
    EXPECT_TRUE(routes.State(32906).enabled);
    EXPECT_TRUE(routes.State(32906).checked);  // rapids shown at start
    EXPECT_TRUE(routes.Execute(32906));
    EXPECT_FALSE(view.ShowRapids());
    EXPECT_FALSE(routes.State(32906).checked);

    // The rotary display: flat at start; the wrapped modes set once and marked.
    // "Flat" is marked while the display has no diameter to wrap on: a block
    // without thickness gives none, and then going flat has nothing to undo.
    mcMaterialBlock& block = GetAppMaterialBlock();
    const mcMaterialBlock saved = block;
    for (const double t : {0.0, 20.0}) {
        SCOPED_TRACE(t);
        ResetRotaryWrap();
        block = mcMaterialBlock();  // undefined: no thickness
        if (t > 0.0) {
            ASSERT_TRUE(block.Setup(true, 100, 50, t, 0, gePoint2(0, 0), 0));
        }
        EXPECT_TRUE(routes.State(33256).checked);
        EXPECT_TRUE(routes.Execute(33258));
        EXPECT_TRUE(routes.State(33258).checked);
        EXPECT_EQ(routes.State(33256).checked, t == 0.0);
        EXPECT_EQ(IsRotaryWrapOn(), t > 0.0);
        EXPECT_TRUE(routes.Execute(33257));
        EXPECT_TRUE(routes.State(33257).checked);
        EXPECT_TRUE(routes.Execute(33256));
        EXPECT_TRUE(routes.State(33256).checked);
        EXPECT_EQ(GetRotaryWrapState().WrapMode, t == 0.0 ? 2 : 0);  // no diameter: left as it was
    }
    ResetRotaryWrap();
    block = saved;

    // Quality: the id's offset from 32999 is stored and marked.
    EXPECT_TRUE(routes.Execute(33001));
    EXPECT_EQ(GetSimulationQuality(), 2);
    EXPECT_TRUE(routes.State(33001).checked);
    EXPECT_FALSE(routes.State(32999).checked);
    SetSimulationQuality(quality);
}

TEST(q3dViewCommands, SharedZoomsGoToTheActiveView) {
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    for (bool twoDFirst : {false, true}) {
        SCOPED_TRACE(twoDFirst);
        apCommandRoutes routes;
        bool threeDActive = false;
        std::vector<int> twoD;
        apCommandHandler design;
        design.run = [&twoD](int id) { twoD.push_back(id); };
        const auto registerDesign = [&] {
            for (int id : {32800, 33047}) routes.Register(apCommandLevel::Document, id, design);
        };
        if (twoDFirst) registerDesign();
        q3dRegisterViewCommands(routes, [&threeDActive] { return threeDActive; });
        if (!twoDFirst) registerDesign();

        q3dViewWidget view;
        view.resize(320, 240);
        EXPECT_TRUE(routes.Execute(33047));
        EXPECT_EQ(twoD, std::vector<int>{33047});
        threeDActive = true;
        EXPECT_TRUE(routes.State(32800).enabled);
        EXPECT_TRUE(routes.Execute(32800));
        EXPECT_EQ(twoD, std::vector<int>{33047});  // the 3D view took it
        threeDActive = false;
        EXPECT_TRUE(routes.Execute(32800));
        EXPECT_EQ(twoD, (std::vector<int>{33047, 32800}));
    }
    // Without the 2D view's handler and with the 3D view not active, nobody takes it.
    apCommandRoutes alone;
    q3dRegisterViewCommands(alone, [] { return false; });
    EXPECT_FALSE(alone.State(33047).enabled);
}

TEST(q3dViewCommands, SaveImageAsksThenKeepsTheFilterOrRefusesAnUnknownType) {
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    q3dViewWidget view;
    struct Case {
        int stored;         // ("SaveImage", "ImageType") before
        int shownIndex;     // the index the dialog is opened at
        std::string ext;    // the default extension offered
        std::string chosen; // the dialog's answer
        int chosenIndex;
        bool pending;
        q3dImageType type;
        int storedAfter;
    };
    const Case cases[] = {
        {0, 1, "bmp", "/tmp/a.PNG", 3, true, q3dImageType::Png, 3},  // case does not matter
        {4, 4, "gif", "/tmp/a.jpg", 2, true, q3dImageType::Jpeg, 2},
        {9, 4, "gif", "/tmp/a.gif", 4, true, q3dImageType::Gif, 4},   // a stray stored index
        {2, 2, "jpg", "/tmp/a.tga", 2, false, q3dImageType::None, 2}, // message 224, nothing kept
        {3, 3, "png", "", 1, false, q3dImageType::None, 3},           // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        view.RequestSave("", q3dImageType::None);
        WriteProfileInt("SaveImage", "ImageType", c.stored);
        int shown = 0;
        std::string offered;
        q3dSetSaveImageDialog([&](const std::string& filter, int& index, const std::string& ext) {
            EXPECT_NE(filter.find("(*.gif)|*.gif||"), std::string::npos);
            shown = index, offered = ext, index = c.chosenIndex;
            return c.chosen;
        });
        const std::size_t messages = shell.Messages().size();
        EXPECT_EQ(q3dSaveImage(view), c.pending);
        EXPECT_EQ(shown, c.shownIndex);
        EXPECT_EQ(offered, c.ext);
        EXPECT_EQ(view.IsSavePending(), c.pending);
        EXPECT_EQ(view.PendingSaveType(), c.type);
        EXPECT_EQ(GetProfileInt("SaveImage", "ImageType", 0), c.storedAfter);
        const bool refused = c.chosen.ends_with(".tga");
        EXPECT_EQ(shell.Messages().size(), messages + (refused ? 1u : 0u));
    }
    q3dSetSaveImageDialog(nullptr);
}

TEST(q3dViewCommands, PrintAndPreviewCaptureInTheActive3dViewElseGoToThe2dView) {
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    apCommandRoutes routes;
    bool threeDActive = false;
    std::vector<int> twoD;
    apCommandHandler design;
    design.run = [&twoD](int id) { twoD.push_back(id); };
    for (int id : {57607, 57609}) routes.Register(apCommandLevel::Document, id, design);
    q3dRegisterViewCommands(routes, [&threeDActive] { return threeDActive; });
    for (int id : {57606, 33611, 33612}) EXPECT_FALSE(routes.State(id).enabled) << id;

    q3dViewWidget view;
    EXPECT_TRUE(routes.Execute(57607));
    EXPECT_EQ(twoD, std::vector<int>{57607});
    EXPECT_EQ(view.PendingPrintMode(), 0);
    threeDActive = true;
    const struct {
        int id, mode;
    } cases[] = {{57607, 2}, {57609, 1}};
    for (const auto& c : cases) {
        EXPECT_TRUE(routes.Execute(c.id));
        EXPECT_EQ(view.PendingPrintMode(), c.mode) << c.id;
    }
    EXPECT_EQ(twoD, std::vector<int>{57607});

    // Page set-up runs on the printer every 3D print uses.
    QPrinter* setUp = nullptr;
    q3dPrintDialogs dialogs;
    dialogs.pageSetup = [&setUp](QPrinter& p) {
        setUp = &p;
        return true;
    };
    bool previewShown = false;
    dialogs.preview = [&previewShown](q3dPreviewView&) { previewShown = true; };
    q3dSetPrintDialogs(dialogs);
    EXPECT_TRUE(routes.State(57606).enabled);
    EXPECT_TRUE(routes.Execute(57606));
    EXPECT_EQ(setUp, &q3dPrinter());

    // A preview with nothing captured cannot start: said, not shown.
    EXPECT_TRUE(routes.Execute(33612));
    EXPECT_FALSE(previewShown);
    ASSERT_EQ(shell.Messages().size(), 1u);
    q3dSetPrintDialogs({});
    q3dResetPrinter();
}

}  // namespace unity_q3dViewCommandsTest
