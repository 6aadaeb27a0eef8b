// The sister products' files in the running program, as a person reaches them:
// File > Import Sister File (33374) and Import Vectors (32849) answering each
// kind of file, a millimetre 3D data file with machining into an inch job
// written through the shipped inch RS-274 definition and read by LinuxCNC's
// interpreter, and the Model menu's picture (33246) and volume (33385).
#include "CorvaneApp.h"

#include "CorvaneAppToolbox.h"
#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "MainFrame.h"
#include "ToolpathSaveForm.h"
#include "mcPostProcessorScanner.h"
#include "mcToolpathSaver.h"
#include "mcToolpathManager.h"
#include "imImage.h"
#include "rlfDrawableRelief.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiAppCommands.h"
#include "uiDocumentWindows.h"
#include "uiImportedToolpathForm.h"
#include "utDataFolders.h"
#include "tpRunningProgram.h"
#include "../../../document/tests/dcSisterFixtures.h"
#include "tpTestRun.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include <stdlib.h>

namespace unity_tpSisterFilesTest {

namespace fs = std::filesystem;
using tpRunningProgram::Doc;
using tpRunningProgram::Pump;

constexpr int kToolpathPane = 32915, kEditToolpath = 32900, kImportSister = 33374, kImportVectors = 32849, kSaveToolpaths = 32902, kModelPicture = 33246,
              kModelVolume = 33385;

class SisterFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tp-sister-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        ASSERT_TRUE(tpRunningProgram::UseDataFolder(folder, {"RS274_inch.pp"}));
        program = std::make_unique<tpRunningProgram::Program>();
        ASSERT_TRUE(program->Ready());
        uiSetFileChooser([this](unsigned, const char*) { return chosen; });
        uiSetSavePathChooser([this](const std::string&) { return chosen; });
        ToolpathSaveForm::SetFileDialogHook([this](const mcSaveFileRequest&) { return (folder / "job.ngc").string(); });
    }
    void TearDown() override {
        program.reset();
        uiSetFileChooser(nullptr);
        uiSetSavePathChooser(nullptr);
        ToolpathSaveForm::SetFileDialogHook(nullptr);
        ResetSaverShared();  // the definition chosen here lived in this test's folder
        ResetToolpathManager();
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        fs::remove_all(folder);
    }
    // The job as the fixtures' material: a table-origin block of that thickness.
    static void Job(bool inMM, double thickness) {
        GetAppMaterialBlock() = dcSister::Block(inMM, thickness, mcMBZOrigin::Z_BOTTOM);
    }
    QWidget* ToolpathForm() const { return program->frame->ToolpathToolbox()->GetCurrentForm(); }

    fs::path folder;
    std::string chosen;
    std::unique_ptr<tpRunningProgram::Program> program;
};

// Both ways in take each kind to its reader: the toolpaths and the outline come.
TEST_F(SisterFiles, ImportSisterFileAndImportVectorsAnswerEachKind) {
    Job(true, 18);
    struct Case {
        const char* fixture;
        int toolpaths;
    };
    const Case cases[] = {
        {"q3d-mm", 2},
        {"q3m-mm", 1},
        {"qpc", 1},
    };
    for (int command : {kImportSister, kImportVectors})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fixture) + " by " + std::to_string(command));
            chosen = dcSister::PackFixture(c.fixture);
            const int before = GetToolpathManager().GetCount();
            const int objects = Doc()->GetCadLayerManager().GetObjectCount();
            ASSERT_TRUE(program->Run(command));
            EXPECT_EQ(GetToolpathManager().GetCount(), before + c.toolpaths) << ::testing::PrintToString(program->boxes);
            EXPECT_EQ(Doc()->GetCadLayerManager().GetObjectCount(), objects + 1);
        }
    // A refused 3D data file says so with the path (376).
    program->boxes.clear();
    const std::string refused = chosen = dcSister::PackFixture("q3d-no-application");
    ASSERT_TRUE(program->Run(kImportSister));
    ASSERT_EQ(program->boxes.size(), 2u) << ::testing::PrintToString(program->boxes);
    EXPECT_NE(program->boxes.back().find(refused), std::string::npos);
}

