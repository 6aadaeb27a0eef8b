#pragma once
// The fixture of the fillet and trim tools' tests: the selection tool's
// fixture in a millimetre job, with a document made after every view tool
// (the editing tools among them) was registered.
#include <memory>

#include "vcHandleEditTool.h"
#include "vcSelectToolTestSupport.h"

namespace vcEditingToolTestSupport {

class EditingToolTest : public vcSelectToolTestSupport::SelectToolTest {
protected:
    void SetUp() override {
        SelectToolTest::SetUp();
        GetAppMaterialBlock().InMM = true;
        // The document makes its tools when it is made: again, with ours registered.
        vcRegisterHandleTools();
        view.SetDocument(nullptr);
        doc.reset();
        doc = std::make_unique<CorvaneCadDoc>();
        view.SetDocument(doc.get());
    }
    void Use(const char* tool) {
        doc->SetActiveTool(tool);
        ASSERT_TRUE(doc->GetActiveTool()->HasName(tool));
    }
    int Undos() { return doc->GetUndoManager()->GetUndoCount(); }
};

}  // namespace vcEditingToolTestSupport
