/*
 * Cross-checks the catalogue of commands, toolbars, menus and accelerators, which refer to one
 * another by numeric id. The tests gather ids from the toolbar, menu and accelerator tables and
 * look them up in the command table, where an id must have a prompt and a tooltip. Menus are
 * trees, so CollectPopup first flattens a popup into a plain list of ids that the tests can search
 * or compare. Other tests pin the wording of the drawing commands and what the job menu must
 * reach.
 */
#include "apAccelerators.h"
#include "apResourceCatalogue.h"

#include "rsStringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace unity_apResourceCatalogueTest {

namespace {

// The ASSERT leaves this helper but not the calling test, so one unknown id is reported and the
// caller's loop goes on to the next. The trace adds the id to the failure text, which would
// otherwise show just a null pointer.
void ExpectKnownCommand(int id) {
    SCOPED_TRACE(id);
    ASSERT_NE(apFindCommand(id), nullptr);
    EXPECT_FALSE(apCommandPrompt(id).empty());
    EXPECT_FALSE(apCommandTooltip(id).empty());
}

// Every command id of a popup and its submenus.
void CollectPopup(const apMenuPopup& popup, std::vector<int>& ids) {
    // The sign of an entry tells its kind: a positive value is a command id, zero is passed over,
    // and a negative value points to a submenu, counted from one. So -1 leads to subs[0] and -3 to
    // subs[2]. Submenu ids land in the list at the place where the submenu stands, which keeps
    // menu order.
    for (std::size_t i = 0; i < popup.count; ++i) {
        const int id = popup.commands[i];
        if (id > 0) ids.push_back(id);
        if (id < 0) {
            const std::size_t at = static_cast<std::size_t>(-id) - 1;
            // Must come before the index below: a submenu number beyond subCount ends the walk of
            // this popup instead of reading past the array.
            ASSERT_LT(at, popup.subCount) << popup.caption;
            CollectPopup(popup.subs[at], ids);
        }
    }
}

// The caption is compared whole, ampersand included, so callers pass "&View" and not "View". The
// result points into the menu's own table, or is null when no popup matches.
const apMenuPopup* FindPopup(const apMenu& menu, const std::string& caption) {
    for (std::size_t p = 0; p < menu.count; ++p)
        if (menu.popups[p].caption == caption) return &menu.popups[p];
    return nullptr;
}

// Strips what a menu adds to a name: "&Move..." becomes "Move". Dots are cut at the end only, and
// as a group of three.
std::string Plain(std::string caption) {
    std::erase(caption, '&');
    if (caption.ends_with("...")) caption.resize(caption.size() - 3);
    return caption;
}

}  // namespace

TEST(ResourceCatalogueTest, EveryIdInTheTablesHasItsText) {
    std::size_t n = 0;
    const apCommandInfo* commands = apCommands(&n);
    std::set<int> seen;
    for (std::size_t i = 0; i < n; ++i) {
        // insert answers false in second when the id is already in the set, which is how a command
        // listed twice is caught.
        EXPECT_TRUE(seen.insert(commands[i].id).second) << "twice: " << commands[i].id;
        ExpectKnownCommand(commands[i].id);
    }
    // A missing toolbar ends the test here, since the loop below reads through the pointer. Zero
    // entries are not commands and are skipped.
    for (int id : {128, 140, 156, 177, 202, 221, 226, 242, 261, 350}) {
        const apToolbar* t = apFindToolbar(id);
        ASSERT_NE(t, nullptr) << id;
        for (std::size_t i = 0; i < t->count; ++i)
            if (t->commands[i] != 0) ExpectKnownCommand(t->commands[i]);
    }
    for (int id : {128, 129}) {
        const apMenu* m = apFindMenu(id);
        ASSERT_NE(m, nullptr) << id;
        std::vector<int> ids;
        for (std::size_t p = 0; p < m->count; ++p) CollectPopup(m->popups[p], ids);
        for (int command : ids) ExpectKnownCommand(command);
    }
    std::size_t count = 0;
    const apAccelerator* accelerators = apGlobalAccelerators(&count);
    for (std::size_t i = 0; i < count; ++i) ExpectKnownCommand(accelerators[i].command);
    std::string name;
    // Beyond the command texts, a plain string must load from the table, and the table must have
    // no problems to report.
    EXPECT_TRUE(rsLoadString(128, name));
    EXPECT_TRUE(rsGetTableProblems().empty());
}

