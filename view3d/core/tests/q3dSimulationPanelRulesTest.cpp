// The preview panel's enabling rules as tables: the colour controls and help
// items by fill mode, material and animation; the animation buttons by walk state.
#include "q3dSimulationPanelRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace unity_q3dSimulationPanelRulesTest {

// The two pickers and the labels depend on the fill mode, while the draw tool and one help item
// follow the third state field: rows with true list item 190, rows with false list 194 instead.
TEST(SimulationPanelRules, ColourControlsAndHelpItemsFollowTheSettings) {
    struct Case {
        q3dPanelSettingsState state;
        bool inlay, toolpath, material, drawTool;
        std::vector<int> shown;   // help items
    };
    const std::vector<Case> cases = {
        {{0, 0, true}, false, false, true, true, {188, 190, 195}},
        {{1, 0, false}, true, false, true, false, {189, 194, 195}},
        {{2, 3, true}, false, true, false, true, {189, 190, 191}},
        {{2, 1, false}, false, true, false, false, {189, 191, 194}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state.fillMode) + " " + std::to_string(c.state.materialIndex));
        const q3dPanelControlRules r = SimulationControlRules(c.state);
        EXPECT_EQ(r.inlayPicker, c.inlay);
        EXPECT_EQ(r.toolpathPicker, c.toolpath);
        // Apply-to-all has no column of its own: it must be offered exactly where the toolpath
        // picker is, here in fill mode 2.
        EXPECT_EQ(r.applyToAll, c.toolpath);
        EXPECT_EQ(r.materialLabel, c.material);
        EXPECT_EQ(r.materialPicker, c.material);
        EXPECT_EQ(r.drawTool, c.drawTool);
        // The flags are turned back into item numbers in rising order, so each expected list in
        // the table must be sorted too.
        std::vector<int> shown;
        for (int i = 0; i < kPanelHelpItemCount; ++i)
            if (r.helpShown[i]) shown.push_back(kFirstPanelHelpItem + i);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(SimulationPanelRules, AnimationButtonsFollowTheWalk) {
    struct Case {
        const char* what;
        q3dWalkButtonState state;   // busy, walk, running, finished, current toolpath
        const char* buttons;        // run pause step step-rapid stop, 1 enabled
        // An empty optional differs from false: it expects the rule to give no verdict on the
        // actions at all.
        std::optional<bool> actions;
    };
    const std::vector<Case> cases = {
        {"other work", {true, true, false, false, true}, "00000", std::nullopt},
        {"running (busy with itself): Pause stays live", {true, true, true, false, true}, "11000", false},
        {"paused", {false, true, false, false, true}, "10111", false},
        {"walk at its end", {false, true, false, true, true}, "10001", false},
        {"no walk, a current toolpath", {false, false, false, false, true}, "10110", true},
        {"no walk, finished", {false, false, false, true, true}, "10000", true},
        {"no walk, no toolpath", {false, false, false, false, false}, "00000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const q3dWalkButtonRules r = SimulationButtonRules(c.state);
        // Digits stand in the order run, pause, stepMove, stepRapid, stop, so "10111" for a paused
        // walk means that only Pause is disabled.
        const std::string got{char('0' + r.run), char('0' + r.pause), char('0' + r.stepMove),
                              char('0' + r.stepRapid), char('0' + r.stop)};
        EXPECT_EQ(got, c.buttons);
        EXPECT_EQ(r.actions, c.actions);
        // The material label has a value only in the rows whose actions are true; both false and
        // the empty optional expect none.
        EXPECT_EQ(r.materialLabel.has_value(), c.actions == std::optional<bool>(true));
    }
}

}  // namespace unity_q3dSimulationPanelRulesTest
