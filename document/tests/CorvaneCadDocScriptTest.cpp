// CadDocument and the document functions as scripts use them, on a headless
// document with a recording script host in place of the application: the
// no-document answers, a new document's origin from its box, the members that
// change the job, and values read from a document that a script then closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../toolpaths/tests/mcToolpathTestSupport.h"
#include "CorvaneScriptInterface.h"
#include "dcClipboard.h"
#include "dcDocumentFile.h"
#include "dcDocumentTestSupport.h"
#include "dcScriptHost.h"
#include "luaScriptEngine.h"
#include "mcMaterialBlock.h"
#include "vcCadContour.h"
#include "vcGuideLine.h"
#include "vdContour.h"

namespace unity_CorvaneCadDocScriptTest {

namespace {

// The application as far as scripts reach it: the document it holds, the calls
// in order and a clipboard.
class RecordingScriptHost : public dcScriptHost {
public:
    // The call is recorded even when closes is false. The document then stays, as when a user
    // cancels, and the script function has to notice that it is still there.
    void CloseDocument() override {
        calls.push_back("Close");
        if (closes) document.reset();
    }
    void SaveDocument() override { calls.push_back("Save"); }
    // The file is read before a document is made, so an unreadable file returns false and leaves
    // the host as it was. If the read succeeds but loading fails, the partly loaded document is
    // dropped and the host holds none.
    bool OpenDocument(const std::string& path) override {
        calls.push_back("Open");
        std::unique_ptr<dcOpenRead> read = CorvaneCadDoc::ReadForOpen(path);
        if (!read) return false;
        document = std::make_unique<CorvaneCadDoc>();
        if (document->OnOpenDocument(*read)) return true;
        document.reset();
        return false;
    }
    void NewDocument() override {
        calls.push_back("New");
        document = std::make_unique<CorvaneCadDoc>();
        document->OnNewDocument();
    }
    void ProcessIdle() override { calls.push_back("Idle"); }
    bool ClearClipboard() override {
        calls.push_back("ClearClipboard");
        clipboard.clear();
        return true;
    }
    // Not listed in calls; a copy shows in the clipboard text instead.
    bool CopyToClipboard(const std::string& text) override {
        clipboard = text;
        return true;
    }
    void ShowToolpathPreview() override { calls.push_back("ShowPreview"); }

    std::unique_ptr<CorvaneCadDoc> document;
    std::vector<std::string> calls;
    // A marker text: a test that wants the clipboard left alone compares against it.
    std::string clipboard = "before";
    bool closes = true;
};

// A Lua expression and the text that Eval should return for it.
struct Case {
    const char* expression;
    const char* value;
};

// Runs Lua against the document held by the recording host, in an engine opened with the full
// profile. Results come back as text through MessageBox and the recording shell, so the same path
// serves values, messages and script errors.
class ScriptDocumentTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        SetScriptHost(&host);
        ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Full));
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    }
    void TearDown() override {
        // The engine goes first, while the document and host still exist, because closing it
        // collects script values that may refer to them. The host is unregistered last, once it
        // holds no document.
        engine.CloseScriptEngine();
        host.document.reset();
        SetScriptHost(nullptr);
        dcTest::DocumentTest::TearDown();
    }
    // A 100 x 50 x 20 mm job, bottom-left at (0, 0), as the open document.
    CorvaneCadDoc& OpenJob() {
        // The block is filled in before OnNewDocument runs, and job lives until the return. The
        // application's material block then has this size, which is what the tests read back, such
        // as the thickness of 20.
        NewDocumentSetting job;
        job.Block->Setup(true, 100, 50, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        host.document = std::make_unique<CorvaneCadDoc>();
        host.document->OnNewDocument();
        return *host.document;
    }
    // The statements' status, kScriptSucceeded when they ran.
    std::string Run(const std::string& statements) { return engine.RunScriptCommand(statements.c_str(), false); }
    // The expression's value as tostring gives it ("failed" when it raised).
    std::string Eval(const std::string& expression) {
        // Old records are cleared so that the last message comes from this expression. The '=' in
        // front tells an empty value from no message: an empty string arrives as "=" and gives "",
        // while a missing message gives "failed". The last message is the one read, since the
        // expression may show messages of its own before its value is printed.
        appShell.ClearRecords();
        if (Run("MessageBox('=' .. tostring(" + expression + "))") != kScriptSucceeded) return "failed";
        const std::vector<std::string> texts = appShell.MessageTexts();
        return texts.empty() || texts.back().empty() || texts.back()[0] != '=' ? "failed" : texts.back().substr(1);
    }
    void ExpectAll(std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            // Names the failing expression, which the line number of the shared loop would not
            // show.
            SCOPED_TRACE(c.expression);
            EXPECT_EQ(Eval(c.expression), c.value);
        }
    }
    // Members are destroyed in reverse order, so the engine goes before the interface it was bound
    // to and the host that scripts reach.
    RecordingScriptHost host;
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
};


