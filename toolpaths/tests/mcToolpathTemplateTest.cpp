// Toolpath templates: the stored bytes, the selection script (checked by Debian's
// Lua), saving and loading through the manager with a recording document host.
#include "mcToolpathTemplate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "arArchive.h"
#include "luaScriptSection.h"
#include "mcToolpathManager.h"
#include "mcToolpathTemplateHost.h"
#include "mcToolpathTestSupport.h"
#include "tpFuzzSeeds.h"
#include "tpTestSupport.h"
#include "utAppShell.h"
#include "utDirRead.h"
#include "utMessageBox.h"
#include "tpTestRun.h"

namespace unity_mcToolpathTemplateTest {

using namespace mctest;

namespace {

// The document: layers by name with their objects, the answers of the dialog,
// and what was asked of it.
struct RecordingHost : mcToolpathTemplateHost {
    // Gives the one layer that holds all objects of the group, found by searching every layer for
    // each id. A null or empty group, an object on no layer, or objects on two layers all give an
    // empty name. An object listed on several layers counts for the last of them in name order.
    std::string LayerOfVectors(const veEntityGroup* group) override {
        if (!group || group->GetCount() == 0) return {};
        std::string found;
        for (const utUuid& id : group->Guids()) {
            std::string layer;
            for (const auto& [name, objects] : layers)
                if (std::find(objects.begin(), objects.end(), id) != objects.end()) layer = name;
            // The found name is still empty for the first object, so only later objects can
            // disagree with it.
            if (layer.empty() || (!found.empty() && layer != found)) return {};
            found = layer;
        }
        return found;
    }
    // Layer names match without regard to case, and objects is left untouched when no layer
    // matches.
    bool FindLayer(const std::string& name, std::vector<utUuid>& objects) override {
        for (const auto& [n, o] : layers)
            if (utEqualNoCase(n, name)) {
                objects = o;
                return true;
            }
        return false;
    }
    void AddLayers(const std::vector<std::string>& names) override {
        // Indexing the map creates an empty layer for a new name and keeps the objects of one that
        // already exists.
        for (const std::string& n : names) layers[n];
        // The list grows over calls, so a test that loads several times must clear it in between.
        added.insert(added.end(), names.begin(), names.end());
    }
    bool FilterLayerNames(utParameterList&, std::vector<std::string>& names) override {
        // Replaces the caller's list with the prepared one, whatever the parameters say.
        names = filterLayers;
        return true;
    }
    int AskMissingLayers(const std::vector<std::string>& names) override {
        asked = names;
        return answer;
    }
    std::map<std::string, std::vector<utUuid>> layers;
    std::vector<std::string> filterLayers, added, asked;
    // The answers as the loading test uses them: 0 creates the missing layers, 1 skips the
    // templates that need them, 2 loads those templates without creating a layer.
    int answer = 2;
};

// Collects message texts and answers OK at once, so a failing load or save can be checked without
// a user.
struct RecordingShell : utAppShell {
    int MessageBox(const std::string& text, const std::string&, unsigned, void*) override {
        messages.push_back(text);
        return utIDOK;
    }
    std::vector<std::string> messages;
};

utUuid NewId() {
    utUuid id;
    CreateUuid(id);
    return id;
}

// The running test's name is part of the path, which keeps the files of different tests apart.
// Call it only while a test runs, since there is no current test info otherwise.
std::string TempPath(const char* name) {
    return ::testing::TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + name;
}

// A file that can't be opened reads as no bytes, just like an empty one.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test its own document host, message shell and manager. The host is reached through a
// global pointer, so a test can take the document away by setting that pointer to null.
class TemplateTest : public ::testing::Test {
protected:
    void SetUp() override { SetToolpathTemplateHost(&host); }
    // The pointer is cleared before the fixture, and the host in it, is destroyed.
    void TearDown() override { SetToolpathTemplateHost(nullptr); }

