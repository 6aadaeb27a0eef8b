#include <gtest/gtest.h>

#include <string>

#include "CorvaneCadDoc.h"
#include "dcDocumentTestSupport.h"
#include "tpTestSupport.h"
#include "umUndoRedoState.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"
#include "vcCadLayer.h"
#include "vcSelectionList.h"

namespace unity_CorvaneCadDocDxfTest {

namespace {

// Layers "CUTS" (a line and a circle) and "New" (a line).
const char* const kDrawing =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\nCUTS\n70\n0\n62\n1\n0\nLAYER\n2\nNew\n70\n0\n62\n3\n"
    "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\nCUTS\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n"
    "0\nCIRCLE\n8\nCUTS\n10\n20\n20\n5\n30\n0\n40\n2\n"
    "0\nLINE\n8\nNew\n10\n0\n20\n-4\n30\n0\n11\n1\n21\n-4\n31\n0\n"
    "0\nENDSEC\n0\nEOF\n";

class CadDocDxfTest : public dcTest::DocumentTest {};

TEST_F(CadDocDxfTest, ImportMergesLayersByNameSelectsAndUndoesInOneStep) {
    CorvaneCadDoc doc;
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    auto* cuts = new vcCadLayer(std::string("Cuts"));
    ASSERT_TRUE(layers.AddLayer(cuts, -1));
    const int layersBefore = layers.GetCount();
    const std::string path = tp::testing::WriteTempFile(kDrawing, ".dxf");
    geBox2 box;
    ASSERT_TRUE(doc.ImportCadFile(path, &box, true));
    EXPECT_EQ(cuts->GetCount(), 2);   // merged into "Cuts" whatever the case
    vcCadLayer* added = layers.LookupLayerByName("New");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetCount(), 1);
    EXPECT_EQ(layers.GetCount(), layersBefore + 1);   // "New" only
    EXPECT_EQ(doc.GetSelection()->GetCount(), 3);
    EXPECT_DOUBLE_EQ(box.MinX, 0.0);
    EXPECT_DOUBLE_EQ(box.MinY, -4.0);
    EXPECT_DOUBLE_EQ(box.MaxX, 22.0);
    EXPECT_DOUBLE_EQ(box.MaxY, 7.0);

    ASSERT_TRUE(doc.GetUndoManager()->UndoLastState(&doc));
    EXPECT_EQ(cuts->GetCount(), 0);
    EXPECT_EQ(layers.LookupLayerByName("New"), nullptr);
}

TEST_F(CadDocDxfTest, AFailedImportSaysSoAndChangesNothing) {
    utRecordingShell shell;
    utScopedAppShell scope(shell);
    CorvaneCadDoc doc;
    const int layersBefore = doc.GetCadLayerManager().GetCount();
    const std::string path = tp::testing::WriteTempFile("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnan\n", ".dxf");
    shell.PresetAnswer(utIDNO);   // no recovery read
    EXPECT_FALSE(doc.ImportCadFile(path, nullptr, true));
    ASSERT_FALSE(shell.MessageTexts().empty());
    EXPECT_EQ(shell.MessageTexts().back(), "Failed to import data");
    EXPECT_EQ(doc.GetCadLayerManager().GetCount(), layersBefore);
}

}  // namespace

}  // namespace unity_CorvaneCadDocDxfTest
