/*
 * Checks how a veEntityGroup holds design objects as UUIDs or as entity ids, stores itself in an
 * archive and acts on the objects it refers to. FakeDocument plays document, layer manager and
 * selection at once, so one object records both the effect of a call and the lookups behind it.
 * ByteWriter spells out archives by hand, and ReadGroup and WriteGroup run groups through the same
 * Serialize method. Tests that need ids go through IdGroup, because AddGuid puts a group in UUID
 * mode. Expected selections and contours follow member order, which the group has to keep.
 */
#include "veEntityGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arArchive.h"
#include "utUuid.h"
#include "vdContour.h"
#include "vdContourGroup.h"
#include "veDesignServices.h"

namespace unity_veEntityGroupTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds expected or input archive bytes by chaining calls. Integers are copied in the host's byte
// order and without padding, so the comparisons assume the archive uses that same layout.
struct ByteWriter {
    Bytes b;
    ByteWriter& u8(std::uint8_t v) { return raw(&v, 1); }
    ByteWriter& u16(std::uint16_t v) { return raw(&v, 2); }
    ByteWriter& i32(std::int32_t v) { return raw(&v, 4); }
    ByteWriter& u32(std::uint32_t v) { return raw(&v, 4); }
    // Writes the characters without a terminating zero or a length; a caller that needs a length
    // writes it first.
    ByteWriter& str(const char* s) { return raw(s, std::strlen(s)); }
    ByteWriter& raw(const void* p, std::size_t n) {
        auto c = static_cast<const std::uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
};

// Bytes wrap modulo 256: seed 1 starts 32, 39, 46, while seed 9 starts at 280 - 256 = 24. Since 31
// is odd, seeds 0 to 255 all give different first bytes, and as neighbouring bytes differ by 7 no
// result is the nil UUID, not even for seed 0.
utUuid MakeUuid(int seed) {
    utUuid u;
    for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + 1);
    return u;
}

// A design object with what the group asks of it.
class FakeObject : public veDesignObject {
public:
    FakeObject(const utUuid& id, std::int32_t entity, bool bitmap = false)
        : id_(id), entity_(entity), bitmap_(bitmap) {}

    const utUuid& GetId() const override { return id_; }
    bool TestFlag(std::uint32_t mask) const override { return (state & mask) != 0; }
    bool IsBitmap() const override { return bitmap_; }
    bool AddContourCopy(vdContourGroup* group, double tolerance, bool* exact) override {
        // A copy that shows which object made it and with what tolerance.
        auto c = std::make_unique<vdContour>(tolerance);
        c->AppendLine(gePoint2{0.0, 0.0}, gePoint2{1.0, 0.0});
        c->SetId(entity_);
        group->AddTail(std::move(c));
        // The flag is cleared but not set to true, so one inexact copy still shows after exact
        // ones have followed it.
        if (!copyExact) *exact = false;
        return true;
    }
    std::int32_t Entity() const { return entity_; }

    std::uint32_t state = 0x2A;  // a new object's state word: not selected
    bool copyExact = true;

private:
    utUuid id_;
    std::int32_t entity_;
    bool bitmap_;
};

// A document of one layer, its layer manager and its selection in one object,
// counting how the group looks objects up.
class FakeDocument : public veDesignDocument, public veLayerManager, public veSelectionList {
public:
    // Creates an object in the document and leaves it unselected. The three-argument overload
    // taking a veDesignObject is the selection's own and adds an existing object to the selection.
    // The document keeps ownership; the returned pointer is valid until Delete.
    FakeObject* Add(const utUuid& id, std::int32_t entity, bool bitmap = false) {
        objects.push_back(std::make_unique<FakeObject>(id, entity, bitmap));
        return objects.back().get();
    }
    void Delete(FakeObject* o) {
        // The selection holds plain pointers, so the object leaves it before being destroyed. The
        // sorted index is not touched, so Delete must not be called between building and freeing
        // it.
        std::erase(selection, o);
        std::erase_if(objects, [&](const auto& p) { return p.get() == o; });
    }

    veLayerManager* GetLayerManager() override { return this; }
    veSelectionList* GetSelectionList() override { return this; }

