/*
 * Checks what the rows found by apFindDocumentFormRow lead to: which form opening the selection
 * picks and what the toolbox clears. Each case looks a row up by command number, passes it with
 * its flags to one rule function and compares the result with a table.
 */
#include "apDocumentForms.h"

#include <gtest/gtest.h>

namespace unity_apDocumentFormsTest {

namespace {

// The text rows over what is selected: 32831 opens automatic layout only for
// one automatic block, 33055 except for one block laid out by hand.
TEST(DocumentForms, TheTextRowsChooseTheirLayoutFromTheSelection) {
    struct Case {
        int command;
        bool oneText, autoLayout;
        int argument, templateId, captionId, iconId;
    };
    // The two layouts differ in argument, template, caption and icon together: argument 1 comes
    // with 279, 363, 279 and argument 0 with 344, 366, 344. Row 32829 has its own command number
    // as icon, not its template.
    const Case cases[] = {
        {32831, false, true, 0, 344, 366, 344}, {32831, true, true, 1, 279, 363, 279},
        {32831, true, false, 0, 344, 366, 344}, {33055, false, true, 1, 279, 363, 279},
        {33055, true, true, 1, 279, 363, 279},  {33055, true, false, 0, 344, 366, 344},
        // Other rows keep their ids and pass their own argument.
        {32827, true, false, 1, 234, 213, 234}, {32829, true, false, 0, 425, 214, 32829},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.command << c.oneText << c.autoLayout);
        // The lookup result is dereferenced at once, so a command listed in the cases must have a
        // row.
        const apFormOpening o = apFormOpeningFor(*apFindDocumentFormRow(c.command), c.oneText, c.autoLayout);
        EXPECT_EQ(o.argument, c.argument);
        EXPECT_EQ(o.templateId, c.templateId);
        EXPECT_EQ(o.captionId, c.captionId);
        EXPECT_EQ(o.iconId, c.iconId);
    }
}

TEST(DocumentForms, HowTheToolboxMakesRoom) {
    struct Case {
        int command;
        bool replaces;
        apToolboxClearing clearing;
    };
    // Without replaces, 33265 still hides the distort group, while the other two clear nothing.
    const Case cases[] = {
        {32925, true, apToolboxClearing::HideGroups},      {32925, false, apToolboxClearing::None},
        {32867, true, apToolboxClearing::RemoveAllForms},  {32867, false, apToolboxClearing::None},
        {33265, true, apToolboxClearing::HideGroups},      {33265, false, apToolboxClearing::HideDistortGroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.command << c.replaces);
        EXPECT_EQ(apToolboxClearingFor(*apFindDocumentFormRow(c.command), c.replaces), c.clearing);
    }
}

}  // namespace

}  // namespace unity_apDocumentFormsTest
