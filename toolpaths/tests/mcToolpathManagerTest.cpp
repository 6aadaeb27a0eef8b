// The toolpath manager: numbering, replacing, groups, deletion and the stored
// list, with a recording monitor and a recording document.
#include "mcToolpathManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "arArchive.h"
#include "mcToolpathDocument.h"
#include "mcToolpathTestSupport.h"
#include "tpArchiveBytes.h"

namespace unity_mcToolpathManagerTest {

using namespace mctest;
using tp::testing::LoadError;
using tp::testing::StoreBytes;

namespace {

// Turns each callback into a word, in order of arrival, so a test can compare the whole sequence.
// The inherited constructor takes the manager, and no further call is needed before events arrive.
struct RecordingMonitor : mcToolpathMonitor {
    using mcToolpathMonitor::mcToolpathMonitor;
    void ToolpathAdded(mcToolpath*) override { events.push_back("added"); }
    void ToolpathDeleted(mcToolpath*) override { events.push_back("deleted"); }
    void ToolpathChanged(mcToolpath*) override { events.push_back("changed"); }
    // The callback gets a null pointer when no toolpath is current any more, and that case has its
    // own word.
    void CurrentToolpathChanged(mcToolpath* t) override { events.push_back(t ? "current" : "current none"); }
    void ToolpathListChanged() override { events.push_back("list"); }
    std::vector<std::string> events;
};

// Stands in for the design view by counting requests. selected starts at -1 so that a selection
// never made differs from an empty one, which would store 0.
struct RecordingDocument : mcToolpathDocument {
    void SelectEntityGroup(const veEntityGroup& g) override { selected = g.GetCount(); }
    void ActivateSelectTool() override { ++selectTool; }
    void RedrawDesignView() override { ++redraws; }
    bool HasToolpathPreview(const utUuid&) override { return true; }
    int selected = -1, selectTool = 0, redraws = 0;
};

class ManagerTest : public ::testing::Test {
protected:
    // A test may register a document that lives on its own stack. The pointer is global, so it is
    // cleared here, before the fixture's manager is destroyed and before the next test starts.
    void TearDown() override { SetToolpathDocument(nullptr); }

    // The group is set only when a pointer is given. The caller owns the toolpath until it moves
    // it into the manager.
    std::unique_ptr<mcToolpath> Make(const char* name, const utUuid* group = nullptr) {
        auto t = std::make_unique<mcToolpath>(name, EndMill(), mcToolpathPosData(), nullptr);
        if (group) t->SetGroupId(*group);
        return t;
    }
    std::vector<int> Numbers() const {
        std::vector<int> n;
        for (int i = 0; i < m.GetCount(); ++i) n.push_back(m.GetToolpath(i)->GetNumber());
        return n;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (int i = 0; i < m.GetCount(); ++i) n.push_back(m.GetToolpath(i)->GetName());
        return n;
    }

    // Declared before the manager, so the job is set up first and outlives it.
    mcTestJob job;
    mcToolpathManager m;
};

// Deleting index 1 frees number 2. The next toolpath goes to the end of the list but takes that
// number, which gives 1, 3, 2 and not 1, 3, 4. The appended toolpath is also the current one, at
// index 2.
TEST_F(ManagerTest, NumbersAreTheLowestFreeAndReusedAfterDeletion) {
    for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(m.AppendToolpath(Make(n)));
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(m.DeleteToolpathAt(1));
    ASSERT_TRUE(m.AppendToolpath(Make("d")));
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 3, 2}));
    EXPECT_TRUE(m.CheckNumbers());
    EXPECT_EQ(m.GetCurrentIndex(), 2);
}

