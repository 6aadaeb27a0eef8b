// Sister files dropped on the design view: a model file goes to the model-file
// reader with the drop point (its outline centred there), a clipart file
// becomes a selected component there, and a clipart file that does not read
// says so with its path (564).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../../document/tests/dcDocumentTestSupport.h"
#include "../../../document/tests/dcSisterFixtures.h"
#include "CorvaneModelManager.h"
#include "mcToolpathManager.h"
#include "tpTestSupport.h"
#include "vcCadLayer.h"
#include "vcCadToolpathOutline.h"
#include "vcFileDrop.h"
#include "vcSelectionList.h"

namespace unity_vcSisterDropTest {

namespace {

class SisterDropTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        doc.OnNewDocument();
        GetAppMaterialBlock() = dcSister::Block(true, 18, mcMBZOrigin::Z_BOTTOM);
    }
    CorvaneCadDoc doc;
};

TEST_F(SisterDropTest, ModelFileAndClipartLandWhereDropped) {
    ASSERT_TRUE(vcDropFile(doc, dcSister::PackFixture("q3m-mm"), {200, 100}));
    vcCadToolpathOutline* outline = nullptr;
    doc.GetCadLayerManager().GetActiveLayer()->GetObjects().ForEach([&](vcCadObject* o) {
        if (!outline) outline = dynamic_cast<vcCadToolpathOutline*>(o);
    });
    ASSERT_NE(outline, nullptr);
    const geBox2 box = outline->GetBoundingBox();
    EXPECT_NEAR((box.MinX + box.MaxX) / 2, 200, 1e-6);
    EXPECT_NEAR((box.MinY + box.MaxY) / 2, 100, 1e-6);
    EXPECT_EQ(GetToolpathManager().GetCount(), 1);

    const std::filesystem::path clip = tp::testing::WriteTempFile("", ".3dclip");
    std::filesystem::copy_file(std::string(TP_DATA_DIR) + "/../components/tests/data/clipart/instance-mm.bin", clip,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(vcDropFile(doc, clip.string(), {30, 40}));
    ASSERT_EQ(doc.GetSelection()->GetCount(), 1);
    const geBox2 face = doc.GetSelection()->GetHead()->GetBoundingBox();
    EXPECT_NEAR((face.MinX + face.MaxX) / 2, 30, 1e-6);
    EXPECT_NEAR((face.MinY + face.MaxY) / 2, 40, 1e-6);
    EXPECT_TRUE(doc.IsModified());

    const std::string junk = tp::testing::WriteTempFile("not clipart", ".3DCLIP");
    appShell.ClearRecords();
    EXPECT_FALSE(vcDropFile(doc, junk, {1, 1}));
    ASSERT_EQ(appShell.MessageTexts().size(), 1u);
    EXPECT_NE(appShell.MessageTexts()[0].find(junk), std::string::npos);
}

// A component file renamed "x.q3m" and dropped was refused without a word; a
// clipart file that does not read said only its path. Both now say why.
TEST_F(SisterDropTest, AFileThatDoesNotReadSaysWhy) {
    const std::filesystem::path renamed = tp::testing::WriteTempFile("", ".q3m");
    std::filesystem::copy_file(std::string(TP_DATA_DIR) + "/../components/tests/data/clipart/instance-mm.bin",
                               renamed, std::filesystem::copy_options::overwrite_existing);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {renamed.string(), "is not a 3D model file."},
        {tp::testing::WriteTempFile("not clipart", ".3DCLIP"), "It is no component file, or it is damaged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        appShell.ClearRecords();
        vcDropFile(doc, c.path, {1, 1});
        EXPECT_EQ(GetToolpathManager().GetCount(), 0);
        const std::vector<std::string> texts = appShell.MessageTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(c.path), std::string::npos) << texts[0];
        EXPECT_NE(texts[0].find(c.reason, texts[0].find(c.path)), std::string::npos) << texts[0];
    }
}

}  // namespace

}  // namespace unity_vcSisterDropTest