    // A toolpath on the named layer (a fresh object there), optionally grouped.
    mcToolpath* Add(const char* name, const char* layer, const utUuid* group = nullptr) {
        auto t = std::make_unique<mcToolpath>(name, EndMill(), mcToolpathPosData(), nullptr);
        if (layer) {
            const utUuid object = NewId();
            // The same id goes into the host's layer and into the toolpath's source vectors; that
            // is how LayerOfVectors finds the layer again when the toolpath is saved.
            host.layers[layer].push_back(object);
            auto g = std::make_unique<veEntityGroup>();
            g->AddGuid(object);
            t->SetSourceVectors(std::move(g));
        }
        if (group) t->SetGroupId(*group);
        // The pointer is taken before ownership moves to the manager, and is good only while the
        // manager keeps the toolpath.
        mcToolpath* raw = t.get();
        EXPECT_TRUE(m.AppendToolpath(std::move(t)));
        return raw;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (int i = 0; i < m.GetCount(); ++i) n.push_back(m.GetToolpath(i)->GetName());
        return n;
    }

    RecordingHost host;
    RecordingShell shell;
    // Declared after the shell and before the manager: members are destroyed in reverse, so the
    // manager goes while the shell is still installed, and the shell outlives its installation.
    utScopedAppShell scoped{shell};
    mcToolpathManager m;
};

}  // namespace

// ---- stored form ----------------------------------------------------------------------

TEST(TemplateBytes, FileHeaderAndTemplateFieldsFollowTheBaseRecord) {
    mcToolpath source("Pocket", EndMill(), mcToolpathPosData(), nullptr);
    mcToolpathTemplate t(&source, "A");
    // The base record as mcToolpath writes it, for this very template.
    std::vector<std::uint8_t> base;
    {
        // The qualified call bypasses the template's own override, so only the base part is
        // written, with the same id and name as in the full record.
        arArchive ar(base);
        t.mcToolpath::Serialize(ar);
    }
    std::vector<std::uint8_t> fields;
    {
        arArchive ar(fields);
        t.Serialize(ar);
    }
    // The length is checked first because std::equal reads base.size() bytes from fields without
    // knowing where they end.
    ASSERT_GT(fields.size(), base.size());
    ASSERT_TRUE(std::equal(base.begin(), base.end(), fields.begin()));
    // The script section is the first object of its class in that archive; the
    // base record wrote classes of its own, so check the tail up to the object tag.
    ByteWriter w;
    // Version 1, the Empty flag at 0, and vector choice 1, which means by layer.
    w.i32(1).u8(0).i32(1);
    w.u8(0xFF).u16(0xFFFE).u8(1).u16('A');  // wide text "A"
    const std::vector<std::uint8_t> tail(fields.begin() + static_cast<long>(base.size()), fields.end());
    ASSERT_GE(tail.size(), w.b.size());
    // Only the start of the tail is compared, because the script object follows the layer name.
    EXPECT_EQ(std::vector<std::uint8_t>(tail.begin(), tail.begin() + static_cast<long>(w.b.size())), w.b);

    const std::vector<std::uint8_t> file = WriteToolpathTemplateFile({&t, &t});
    ByteWriter h;
    // File version 1, a count of 2 though both entries are the same template, then the class name,
    // which is written out where the class first appears.
    h.i32(1).i32(2).newClass("mcToolpathTemplate");
    ASSERT_GE(file.size(), h.b.size());
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<long>(h.b.size())), h.b);
}