// The first two events come from the append, the other three from the deletion. Removing the last
// toolpath reports that none is current before it reports the changed list.
TEST_F(ManagerTest, ListChangesReachMonitorsAndMarkTheDocument) {
    RecordingMonitor mon(&m);
    m.AppendToolpath(Make("a"));
    m.DeleteToolpathAt(0);
    EXPECT_EQ(mon.events, (std::vector<std::string>{"added", "list", "deleted", "current none", "list"}));
    EXPECT_EQ(m.GetCurrentIndex(), -1);
    const std::vector<std::string> ev = job.shell.Events();
    // One mark for the append and one for the deletion at least; more marks are accepted.
    EXPECT_GE(std::count(ev.begin(), ev.end(), "SetCadDocModified"), 2);
}

// The same id meets two rules: InsertToolpath returns false for it, while AddToolpath puts the
// newcomer in the old one's place, with its number and its preview colour.
TEST_F(ManagerTest, InsertRefusesAListedIdAndAddReplacesInPlace) {
    m.AppendToolpath(Make("a"));
    m.AppendToolpath(Make("b"));
    m.AppendToolpath(Make("c"));
    m.GetToolpath(1)->SetPreviewColour(0x00FF00);
    const utUuid id = m.GetToolpath(1)->GetId();
    auto same = Make("b2");
    same->SetId(id);
    auto again = Make("b3");
    again->SetId(id);
    EXPECT_FALSE(m.InsertToolpath(std::move(again), -1));
    // Moves the current index away from 1, so that the final check shows that the replacement
    // became current.
    m.SetCurrentToolpath(0, false);
    ASSERT_TRUE(m.AddToolpath(std::move(same), false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b2", "c"}));
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m.GetToolpath(1)->GetPreviewColour(), 0x00FF00u);
    EXPECT_EQ(m.GetCurrentIndex(), 1);
}

TEST_F(ManagerTest, KeepGroupReplacesTheMembersAndTakesTheirColour) {
    utUuid group;
    CreateUuid(group);
    m.AppendToolpath(Make("x"));
    m.AppendToolpath(Make("g1", &group));
    m.AppendToolpath(Make("g2", &group));
    // Both members get the same colour and mode, so the result does not depend on which of them
    // the new toolpath takes them from.
    for (int i : {1, 2}) {
        m.GetToolpath(i)->SetPreviewColour(0x0000AA);
        m.GetToolpath(i)->SetPreviewColourMode(1);
    }
    // With true, the new toolpath replaces the whole group: g1 and g2 both go, and it takes the
    // place of the first, index 1.
    ASSERT_TRUE(m.AddToolpath(Make("new", &group), true));
    EXPECT_EQ(Names(), (std::vector<std::string>{"x", "new"}));
    EXPECT_EQ(m.GetToolpath(1)->GetPreviewColour(), 0x0000AAu);
    EXPECT_EQ(m.GetToolpath(1)->GetPreviewColourMode(), 1);
    EXPECT_EQ(m.CountToolpathsInGroup(group), 1);
    EXPECT_TRUE(m.CheckNumbers());
}

// Numbers run from 1 to 255. The 256th toolpath is still listed, at index 255, but has number 0.
TEST_F(ManagerTest, AllNumbersTakenGivesZero) {
    for (int i = 0; i < 255; ++i) m.AppendToolpath(Make("t"));
    m.AppendToolpath(Make("one too many"));
    EXPECT_EQ(m.GetToolpath(255)->GetNumber(), 0);
    EXPECT_EQ(m.GetToolpath(254)->GetNumber(), 255);
}

// The deletion leaves numbers 1 and 3. Reading must keep the gap; numbering afresh would give 1
// and 2.
TEST_F(ManagerTest, SavedListKeepsItsNumbersWhenRead) {
    for (const char* n : {"a", "b", "c"}) m.AppendToolpath(Make(n));
    m.DeleteToolpathAt(1);
    m.SetCurrentToolpath(1, false);
    const Bytes saved = StoreBytes([&](arArchive& ar) { m.Serialize(ar); });
    mcToolpathManager back;
    arArchive in{std::span<const std::uint8_t>(saved)};
    back.Serialize(in);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetToolpath(0)->GetNumber(), 1);
    EXPECT_EQ(back.GetToolpath(1)->GetNumber(), 3);
    EXPECT_EQ(back.GetCurrentIndex(), 1);
    EXPECT_TRUE(back.CheckNumbers());
    // Reading must consume exactly what was written, or whatever follows the list in an archive
    // would be read from the wrong place.
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST_F(ManagerTest, TwoToolpathsWithOneIdInARecordAreBothKept) {
    auto a = Make("a");
    auto b = Make("b");
    b->SetId(a->GetId());
    a->SetNumber(1);
    b->SetNumber(1);
    // Written by hand because the manager refuses to insert an id twice. The version and the count
    // come first, then the objects; a and b stay owned by the test.
    const Bytes record = StoreBytes([&](arArchive& ar) {
        ar << std::int32_t{3} << std::int32_t{2};
        ar.WriteObject(a.get());
        ar.WriteObject(b.get());
        ar << std::int32_t{1};
        const std::array<std::uint8_t, 256> table{0, 1};
        ar.Write(table.data(), table.size());
        ar.WriteObject(nullptr);
    });
    arArchive in{std::span<const std::uint8_t>(record)};
    m.Serialize(in);
    ASSERT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(m.GetToolpath(0)->GetId(), a->GetId());
    // The first toolpath keeps the id and the second gets another. The shared number 1 is resolved
    // likewise, to 1 and 2.
    EXPECT_NE(m.GetToolpath(1)->GetId(), a->GetId());
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(m.CheckNumbers());
    // One message for the one changed toolpath, with its name in quotes.
    const auto messages = job.shell.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("\"b\""), std::string::npos) << messages[0].text;
}

