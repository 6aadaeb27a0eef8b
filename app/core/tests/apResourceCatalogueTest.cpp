#include "apAccelerators.h"
#include "apResourceCatalogue.h"

#include "rsStringTable.h"

#include <gtest/gtest.h>

#include <set>

namespace unity_apResourceCatalogueTest {

namespace {

void ExpectKnownCommand(int id) {
    SCOPED_TRACE(id);
    ASSERT_NE(apFindCommand(id), nullptr);
    EXPECT_FALSE(apCommandPrompt(id).empty());
    EXPECT_FALSE(apCommandTooltip(id).empty());
}

}  // namespace

TEST(ResourceCatalogueTest, EveryIdInTheTablesHasItsText) {
    std::size_t n = 0;
    const apCommandInfo* commands = apCommands(&n);
    std::set<int> seen;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_TRUE(seen.insert(commands[i].id).second) << "twice: " << commands[i].id;
        ExpectKnownCommand(commands[i].id);
    }
    for (int id : {128, 140, 156, 177, 202, 221, 226, 242, 261, 350}) {
        const apToolbar* t = apFindToolbar(id);
        ASSERT_NE(t, nullptr) << id;
        for (std::size_t i = 0; i < t->count; ++i)
            if (t->commands[i] != 0) ExpectKnownCommand(t->commands[i]);
    }
    for (int id : {128, 129}) {
        const apMenu* m = apFindMenu(id);
        ASSERT_NE(m, nullptr) << id;
        for (std::size_t p = 0; p < m->count; ++p)
            for (std::size_t i = 0; i < m->popups[p].count; ++i)
                if (m->popups[p].commands[i] != 0) ExpectKnownCommand(m->popups[p].commands[i]);
    }
    std::size_t count = 0;
    const apAccelerator* accelerators = apGlobalAccelerators(&count);
    for (std::size_t i = 0; i < count; ++i) ExpectKnownCommand(accelerators[i].command);
    std::string name;
    EXPECT_TRUE(rsLoadString(128, name));
    EXPECT_TRUE(rsGetTableProblems().empty());
}

TEST(ResourceCatalogueTest, PromptAndTooltipAreTheTwoLinesOfTheText) {
    EXPECT_EQ(apCommandPrompt(57600), "Start a new job");
    EXPECT_EQ(apCommandTooltip(57600), "New");
    EXPECT_EQ(apCommandPrompt(-1), "");
    EXPECT_EQ(apFindCommand(12345), nullptr);
    EXPECT_EQ(apFindToolbar(221)->count, 0u);
}

}  // namespace unity_apResourceCatalogueTest