TEST(TemplateBytes, EmptyTemplateWithoutScriptRoundTripsAndRefusesNewerVersions) {
    mcToolpathTemplate empty;
    EXPECT_TRUE(empty.IsEmpty());
    const auto file = WriteToolpathTemplateFile({&empty});
    // The last bytes: version 1, Empty 1, choice 0, empty wide text, null script.
    ByteWriter tail;
    // These are 4 + 1 + 4 + 1 + 2 + 1 + 2 = 15 bytes, and the last two are the null script.
    // Nothing follows them in the file, so they can be compared from its end.
    tail.i32(1).u8(1).i32(0).u8(0xFF).u16(0xFFFE).u8(0).u16(0);
    ASSERT_GE(file.size(), tail.b.size());
    EXPECT_TRUE(std::equal(tail.b.begin(), tail.b.end(), file.end() - static_cast<long>(tail.b.size())));
    auto back = ReadToolpathTemplateFile(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0]->IsEmpty());
    EXPECT_EQ(back[0]->GetSelectionScript(), nullptr);

    std::vector<std::uint8_t> newer = file;
    // The tail starts with the version word, so its first byte lies 15 bytes before the end of the
    // file.
    newer[newer.size() - tail.b.size()] = 2;  // the template's own version
    try {
        ReadToolpathTemplateFile(newer);
        // Reached only if the read didn't throw.
        FAIL();
    } catch (const arException& e) {
        EXPECT_STREQ(e.what(), "mcToolpathTemplate::Serialize - wrong version");
    }
}

