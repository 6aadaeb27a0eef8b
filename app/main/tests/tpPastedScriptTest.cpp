// A script pasted into the running program (Edit > Paste, then Yes) reaches the
// script classes: it picks a tool from the tool database dialog, reads the
// material block and keeps what it found with Registry.
#include "CorvaneApp.h"
#include "apStartupHooks.h"
#include "luaClipboardScript.h"
#include "mcMachineRegistry.h"
#include "mcMaterialBlock.h"
#include "mcTool.h"
#include "rsStringTable.h"
#include "mcToolDatabaseDialog.h"
#include "mcToolDatabaseModel.h"
#include "utDataFolders.h"
#include "utProfile.h"
#include "tpRunningProgram.h"
#include "tpSavingJob.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace unity_tpPastedScriptTest {

namespace fs = std::filesystem;
using tpRunningProgram::Pump;

// The tool database dialog, when the script opens it, answered as a person does:
// the first end mill clicked in its tree, then OK (or Cancel).
class DialogAnswer {
public:
    explicit DialogAnswer(bool ok) : ok_(ok) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start();
    }
    bool answered = false;
    std::vector<int> offered;
    std::string name;
    double diameter = 0;

private:
    void Answer() {
        auto* dialog = qobject_cast<mcToolDatabaseDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        timer_.stop();
        offered = dialog->Model().AllowedKinds();
        if (!ok_) {
            tpRunningProgram::Click(dialog, 2);
            return;
        }
        const mcToolList& list = dialog->Model().List();
        for (std::size_t i = 0; i < list.Size(); ++i) {
            const mcTool* tool = list.At(i);
            if (tool->GetType() != mcToolType::END_MILL) continue;
            name = tool->GetName();
            diameter = tool->Data.ToolDia;
            QTreeWidget* tree = dialog->Tree();
            QTreeWidgetItem* item = dialog->ItemOfEntry(static_cast<int>(i));
            tree->scrollToItem(item);  // opens its groups, as a person does
            Pump();
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(item).center());
            break;
        }
        EXPECT_FALSE(name.empty()) << "the shipped database has an end mill";
        tpRunningProgram::Click(dialog, 1);
    }

    bool ok_;
    QTimer timer_;
};

class PastedScript : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tp-pasted-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        SetProgramVersion(GetProgramVersion());
        fs::create_directories(GetToolDatabaseFolder());
        fs::copy_file(fs::path(TP_DATA_DIR) / "ToolDatabase" / "tools.tool_db",
                      fs::path(GetToolDatabaseFolder()) / "tools.tool_db");
        ASSERT_EQ(apRunStartupHook(apStartupStep::ToolDatabases, TP_DATA_DIR), apHookResult::Done);
        program = std::make_unique<tpRunningProgram::Program>();
    }
    void TearDown() override {
        program.reset();
        mcMachineRegistry::Reset();
        ::unsetenv("XDG_DATA_HOME");
        SetProgramVersion(GetProgramVersion());
        if (!folder.empty()) fs::remove_all(folder);
    }
    void Paste(const std::string& script) { tpRunningProgram::PasteScript(*program, script); }

    fs::path folder;
    std::unique_ptr<tpRunningProgram::Program> program;
};

const char* const kScript = R"(
function main(source)
    local r = Registry("PastedScriptTest")
    local tool = ToolDatabase():SelectTool()
    if tool == nil then r:SetString("Name", "nil") return true end
    r:SetString("Name", tool.Name)
    r:SetDouble("ToolDia", tool.ToolDia)
    r:SetDouble("Width", MaterialBlock().Width)
    local c = CreateCircle(0, 0, tool.ToolDia, 0.01, 0)
    r:SetInt("Spans", c.Count)
    local vbit = Tool("V", Tool.VBIT); vbit.InMM = true; vbit.ToolDia = 10; vbit.Stepdown = 1; vbit.Stepover = 1
    r:SetDouble("Bevel", PrismCarveParameterData():CalculateMinimumBevelDepth(vbit, false))
    return true
end
)";