TEST_F(ScriptDocumentTest, WithoutADocumentMembersAnswerTheirNoDocumentValues) {
    // The block is set although no document is open: Width has to answer 0 and not the block's
    // 100, so it is the missing document that decides.
    GetAppMaterialBlock().Setup(true, 100, 50, 20, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
    ExpectAll({{"CadDocument().Exists", "false"},
               {"CadDocument().Name", "nil"},
               {"CadDocument().Width", "0"},
               {"CadDocument().YLength", "0"},
               {"CadDocument().MinX", "0"},
               {"CadDocument():GetBounds().IsInvalid", "true"},
               {"CadDocument().LayerManager", "nil"},
               {"CadDocument().Selection", "nil"},
               {"CadDocument().DocumentParameters", "nil"},
               {"CadDocument():SetXY_Origin(0, 0, 0)", "false"},
               {"CadDocument():GetWrapDiameter()", "0"},
               {"CadDocument():WrappingXValues()", "true"},
               {"CadDocument():WrapZOnSurface()", "false"},
               {"CadDocument():GuidesVisible()", "false"},
               {"CadDocument():Refresh2DView()", "false"},
               {"CadDocument():ImportBitmap('a.png')", "false"},
               {"CadDocument():ImportSTLDirect('a.stl')", "false"},
               // These need no document.
               {"CadDocument().InMM", "true"},
               {"CadDocument().PostProcessorParameters ~= nil", "true"},
               {"CadDocument().IsZephrel", "false"},
               {"CadDocument():GetAppVersion()", "6.503"},
               {"CadDocument():GetBuildVersion()", "6.503"},
               {"CloseCurrentDocument()", "false"},
               {"SaveCurrentDocument()", "false"}});
    // The preview's panel steps run all the same.
    EXPECT_EQ(Run("CadDocument():DisplayToolpathPreviewForm()"), kScriptSucceeded);
    // Exactly one call. CloseCurrentDocument and SaveCurrentDocument in the table above were
    // therefore answered without asking the host at all.
    EXPECT_EQ(host.calls, std::vector<std::string>{"ShowPreview"});
}

TEST_F(ScriptDocumentTest, ANewDocumentTakesItsOriginFromWhereZeroLiesOnTheBox) {
    // The corners of the box passed in, and the origin kind expected from them.
    struct Origin {
        double x0, y0, x1, y1;
        std::int32_t kind;
    };
    // The kind is the corner or centre of the box that lies at (0, 0). For (-100, 0) to (0, 50),
    // zero is at the greatest X and the least Y, so BRC. For (10, 10) to (110, 60) it is at none
    // of the five, and BLC is the fallback. With the left edge at -49.999996 the centre is at X =
    // 0.000002, which is inside the tolerance.
    for (const Origin& o : {Origin{-50, -50, 50, 50, mcMBXYOrigin::CENTRE}, Origin{0, 0, 100, 50, mcMBXYOrigin::BLC},
                            Origin{-100, 0, 0, 50, mcMBXYOrigin::BRC}, Origin{-100, -50, 0, 0, mcMBXYOrigin::TRC},
                            Origin{0, -50, 100, 0, mcMBXYOrigin::TLC},
                            // Within 1e-5 of the centre still counts as the centre.
                            Origin{-50 + 4e-6, -25, 50, 25, mcMBXYOrigin::CENTRE},
                            Origin{10, 10, 110, 60, mcMBXYOrigin::BLC}}) {
        SCOPED_TRACE(std::to_string(o.x0) + ", " + std::to_string(o.y0));
        // CreateNewDocument refuses while a document is open, so the one from the last round has
        // to go first.
        host.document.reset();
        // std::to_string writes six decimals, just enough to carry -50 + 4e-6 into the script as
        // -49.999996.
        const std::string box = "Box2D(Point2D(" + std::to_string(o.x0) + ", " + std::to_string(o.y0) +
                                "), Point2D(" + std::to_string(o.x1) + ", " + std::to_string(o.y1) + "))";
        EXPECT_EQ(Eval("CreateNewDocument('', " + box + ", 10, true, true)"), "true");
        ASSERT_NE(CorvaneCadDoc::GetOpen(), nullptr);
        const mcMaterialBlock& block = GetAppMaterialBlock();
        EXPECT_EQ(block.XYOrigin, o.kind);
        EXPECT_TRUE(block.InMM);
        EXPECT_EQ(block.ZOrigin, mcMBZOrigin::Z_TOP);
        // The box stays where the script put it, also when zero is on none of its points: the last
        // case keeps its MinX of 10.
        EXPECT_NEAR(block.Box.MinX, o.x0, 1e-9);
        EXPECT_NEAR(block.Box.MaxY, o.y1, 1e-9);
        EXPECT_NEAR(block.GetThickness(), 10.0, 1e-12);
        // With Z zero on the top surface, a thickness of 10 runs from -10 up to 0.
        EXPECT_NEAR(block.Box.MaxZ, 0.0, 1e-12);
    }
    // Creating a document ends with an idle step of the application, before the script goes on.
    EXPECT_EQ(host.calls.back(), "Idle");
    // A named one, Z zero at the bottom, in inches.
    host.document.reset();
    // The last two arguments choose millimetres and Z zero at the top. With both false the block
    // is in inches and its bottom lies at 0.
    EXPECT_EQ(Eval("CreateNewDocument('Plaque', Box2D(Point2D(0, 0), Point2D(8, 4)), 0.75, false, false)"), "true");
    EXPECT_EQ(host.document->GetTitle(), "Plaque");
    EXPECT_FALSE(GetAppMaterialBlock().InMM);
    EXPECT_NEAR(GetAppMaterialBlock().Box.MinZ, 0.0, 1e-12);
}

TEST_F(ScriptDocumentTest, CreateNewDocumentRefusesAnOpenDocumentAndBadInput) {
    // In order: an empty box, no box, a box without height, an infinite corner, a thickness of 0
    // and one that is not a number. In Lua 1/0 is infinity and 0/0 is NaN, so neither raises an
    // error before the call is reached.
    for (const char* call : {"CreateNewDocument('', Box2D(), 10, true, true)",
                             "CreateNewDocument('', nil, 10, true, true)",
                             "CreateNewDocument('', Box2D(Point2D(0, 0), Point2D(100, 0)), 10, true, true)",
                             "CreateNewDocument('', Box2D(Point2D(0, 0), Point2D(1/0, 50)), 10, true, true)",
                             "CreateNewDocument('', Box2D(Point2D(0, 0), Point2D(100, 50)), 0, true, true)",
                             "CreateNewDocument('', Box2D(Point2D(0, 0), Point2D(100, 50)), 0/0, true, true)"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Eval(call), "false");
        EXPECT_EQ(CorvaneCadDoc::GetOpen(), nullptr);
    }
    // The input is checked before the host is asked for a new document; a refusal leaves no trace
    // there.
    EXPECT_TRUE(host.calls.empty());
    OpenJob();
    EXPECT_EQ(Eval("CreateNewDocument('', Box2D(Point2D(0, 0), Point2D(100, 50)), 10, true, true)"), "false");
    // Still the 20 of the open job and not the 10 asked for: a refused call leaves the
    // application's block alone.
    EXPECT_NEAR(GetAppMaterialBlock().GetThickness(), 20.0, 1e-12);
}

TEST_F(ScriptDocumentTest, MembersReadTheOpenJob) {
    CorvaneCadDoc& doc = OpenJob();
    // The name of a job without a path is an empty string, not the nil given when there is no
    // document. The wrap diameter of a flat job is twice its thickness, 2 x 20 = 40.
    ExpectAll({{"CadDocument().Exists", "true"},
               {"CadDocument().Name", ""},
               {"CadDocument().Width", "100"},
               {"CadDocument().XLength", "100"},
               {"CadDocument().Height", "50"},
               {"CadDocument().MinY", "0"},
               {"CadDocument():GetBounds().MaxX", "100"},
               {"CadDocument().LayerManager.Count", "2"},  // with the reserved layer
               {"CadDocument().Selection.Count", "0"},
               {"CadDocument():Refresh2DView()", "true"},
               // A flat 20 mm job.
               {"CadDocument():GetWrapDiameter()", "40"},
               {"CadDocument():IsWrappedModel()", "false"}});
    doc.SetPathName("/jobs/sign board.ktp");
    // The name is the file name alone: the folder and the extension are dropped and the space is
    // kept.
    EXPECT_EQ(Eval("CadDocument().Name"), "sign board");
    EXPECT_EQ(Run("CadDocument().DocumentParameters:SetInt('FromScript', 7)"), kScriptSucceeded);
    // Read back in C++, which shows that the script wrote to the document's own parameters and not
    // to a copy.
    EXPECT_EQ(doc.GetInt("FromScript", 0), 7);
}

TEST_F(ScriptDocumentTest, SetXYOriginRefusesKindsOutsideTheFiveAndMovesTheBlockOtherwise) {
    CorvaneCadDoc& doc = OpenJob();
    // The flag is cleared and a wrap axis stored so that both effects of a change can be seen: a
    // refused call leaves the document unmodified, and an accepted one marks it and sets the axis
    // to 0.
    doc.SetModifiedFlag(false);
    doc.SetInt("WrapAxis", 1);
    // The valid kinds run from 0 to 4, so these are the nearest values on either side.
    for (const char* kind : {"5", "-1"}) {
        SCOPED_TRACE(kind);
        appShell.ClearRecords();
        // Run and not Eval, because Eval prints the value as a further message and the list is
        // compared whole below. A bad kind is reported to the user but is no script error, so the
        // status is still success.
        EXPECT_EQ(Run(std::string("r = CadDocument():SetXY_Origin(") + kind + ", 0, 0)"), kScriptSucceeded);
        EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{"SetXY_Origin - invalid origin point passed"});
        EXPECT_EQ(GetAppMaterialBlock().XYOrigin, mcMBXYOrigin::BLC);
        EXPECT_FALSE(doc.IsModified());
    }
    // Kind 4 puts the centre of the 100 x 50 block at (10, 20), so it spans X from -40 to 60 and Y
    // from -5 to 45.
    EXPECT_EQ(Eval("CadDocument():SetXY_Origin(4, 10, 20)"), "true");
    const mcMaterialBlock& block = GetAppMaterialBlock();
    EXPECT_EQ(block.XYOrigin, mcMBXYOrigin::CENTRE);
    EXPECT_NEAR((block.Box.MinX + block.Box.MaxX) / 2, 10.0, 1e-9);
    EXPECT_NEAR((block.Box.MinY + block.Box.MaxY) / 2, 20.0, 1e-9);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetInt("WrapAxis", -1), 0);  // rotary wrapping ends
    // The kind is valid here, but X is not a number, and that is refused as well.
    EXPECT_EQ(Eval("CadDocument():SetXY_Origin(0, 0/0, 0)"), "false");
    // With toolpaths the user is told to recalculate them.
    ASSERT_TRUE(GetToolpathManager().AppendToolpath(
        std::make_unique<mcToolpath>("p", mctest::EndMill(), mcToolpathPosData(), nullptr)));
    appShell.ClearRecords();
    EXPECT_EQ(Run("r = CadDocument():SetXY_Origin(0, 0, 0)"), kScriptSucceeded);
    ASSERT_EQ(appShell.MessageTexts().size(), 1u);
    // A result of 0 from rfind with start 0 means that the text begins with this sentence; the
    // rest of the message is left open.
    EXPECT_EQ(appShell.MessageTexts()[0].rfind("The material has changed.", 0), 0u);
}

