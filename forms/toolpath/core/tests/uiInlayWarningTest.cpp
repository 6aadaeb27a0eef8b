// Inlays of real lettering: an A of DejaVu Sans at 20 mm cut as male plugs
// (plain and stepped), as the female recess and as the inlay pocket, with end
// mills too wide for some of its features. Whatever mode loses or merges part
// of the letter says so (message 723) and still makes the toolpath; a tool fine
// enough for every feature makes it silently.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcToolpath.h"
#include "rsStringTable.h"
#include "uiGlyphShapes.h"
#include "uiPocketMachineFormModel.h"
#include "uiProfileFormTestSupport.h"
#include "tpTestRun.h"

namespace unity_uiInlayWarningTest {

namespace {

class InlayWarningTest : public uiProfileFormTestSupport::ProfileDocumentTest {
protected:
    bool AddLetter(char code) {
        std::unique_ptr<vdContourGroup> g = uiGlyphShapes::Glyph(code, 20);
        if (!g) return false;
        for (auto pos = g->GetHeadPosition(); pos;) {
            std::unique_ptr<vdContour> c = vdContourGroup::GetNext(pos)->Clone();
            Transform(*c, TranslationMatrix2D(geVector2{20, 20}));
            Add(std::move(c));
        }
        return true;
    }
    int Warnings() const { return CountMessages(rsGetString(723)); }
};

TEST_F(InlayWarningTest, EveryInlayModeSaysWhenItLosesPartOfTheLetter) {
    if (!AddLetter('A')) TP_SKIP_MISSING() << "font missing: install fonts-dejavu-core";
    struct Case {
        const char* name;
        int mode;  // a profile mode, or -1 for the inlay pocket
        double diameter;
        int warnings;  // the stepped plug warns for each of its two toolpaths
    } cases[] = {
        {"male, 3 mm", PROFILE_MALE_INLAY, 3, 1},
        {"stepped male, 3 mm", PROFILE_STEPPED_MALE_INLAY, 3, 2},
        {"female, 3 mm", PROFILE_FEMALE_INLAY, 3, 1},
        {"pocket, 3 mm", -1, 3, 1},
        {"male, 0.2 mm", PROFILE_MALE_INLAY, 0.2, 0},
        {"stepped male, 0.2 mm", PROFILE_STEPPED_MALE_INLAY, 0.2, 0},
        {"female, 0.2 mm", PROFILE_FEMALE_INLAY, 0.2, 0},
        {"pocket, 0.2 mm", -1, 0.2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        appShell.ClearRecords();
        mcToolpath* made = nullptr;
        if (c.mode < 0) {
            auto pocket = std::make_unique<uiPocketMachineFormModel>(POCKET_INLAY);
            pocket->pocketTool = uiDrillFormTestSupport::Cutter(c.diameter, 3);
            pocket->record.CutDepth = 3;
            pocket->record.Allowance = 0.1;
            made = pocket->CreateToolpath(true, true);
        } else {
            auto profile = Profile(3, PROFILE_OUTSIDE, CLIMB_DIRECTION, c.mode);
            profile->tool = uiDrillFormTestSupport::Cutter(c.diameter, 3);
            profile->record.Allowance = 0.1;
            if (c.mode == PROFILE_STEPPED_MALE_INLAY) {
                profile->record.InlayStepDepth = 1;
                profile->record.InlayStepWidth = 1;
            }
            profile->RecalculatePasses();
            made = profile->CreateToolpath(true, true);
        }
        EXPECT_NE(made, nullptr) << testing::PrintToString(appShell.MessageTexts());
        EXPECT_EQ(Warnings(), c.warnings) << testing::PrintToString(appShell.MessageTexts());
    }
}

}  // namespace

}  // namespace unity_uiInlayWarningTest
