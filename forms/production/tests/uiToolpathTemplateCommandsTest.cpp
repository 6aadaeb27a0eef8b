// The template commands 33359-33361 on a real document through the command
// routes: when they are enabled, the names the save dialogs suggest, and a saved
// template loaded back; a cancelled dialog changes nothing.
#include "uiToolpathTemplateCommands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../../design/tests/vcDesignTestSupport.h"
#include "../../../document/tests/dcDocumentTestSupport.h"
#include "CorvaneCadDoc.h"
#include "apCommandRoutes.h"
#include "dcToolpathTemplateHost.h"
#include "uiToolpathListTestSupport.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"

namespace unity_uiToolpathTemplateCommandsTest {

using namespace uiToolpathListTestSupport;

namespace {

// One call of the file dialog: whether it was for saving, and the path it was given as a
// suggestion.
struct Asked {
    bool save;
    std::string suggested;
};

// Runs the commands on a real document with the file dialog replaced by a function that notes each
// request in `asked` and returns `answer`. A test sets `answer` before it executes a command; an
// empty one means the user cancelled.
class TemplateCommandsTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        doc = std::make_unique<CorvaneCadDoc>();
        doc->OnNewDocument();
        InstallToolpathTemplateHost();
        SetMissingLayersQuestion(nullptr);
        RegisterToolpathTemplateCommands(routes);
        // Document commands exist only while a document is open. Without one they are not merely
        // disabled but not handled at all.
        routes.SetLevelPresent(apCommandLevel::Document, [] { return CorvaneCadDoc::GetOpen() != nullptr; });
        SetToolpathTemplateFileDialog([this](bool save, const std::string& suggested) {
            asked.push_back({save, suggested});
            return answer;
        });
    }
    void TearDown() override {
        // The dialog function holds `this`, so it is taken out before the fixture goes. The
        // document is then deleted before the base class clears up what it set up beneath it.
        SetToolpathTemplateFileDialog(nullptr);
        SetToolpathTemplateHost(nullptr);
        doc.reset();
        ResetToolpathManager();
        DocumentTest::TearDown();
    }
    // A toolpath over a square on the layer "Cuts".
    mcToolpath* AddOnLayer(const std::string& name) {
        // The first call makes the layer and later calls find it by name, so all of a test's
        // squares share one "Cuts" layer.
        vcCadLayer* layer = doc->GetCadLayerManager().GetLayerWithName("Cuts");
        if (!layer) {
            layer = new vcCadLayer("Cuts");
            EXPECT_TRUE(doc->GetCadLayerManager().AddLayer(layer, -1));
        }
        auto* square = new vcCadContour(vcTest::Square(0, 0, 10));
        EXPECT_TRUE(layer->AddObject(square, true));
        mcToolpath* t = AddListTestToolpath(GetToolpathManager(), name);
        auto group = std::make_unique<veEntityGroup>();
        // The toolpath refers to its square by id, not by pointer.
        group->AddGuid(square->GetId());
        t->SetSourceVectors(std::move(group));
        return t;
    }
    bool Enabled(int command) const { return routes.State(command).enabled; }

    std::unique_ptr<CorvaneCadDoc> doc;
    apCommandRoutes routes;
    std::vector<Asked> asked;
    std::string answer;
};

}  // namespace

TEST_F(TemplateCommandsTest, SavingNeedsACurrentToolpathAndForVisibleOnesAVisibleOne) {
    EXPECT_TRUE(Enabled(kLoadTemplateCommand));
    EXPECT_FALSE(Enabled(kSaveCurrentTemplateCommand));
    EXPECT_FALSE(Enabled(kSaveVisibleTemplatesCommand));
    AddOnLayer("Profile");
    EXPECT_TRUE(Enabled(kSaveCurrentTemplateCommand));
    EXPECT_TRUE(Enabled(kSaveVisibleTemplatesCommand));
    // With -1 no index is left out, so every toolpath is hidden. The current one can still be
    // saved, because that command doesn't look at visibility.
    GetToolpathManager().SetToolpathsVisible(false, false, -1);
    EXPECT_TRUE(Enabled(kSaveCurrentTemplateCommand));
    EXPECT_FALSE(Enabled(kSaveVisibleTemplatesCommand));
    // Execute checks the state itself: a disabled command never reaches the file dialog.
    routes.Execute(kSaveVisibleTemplatesCommand);  // refused without asking
    EXPECT_TRUE(asked.empty());

    doc.reset();
    EXPECT_FALSE(routes.State(kLoadTemplateCommand).handled);
}

// Saves two toolpaths through both commands, then loads the file of visible ones back into the
// same document, so the loaded toolpaths join the originals.
TEST_F(TemplateCommandsTest, SaveDialogsSuggestTheNamesAndALoadAddsTheSavedToolpaths) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "template-commands";
    std::filesystem::create_directories(folder);
    doc->SetPathName((folder / "Sign.crv").string());
    doc->SetTitle("Sign");
    AddOnLayer("Out/line:1");
    AddOnLayer("Pocket");
    // Index 0 is "Out/line:1", whose name the first save dialog suggests.
    GetToolpathManager().SetCurrentToolpath(0, false);

    answer = (folder / "current.ToolpathTemplate").string();
    routes.Execute(kSaveCurrentTemplateCommand);
    answer = (folder / "visible.ToolpathTemplate").string();
    routes.Execute(kSaveVisibleTemplatesCommand);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].save);
    // The suggestion for the current toolpath is its name with the characters a file name can't
    // hold replaced, "Out/line:1" becoming "Out_line_1". For the visible ones it is the document's
    // title. Both are in the document's folder.
    EXPECT_EQ(asked[0].suggested, (folder / "Out_line_1.ToolpathTemplate").string());
    EXPECT_EQ(asked[1].suggested, (folder / "Sign.ToolpathTemplate").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "current.ToolpathTemplate"));

    // The dialog is still asked, but the count stays at 2.
    answer.clear();  // cancelled
    routes.Execute(kLoadTemplateCommand);
    EXPECT_EQ(GetToolpathManager().GetCount(), 2);
    answer = (folder / "visible.ToolpathTemplate").string();
    routes.Execute(kLoadTemplateCommand);
    EXPECT_FALSE(asked.back().save);
    // Two toolpaths were visible when saved, so loading takes the count from 2 to 4.
    ASSERT_EQ(GetToolpathManager().GetCount(), 4);
    // rfind from position 0 tests only how the name starts, so a suffix that sets it apart from
    // the first "Pocket" is allowed.
    EXPECT_EQ(GetToolpathManager().GetToolpath(3)->GetName().rfind("Pocket", 0), 0u);
    std::filesystem::remove_all(folder);
}

}  // namespace unity_uiToolpathTemplateCommandsTest
