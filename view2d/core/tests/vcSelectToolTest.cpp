// The selection tool's gestures through the design view's routing.
#include "vcSelectTool.h"

#include <gtest/gtest.h>

#include "vcSelectToolTestSupport.h"

namespace unity_vcSelectToolTest {

using namespace vcSelectToolTestSupport;

TEST_F(SelectToolTest, TheSelectToolIsCurrentInANewDocument) {
    ASSERT_NE(dynamic_cast<vcSelectTool*>(doc->GetActiveTool()), nullptr);
    EXPECT_TRUE(doc->IsSelectToolActive(0));
}

TEST_F(SelectToolTest, ThreeClicksSelectShowAndHideTheHandles) {
    vcCadContour* r = AddRect(0, 0, 10, 10);
    Click({0, 2});
    EXPECT_TRUE(Sel().IsMember(r));
    EXPECT_FALSE(Tool().IsTransformMode());
    Click({0, 2});
    EXPECT_TRUE(Tool().IsTransformMode());
    Click({0, 2});
    EXPECT_FALSE(Tool().IsTransformMode());
    EXPECT_TRUE(Sel().IsMember(r));
    // Empty space clears.
    Click({50, 40});
    EXPECT_TRUE(Sel().IsEmpty());
}

}  // namespace unity_vcSelectToolTest
