// The view and design-tool commands switch the open document's tools.
#include "vcViewCommands.h"

#include <gtest/gtest.h>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "apCommandRoutes.h"

namespace unity_vcViewCommandsTest {

// Runs command ids through the route table and checks which tool the document ends up with, or
// what its view is told.
class ViewCommandsTest : public dcTest::DocumentTest {};

TEST_F(ViewCommandsTest, ToolCommandsSwitchTheOpenDocumentsTool) {
    apCommandRoutes routes;
    vcRegisterViewCommands(routes);
    EXPECT_FALSE(routes.State(32798).enabled);  // no document
    // Routes registered before the document existed must still reach it, as nothing here hands it
    // to them.
    CorvaneCadDoc doc;
    struct Case {
        int id;
        const char* tool;
    } cases[] = {{32798, "vcZoomTool"}, {32795, "vcPanTool"}, {33058, "vcTextEditTool"},
                 {32924, "vcHandleEditTool"}, {32923, "vcSelectTool"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(routes.Execute(c.id));
        EXPECT_TRUE(doc.IsToolActive(c.tool));
    }
    EXPECT_TRUE(routes.Execute(33142));
    unsigned char mode = 0;
    EXPECT_TRUE(doc.IsSelectToolActive(&mode));
    EXPECT_EQ(mode, 1);
    vcRecordingView view;
    doc.AttachView(&view);
    EXPECT_TRUE(routes.Execute(32991));
    EXPECT_EQ(view.events.back(), "Invalidate(erase)");
    // The view is declared after the document and so is destroyed first; detaching keeps the
    // document from holding a pointer to it.
    doc.DetachView(&view);
}

}  // namespace unity_vcViewCommandsTest
