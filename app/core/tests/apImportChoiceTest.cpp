/*
 * Runs a table of paths through ChooseImporter and compares the importer picked for each with the
 * expected kind.
 */
#include "apImportChoice.h"

#include <gtest/gtest.h>

namespace unity_apImportChoiceTest {

// Letter case is ignored and the text after the last dot of the last path component counts, so
// plan.dxf.bak gives None. A name that is nothing but an extension, such as .dxf, still picks its
// importer.
TEST(ImportChoiceTest, TheFilesOwnExtensionDecides) {
    const struct {
        const char* path;
        apImportKind kind;
    } rows[] = {
        {"/home/u/logo.eps", apImportKind::PostScript},
        {"/home/u/logo.Ai", apImportKind::PostScript},
        {"/home/u/scan.PDF", apImportKind::PostScript},
        {"/home/u/plan.dxf", apImportKind::CadFile},
        {"/home/u/plan.DWG", apImportKind::CadFile},
        {"/home/u/part.qpc", apImportKind::Qpc},
        {"/home/u/relief.q3d", apImportKind::Q3d},
        {"/home/u/relief.Q3M", apImportKind::Q3m},
        // A folder's name never decides.
        {"/home/u/x.AI/plan.dxf", apImportKind::CadFile},
        {"/home/u/old.eps.files/readme", apImportKind::None},
        {"/home/u/plan.dxf.bak", apImportKind::None},
        {"/home/u/.dxf", apImportKind::CadFile},
        {"plan", apImportKind::None},
    };
    for (const auto& r : rows) EXPECT_EQ(ChooseImporter(r.path), r.kind) << r.path;
}

}  // namespace unity_apImportChoiceTest