TEST_F(ScriptDocumentTest, WrappingGuidesClipboardAndTheImportsThatAreNotThere) {
    CorvaneCadDoc& doc = OpenJob();
    // The second argument puts Z zero on the surface and the third wraps the X values, as the
    // answers below show.
    EXPECT_EQ(Run("CadDocument():SetWrappedModel(30, true, false, true)"), kScriptSucceeded);
    ExpectAll({{"CadDocument():IsWrappedModel()", "true"},
               {"CadDocument():GetWrapDiameter()", "30"},
               {"CadDocument():WrappingXValues()", "false"},
               {"CadDocument():WrapZOnSurface()", "true"}});
    // Around Y with no stored diameter: the Y extent makes the circumference.
    doc.SetDouble("WrapDiameter", 0.0);
    // The wrapped extent is 50, so the diameter is 50 / pi, about 15.915. Eval returns text, and
    // stod would throw if that were "failed".
    EXPECT_NEAR(std::stod(Eval("CadDocument():GetWrapDiameter()")), 50.0 / 3.14159265358979, 1e-9);
    EXPECT_EQ(Run("CadDocument():ClearWrappedModel()"), kScriptSucceeded);
    EXPECT_EQ(Eval("CadDocument():IsWrappedModel()"), "false");

    EXPECT_EQ(Run("CadDocument():CreateVerticalGuide(12, true) CadDocument():CreateHorizontalGuide(7, false)"),
              kScriptSucceeded);
    // Guides are listed in the order they were made. A vertical guide is placed by its X and a
    // horizontal one by its Y, and the second argument locks it.
    const vcGuideLineManager& guides = *doc.GetGuideLineManager();
    ASSERT_EQ(guides.GetCount(), 2);
    EXPECT_EQ(guides.GetGuide(0)->GetKind(), vcGuideKind::Vertical);
    EXPECT_EQ(guides.GetGuide(0)->GetPoint().x, 12.0);
    EXPECT_TRUE(guides.GetGuide(0)->IsLocked());
    EXPECT_EQ(guides.GetGuide(1)->GetKind(), vcGuideKind::Horizontal);
    EXPECT_EQ(guides.GetGuide(1)->GetPoint().y, 7.0);
    EXPECT_FALSE(guides.GetGuide(1)->IsLocked());
    EXPECT_EQ(Run("CadDocument():SetGuidesVisible(false)"), kScriptSucceeded);
    EXPECT_EQ(Eval("CadDocument():GuidesVisible()"), "false");

    EXPECT_EQ(Eval("CadDocument():CopyToClipboard('G0 X0')"), "true");
    EXPECT_EQ(host.clipboard, "G0 X0");
    // Copying an empty text answers false, yet it leaves the clipboard empty and does not keep 'G0
    // X0'.
    EXPECT_EQ(Eval("CadDocument():CopyToClipboard('')"), "false");
    EXPECT_EQ(host.clipboard, "");

    // STL import is not part of the program: said, and false.
    appShell.ClearRecords();
    // The result goes into the global r, so the messages can be compared first and r read
    // afterwards by Eval, which clears the records.
    EXPECT_EQ(Run("r = CadDocument():ImportSTLDirect('part.stl')"), kScriptSucceeded);
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{"STL import is not available in this program."});
    EXPECT_EQ(Eval("r"), "false");
    // EPS export with nothing selected says so.
    appShell.ClearRecords();
    // The folder does not exist either, but the missing selection is the only thing reported, so
    // it is settled before any file is written.
    EXPECT_EQ(Run("r = CadDocument():ExportSelectionToEps('/nonexistent/x.eps')"), kScriptSucceeded);
    ASSERT_EQ(appShell.MessageTexts().size(), 1u);
    EXPECT_EQ(appShell.MessageTexts()[0].rfind("There are no usable vectors selected.", 0), 0u);
}

