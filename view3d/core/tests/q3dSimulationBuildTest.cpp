// The document's simulation relief: built over the material block at the
// document's resolution, and a clear message without a block to build over.
#include "q3dSimulationBuild.h"

#include <gtest/gtest.h>

#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "mcMaterialBlock.h"
#include "mcToolpathManager.h"
#include "rlfDrawableRelief.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_q3dSimulationBuildTest {

// Gives each test a recording shell and clears the application-wide block and toolpaths
// afterwards. The destructor's body runs before the members are destroyed, so the shell is still
// installed during that clean-up.
class SimulationBuildTest : public ::testing::Test {
protected:
    ~SimulationBuildTest() override {
        ResetAppMaterialBlock();
        GetToolpathManager().DeleteAllToolpaths();
    }
    utRecordingShell shell;
    // Declared after shell, which it refers to, and so destroyed before it.
    utScopedAppShell installed{shell};
};

TEST_F(SimulationBuildTest, TheReliefSpansTheBlockAtTheDocumentsResolution) {
    ResetAppMaterialBlock();
    ASSERT_TRUE(GetAppMaterialBlock().Setup(true, 300, 200, 10, mcMBXYOrigin::BLC, gePoint2(0, 0),
                                            mcMBZOrigin::Z_TOP));
    CorvaneCadDoc doc;
    ASSERT_TRUE(BuildDocumentSimulation(doc));
    const rlfDrawableRelief* relief = doc.GetModelManager()->GetSimulationModel();
    ASSERT_NE(relief, nullptr);
    geBox3 box;
    std::int32_t columns = 0, rows = 0;
    // The expected grid size is asked of the document and not written out as numbers, so the test
    // holds if the default resolution changes.
    ASSERT_TRUE(doc.GetSimulationResolution(box, columns, rows, true, 0));
    EXPECT_EQ(relief->GetColumns(), columns);
    EXPECT_EQ(relief->GetRows(), rows);
    EXPECT_TRUE(shell.Messages().empty());
}

TEST_F(SimulationBuildTest, WithoutABlockTheUserIsToldAndTheDocumentHasNoSimulation) {
    ResetAppMaterialBlock();
    // A default-constructed block, on which Setup was never called, stands for having no material.
    GetAppMaterialBlock() = mcMaterialBlock();
    CorvaneCadDoc doc;
    EXPECT_FALSE(BuildDocumentSimulation(doc));
    EXPECT_FALSE(doc.HasSimulation());
    // Has to stop the test when it fails, because back() on an empty list is undefined.
    ASSERT_FALSE(shell.Messages().empty());
    EXPECT_EQ(shell.Messages().back().text, CorvaneCadDoc::kSimulateError);
    EXPECT_EQ(shell.Messages().back().type, 128u);
}

}  // namespace unity_q3dSimulationBuildTest