TEST_F(PastedScript, APastedScriptPicksAToolAndKeepsWhatItFound) {
    ASSERT_TRUE(program->Ready());
    {
        DialogAnswer answer(true);
        Paste(kScript);
        ASSERT_TRUE(answer.answered) << "SelectTool opened the tool database dialog";
        EXPECT_EQ(answer.offered, (std::vector<int>{1, 2, 3, 0, 4, 5, 8}));
        EXPECT_EQ(ProfileGetString("PastedScriptTest", "Name", ""), answer.name);
        EXPECT_DOUBLE_EQ(ProfileGetDouble("PastedScriptTest", "ToolDia", -1), answer.diameter);
        EXPECT_DOUBLE_EQ(ProfileGetDouble("PastedScriptTest", "Width", -1), GetAppMaterialBlock().GetWidth());
        EXPECT_EQ(ProfileGetInt("PastedScriptTest", "Spans", 0), 4);
        // The bevel form's own calculation answers for scripts in the program: with
        // nothing selected it asks for vectors (its message 102) and gives 0.
        EXPECT_EQ(ProfileGetDouble("PastedScriptTest", "Bevel", -1), 0.0);
        EXPECT_NE(std::find(program->boxes.begin(), program->boxes.end(), rsGetString(102)), program->boxes.end());
    }
    DialogAnswer cancel(false);
    Paste(kScript);
    ASSERT_TRUE(cancel.answered);
    EXPECT_EQ(ProfileGetString("PastedScriptTest", "Name", ""), "nil");
    for (const std::string& box : program->boxes)
        EXPECT_EQ(box.find("Error Message"), std::string::npos) << "no script error: " << box;
}

// Objects a script adds to a layer, or takes out, make the document modified:
// closing it after a gadget drew went without the question to save.
TEST_F(PastedScript, AScriptsObjectsMakeTheDocumentModified) {
    ASSERT_TRUE(program->Ready());
    const struct {
        const char* change;
        const char* script;
    } cases[] = {
        {"added", R"(
function main(source)
    local layer = CadDocument().LayerManager:GetActiveLayer()
    layer:AddObject(CreateCadContour(CreateCircle(50, 50, 10, 0, 0)), true)
    return true
end
)"},
        {"removed", R"(
function main(source)
    local layer = CadDocument().LayerManager:GetActiveLayer()
    local object = layer:GetAt(layer:GetHeadPosition())
    layer:RemoveObject(object)
    return true
end
)"},
    };
    int count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        tpRunningProgram::Doc()->SetModifiedFlag(false);
        Paste(c.script);
        count += std::string(c.change) == "added" ? 1 : -1;
        EXPECT_EQ(tpRunningProgram::Doc()->GetCadLayerManager().GetObjectCount(), count);
        EXPECT_TRUE(tpRunningProgram::Doc()->IsModified());
    }
    for (const std::string& box : program->boxes)
        EXPECT_EQ(box.find("Error Message"), std::string::npos) << "no script error: " << box;
}

// A script that closes the document it was pasted into: the document goes, the
// program runs on without one, and the script learns that it is closed.
TEST_F(PastedScript, APastedScriptThatClosesItsDocumentLeavesTheProgramRunning) {
    ASSERT_TRUE(program->Ready());
    tpRunningProgram::Doc()->SetModifiedFlag(false);
    Paste(R"(
function main(source)
    local layers = CadDocument().LayerManager
    local closed = CloseCurrentDocument()
    local r = Registry("PastedScriptTest")
    r:SetString("Closed", tostring(closed) .. " " .. tostring(CadDocument().Exists) .. " " ..
                tostring(pcall(function() return layers.Count end)))
    return true
end
)");
    EXPECT_EQ(ProfileGetString("PastedScriptTest", "Closed", ""), "true false false");
    EXPECT_EQ(tpRunningProgram::Doc(), nullptr);
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), nullptr);
    Pump();
    ASSERT_NE(MainFrame::Get(), nullptr);
    EXPECT_TRUE(MainFrame::Get()->isVisible());
}

// Closing and making a new job from a pasted script: the new document is the
// program's, with the box's size and its centre as the origin.
TEST_F(PastedScript, APastedScriptMayReplaceItsDocumentWithANewJob) {
    ASSERT_TRUE(program->Ready());
    CorvaneCadDoc* first = tpRunningProgram::Doc();
    first->SetModifiedFlag(false);
    Paste(R"(
function main(source)
    local made = CloseCurrentDocument() and
        CreateNewDocument("Scripted", Box2D(Point2D(-50, -50), Point2D(50, 50)), 10, true, true)
    Registry("PastedScriptTest"):SetString("Made", tostring(made))
    return true
end
)");
    EXPECT_EQ(ProfileGetString("PastedScriptTest", "Made", ""), "true");
    ASSERT_NE(tpRunningProgram::Doc(), nullptr);
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), tpRunningProgram::Doc());
    EXPECT_EQ(tpRunningProgram::Doc()->GetTitle(), "Scripted");
    const mcMaterialBlock& block = GetAppMaterialBlock();
    EXPECT_EQ(block.XYOrigin, mcMBXYOrigin::CENTRE);
    EXPECT_DOUBLE_EQ(block.GetWidth(), 100.0);
    EXPECT_DOUBLE_EQ(block.GetThickness(), 10.0);
}

}  // namespace unity_tpPastedScriptTest
