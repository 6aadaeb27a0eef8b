/*
 * Checks how design objects behave in memory and how they are laid out byte for byte in an
 * archive. The first tests call objects directly and look at defaults, attribute copying, layer
 * labels and contour copies. The stored-form tests turn hex text into bytes, read an object from
 * them, and in several cases write it again and compare, so a change of field order, width or
 * version shows up as a byte difference. Damaged input is made by writing good bytes first, then
 * patching a 32-bit word at a computed offset, cutting the end off or splicing in another object.
 * Offsets depend on the class tag, which is six bytes followed by the class name.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "tpArchiveBytes.h"
#include "utRecordingShell.h"
#include "vcCadContour.h"
#include "vcCadLayer.h"
#include "vcCadMarker.h"
#include "vcCadObjectGroup.h"
#include "vcCadObjectList.h"
#include "vcDesignTestSupport.h"
#include "vdContourGroup.h"

namespace unity_vcCadObjectTest {

using tp::testing::FromHex;
using namespace vcTest;

namespace {
// The object fields of a default object with id 01..10, between the class tag
// and a subclass's own fields; state 2A even when the object is selected.
const char* kDefaultFields =
    "05000000 0102030405060708090A0B0C0D0E0F10 00000000000000000000000000000000"
    "00000000 00000000 82000000 2A000000 00000000 FFFFFFFF 0000 00000000";

// A parameter list that refuses to be written, to make an object's write fail
// half way.
class vcThrowingList : public utParameterList {
    AR_DECLARE_SERIAL(vcThrowingList)
public:
    void Serialize(arArchive& ar) override {
        // Loading falls through without reading a byte, so stored bytes can create this list
        // inside an object; the refusal comes when that object is written.
        if (ar.IsStoring()) throw arException("refused");
    }
};
// Registers the class under its name, so that a class tag in the bytes can create it. The 1
// matches the 0100 that follows FFFF in the tag.
AR_IMPLEMENT_SERIAL(vcThrowingList, utParameterList, 1)
}  // namespace

TEST(vcCadObject, NewObjectHasTheDocumentedDefaults) {
    vcCadObject o;
    EXPECT_FALSE(IsNilUuid(o.GetId()));
    EXPECT_TRUE(IsNilUuid(o.GetLayerId()));
    EXPECT_EQ(o.GetSheetIndex(), 0);
    EXPECT_EQ(o.GetColour(), 0u);
    EXPECT_EQ(o.GetAttributes(), 0x82u);
    EXPECT_EQ(o.GetState(), 0x2Au);
    EXPECT_EQ(o.GetModificationCount(), 0);
    EXPECT_EQ(o.GetEntityNumber(), -1);
    EXPECT_TRUE(o.TestFlag(vcCadObject::kVisible) && o.TestFlag(vcCadObject::kSnapTarget) && o.IsCopyExact());
    EXPECT_FALSE(o.TestFlag(vcCadObject::kLocked) || o.IsSelected());
    EXPECT_TRUE(o.GetBoundingBox().IsInvalid());
    // Getters never create the list.
    EXPECT_EQ(o.GetDoubleParameter("Depth", 1.5, true), 1.5);
    // Still null after the read above, which returned the fallback 1.5. The list appears with the
    // first Set call, after which the stored 2.5 wins over the fallback.
    EXPECT_EQ(o.GetParameterList(), nullptr);
    o.SetDoubleParameter("Depth", 2.5);
    EXPECT_EQ(o.GetDoubleParameter("Depth", 1.5, false), 2.5);
    EXPECT_NE(vcCadObject().GetId(), o.GetId());
}

TEST(vcCadObject, CopyAttributesLeavesTheCopyUnselectedWithTheOtherBits) {
    vcCadObject source, copy;
    source.SetColour(0x123456);
    source.SetLayerId(FixedId(1));
    // Sets two bits in one call, so the copy has to drop the selection without losing the lock
    // that came with it.
    source.SetFlag(vcCadObject::kLocked | vcCadObject::kSelected, true);
    source.IncrementModificationCount();
    source.SetEntityNumber(9);
    copy.CopyAttributes(&source);
    EXPECT_EQ(copy.GetColour(), 0x123456u);
    EXPECT_EQ(copy.GetLayerId(), FixedId(1));
    EXPECT_TRUE(copy.TestFlag(vcCadObject::kLocked));
    EXPECT_FALSE(copy.IsSelected());
    EXPECT_EQ(copy.GetModificationCount(), 1);
    // The entity number 9 stays behind, as does the id: both identify one object, while colour,
    // layer, lock and modification count carry over.
    EXPECT_EQ(copy.GetEntityNumber(), -1);
    EXPECT_NE(copy.GetId(), source.GetId());
}

TEST(vcCadObject, SetLayerLabelsTheObjectWithoutMovingIt) {
    vcCadLayer from("From"), to("To");
    auto* object = new vcCadObject;
    // The layer takes the heap object here, so the test must not delete it.
    ASSERT_TRUE(from.AddObject(object, false));
    ASSERT_EQ(object->GetLayerId(), from.GetId());

    object->SetLayer(&to);
    EXPECT_EQ(object->GetLayerId(), to.GetId());
    EXPECT_EQ(from.GetCount(), 1);   // still owned and listed where it was
    EXPECT_EQ(to.GetCount(), 0);

    object->SetLayer(nullptr);
    // A null layer is ignored and does not clear the label, so the id from the previous call
    // remains.
    EXPECT_EQ(object->GetLayerId(), to.GetId());
}

TEST(vcCadObject, AddContourCopyAppendsAndReportsAnInexactCopy) {
    vcCadContour c(Square(0, 0, 1));
    c.SetCopyExact(false);
    vdContourGroup group;
    // Starts true so that the false below can only have been written by the call.
    bool exact = true;
    EXPECT_TRUE(c.AddContourCopy(&group, 0.01, &exact));
    EXPECT_FALSE(exact);
    ASSERT_EQ(group.Count(), 1);
    // The copy in the group keeps the id of the contour it came from, so it can be matched back to
    // its object.
    EXPECT_EQ(group.GetHead()->Uuid(), c.GetId());
    vcCadContour empty;
    // With no contour there is nothing to append, and the return value says so.
    EXPECT_FALSE(empty.AddContourCopy(&group, 0.01, &exact));
}

TEST(vcCadObjectStoredForm, ContourWithNullContourAndOneTabMatchesGoldenBytesAndStaysSelected) {
    // After the object fields come the contour part's version 2, a two-byte null for the absent
    // contour and a tab count of 1. The tab follows with its own class tag, and E03F ends the
    // little-endian double 0.5.
    const auto bytes = FromHex(std::string("FFFF 0100 0C00 7663436164436F6E746F7572") + kDefaultFields +
                               "02000000 0000 01000000"
                               "FFFF 0100 0D00 7663546F6F6C706174685461 62"
                               "01000000 00000000 000000000000E03F 01000000");
    std::unique_ptr<vcCadContour> read = Read<vcCadContour>(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetContour(), nullptr);
    ASSERT_EQ(read->CountTabs(), 1);
    EXPECT_EQ(read->GetTab(0)->SpanIndex(), 0);
    EXPECT_EQ(read->GetTab(0)->SpanParameter(), 0.5);
    EXPECT_EQ(read->GetId(), FixedId(1));

    read->SetSelected(true);
    // The object is selected now, yet the bytes must equal those read before selection: selection
    // is session state and must not reach the archive.
    EXPECT_EQ(Write(read.get()), bytes);
    EXPECT_TRUE(read->IsSelected());
}

TEST(vcCadObjectStoredForm, AFailedWriteLeavesTheObjectSelected) {
    // The parameter list sits after the state word, so a write has already stored the state when
    // the list throws. The four zero bytes after the list's class name belong to the object, since
    // the list reads none.
    const auto bytes = FromHex(
        "FFFF 0100 0B00 7663436164 4F626A656374 05000000 0102030405060708090A0B0C0D0E0F10"
        "00000000000000000000000000000000 00000000 00000000 82000000 2A000000 00000000 FFFFFFFF"
        "FFFF 0100 0E00 7663546872 6F77696E674C697374 00000000");
    std::unique_ptr<vcCadObject> o = Read<vcCadObject>(bytes);
    ASSERT_TRUE(o);
    o->SetSelected(true);
    // The archive passed in is ignored; the lambda makes its own storing archive, and the helper
    // returns the text of the exception that escapes.
    EXPECT_EQ(tp::testing::LoadError({}, [&o](arArchive&) {
                  std::vector<std::uint8_t> out;
                  arArchive ar(out);
                  ar.WriteObject(o.get());
              }),
              "refused");
    // Writing leaves the selection out of the bytes, so the object's own selection must survive
    // even when the write ends in an exception.
    EXPECT_TRUE(o->IsSelected());
}

TEST(vcCadObjectStoredForm, VersionOneObjectTakesTheLaterFieldsDefaults) {
    const auto bytes = FromHex(
        "FFFF 0100 0B00 7663436164 4F626A656374 01000000 0102030405060708090A0B0C0D0E0F10"
        "00000000000000000000000000000000 05000000 00000000 00000000 02000000 07000000");
    std::unique_ptr<vcCadObject> o = Read<vcCadObject>(bytes);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetEntityNumber(), -1);
    EXPECT_EQ(o->GetParameterList(), nullptr);
    EXPECT_EQ(o->GetSheetIndex(), 0);
    // No word in these bytes holds 0x82, so the value is the default and not something read.
    EXPECT_EQ(o->GetAttributes(), 0x82u);
    EXPECT_EQ(o->GetColour(), 5u);
    EXPECT_EQ(o->GetModificationCount(), 7);
}

// A stored count of INT_MAX: the next edit overflowed a signed int (the
// sanitizer build stops there); the count starts again at 0.
TEST(vcCadObjectStoredForm, AModificationCountAtItsLargestStartsAgainAtZero) {
    const auto bytes = FromHex(
        "FFFF 0100 0B00 7663436164 4F626A656374 01000000 0102030405060708090A0B0C0D0E0F10"
        "00000000000000000000000000000000 05000000 00000000 00000000 02000000 FFFFFF7F");
    std::unique_ptr<vcCadObject> o = Read<vcCadObject>(bytes);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->GetModificationCount(), INT32_MAX);
    o->IncrementModificationCount();
    EXPECT_EQ(o->GetModificationCount(), 0);
    // A second edit shows that counting resumes after the wrap: INT32_MAX, 0, 1.
    o->IncrementModificationCount();
    EXPECT_EQ(o->GetModificationCount(), 1);
}

TEST(vcCadObjectStoredForm, TwoMarkersInAListMatchGoldenBytesAndReadBackOwned) {
    // The text is FFFEFF, a length of 1 and the UTF-16 unit 4100 for "A". The two doubles before
    // it are 1.0 and 2.0, and the last word is the fill colour C8.
    const std::string marker = std::string(kDefaultFields) +
                               "01000000 000000000000F03F 0000000000000040 FFFEFF01 4100"
                               "00000000 05000000 00000000 00 C8000000";
    // The second marker has no class name, just the tag 0380, which is 0x8003. Classes and objects
    // share one numbering: list class 1, list object 2, marker class 3, so the tag refers back to
    // class 3.
    const auto bytes = FromHex("FFFF 0100 0F00 7663436164 4F626A6563744C697374 01000000 00 02000000"
                               "FFFF 0100 0B00 7663436164 4D61726B6572" + marker + "0380" + marker);
    // The list must not own its items, because the markers are on the stack and would otherwise be
    // deleted with it.
    vcCadObjectList list(false);
    vcCadMarker a("A", {1.0, 2.0}, 5), b("A", {1.0, 2.0}, 5);
    // A new object gets a fresh id, so it has to be fixed before the bytes can be compared.
    a.SetId(FixedId(1));
    b.SetId(FixedId(1));
    list.AddTail(&a);
    list.AddTail(&b);
    EXPECT_EQ(Write(&list), bytes);

    std::unique_ptr<vcCadObjectList> read = Read<vcCadObjectList>(bytes);
    ASSERT_TRUE(read);
    // Objects created by reading have no other owner, so the list that was read owns them although
    // the one written did not.
    EXPECT_TRUE(read->OwnsObjects());
    ASSERT_EQ(read->GetCount(), 2);
    const auto* m = dynamic_cast<const vcCadMarker*>(read->GetTail());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetText(), "A");
    EXPECT_EQ(m->GetPosition().y, 2.0);
    EXPECT_EQ(m->GetFillColour(), 0xC8u);
}

TEST(vcCadObjectStoredForm, RoundTripsEveryKind) {
    vcCadPolyline poly;
    poly.AddPoint({0, 0});
    poly.AddPoint({10, 0});
    poly.AddPoint({10, 5});
    poly.SetIntParameter("Pass", 3);
    poly.SetEntityNumber(12);
    poly.SetSheetIndex(2);
    const auto bytes = Write(&poly);
    // Read through the base type: the class tag decides what is created, and the cast below
    // confirms it.
    std::unique_ptr<vcCadObject> read = Read<vcCadObject>(bytes);
    auto* p = dynamic_cast<vcCadPolyline*>(read.get());
    ASSERT_TRUE(p);
    // Three points make two spans, (0,0) to (10,0) and (10,0) to (10,5).
    EXPECT_EQ(p->GetSpanCount(), 2);
    EXPECT_EQ(p->GetIntParameter("Pass", 0, false), 3);
    EXPECT_EQ(p->GetEntityNumber(), 12);
    EXPECT_EQ(p->GetSheetIndex(), 2);
    EXPECT_EQ(Write(p), bytes);

    vcCadObjectGroup group;
    group.AddObject(std::make_unique<vcCadContour>(Square(0, 0, 1)));
    group.AddObject(std::make_unique<vcCadMarker>("m", gePoint2{1, 1}, 4));
    const auto groupBytes = Write(&group);
    std::unique_ptr<vcCadObjectGroup> g = Read<vcCadObjectGroup>(groupBytes);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GetCount(), 2);
    EXPECT_EQ(Write(g.get()), groupBytes);
}

TEST(vcCadObjectStoredForm, NewerVersionsThrowTheirClassText) {
    vcCadContour contour(Square(0, 0, 1));
    contour.CreateTabsEvenly(1.0, 1, 1, true);
    vcCadPolyline poly;
    poly.AddPoint({0, 0});
    vcCadObjectGroup group;
    vcCadMarker marker("m", {0, 0}, 5);
    vcCadObjectList list(false);

    struct Case {
        const char* name;
        const arObject* object;
        std::size_t offset;  // of the version to raise
        std::uint32_t version;
        const char* text;
        const arClass* cls;
    };
    // A class tag takes 6 bytes for FFFF, the schema and the name length, then the name: 12
    // letters for vcCadContour, 11 for vcCadMarker. The object version follows directly, so it is
    // at offset 18 in a contour.
    const std::size_t contourHeader = 6 + 12, objectHeader = 6 + 11;
    const std::size_t contourVersion = contourHeader + kObjectFieldBytes;
    // Past the tab's tag and its 13-letter name come 16 bytes of data, then the version: a tab
    // stores its version last, unlike the object fields.
    const std::size_t tabVersion = FindClassTag(Write(&contour), "vcToolpathTab") + 6 + 13 + 16;
    const Case cases[] = {
        {"object", &contour, contourHeader, 6, "vcCadObject::Serialize - wrong version", &vcCadObject::classInfo},
        {"contour", &contour, contourVersion, 3, "vcCadContour::Serialize - wrong version", &vcCadObject::classInfo},
        {"tab", &contour, tabVersion, 2, "vcToolpathTab::Serialize - wrong version", &vcCadObject::classInfo},
        {"polyline", &poly, 6 + 13 + kObjectFieldBytes + 4 + 2 + 0, 0, "", nullptr},
        {"group", &group, 6 + 16 + kObjectFieldBytes, 2, "vcCadObjectGroup::Serialize - wrong version",
         &vcCadObject::classInfo},
        {"marker", &marker, objectHeader + kObjectFieldBytes, 2, "vcCadMarker::Serialize - wrong version",
         &vcCadObject::classInfo},
        {"list", &list, 6 + 15, 2, "vcCadObjectList::Serialize - wrong version", nullptr},
    };
    for (const Case& c : cases) {
        // The polyline row has no text and is skipped here; its version is patched after the loop.
        if (!c.text[0]) continue;
        SCOPED_TRACE(c.name);
        // Writes afresh for each case, so one patch never carries over into the next.
        auto bytes = Write(c.object);
        PatchU32(bytes, c.offset, c.version);
        EXPECT_EQ(tp::testing::LoadError(bytes, [](arArchive& ar) { ar.ReadObject(nullptr); }), c.text);
    }
    // A polyline accepts exactly version 1 of its own part, which ends the bytes.
    auto polyBytes = Write(&poly);
    // Counted from the end, the offset does not depend on the length of what precedes it. Zero
    // also shows that a lower version is refused, not just a higher one.
    PatchU32(polyBytes, polyBytes.size() - 4, 0);
    EXPECT_EQ(ReadError<vcCadPolyline>(polyBytes), "vcCadPolyline::Serialize - wrong version");
}

TEST(vcCadObjectStoredForm, BadCountsAndWrongKindsAreRefusedWithoutCrashing) {
    vcCadContour contour(Square(0, 0, 1));
    contour.CreateTabsEvenly(1.0, 1, 1, true);
    auto bytes = Write(&contour);
    // The tab count sits just before the first tab's class tag.
    auto hugeTabs = bytes;
    // The count claims 0x7FFFFFFF tabs while the bytes hold far fewer, so the read has to end in
    // an error. The wording is left open; some error text is enough.
    PatchU32(hugeTabs, FindClassTag(bytes, "vcToolpathTab") - 4, 0x7FFFFFFF);
    EXPECT_FALSE(ReadError<vcCadContour>(hugeTabs).empty());

    EXPECT_FALSE(ReadError<vcCadObjectList>(FromHex("FFFF 0100 0F00 7663436164 4F626A6563744C697374 01000000 00 "
                                                   "FFFFFF7F"))
                     .empty());
    // A list holds design objects only.
    const auto withCarriage = FromHex("FFFF 0100 0F00 7663436164 4F626A6563744C697374 01000000 00 01000000"
                                      "FFFF 0100 0D00 7663546F6F6C706174685461 62 01000000 00000000"
                                      "000000000000E03F 01000000");
    EXPECT_FALSE(ReadError<vcCadObjectList>(withCarriage).empty());

    // A read that fails half way frees what it read (the sanitizer build checks).
    vcCadObjectList two(false);
    vcCadMarker a("a", {0, 0}, 5), b("b", {1, 1}, 5);
    two.AddTail(&a);
    two.AddTail(&b);
    auto truncated = Write(&two);
    // A marker ends in a four-byte colour, so cutting three bytes stops the read inside the second
    // marker, when the first is already complete.
    truncated.resize(truncated.size() - 3);
    EXPECT_FALSE(ReadError<vcCadObjectList>(truncated).empty());

    // Tabs take only tabs: a marker where a tab belongs is refused.
    vcCadContour withTab(Square(0, 0, 1));
    withTab.CreateTabsEvenly(1.0, 1, 1, true);
    auto tabBytes = Write(&withTab);
    const std::size_t tag = FindClassTag(tabBytes, "vcToolpathTab");
    // Cuts at the tab's class tag and keeps the count before it, so the reader still expects a tab
    // and meets the marker's tag instead.
    tabBytes.resize(tag);
    vcCadMarker stray("x", {0, 0}, 5);
    const auto strayBytes = Write(&stray);
    tabBytes.insert(tabBytes.end(), strayBytes.begin(), strayBytes.end());
    EXPECT_FALSE(ReadError<vcCadContour>(tabBytes).empty());
}

}  // namespace unity_vcCadObjectTest