    veDesignObject* FindObjectById(std::int32_t id) const override {
        ++byIdLookups;
        // An id of 0xFFFFFFFF in a group becomes -1 when taken as signed, and it must find
        // nothing.
        if (id == -1) return nullptr;
        for (const auto& o : objects)
            if (o->Entity() == id) return o.get();
        return nullptr;
    }
    veDesignObject* FindObject(const utUuid& id) const override {
        ++directLookups;
        for (const auto& o : objects)
            if (o->GetId() == id) return o.get();
        return nullptr;
    }
    int GetObjectCount() const override { return static_cast<int>(objects.size()); }
    bool BuildSortedObjectIndex() override {
        // Counted before the failure check, so a refused build raises indexBuilds without there
        // being an index to free.
        ++indexBuilds;
        if (failIndex) return false;
        index.clear();
        for (const auto& o : objects) index.push_back(o.get());
        std::sort(index.begin(), index.end(),
                  [](const FakeObject* a, const FakeObject* b) { return CompareUuids(a->GetId(), b->GetId()) < 0; });
        return true;
    }
    // The binary search needs the index sorted by the same CompareUuids order that
    // BuildSortedObjectIndex used. lower_bound gives the first entry not below the id, which may
    // be a different object or the end, hence the equality check.
    veDesignObject* FindInSortedObjectIndex(const utUuid& id) const override {
        ++indexLookups;
        auto it = std::lower_bound(index.begin(), index.end(), id, [](const FakeObject* o, const utUuid& u) {
            return CompareUuids(o->GetId(), u) < 0;
        });
        return it != index.end() && (*it)->GetId() == id ? *it : nullptr;
    }
    void FreeSortedObjectIndex() override {
        ++indexFrees;
        index.clear();
    }

    void ForEachObject(const std::function<void(veDesignObject&)>& fn) const override {
        for (FakeObject* o : selection) fn(*o);
    }
    // Keeps the list and the object's selected flag in step, as Remove does. The expectations pin
    // the arguments the group must pass: add at the tail, not as a batch.
    bool Add(veDesignObject* object, bool atTail, bool batch) override {
        EXPECT_TRUE(atTail);
        EXPECT_FALSE(batch);
        auto* o = static_cast<FakeObject*>(object);
        if (o == refused) return false;  // a selection monitor says no
        selection.push_back(o);
        o->state |= veDesignObject::kSelectedFlag;
        return true;
    }
    bool Remove(veDesignObject* object, bool batch) override {
        EXPECT_FALSE(batch);
        auto* o = static_cast<FakeObject*>(object);
        o->state &= ~veDesignObject::kSelectedFlag;
        // True when the object really was in the list; the flag is cleared in either case.
        return std::erase(selection, o) > 0;
    }

    std::vector<std::unique_ptr<FakeObject>> objects;
    std::vector<FakeObject*> selection;
    std::vector<FakeObject*> index;
    FakeObject* refused = nullptr;
    bool failIndex = false;
    // Mutable because the lookups are const in the interfaces yet have to be counted.
    mutable int byIdLookups = 0, directLookups = 0, indexLookups = 0;
    int indexBuilds = 0, indexFrees = 0;
};

// An archive made from a const span reads, so Serialize fills the new, empty group. A malformed
// archive makes it throw arException, which ReadError turns into text.
veEntityGroup ReadGroup(const Bytes& bytes) {
    veEntityGroup g;
    arArchive ar{std::span<const std::uint8_t>(bytes)};
    g.Serialize(ar);
    return g;
}

// An archive made on a byte vector writes to it, so the same Serialize call now produces bytes.
Bytes WriteGroup(veEntityGroup& g) {
    Bytes out;
    arArchive ar(out);
    g.Serialize(ar);
    return out;
}

// An id-mode group can only come from an archive (version 1 holds ids).
veEntityGroup IdGroup(std::initializer_list<std::uint32_t> ids) {
    ByteWriter w;
    // The version 1 layout is version, count, then the ids, with no mode byte: {5, 7} becomes 1,
    // 2, 5, 7 as four 32-bit values.
    w.i32(1).i32(static_cast<std::int32_t>(ids.size()));
    for (std::uint32_t id : ids) w.u32(id);
    return ReadGroup(w.b);
}