TEST(TemplateBytes, DamagedFilesGiveTheLoaderTexts) {
    mcToolpath plain("Plain", EndMill(), mcToolpathPosData(), nullptr);
    std::vector<std::uint8_t> notATemplate;
    {
        arArchive ar(notATemplate);
        // The header is a valid version 1 with a count of 1, so the refusal must come from the
        // object's class and not from damaged bytes.
        ar << std::int32_t{1} << std::int32_t{1};
        ar.WriteObject(&plain);
    }
    // The cases go through the file in reading order: version, count, then object. A wrong version
    // has its own text; everything after it shares one. The count of 1 << 30 is followed by just
    // two bytes.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"version 2", ByteWriter().i32(2).i32(0).b, "mcToolpathManager::LoadToolpathTemplate - wrong version"},
        {"version 0", ByteWriter().i32(0).i32(0).b, "mcToolpathManager::LoadToolpathTemplate - wrong version"},
        {"no count", ByteWriter().i32(1).b, "mcToolpathManager::LoadToolpathTemplate - failed to read template"},
        {"count beyond the bytes", ByteWriter().i32(1).i32(1 << 30).u16(0).b,
         "mcToolpathManager::LoadToolpathTemplate - failed to read template"},
        {"negative count", ByteWriter().i32(1).i32(-1).b, "mcToolpathManager::LoadToolpathTemplate - failed to read template"},
        {"null object", ByteWriter().i32(1).i32(1).u16(0).b,
         "mcToolpathManager::LoadToolpathTemplate - failed to read template"},
        {"a plain toolpath", notATemplate, "mcToolpathManager::LoadToolpathTemplate - failed to read template"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadToolpathTemplateFile(c.bytes);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "read";
        } catch (const arException& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // A count of zero is a valid file with no templates, not damage.
    EXPECT_TRUE(ReadToolpathTemplateFile(ByteWriter().i32(1).i32(0).b).empty());
}

// ---- the template and its script ---------------------------------------------------------

TEST(TemplateMaking, CopiesTheRecipeAndChoosesHowToFindVectors) {
    auto group = std::make_unique<veEntityGroup>();
    group->AddGuid(NewId());
    mcToolpath source("Profile 1", EndMill(), mcToolpathPosData(), std::move(group));
    source.SetGroupId(NewId());
    source.SetPreviewColour(0x123456);
    source.SetPreviewColourMode(1);
    source.SetString("ToolpathNotes", "keep me");
    // The source gets real moves, so the zero size checked below shows that a template leaves them
    // out.
    source.SetMoveData(ArcStream(source));

    mcToolpathTemplate byLayer(&source, "Outlines");
    EXPECT_FALSE(byLayer.IsEmpty());
    // The template is a new object with its own id, but it keeps the group id, so templates made
    // from one group still belong together in the file.
    EXPECT_NE(byLayer.GetId(), source.GetId());
    EXPECT_EQ(byLayer.GetName(), "Profile 1");
    EXPECT_EQ(byLayer.GetGroupId(), source.GetGroupId());
    EXPECT_EQ(byLayer.GetPreviewColour(), 0x123456u);
    EXPECT_EQ(byLayer.GetPreviewColourMode(), 1);
    EXPECT_EQ(byLayer.GetNotes(), "keep me");
    ASSERT_NE(byLayer.GetTool(), nullptr);
    // The tool is a separate object, not one shared with the source.
    EXPECT_NE(byLayer.GetTool(), source.GetTool());
    EXPECT_EQ(byLayer.GetMoveDataSize(), 0u);
    // Source vectors are ids of objects in one document. The template stores how to find vectors
    // instead: 1 by layer name, 2 by filter, 0 not at all.
    EXPECT_EQ(byLayer.GetSourceVectors(), nullptr);
    EXPECT_EQ(byLayer.GetVectorChoice(), 1);
    ASSERT_NE(byLayer.GetSelectionScript(), nullptr);
    EXPECT_EQ(byLayer.GetSelectionScript()->GetLines(), MakeTemplateSelectionScript("Outlines"));

    mcToolpathTemplate none(&source, "");
    EXPECT_EQ(none.GetVectorChoice(), 0);
    EXPECT_EQ(none.GetSelectionScript(), nullptr);
    // With this parameter set and no layer name, the choice becomes 2 instead of 0.
    source.SetInt("_vcgfVersion", 1);
    EXPECT_EQ(mcToolpathTemplate(&source, "").GetVectorChoice(), 2);
    EXPECT_EQ(mcToolpathTemplate(&source, "L").GetVectorChoice(), 1);  // a layer name wins
}

TEST(TemplateScript, IsThePartsScriptWithTheNameOnLineSixteen) {
    const std::vector<std::string> lines = MakeTemplateSelectionScript("Layer 1");
    // The lines count from 0 here, so lines[15] is line sixteen of the script.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "-- CORVANE LUA SCRIPT ");
    EXPECT_EQ(lines[7], "          DisplayMessageBox(\"No document loaded\")");
    EXPECT_EQ(lines[15], "   local layer_name = \"Layer 1\"");
    EXPECT_EQ(lines[19], "   if layer == nill then");
    EXPECT_EQ(lines[26], "   if not SelectVectorsOnLayer(layer, selection, true, true, true) then");
    EXPECT_EQ(lines[32], "end");
    // Quote and backslash get a backslash, and control characters become three decimal digits:
    // newline is \010 and 0x7f is \127. With fewer digits, a digit after the character would be
    // read as part of the escape; here the 1 stays separate. The C++ literal is split for the same
    // reason, as \x7f1 would be one escape.
    EXPECT_EQ(MakeTemplateSelectionScript("a\"b\\c\nd\x7f" "1")[15], "   local layer_name = \"a\\\"b\\\\c\\010d\\1271\"");
}

// Debian's Lua reads every name back exactly from the literal, and luac accepts
// the whole script: no name can end the literal or inject code.
TEST(TemplateScript, DebiansLuaReadsBackEveryLayerName) {
    if (std::system("command -v lua5.1 >/dev/null 2>&1 && command -v luac5.1 >/dev/null 2>&1") != 0)
        TP_SKIP_MISSING() << "oracle missing: lua5.1 and luac5.1 (install lua5.1)";
    // Each name tests a way to break a Lua literal: a closing quote with code after it, a
    // backslash at the end, line breaks, long brackets, bytes above 127, a zero byte, and a digit
    // after a control character. The zero byte needs the explicit length of 8, or the string would
    // stop at "nul".
    const std::string names[] = {"Plain",      "quote\" os.exit(3) --", "back\\slash\\", "new\nline\r\t",
                                 "]] [[x",     "Ünïcødé 层",           std::string("nul\0byte", 8), "12\x01" "3",
                                 "trail\\"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::vector<std::string> lines = MakeTemplateSelectionScript(name);
        std::string script;
        for (const std::string& l : lines) script += l + "\n";
        const std::string scriptPath = tp::testing::WriteTempFile(script, ".lua");
        // With -p luac only parses the script, so the host functions it calls need not exist.
        EXPECT_EQ(std::system(("luac5.1 -p '" + scriptPath + "'").c_str()), 0);
        // Line 16 alone, then the value written out byte for byte.
        const std::string probe = lines[15] + "\nio.write(layer_name)\n";
        const std::string probePath = tp::testing::WriteTempFile(probe, ".lua");
        FILE* p = popen(("lua5.1 '" + probePath + "'").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        // Appending by count keeps zero bytes, which a C string append would cut off.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        // If the quote in the second name ended the literal, os.exit(3) would run and show up here
        // as a nonzero status.
        EXPECT_EQ(pclose(p), 0);
        EXPECT_EQ(out, name);
        std::remove(scriptPath.c_str());
        std::remove(probePath.c_str());
    }
}

// ---- layers ----------------------------------------------------------------------------

TEST_F(TemplateTest, LayerNamesApplyingAndMissing) {
    mcToolpath source("P", EndMill(), mcToolpathPosData(), nullptr);
    mcToolpathTemplate byLayer(&source, "Cuts");
    std::vector<std::string> names{"Cuts"};
    // Still true when the name is already in the list; it just isn't added again.
    EXPECT_TRUE(GetTemplateLayerNames(byLayer, names));
    EXPECT_EQ(names.size(), 1u);  // already listed

    EXPECT_TRUE(TemplateLayersMissing(byLayer));
    host.layers["CUTS"] = {NewId(), NewId()};
    EXPECT_FALSE(TemplateLayersMissing(byLayer));  // case ignored

    // With no objects to apply, the call fails and the template keeps its null source vectors.
    EXPECT_FALSE(ApplyTemplateLayer(byLayer, {}));
    EXPECT_EQ(byLayer.GetSourceVectors(), nullptr);
    EXPECT_TRUE(ApplyTemplateLayer(byLayer, host.layers["CUTS"]));
    ASSERT_NE(byLayer.GetSourceVectors(), nullptr);
    EXPECT_EQ(byLayer.GetSourceVectors()->GetCount(), 2);

    source.SetInt("_vcgfVersion", 1);
    mcToolpathTemplate byFilter(&source, "");
    // The empty name and the second "A" must be dropped, while the order of first appearance
    // stays.
    host.filterLayers = {"A", "", "B", "A"};
    names.clear();
    EXPECT_TRUE(GetTemplateLayerNames(byFilter, names));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));

    mcToolpathTemplate empty;
    // An empty template names no layer, so none can be missing.
    EXPECT_FALSE(TemplateLayersMissing(empty));
    SetToolpathTemplateHost(nullptr);
    EXPECT_FALSE(TemplateLayersMissing(byLayer));  // no document
}