TEST_F(ScriptDocumentTest, TheDocumentFunctionsGoThroughTheApplication) {
    OpenJob();
    EXPECT_EQ(Eval("SaveCurrentDocument()"), "true");
    EXPECT_EQ(Eval("OpenExistingDocument('/any.ktp')"), "false");  // one is open
    // With the document kept, CloseCurrentDocument has to answer false. Its result tells whether
    // the document is gone, not whether the host was asked.
    host.closes = false;  // the user kept it
    EXPECT_EQ(Eval("CloseCurrentDocument()"), "false");
    host.closes = true;
    EXPECT_EQ(Eval("CloseCurrentDocument()"), "true");
    // Each save or close is followed by an idle step, also the close that was refused. There is no
    // "Open" in the list: opening while a document is open is turned down before the host hears of
    // it.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"Save", "Idle", "Close", "Idle", "Close", "Idle"}));
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), nullptr);

    // A file that is no document: the open's message, false, no document.
    const std::filesystem::path notADocument =
        std::filesystem::temp_directory_path() / ("tp_script_open_" + std::to_string(::getpid()) + ".ktp");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // script opens the file. The process id in the name keeps test processes running side by side
    // apart.
    std::ofstream(notADocument) << "not a document";
    appShell.ClearRecords();
    EXPECT_EQ(Run("r = OpenExistingDocument('" + notADocument.string() + "')"), kScriptSucceeded);
    EXPECT_EQ(Eval("r"), "false");
    EXPECT_FALSE(appShell.MessageTexts().empty());
    // A failed open must leave no half-loaded document, neither with the host nor as the open one.
    EXPECT_EQ(host.document, nullptr);
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), nullptr);
    // A nil path gives false and not a script error.
    EXPECT_EQ(Eval("OpenExistingDocument(nil)"), "false");
    std::filesystem::remove(notADocument);
}