TEST_F(ManagerTest, BadListsAreRefused) {
    const auto read = [](arArchive& ar) {
        mcToolpathManager x;
        x.Serialize(ar);
    };
    ByteWriter wrong;
    wrong.i32(4).i32(0);
    EXPECT_EQ(LoadError(wrong.b, read), "mcToolpathManager::Serialize - wrong version");
    ByteWriter huge;
    // The right version but a count of 268,435,456 with no data behind it. Any error text will do;
    // an empty one would mean that the list was accepted.
    huge.i32(3).i32(1 << 28);
    EXPECT_FALSE(LoadError(huge.b, read).empty());
}

TEST_F(ManagerTest, CloneKeepsTheIdAndCurrentSelectsTheVectors) {
    auto t = Make("a");
    auto vectors = std::make_unique<veEntityGroup>();
    utUuid v;
    CreateUuid(v);
    vectors->AddGuid(v);
    t->SetSourceVectors(std::move(vectors));
    t->SetMoveData(ArcStream(*t));
    // Cloned while the test still owns t, which is moved into the manager below.
    const std::unique_ptr<mcToolpath> copy = mcToolpathManager::CloneToolpath(t.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetId(), t->GetId());
    EXPECT_EQ(copy->GetMoveDataSize(), t->GetMoveDataSize());

    RecordingDocument doc;
    SetToolpathDocument(&doc);
    m.AppendToolpath(std::move(t));
    m.AppendToolpath(Make("b"));
    m.SetCurrentToolpath(0, true);
    // The source vectors hold one id, so one entity is selected.
    EXPECT_EQ(doc.selected, 1);
    EXPECT_EQ(doc.selectTool, 1);
    m.SetToolpathVisible(0, false, true);
    EXPECT_FALSE(m.GetToolpath(0)->IsVisible());
    // The total since the document was set, not the redraws of the last call alone.
    EXPECT_EQ(doc.redraws, 2);
    EXPECT_EQ(m.CountVisibleToolpaths(), 1);
    // The toolpath is named "b": the comparison ignores case.
    EXPECT_TRUE(m.NameExists("B"));
}

}  // namespace

}  // namespace unity_mcToolpathManagerTest