// ---- saving and loading ----------------------------------------------------------------

TEST_F(TemplateTest, SavingTheCurrentMemberOfAThreeToolGroupWritesThreeTemplates) {
    const utUuid group = NewId();
    Add("Rough", "L", &group);
    Add("Finish", "L", &group);
    Add("Detail", "L", &group);
    Add("Other", "L");
    // Index 1 is "Finish", a middle member: the whole group must be saved, not only the members
    // from the current one on.
    m.SetCurrentToolpath(1, false);
    const std::string path = TempPath(".ToolpathTemplate");
    ASSERT_TRUE(m.SaveToolpathTemplate(path, true));
    auto templates = ReadToolpathTemplateFile(ReadFile(path));
    ASSERT_EQ(templates.size(), 3u);
    for (auto& t : templates) {
        EXPECT_EQ(t->GetGroupId(), group);
        EXPECT_EQ(t->GetLayerName(), "L");
    }
    // With false every visible toolpath is written, so "Other" joins the three, and the new file
    // replaces the one just read.
    ASSERT_TRUE(m.SaveToolpathTemplate(path, false));
    EXPECT_EQ(ReadToolpathTemplateFile(ReadFile(path)).size(), 4u);
    std::remove(path.c_str());
}

TEST_F(TemplateTest, VectorsOnTwoLayersAreDroppedAndLoadingTwiceGivesNewIds) {
    const utUuid group = NewId();
    Add("A", "L1", &group);
    Add("B", "L1", &group);
    mcToolpath* split = Add("Split", "L1");
    const utUuid elsewhere = NewId();
    host.layers["L2"].push_back(elsewhere);
    // "Split" now has one object on L1 and one on L2, so LayerOfVectors gives no name and its
    // template gets choice 0.
    split->GetSourceVectors()->AddGuid(elsewhere);
    const std::string path = TempPath(".ToolpathTemplate");
    ASSERT_TRUE(m.SaveToolpathTemplate(path, false));

    // A second manager starts empty but uses the same host, so the templates find the same layers.
    mcToolpathManager target;
    ASSERT_TRUE(target.LoadToolpathTemplate(path));
    ASSERT_TRUE(target.LoadToolpathTemplate(path));
    // Each load brings in "A" and "B", and two loads make 4.
    ASSERT_EQ(target.GetCount(), 4);  // "Split" had no layer: choice 0, dropped
    std::set<utUuid> ids, groups;
    for (int i = 0; i < 4; ++i) {
        const mcToolpath* t = target.GetToolpath(i);
        EXPECT_NE(t->GetName(), "Split");
        ids.insert(t->GetId());
        groups.insert(t->GetGroupId());
        // The group id in the file is replaced on loading; otherwise the toolpaths of both loads
        // would fall into one group.
        EXPECT_NE(t->GetGroupId(), group);
        ASSERT_NE(t->GetSourceVectors(), nullptr);  // applied to layer L1
        // L1 holds one object each from "A", "B" and "Split", and a loaded toolpath takes all
        // three, not just the object its source had.
        EXPECT_EQ(t->GetSourceVectors()->GetCount(), 3);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(groups.size(), 2u);  // each load shares one new group
    EXPECT_EQ(target.GetToolpath(0)->GetGroupId(), target.GetToolpath(1)->GetGroupId());
    std::remove(path.c_str());
}

TEST_F(TemplateTest, MissingLayersAreCreatedSkippedOrKeptAsTheDialogAnswers) {
    Add("One", "Gone 1");
    Add("Two", "Gone 2");
    Add("Three", "Kept");
    const std::string path = TempPath(".ToolpathTemplate");
    ASSERT_TRUE(m.SaveToolpathTemplate(path, false));
    const auto original = host.layers;

    for (const int answer : {0, 1, 2}) {
        SCOPED_TRACE(answer);
        // "KEPT" matches the stored "Kept" without regard to case, so only the two "Gone" layers
        // are asked about.
        host.layers = {{"KEPT", {NewId()}}};
        host.added.clear();
        host.answer = answer;
        mcToolpathManager target;
        ASSERT_TRUE(target.LoadToolpathTemplate(path));
        EXPECT_EQ(host.asked, (std::vector<std::string>{"Gone 1", "Gone 2"}));
        // Answer 1 leaves only "Three", whose layer exists; the other answers load all three.
        EXPECT_EQ(target.GetCount(), answer == 1 ? 1 : 3);
        EXPECT_EQ(host.added, answer == 0 ? host.asked : std::vector<std::string>{});
    }
    // Now no layer exists, and answer 1 skips every template, so the load as a whole fails with
    // one message.
    host.layers.clear();
    host.answer = 1;
    mcToolpathManager target;
    shell.messages.clear();
    EXPECT_FALSE(target.LoadToolpathTemplate(path));
    ASSERT_EQ(shell.messages.size(), 1u);  // string 814: nothing loaded
    (void)original;
    std::remove(path.c_str());
}

TEST_F(TemplateTest, FileProblemsAreReportedAndChangeNothing) {
    Add("Keep", "L");
    // Version 1 and a count of 5 with no objects after it. The explicit length is needed because
    // the bytes contain zeros.
    const std::string bad = tp::testing::WriteTempFile(std::string("\x01\0\0\0\x05\0\0\0", 8), ".ToolpathTemplate");
    const int layers = static_cast<int>(host.layers.size());
    EXPECT_FALSE(m.LoadToolpathTemplate(bad));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Keep"}));
    EXPECT_EQ(static_cast<int>(host.layers.size()), layers);
    // The file must be read completely before the user is asked anything or a layer is added.
    EXPECT_TRUE(host.asked.empty());
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], "Failed to read toolpath template from file\n" + bad);

    shell.messages.clear();
    EXPECT_FALSE(m.LoadToolpathTemplate(bad + ".none"));
    // Using at() makes a missing message an exception rather than a read past the end.
    EXPECT_EQ(shell.messages.at(0), "Failed to open toolpath template file\n" + bad + ".none");

    shell.messages.clear();
    EXPECT_FALSE(m.SaveToolpathTemplate("/nonexistent-folder/x.ToolpathTemplate", false));
    EXPECT_EQ(shell.messages.at(0), "Failed to open toolpath template file\n/nonexistent-folder/x.ToolpathTemplate");
    std::remove(bad.c_str());

    SetToolpathTemplateHost(nullptr);  // no document
    EXPECT_FALSE(m.SaveToolpathTemplate(TempPath("x"), false));
    EXPECT_FALSE(m.LoadToolpathTemplate(TempPath("x")));
    EXPECT_FALSE(mcToolpathManager().SaveToolpathTemplate(TempPath("x"), false));
}