// A restricted state (a post-processor definition) reaches no file, folder,
// dialog or clipboard, and changes nothing of the open document: each member
// that would is a script error naming it, with valid arguments too, and does
// nothing; in the full profile (gadgets) the same members are bound (a call
// with arguments that fit none of them reaches the binding's overload check).
TEST_F(ScriptDocumentTest, RestrictedStatesRefuseEveryMemberThatReachesFilesDocumentsDialogsOrTheClipboard) {
    // An empty folder of this process, which the paths in the table point into. Whatever a refused
    // member wrote there would show when the folder is checked at the end. Leftovers are removed
    // first, because a process id can come round again.
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("tp_confined_" + std::to_string(::getpid()));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string o = out.string();
    // One entry per member and owner. A name such as Transform comes back for the object, its
    // contour and the selection, because each of them needs its own refusal.
    struct Member {
        const char* name;
        std::string callee;   // what the full profile calls with arguments that fit nothing
        std::string call;     // what the restricted one calls, with arguments that would work
    } members[] = {
        {"ExportSelectionToDxf", "d.ExportSelectionToDxf", "d:ExportSelectionToDxf('" + o + "/x.sh', 0)"},
        {"ExportSelectionToEps", "d.ExportSelectionToEps", "d:ExportSelectionToEps('" + o + "/x.eps')"},
        {"ImportDxfDwg", "d.ImportDxfDwg", "d:ImportDxfDwg('" + o + "/a.dxf')"},
        {"ImportBitmap", "d.ImportBitmap", "d:ImportBitmap('" + o + "/a.png')"},
        {"ImportSTLDirect", "d.ImportSTLDirect", "d:ImportSTLDirect('" + o + "/a.stl')"},
        {"DisplayToolpathPreviewForm", "d.DisplayToolpathPreviewForm", "d:DisplayToolpathPreviewForm()"},
        {"CopyToClipboard", "d.CopyToClipboard", "d:CopyToClipboard('sh x.sh')"},
        {"ClearClipboard", "d.ClearClipboard", "d:ClearClipboard()"},
        {"SaveCurrentDocument", "SaveCurrentDocument", "SaveCurrentDocument()"},
        {"CloseCurrentDocument", "CloseCurrentDocument", "CloseCurrentDocument()"},
        {"OpenExistingDocument", "OpenExistingDocument", "OpenExistingDocument('" + o + "/a.ktp')"},
        {"CreateNewDocument", "CreateNewDocument", "CreateNewDocument('x', nil, 10, true, true)"},
        {"DirectoryReader", "DirectoryReader", "DirectoryReader():BuildDirectoryList('/', true)"},
        {"HTML_Dialog", "HTML_Dialog", "HTML_Dialog('file://" + o + "/a.html', 400, 300)"},
        {"SelectTool", "ToolDatabase().SelectTool", "ToolDatabase():SelectTool()"},
        // What changes the document.
        {"AddObject", "l.AddObject", "l:AddObject(CreateCadContour(CreateCircle(1, 1, 1, 0.01, 0)), true)"},
        {"RemoveAt", "l.RemoveAt", "l:RemoveAt(l:GetHeadPosition())"},
        {"RemoveObject", "l.RemoveObject", "l:RemoveObject(o)"},
        {"SetColour", "l.SetColour", "l:SetColour(1, 0, 0)"},
        {"Name", "l.Name = {} --", "l.Name = 'renamed'"},
        {"Visible", "l.Visible = {} --", "l.Visible = false"},
        {"AddLayer", "m.AddLayer", "m:AddLayer(m:GetActiveLayer())"},
        {"RemoveLayer", "m.RemoveLayer", "m:RemoveLayer(l)"},
        {"SetActiveLayer", "m.SetActiveLayer", "m:SetActiveLayer(m:GetAt(m:GetTailPosition()))"},
        {"GetLayerWithName", "m.GetLayerWithName", "m:GetLayerWithName('made by a definition')"},
        {"Transform", "o.Transform", "o:Transform(TranslationMatrix2D(Vector2D(5, 0)))"},
        {"SetLayer", "o.SetLayer", "o:SetLayer(m:GetAt(m:GetTailPosition()))"},
        {"IsVisible", "o.IsVisible = {} --", "o.IsVisible = false"},
        {"Transform", "o:GetContour().Transform", "o:GetContour():Transform(TranslationMatrix2D(Vector2D(5, 0)))"},
        {"Reverse", "o:GetContour().Reverse", "o:GetContour():Reverse()"},
        {"Clear", "d.Selection.Clear", "d.Selection:Clear()"},
        {"Transform", "d.Selection.Transform", "d.Selection:Transform(TranslationMatrix2D(Vector2D(5, 0)))"},
        {"SetXY_Origin", "d.SetXY_Origin", "d:SetXY_Origin(1, 500, 500)"},
        {"SetWrappedModel", "d.SetWrappedModel", "d:SetWrappedModel(40, true, true, true)"},
        {"ClearWrappedModel", "d.ClearWrappedModel", "d:ClearWrappedModel()"},
        {"CreateVerticalGuide", "d.CreateVerticalGuide", "d:CreateVerticalGuide(10, false)"},
        {"SetGuidesVisible", "d.SetGuidesVisible", "d:SetGuidesVisible(false)"},
        {"SetInt", "d.DocumentParameters.SetInt", "d.DocumentParameters:SetInt('Depth', 3)"},
        {"DeleteParameter", "o.DeleteParameter", "o:DeleteParameter('Kept', 1)"},
        {"SetDouble", "o.SetDouble", "o:SetDouble('Depth', 3)"},
        {"GetDouble", "o.GetDouble", "o:GetDouble('Depth', 3, true)"},
    };
    CorvaneCadDoc& doc = OpenJob();
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    // GetLayerWithName makes a layer when none has the name. That is why it is among the refused
    // members although it looks like a plain read.
    layers.GetLayerWithName("Second");
    auto circle = std::make_unique<vdContour>(0.001);
    circle->AddLine(gePoint3(0, 0, 0), gePoint3(10, 0, 0));
    auto* object = new vcCadContour(std::move(circle));
    ASSERT_TRUE(layers.GetActiveLayer()->AddObject(object, true));
    // Gives DeleteParameter something real to delete; likewise the selected object below gives the
    // selection's Clear and Transform something to act on.
    object->SetIntParameter("Kept", 1);
    doc.GetSelection()->Add(object, true, false);
    // The state before the calls, to be compared after the loop.
    const std::string activeName = layers.GetActiveLayer()->GetName();
    const int layerCount = layers.GetCount();
    const gePoint2 origin = GetAppMaterialBlock().GetXYOrigin();
    const int guides = doc.GetGuideLineManager()->GetCount();
    // The locals that the table's calls use. Locals end with their chunk, so the prefix goes in
    // front of every command. It only reads, so it has to run in the restricted profile too;
    // otherwise the single error counted below would come from here.
    const std::string prefix = "local d = CadDocument() local m = d.LayerManager local l = m:GetActiveLayer() "
                               "local o = l:GetAt(l:GetHeadPosition()) ";
    // A second engine beside the fixture's, on the same document and host, so that the profile is
    // the only difference between the two calls in the loop.
    CorvaneScriptInterface restrictedInterface;
    luaScriptEngine restricted;
    ASSERT_TRUE(restricted.OpenScriptEngine(lbProfile::Restricted));
    ASSERT_TRUE(restricted.BindScriptInterface(&restrictedInterface));
    for (const Member& m : members) {
        SCOPED_TRACE(m.name);
        appShell.ClearRecords();
        // The arguments would work in the full profile, so the error can only come from the
        // restriction. It has to be the sole message and carry the member's name.
        EXPECT_EQ(restricted.RunScriptCommand((prefix + m.call).c_str(), false), kScriptFailed);
        const std::vector<std::string> texts = appShell.MessageTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].find(std::string(m.name) + " is not available to post-processor definitions"),
                  std::string::npos) << texts[0];

        appShell.ClearRecords();
        // Seven tables fit no overload, so the call fails without acting. That the error is about
        // arguments shows the member exists under this spelling, and that the refusal above was
        // not for an unknown name. For a property the callee ends in "--", which turns the
        // argument list into a Lua comment and leaves an assignment such as l.Name = {}.
        EXPECT_EQ(Run(prefix + m.callee + "({}, {}, {}, {}, {}, {}, {})"), kScriptFailed);
        const std::vector<std::string> full = appShell.MessageTexts();
        ASSERT_EQ(full.size(), 1u);
        const bool property = m.callee.ends_with("--");
        EXPECT_NE(full[0].find(property ? std::string("a value of the wrong type")
                                        : "no matching overload of '" + std::string(m.name) + "'"),
                  std::string::npos)
            << full[0];
    }
    // Reading without creating stays.
    appShell.ClearRecords();
    // 'Kept' gives 1, the missing 'Depth' gives its default 2, and joined they read "12". The
    // GetDouble call in the table passes true as a third argument, which would create the
    // parameter, and so it is refused.
    const std::string read = prefix + "MessageBox(o:GetInt('Kept', 0) .. o:GetDouble('Depth', 2))";
    EXPECT_EQ(restricted.RunScriptCommand(read.c_str(), false), kScriptSucceeded);
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{"12"});
    // The document as it was.
    EXPECT_EQ(layers.GetCount(), layerCount);
    EXPECT_EQ(layers.GetActiveLayer()->GetName(), activeName);
    EXPECT_TRUE(layers.GetActiveLayer()->IsVisible());
    // One object, and the same pointer as before: nothing was added, removed, or replaced by a
    // copy.
    EXPECT_EQ(layers.GetActiveLayer()->GetCount(), 1);
    EXPECT_EQ(layers.GetActiveLayer()->GetObjects().GetHead(), object);
    EXPECT_EQ(object->GetContour()->StartPoint2D().x, 0.0);  // exactly: nothing moved it
    EXPECT_TRUE(object->TestFlag(vcCadObject::kVisible));
    // The last argument is false so that this check does not itself create what it looks for.
    EXPECT_EQ(object->GetIntParameter("Kept", 0, false), 1);
    EXPECT_FALSE(object->ParameterExists("Depth", 0));
    EXPECT_EQ(doc.GetSelection()->GetCount(), 1);
    EXPECT_EQ(GetAppMaterialBlock().GetXYOrigin().x, origin.x);
    EXPECT_EQ(GetAppMaterialBlock().GetXYOrigin().y, origin.y);
    EXPECT_EQ(doc.GetGuideLineManager()->GetCount(), guides);
    EXPECT_TRUE(doc.GetGuideLineManager()->IsVisible());
    EXPECT_FALSE(doc.IsRotaryJob());
    EXPECT_FALSE(doc.GetParameters().ParameterExists("Depth", 1));
    // Covers both engines: the full profile's calls stopped at the argument check, before they
    // could reach the host.
    EXPECT_TRUE(host.calls.empty()) << ::testing::PrintToString(host.calls);
    EXPECT_EQ(host.clipboard, "before");
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), &doc);
    EXPECT_TRUE(std::filesystem::is_empty(out));
    // What a definition reads stays.
    appShell.ClearRecords();
    // After all the refused calls the restricted engine still runs, and the document can still be
    // read from it.
    EXPECT_EQ(restricted.RunScriptCommand("MessageBox(CadDocument().Name .. ' ' .. CadDocument().Width)", false),
              kScriptSucceeded);
    std::filesystem::remove_all(out);
}