// Gives the message of the arException thrown while reading, or "no error" when the read succeeds.
// Exceptions of other types pass through and fail the test.
std::string ReadError(const Bytes& bytes) {
    try {
        ReadGroup(bytes);
    } catch (const arException& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(EntityGroupTest, ModesCountsAndMemberAccess) {
    veEntityGroup g;
    EXPECT_TRUE(g.IsIdMode());
    EXPECT_EQ(g.GetCount(), 0);

    // The first UUID switches the empty group out of the id mode it starts in.
    EXPECT_TRUE(g.AddGuid(MakeUuid(1)));
    EXPECT_TRUE(g.AddGuid(MakeUuid(1)));  // duplicates are kept
    EXPECT_FALSE(g.IsIdMode());
    EXPECT_EQ(g.GetCount(), 2);
    EXPECT_EQ(g.GetGuidAt(1), MakeUuid(1));
    // With two members the valid indexes are 0 and 1; one past the end and a negative index both
    // give the nil UUID.
    EXPECT_TRUE(IsNilUuid(g.GetGuidAt(2)));
    EXPECT_TRUE(IsNilUuid(g.GetGuidAt(-1)));
    EXPECT_TRUE(g.ContainsGuid(MakeUuid(1)));
    EXPECT_FALSE(g.ContainsGuid(MakeUuid(2)));
    EXPECT_FALSE(g.ContainsId(0));

    veEntityGroup ids = IdGroup({5, 7});
    EXPECT_TRUE(ids.IsIdMode());
    EXPECT_EQ(ids.GetCount(), 2);
    EXPECT_TRUE(ids.ContainsId(7));
    EXPECT_FALSE(ids.ContainsId(6));
    // Index 0 is in range here, but an id-mode group has no UUID to give.
    EXPECT_TRUE(IsNilUuid(ids.GetGuidAt(0)));
    // A UUID query on an id-mode group finds nothing and leaves the group as it was.
    EXPECT_FALSE(ids.ContainsGuid(MakeUuid(1)));
    EXPECT_TRUE(ids.IsIdMode());
    EXPECT_EQ(ids.GetCount(), 2);
}

TEST(EntityGroupTest, CloneDropsRepeatedIdsButKeepsRepeatedUuids) {
    // The copy keeps the first 5 and drops the second, so the order of first appearance survives.
    veEntityGroup ids = IdGroup({5, 7, 5});
    auto idCopy = ids.Clone();
    EXPECT_TRUE(idCopy->IsIdMode());
    EXPECT_EQ(idCopy->Ids(), (std::vector<std::uint32_t>{5, 7}));

    veEntityGroup guids;
    guids.AddGuid(MakeUuid(3));
    guids.AddGuid(MakeUuid(4));
    guids.AddGuid(MakeUuid(3));
    auto guidCopy = guids.Clone();
    EXPECT_FALSE(guidCopy->IsIdMode());
    EXPECT_EQ(guidCopy->Guids(), guids.Guids());
}

TEST(EntityGroupTest, ArchiveGoldenBytesInBothModes) {
    veEntityGroup guids;
    guids.AddGuid(MakeUuid(1));
    guids.AddGuid(MakeUuid(2));
    ByteWriter expectGuids;
    // Version 2 adds a mode byte, 0 for UUIDs and 1 for ids, between version and count: 4 + 1 + 4
    // + 2 x 16 = 41 bytes here.
    expectGuids.i32(2).u8(0).i32(2).raw(MakeUuid(1).bytes, 16).raw(MakeUuid(2).bytes, 16);
    EXPECT_EQ(WriteGroup(guids), expectGuids.b);

    // The first id has four different bytes, so a change of byte order would show; the second is
    // above the signed range. The group was read from version 1 but is written as version 2.
    veEntityGroup ids = IdGroup({0x01020304u, 0xFFFFFFFEu});
    ByteWriter expectIds;
    expectIds.i32(2).u8(1).i32(2).u32(0x01020304u).u32(0xFFFFFFFEu);
    const Bytes written = WriteGroup(ids);
    EXPECT_EQ(written, expectIds.b);
    EXPECT_EQ(ReadGroup(written).Ids(), ids.Ids());

    // As an object: the new-class tag with schema 1 and the class name, then the body.
    Bytes out;
    {
        // The inner block ends the archive's life before its output is compared.
        arArchive ar(out);
        ar.WriteObject(&guids);
    }
    ByteWriter tagged;
    // 13 is the length of the class name that follows it without a terminator.
    tagged.u16(0xFFFF).u16(1).u16(13).str("veEntityGroup").raw(expectGuids.b.data(), expectGuids.b.size());
    EXPECT_EQ(out, tagged.b);
    arArchive in{std::span<const std::uint8_t>(out)};
    std::unique_ptr<veEntityGroup> back = in.ReadObjectAs<veEntityGroup>();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->IsIdMode());
    EXPECT_EQ(back->Guids(), guids.Guids());
}

TEST(EntityGroupTest, ReadingVersionsAndBadInput) {
    // Version 1: no mode byte, ids.
    ByteWriter v1;
    v1.i32(1).i32(1).u32(9);
    veEntityGroup g1 = ReadGroup(v1.b);
    EXPECT_TRUE(g1.IsIdMode());
    EXPECT_EQ(g1.Ids(), std::vector<std::uint32_t>{9});

    // Members are appended to what the group holds, in the mode read.
    veEntityGroup g2;
    g2.AddGuid(MakeUuid(1));
    ByteWriter v2;
    v2.i32(2).u8(0).i32(1).raw(MakeUuid(2).bytes, 16);
    arArchive ar{std::span<const std::uint8_t>(v2.b)};
    g2.Serialize(ar);
    EXPECT_EQ(g2.Guids(), (std::vector<utUuid>{MakeUuid(1), MakeUuid(2)}));

    ByteWriter v3;
    v3.i32(3).u8(0).i32(0);
    EXPECT_EQ(ReadError(v3.b), "veEntityGroup::Serialize - wrong version");
    ByteWriter negative;
    negative.i32(2).u8(1).i32(-1);
    EXPECT_EQ(ReadError(negative.b), "veEntityGroup::Serialize - bad member count");
    // Counts larger than the bytes that follow are refused before anything is allocated.
    ByteWriter hugeIds;
    // The count claims 2147483647 ids while just four bytes follow.
    hugeIds.i32(2).u8(1).i32(0x7FFFFFFF).u32(1);
    EXPECT_NE(ReadError(hugeIds.b), "no error");
    ByteWriter shortGuids;
    // Two UUIDs need 32 bytes and only 31 are there, so a count short by a single byte is refused
    // as well.
    shortGuids.i32(2).u8(0).i32(2).raw(MakeUuid(1).bytes, 16).raw(MakeUuid(2).bytes, 15);
    EXPECT_NE(ReadError(shortGuids.b), "no error");
}

TEST(EntityGroupTest, SetFromSelectionTakesUuidsInSelectionOrder) {
    FakeDocument doc;
    FakeObject* a = doc.Add(MakeUuid(1), 1);
    FakeObject* bitmap = doc.Add(MakeUuid(2), 2, true);
    FakeObject* c = doc.Add(MakeUuid(3), 3);
    doc.selection = {c, bitmap, a};

    // Constructing from a document fills the group as SetFromSelection does; false keeps bitmaps,
    // true leaves them out.
    veEntityGroup all(&doc, false);
    EXPECT_FALSE(all.IsIdMode());
    EXPECT_EQ(all.Guids(), (std::vector<utUuid>{MakeUuid(3), MakeUuid(2), MakeUuid(1)}));

    veEntityGroup g;
    // This UUID must be gone afterwards, since taking the selection replaces the old members
    // instead of appending.
    g.AddGuid(MakeUuid(9));
    g.SetFromSelection(&doc, true);
    EXPECT_EQ(g.Guids(), (std::vector<utUuid>{MakeUuid(3), MakeUuid(1)}));

    // Without a document the group ends up empty but in UUID mode, unlike a default-constructed
    // one.
    g.SetFromSelection(nullptr, false);
    EXPECT_FALSE(g.IsIdMode());
    EXPECT_EQ(g.GetCount(), 0);
}

TEST(EntityGroupTest, SetSelectedChangesOnlyObjectsThatDiffer) {
    FakeDocument doc;
    FakeObject* a = doc.Add(MakeUuid(1), 1);
    FakeObject* b = doc.Add(MakeUuid(2), 2);
    FakeObject* gone = doc.Add(MakeUuid(3), 3);
    FakeObject* refused = doc.Add(MakeUuid(4), 4);
    veEntityGroup g;
    for (int i = 1; i <= 4; ++i) g.AddGuid(MakeUuid(i));
    // The group still holds the UUID of the deleted object, so it must cope with a member that no
    // longer resolves.
    doc.Delete(gone);
    doc.refused = refused;

    EXPECT_EQ(g.SetSelected(nullptr, true), 0);
    // Flag and list are set together by hand, as the fake selection's Add would do.
    b->state |= veDesignObject::kSelectedFlag;
    doc.selection = {b};
    // a is selected; b already was; the deleted member is skipped; the refused one
    // did not change.
    EXPECT_EQ(g.SetSelected(&doc, true), 1);
    EXPECT_EQ(doc.selection, (std::vector<FakeObject*>{b, a}));
    EXPECT_EQ(g.SetSelected(&doc, true), 0);

    // Objects a and b change; the refused one was not selected to begin with.
    EXPECT_EQ(g.SetSelected(&doc, false), 2);
    EXPECT_TRUE(doc.selection.empty());
    EXPECT_FALSE(a->TestFlag(veDesignObject::kSelectedFlag));

    // Id mode finds members by entity id.
    veEntityGroup ids = IdGroup({2, 0xFFFFFFFFu, 77});
    EXPECT_EQ(ids.SetSelected(&doc, true), 1);
    EXPECT_EQ(doc.selection, std::vector<FakeObject*>{b});
}

TEST(EntityGroupTest, LargeGroupsAndDocumentsResolveThroughTheSortedIndex) {
    struct Case {
        int objects, members;
        bool idMode, failIndex, indexed;
    };
    // The index comes into use once either count exceeds 100: 100 and 100 stays with single
    // lookups, while 101 on either side switches over.
    const Case cases[] = {
        {100, 100, false, false, false},
        {100, 101, false, false, true},   // one member more, and not in the document
        {101, 1, false, false, true},
        {150, 150, true, false, false},   // ids never use the index
        {150, 150, false, true, false},   // no index: the one-by-one search still works
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.objects << " objects, " << c.members << " members"
                                        << (c.idMode ? ", ids" : "") << (c.failIndex ? ", no index" : ""));
        FakeDocument doc;
        doc.failIndex = c.failIndex;
        for (int i = 0; i < c.objects; ++i) doc.Add(MakeUuid(i), i);
        // Members in descending entity order; the UUID order of the index is another.
        ByteWriter w;
        w.i32(2).u8(c.idMode ? 1 : 0).i32(c.members);
        for (int k = c.members - 1; k >= 0; --k) {
            if (c.idMode) w.u32(static_cast<std::uint32_t>(k)); else w.raw(MakeUuid(k).bytes, 16);
        }
        veEntityGroup g = ReadGroup(w.b);
        // With 101 members and 100 objects, member 100 resolves to nothing, leaving 100 changes.
        const int expected = std::min(c.members, c.objects);

        EXPECT_EQ(g.SetSelected(&doc, true), expected);
        EXPECT_EQ(static_cast<int>(doc.selection.size()), expected);
        EXPECT_EQ(doc.indexBuilds > 0, c.indexed || c.failIndex);
        EXPECT_EQ(doc.indexFrees, c.indexed ? 1 : 0);
        EXPECT_EQ(doc.indexLookups > 0, c.indexed);
        // Each successful build must be paired with one free; a failed build adds one attempt and
        // no free.
        EXPECT_EQ(doc.indexBuilds, doc.indexFrees + (c.failIndex ? 1 : 0));
        // The members come into the selection in group order, whatever the lookup.
        for (std::size_t i = 1; i < doc.selection.size(); ++i)
            EXPECT_GT(doc.selection[i - 1]->Entity(), doc.selection[i]->Entity());
    }
}