// A failed save leaves the old file as it was.
TEST_F(TemplateTest, SavingReplacesTheFileWhole) {
    Add("A", "L");
    const std::string path = TempPath(".ToolpathTemplate");
    { std::ofstream(path) << "old"; }
    // The file held "old" before; that it now reads as exactly one template shows that nothing of
    // the former content is left.
    ASSERT_TRUE(m.SaveToolpathTemplate(path, false));
    EXPECT_EQ(ReadToolpathTemplateFile(ReadFile(path)).size(), 1u);
    m.SetToolpathsVisible(false, false, -1);
    { std::ofstream(path) << "old"; }
    // The save must find out that it has nothing to write before it touches the target, or the
    // "old" checked below would be lost.
    EXPECT_FALSE(m.SaveToolpathTemplate(path, false));  // nothing visible
    EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    std::remove(path.c_str());
}

// Seeds for toolpaths/fuzz/mcToolpathTemplateFuzz.cpp, written by our own writer:
//     TP_FUZZ_SEEDS=$PWD/toolpaths/fuzz/corpus build/toolpaths/tp_toolpaths_tests --gtest_filter='FuzzSeeds.mcToolpathTemplate*'
TEST(FuzzSeeds, mcToolpathTemplateFuzz) {
    tp::testing::FuzzSeeds seeds("mcToolpathTemplateFuzz");
    // An ordinary run has no seed folder set and skips this test, so it writes files only on
    // request.
    if (!seeds) TP_SKIP_BY_DESIGN() << tp::testing::FuzzSeeds::SkipReason();
    mcToolpath source("Profile", EndMill(), mcToolpathPosData(), nullptr);
    source.SetGroupId(NewId());
    // The quotes in the layer name bring escapes into the stored script.
    mcToolpathTemplate byLayer(&source, "Cuts \"1\""), empty;
    // Must be set before byFilter is made, since the constructor picks the vector choice from the
    // source's parameters.
    source.SetInt("_vcgfVersion", 1);
    mcToolpathTemplate byFilter(&source, "");
    // One file with both ways of finding vectors, choice 1 with its script and choice 2.
    seeds.Write("two-templates", WriteToolpathTemplateFile({&byLayer, &byFilter}));
    seeds.Write("empty-template", WriteToolpathTemplateFile({&empty}));
}

}  // namespace unity_mcToolpathTemplateTest