// Values read from a document die with it: using one after the script closed
// the document is a script error, never a read of freed memory (the sanitizer
// build checks the second half).
TEST_F(ScriptDocumentTest, ValuesReadFromAClosedDocumentAreDeadNotDangling) {
    CorvaneCadDoc& doc = OpenJob();
    auto contour = std::make_unique<vdContour>(0.001);
    contour->AddLine(gePoint3(0, 0, 0), gePoint3(10, 0, 0));
    ASSERT_TRUE(doc.GetCadLayerManager().GetActiveLayer()->AddObject(new vcCadContour(std::move(contour)), true));
    // The values are stored in globals, since those outlive the chunk and the next Run can use
    // them; only d is local. The document is closed while the script still holds all of them.
    ASSERT_EQ(Run(R"(
        local d = CadDocument()
        manager, selection, parameters = d.LayerManager, d.Selection, d.DocumentParameters
        layer = manager:GetActiveLayer()
        object = layer:GetNext(layer:GetHeadPosition())
        assert(object and selection and parameters)
        closed = CloseCurrentDocument()
    )"),
              kScriptSucceeded);
    // A plain boolean does not depend on the document and can still be read.
    EXPECT_EQ(Eval("closed"), "true");
    EXPECT_EQ(host.document, nullptr);
    // Each kind of value is tried: the manager, the selection, the parameters, a layer and an
    // object reached through them, and a call that would fetch a new layer from the dead manager.
    for (const char* use : {"manager.Count", "selection.Count", "parameters:GetInt('WrapAxis', 0)", "layer.Name",
                            "object:GetInt('x', 0, false)", "manager:GetActiveLayer()"}) {
        SCOPED_TRACE(use);
        // A bare expression is no Lua statement, so it is assigned to a local. Only the status
        // counts: using the value has to raise an error.
        EXPECT_NE(Run(std::string("local v = ") + use), kScriptSucceeded);
    }
    // The module itself carries on: the document is simply gone.
    EXPECT_EQ(Eval("CadDocument().Exists"), "false");
}

