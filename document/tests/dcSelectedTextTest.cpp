// Which layout the text commands open with: one selected text block, and its
// automatic-layout flag from its layout settings or its plain parameter.
#include <gtest/gtest.h>

#include "../../text/tests/txtTestFont.h"
#include "dcSelectedText.h"
#include "dcVectorEditingTestSupport.h"
#include "txtBlock.h"
#include "txtLayoutSettings.h"

namespace unity_dcSelectedTextTest {

class SelectedTextTest : public dcTest::EditingTest {
protected:
    txtBlock* AddText(bool select = true) {
        return static_cast<txtBlock*>(
            AddObject(std::make_unique<txtBlock>("AB", font, 0.0, 0.0, geVector2{1, 0}, false), select));
    }
    txtTestFont font;
};

TEST_F(SelectedTextTest, OnlyOneSelectedTextBlockAnswers) {
    bool automatic = false;
    EXPECT_FALSE(IsSelectedTextAutoLayout(*doc, &automatic));  // nothing selected
    Add(vcTest::Square(0, 0, 10));
    EXPECT_FALSE(IsSelectedTextAutoLayout(*doc, &automatic));  // a contour
    doc->ClearSelection();
    txtBlock* text = AddText();
    EXPECT_TRUE(IsSelectedTextAutoLayout(*doc, nullptr));
    AddText();
    EXPECT_FALSE(IsSelectedTextAutoLayout(*doc, &automatic));  // two texts
    EXPECT_FALSE(automatic);                                    // left alone
    doc->ClearSelection();
    doc->GetSelection()->Add(text, true, false);
    EXPECT_TRUE(IsSelectedTextAutoLayout(*doc, &automatic));
}

// A plain block: "altdAutoLayout", true and stored when missing. A block with
// layout settings: their flag.
TEST_F(SelectedTextTest, TheBlocksOwnLayoutFlag) {
    txtBlock* text = AddText();
    bool automatic = false;
    ASSERT_TRUE(IsSelectedTextAutoLayout(*doc, &automatic));
    EXPECT_TRUE(automatic);
    EXPECT_TRUE(text->ParameterExists("altdAutoLayout", UTP_BOOL));
    text->SetBoolParameter("altdAutoLayout", false);
    ASSERT_TRUE(IsSelectedTextAutoLayout(*doc, &automatic));
    EXPECT_FALSE(automatic);

    for (const bool stored : {true, false}) {
        txtLayoutSettings settings;
        settings.autoLayout = stored;
        ASSERT_TRUE(WriteTextLayoutSettings(settings, text, "AB"));
        automatic = !stored;
        ASSERT_TRUE(IsSelectedTextAutoLayout(*doc, &automatic));
        EXPECT_EQ(automatic, stored);
    }
}

}  // namespace unity_dcSelectedTextTest