TEST(ResourceCatalogueTest, PromptAndTooltipAreTheTwoLinesOfTheText) {
    EXPECT_EQ(apCommandPrompt(57600), "Start a new job");
    EXPECT_EQ(apCommandTooltip(57600), "New");
    // An id that is not in the table gives an empty prompt or a null pointer, so callers can ask
    // without checking the id first.
    EXPECT_EQ(apCommandPrompt(-1), "");
    EXPECT_EQ(apFindCommand(12345), nullptr);
    // Toolbar 221 exists but holds no commands, so the test above finds it and has no ids to look
    // up in it.
    EXPECT_EQ(apFindToolbar(221)->count, 0u);
}

// A caption that names another action sends the user to the wrong form: each
// drawing command's caption, and the tooltip that repeats it, name what the
// command's handler does.
TEST(ResourceCatalogueTest, DrawingCommandsAreNamedForWhatTheyDo) {
    const std::pair<int, const char*> kNames[] = {
        {32787, "Circle"}, {32827, "Rectangle"}, {32829, "Ellipse"}, {32828, "Polygon"}, {33155, "Star"},
        {32830, "Arc"}, {32848, "Polyline"}, {32826, "Smooth Polyline"}, {32831, "Text"},
        {33055, "Text Layout"}, {33058, "Edit Text"}, {33134, "Wrap Text"}, {32925, "Move"}, {32926, "Size"},
        {32927, "Rotate"}, {32928, "Mirror"}, {32867, "Offset"}, {32861, "Weld"}, {32862, "Subtract"},
        {32863, "Intersect"}, {33161, "Fillet"}, {33252, "Trim"}, {32994, "Join"}, {33221, "Curve Fit"},
        {33133, "Block Copy"}, {33144, "Copy Along Vectors"}, {33265, "Distort"}, {33127, "Measure"},
        {33126, "Fit Vectors to Bitmap"}, {33077, "Convert to Curves"}, {33078, "Group"}, {33370, "Ungroup"},
        {33091, "Join with a Line"}, {33092, "Join with a Curve"}, {33093, "Join by Moving Ends"},
        {33096, "Close with a Line"}, {33095, "Close with a Curve"}, {33097, "Close by Moving Ends"},
        {33159, "Show Guides"}, {33160, "Delete Guides"},
    };
    for (const auto& [id, name] : kNames) {
        SCOPED_TRACE(id);
        const apCommandInfo* info = apFindCommand(id);
        ASSERT_NE(info, nullptr);
        // The caption is compared after stripping, the tooltip as it is. A tooltip holding an
        // ampersand or trailing dots therefore fails even when its wording is right.
        EXPECT_EQ(Plain(info->caption), name);
        EXPECT_EQ(apCommandTooltip(id), name);
    }
}

TEST(ResourceCatalogueTest, TheJobMenuReachesTheDrawingViewAndModelCommands) {
    const apMenu* menu = apFindMenu(129);
    ASSERT_NE(menu, nullptr);
    const apMenuPopup* design = FindPopup(*menu, "&Design");
    const apMenuPopup* view = FindPopup(*menu, "&View");
    const apMenuPopup* model = FindPopup(*menu, "&Model");
    // All three popups are dereferenced below, so one renamed caption has to stop the test here.
    ASSERT_TRUE(design && view && model);
    std::vector<int> designIds, viewIds, modelIds;
    CollectPopup(*design, designIds);
    CollectPopup(*view, viewIds);
    CollectPopup(*model, modelIds);
    // Every command of the drawing toolbar but the plate and nesting windows, the
    // selection tools and properties (their own toolbar) is on the Design menu.
    const apToolbar* drawing = apFindToolbar(156);
    for (std::size_t i = 0; i < drawing->count; ++i) {
        const int id = drawing->commands[i];
        if (id == 0 || id == 33130 || id == 33172) continue;
        EXPECT_NE(std::find(designIds.begin(), designIds.end(), id), designIds.end()) << id;
    }
    // These ids are listed by hand, so they stay required on the Design menu even if the toolbar
    // checked above loses some of them.
    for (int id : {32925, 32926, 32927, 32928, 33252, 32867, 32861, 32862, 32863, 33078, 33370, 33077, 32948,
                   32954, 33091, 33093, 33096, 33095, 33097, 33159, 33160, 33058})
        EXPECT_NE(std::find(designIds.begin(), designIds.end(), id), designIds.end()) << id;
    for (int id : {33048, 33049, 33050, 33076, 33151, 57607, 57609})
        EXPECT_NE(std::find(viewIds.begin(), viewIds.end(), id), viewIds.end()) << id;
    // Comparing whole vectors pins the order as well as the content: adding, removing or moving a
    // Model command means changing this list.
    EXPECT_EQ(modelIds, (std::vector<int>{33247, 33355, 33341, 33332, 33246, 33385}));
    // The model popup exists to reach commands the menu bar otherwise hides.
    EXPECT_TRUE(model->keepsHiddenCommands);
}

}  // namespace unity_apResourceCatalogueTest