// A gadget made the layer it had just removed the active one; closing its
// engine collected the layer, and the next GetActiveLayer or paste into the
// document read and wrote freed memory. The document refuses it, and its
// selection takes only the document's own objects.
TEST_F(ScriptDocumentTest, AGadgetLeavesTheDocumentNoLayerOrObjectItDoesNotList) {
    CorvaneCadDoc& doc = OpenJob();
    vcCadLayerManager& layers = doc.GetCadLayerManager();
    vcCadLayer* kept = layers.GetLayerWithName("Kept");
    // The layer the script is about to remove starts out as the active one, so its removal has to
    // leave the document with another.
    ASSERT_TRUE(layers.SetActiveLayer(layers.GetLayerWithName("Doomed")));
    auto contour = std::make_unique<vdContour>(0.001);
    contour->AddLine(gePoint3(0, 0, 0), gePoint3(10, 0, 0));
    ASSERT_TRUE(kept->AddObject(new vcCadContour(std::move(contour)), true));
    // RemoveLayer hands the layer back to the script, and SetActiveLayer has to refuse it because
    // the document no longer lists it. Eval takes a single expression, so the statements are
    // wrapped in a function that is called on the spot.
    EXPECT_EQ(Eval("(function() local m = CadDocument().LayerManager; "
                   "return m:SetActiveLayer(m:RemoveLayer(m:GetActiveLayer())) end)()"),
              "false");
    // The circle was made by the script and belongs to no layer, so adding it gives false. The
    // object on 'Kept' is the document's own and is accepted, which leaves a count of 1.
    EXPECT_EQ(Eval("(function() local s, l = CadDocument().Selection, CadDocument().LayerManager:FindLayerWithName('Kept'); "
                   "return tostring(s:Add(CreateCadContour(CreateCircle(0, 0, 1, 0.01, 0)))) .. ' ' .. "
                   "tostring(s:Add(l:GetAt(l:GetHeadPosition()))) .. ' ' .. s.Count end)()"),
              "false true 1");
    // Closing collects what the script still owned, including the removed layer. The checks come
    // after it, so a leftover pointer to that layer would be used here.
    engine.CloseScriptEngine();
    vcCadLayer* active = layers.GetActiveLayer();
    ASSERT_NE(active, nullptr);
    // The active layer has to be one the manager finds by name, not merely a non-null pointer.
    EXPECT_NE(layers.LookupLayerByName(active->GetName()), nullptr);
    EXPECT_EQ(layers.LookupLayerByName("Doomed"), nullptr);
    // A paste places its objects on the active layer.
    auto pasted = std::make_unique<vcCadObjectList>(true);
    auto square = std::make_unique<vdContour>(0.001);
    square->AddLine(gePoint3(0, 0, 0), gePoint3(5, 0, 0));
    pasted->AddTail(new vcCadContour(std::move(square)));
    // Counted on the active layer, so the next step shows that objects placed after the removal
    // reach a layer the document lists.
    const int before = active->GetCount();
    ASSERT_TRUE(layers.AddObjects(pasted.get(), false, false));
    EXPECT_EQ(active->GetCount(), before + 1);
}

