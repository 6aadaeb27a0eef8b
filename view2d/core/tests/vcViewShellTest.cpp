// The view shell's dialog runners and the recording shell's answers.
#include "vcViewShell.h"

#include <gtest/gtest.h>

namespace unity_vcViewShellTest {

// The runner table is shared by kind and not tied to this shell, so the test leaves it as it found
// it.
TEST(ViewShell, DialogsGoToTheirKindsRunnerWithTheCallersModel) {
    vcRecordingViewShell shell;
    vcSetViewShell(&shell);
    int model = 7;
    void* seen = nullptr;
    EXPECT_EQ(vcGetViewShell().DoModal(vcDialogKind::LayerProperties, &model), vcDialogCancel);  // no runner
    vcRegisterDialogRunner(vcDialogKind::LayerProperties, [&](void* m) {
        seen = m;
        return vcDialogOk;
    });
    EXPECT_EQ(vcGetViewShell().DoModal(vcDialogKind::LayerProperties, &model), vcDialogOk);
    EXPECT_EQ(seen, &model);
    EXPECT_EQ(vcGetViewShell().DoModal(vcDialogKind::SnapSettings, &model), vcDialogCancel);
    // The runner captures locals of this test by reference and has to be taken out before they go.
    // With null in its place DoModal answers vcDialogCancel again.
    vcRegisterDialogRunner(vcDialogKind::LayerProperties, nullptr);
    EXPECT_EQ(vcGetViewShell().DoModal(vcDialogKind::LayerProperties, &model), vcDialogCancel);

    vcMenuModel menu;
    menu.items = {{1001, "Delete"}, {}, {1002, "Properties..."}};
    shell.menuAnswers = {1002};
    EXPECT_EQ(vcGetViewShell().TrackPopupMenu(menu, {5, 6}), 1002);
    // menuAnswers held one entry and the call before used it up, so this one gets 0.
    EXPECT_EQ(vcGetViewShell().TrackPopupMenu(menu, {5, 6}), 0);
    EXPECT_EQ(shell.calls.back(), "Menu 3 at 5,6");
    // The shell is a local, so it is withdrawn before it is destroyed.
    vcSetViewShell(nullptr);
    EXPECT_NE(&vcGetViewShell(), &shell);
}

}  // namespace unity_vcViewShellTest