TEST(EntityGroupTest, AddContourCopiesAsksEveryMemberThatStillExists) {
    FakeDocument doc;
    doc.Add(MakeUuid(1), 10);
    FakeObject* b = doc.Add(MakeUuid(2), 20);
    b->copyExact = false;
    veEntityGroup g;
    g.AddGuid(MakeUuid(2));
    g.AddGuid(MakeUuid(5));  // not in the document
    // This object's copy is exact and comes last, yet the flag must stay false from the member
    // before it.
    g.AddGuid(MakeUuid(1));

    vdContourGroup group;
    bool exact = true;
    // A null document, target or flag is refused before any contour is added.
    EXPECT_FALSE(g.AddContourCopies(nullptr, &group, 0.5, &exact));
    EXPECT_FALSE(g.AddContourCopies(&doc, nullptr, 0.5, &exact));
    EXPECT_FALSE(g.AddContourCopies(&doc, &group, 0.5, nullptr));
    EXPECT_EQ(group.Count(), 0);

    EXPECT_TRUE(g.AddContourCopies(&doc, &group, 0.5, &exact));
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group.GetHead()->Id(), 20);
    EXPECT_EQ(group.GetTail()->Id(), 10);
    EXPECT_DOUBLE_EQ(group.GetHead()->Tolerance(), 0.5);
    EXPECT_FALSE(exact);
}

}  // namespace unity_veEntityGroupTest