// A millimetre file's machining in an inch job: its toolpaths reopen in the
// imported-toolpath form, and the machine file that the inch RS-274 definition
// writes moves along the fixture's path divided by 25.4.
TEST_F(SisterFiles, MillimetreMachiningIntoAnInchJobWritesInchMoves) {
    if (!tp::testing::HasGcodeInterpreter()) TP_SKIP_MISSING() << "oracle missing: rs274 (package linuxcnc-uspace)";
    Job(false, 0.75);
    chosen = dcSister::PackFixture("q3d-0.75");  // thicknesses compare as stored
    ASSERT_TRUE(program->Run(kImportSister));
    ASSERT_EQ(GetToolpathManager().GetCount(), 2) << ::testing::PrintToString(program->boxes);
    // Edit Toolpath, on the toolpath pane, opens the form the imported toolpaths name.
    GetToolpathManager().SetCurrentToolpath(0, false);
    if (!program->CanRun(kEditToolpath)) {
        ASSERT_TRUE(program->Run(kToolpathPane));
    }
    ASSERT_TRUE(program->Run(kEditToolpath));
    EXPECT_NE(qobject_cast<uiImportedToolpathForm*>(ToolpathForm()), nullptr);
    ASSERT_TRUE(program->Run(kSaveToolpaths));
    QWidget* form = ToolpathForm();
    ASSERT_NE(form, nullptr);
    auto* posts = tpRunningProgram::Control<QComboBox>(form, 1505);
    ASSERT_TRUE(posts && tpRunningProgram::BringIntoSight(posts));
    const int row = posts->findText("RS-274 G-code, inches", Qt::MatchStartsWith);
    ASSERT_GE(row, 0);
    QTest::mouseClick(posts, Qt::LeftButton, Qt::NoModifier, posts->rect().center());
    Pump();
    posts->view()->setCurrentIndex(posts->model()->index(row, 0));
    QTest::keyClick(posts->view(), Qt::Key_Return);
    Pump();
    ASSERT_TRUE(tpRunningProgram::Click(form, 1063));
    const fs::path ngc = folder / "job.ngc";
    ASSERT_TRUE(fs::exists(ngc)) << ::testing::PrintToString(program->boxes);
    const tp::testing::ProcessResult run = tp::testing::RunGcodeInterpreter(ngc.string());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The fixture's cut: a feed from (80, 50) to (70, 50) and on round the arc to
    // (50, 70), then to (40, 70), all at Z -2 (millimetres).
    const double k = 1 / 25.4;
    const std::vector<std::array<double, 3>> expected = {{70 * k, 50 * k, -2 * k}, {40 * k, 70 * k, -2 * k}};
    for (const auto& e : expected) {
        bool found = false;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("STRAIGHT_FEED(");
            if (at == std::string::npos) continue;
            double x = 0, y = 0, z = 0;
            char comma = 0;
            std::istringstream v(line.substr(at + 14));
            v >> x >> comma >> y >> comma >> z;
            found = found || (std::fabs(x - e[0]) < 1e-3 && std::fabs(y - e[1]) < 1e-3 && std::fabs(z - e[2]) < 1e-3);
        }
        EXPECT_TRUE(found) << e[0] << " " << e[1] << " " << e[2] << "\n" << run.out;
    }
}

// The Model menu's picture and volume of the composite relief.
TEST_F(SisterFiles, ModelMenuSavesThePictureAndTellsTheVolume) {
    Job(true, 18);
    const std::string clip = std::string(TP_DATA_DIR) + "/../components/tests/data/clipart/instance-mm.bin";
    ASSERT_TRUE(Doc()->ImportClipartFile(clip, "Clip", nullptr, false));
    Doc()->GetModelManager()->UpdateCompositeModel(false, false);
    ASSERT_NE(Doc()->GetModelManager()->GetCompositeModel(), nullptr);
    program->boxes.clear();
    ASSERT_TRUE(program->Run(kModelVolume));
    ASSERT_EQ(program->boxes.size(), 1u);
    EXPECT_EQ(program->boxes[0].rfind("The approximate volume of the composite model is ", 0), 0u) << program->boxes[0];
    EXPECT_NE(program->boxes[0].find(" cubic mm"), std::string::npos);

    const rlfDrawableRelief& relief = *Doc()->GetModelManager()->GetCompositeModel();
    std::int32_t dpiX = 0, dpiY = 0;
    relief.GetCellsPerInch(&dpiX, &dpiY);
    std::ostringstream expected;
    expected << "(" << relief.GetColumns() << ", " << relief.GetRows() << ") (" << dpiX << ", " << dpiY << ")\n";
    for (const char* extension : {"bmp", "jpg", "gif"}) {
        SCOPED_TRACE(extension);
        chosen = (folder / (std::string("model.") + extension)).string();
        ASSERT_TRUE(program->Run(kModelPicture));
        ASSERT_TRUE(fs::exists(chosen)) << ::testing::PrintToString(program->boxes);
        if (!tp::testing::PythonHasModule("PIL")) continue;
        // PIL reads the size; BMP and JPEG carry the grid's density, GIF has none.
        const tp::testing::ProcessResult r = tp::testing::RunPython(
            "import sys\nfrom PIL import Image\nim = Image.open(sys.stdin.read().strip())\n"
            "d = im.info.get('dpi', (0, 0))\nprint(im.size, (round(d[0]), round(d[1])))\n",
            chosen);
        std::ostringstream gif;
        gif << "(" << relief.GetColumns() << ", " << relief.GetRows() << ") (0, 0)\n";
        EXPECT_EQ(r.out, std::string(extension) == "gif" ? gif.str() : expected.str());
    }
    chosen = (folder / "model.tif").string();
    ASSERT_TRUE(program->Run(kModelPicture));
    EXPECT_TRUE(fs::exists(chosen)) << ::testing::PrintToString(program->boxes);
    program->boxes.clear();
    chosen = (folder / "model.xyz").string();
    ASSERT_TRUE(program->Run(kModelPicture));
    EXPECT_EQ(program->boxes, std::vector<std::string>{rsGetString(224)});
    EXPECT_FALSE(fs::exists(chosen));

    // Without components the composite holds no data: 654, nothing written.
    Doc()->GetModelManager()->RemoveAll();
    Doc()->GetModelManager()->UpdateCompositeModel(false, false);
    ASSERT_NE(Doc()->GetModelManager()->GetCompositeModel(), nullptr);
    ASSERT_TRUE(Doc()->GetModelManager()->GetCompositeModel()->IsBlank());
    program->boxes.clear();
    chosen = (folder / "blank.bmp").string();
    ASSERT_TRUE(program->Run(kModelPicture));
    EXPECT_EQ(program->boxes, std::vector<std::string>{rsGetString(654)});
    EXPECT_FALSE(fs::exists(chosen));
}

}  // namespace unity_tpSisterFilesTest