// Pasting a script that closes the very document it was pasted into: the
// document is gone when the script ends, the paste touches nothing of it after
// (the sanitizer build would see freed memory), and what the script read of it
// is dead.
TEST_F(ScriptDocumentTest, APastedScriptMayCloseItsOwnDocument) {
    // A clipboard in memory, installed by the scoped object, so the test supplies the pasted text
    // itself.
    dcMemoryClipboard clipboard;
    dcScopedClipboard installedClipboard(clipboard);
    appShell.confirmOutsideCode = true;
    CorvaneCadDoc& doc = OpenJob();
    // main fetches the layer while the document is open and uses it after the close. pcall catches
    // the error, so the script runs to its end and reports "true false": the document was closed,
    // and the layer could not be read.
    clipboard.SetText(R"(-- CORVANE LUA SCRIPT
function main()
    local layer = CadDocument().LayerManager:GetActiveLayer()
    local closed = CloseCurrentDocument()
    MessageBox(tostring(closed) .. ' ' .. tostring(pcall(function() return layer.Name end)))
    return true
end
)");
    // The paste answers false although main returns true. From here doc refers to a destroyed
    // document, so the checks go through the host and GetOpen instead.
    EXPECT_FALSE(doc.DoEditPaste(false, true));
    EXPECT_EQ(host.document, nullptr);
    EXPECT_EQ(CorvaneCadDoc::GetOpen(), nullptr);
    EXPECT_EQ(appShell.MessageTexts(), std::vector<std::string>{"true false"});
}

}  // namespace

}  // namespace unity_CorvaneCadDocScriptTest
