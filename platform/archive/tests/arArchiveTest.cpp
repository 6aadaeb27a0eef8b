/*
 * Checks the archive's byte format and its refusals, mostly by storing into a vector, comparing
 * the bytes and loading them again. Three small classes registered by name supply the objects: a
 * base with one integer, a derived one that owns a child, and an unrelated one without fields.
 * Several tests spell out the expected bytes, so a change that altered storing and loading alike
 * would still be caught there. Object tests depend on indices counted across classes and objects
 * together, so adding or moving a WriteObject call shifts the numbers after it.
 */
#include "arArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unity_arArchiveTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that characters and values such as 0xFF can stand in one list; each must fit in a
// byte, as the cast keeps the low eight bits.
Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

// A small class tree to exercise object tags: arTestBase <- arTestItem.
class arTestBase : public arObject {
    AR_DECLARE_SERIAL(arTestBase)
public:
    std::int32_t value = 0;
    void Serialize(arArchive& ar) override { ar.Sync(value); }
};
// Registers the class by its literal name with schema 1. Some tests spell out both in bytes, so
// changing either one breaks them.
AR_IMPLEMENT_SERIAL(arTestBase, arObject, 1)

class arTestItem : public arTestBase {
    AR_DECLARE_SERIAL(arTestItem)
public:
    std::unique_ptr<arTestBase> child;
    // The base value comes first and the child after it, in both directions. A null child is
    // stored as the null tag, which ends the chain of items.
    void Serialize(arArchive& ar) override {
        arTestBase::Serialize(ar);
        if (ar.IsStoring()) {
            ar.WriteObject(child.get());
        } else {
            child = ar.ReadObjectAs<arTestBase>();
        }
    }
};
AR_IMPLEMENT_SERIAL(arTestItem, arTestBase, 1)

class arOtherClass : public arObject {
    AR_DECLARE_SERIAL(arOtherClass)
public:
    void Serialize(arArchive&) override {}
};
AR_IMPLEMENT_SERIAL(arOtherClass, arObject, 2)

Bytes StoreString(const std::string& s) {
    Bytes out;
    arArchive ar(out);
    ar.WriteString(s);
    return out;
}

std::string LoadString(const Bytes& in) {
    arArchive ar{std::span<const std::uint8_t>(in)};
    std::string s = ar.ReadString();
    EXPECT_EQ(ar.Remaining(), 0u);
    return s;
}

}  // namespace

TEST(ArchiveTest, PrimitivesAreLittleEndian) {
    Bytes out;
    {
        arArchive ar(out);
        ar << std::int32_t(-2) << std::uint16_t(0x1234) << 1.0 << true << float(2.0f) << std::int64_t(1);
    }
    // -2 is FE FF FF FF, and 1.0 ends in F0 3F because its high byte comes last. The bool between
    // the two floating-point values takes one byte and no padding: 4 + 2 + 8 + 1 + 4 + 8 makes 27
    // bytes.
    EXPECT_EQ(out, B({0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1,
                      0, 0, 0, 0x40, 1, 0, 0, 0, 0, 0, 0, 0}));
    // The span is spelled out because a plain non-const vector would pick the constructor that
    // stores.
    arArchive in{std::span<const std::uint8_t>(out)};
    std::int32_t i; std::uint16_t w; double d; bool b; float f; std::int64_t q;
    in >> i >> w >> d >> b >> f >> q;
    EXPECT_EQ(i, -2); EXPECT_EQ(w, 0x1234); EXPECT_EQ(d, 1.0); EXPECT_TRUE(b); EXPECT_EQ(f, 2.0f);
    EXPECT_EQ(q, 1);
}

TEST(ArchiveTest, WideStringLengthBoundaries) {
    // Wide strings: 0xFF, 0xFFFE, then the length form, then UTF-16 units.
    struct Case { size_t len; Bytes prefix; };
    // Besides the empty string, lengths on both sides of each change of form. 0xFFFE moves to the
    // 32-bit form since its 16-bit value is the wide marker, which makes that prefix 10 bytes
    // instead of 6.
    const Case cases[] = {
        {0, B({0xFF, 0xFE, 0xFF, 0x00})},
        {254, B({0xFF, 0xFE, 0xFF, 0xFE})},
        {255, B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00})},
        {0xFFFD, B({0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF})},
        {0xFFFE, B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        const std::string text(c.len, 'x');
        const Bytes out = StoreString(text);
        // ASCII text gives one unit per character, hence 2 * len. The check is fatal because the
        // comparisons below index into out.
        ASSERT_EQ(out.size(), c.prefix.size() + 2 * c.len) << c.len;
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), out.begin())) << c.len;
        if (c.len) {
            EXPECT_EQ(out[c.prefix.size()], 'x');
            EXPECT_EQ(out[c.prefix.size() + 1], 0);
        }
        EXPECT_EQ(LoadString(out), text) << c.len;
    }
}

TEST(ArchiveTest, ReadsNarrowStringsAsWindows1252) {
    // 0x80 is the euro sign in Windows-1252, three bytes in UTF-8. The literal is split because
    // the hex escape would otherwise take the c as another digit.
    EXPECT_EQ(LoadString(B({3, 'a', 0x80, 'c'})), "a\xE2\x82\xAC" "c");
    Bytes longForm = B({0xFF, 0x00, 0x01});  // 256 bytes in the 16-bit form
    longForm.resize(3 + 256, 'q');
    EXPECT_EQ(LoadString(longForm), std::string(256, 'q'));
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteNarrowString("\xC3\xA9");  // é
    }
    EXPECT_EQ(out, B({1, 0xE9}));
}

TEST(ArchiveTest, NonAsciiWideStringsRoundTrip) {
    // The last character lies beyond U+FFFF, so it is stored as two UTF-16 units and has to be
    // joined again on loading.
    const std::string text = "Tiefe \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    const Bytes out = StoreString(text);
    EXPECT_EQ(LoadString(out), text);
}

TEST(ArchiveTest, ObjectTagsNewClassClassReferenceAndObjectReference) {
    arTestBase a, b;
    a.value = 7;
    b.value = 9;
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteObject(&a);       // new class (index 1), object index 2
        ar.WriteObject(&b);       // class reference 0x8001, object index 3
        ar.WriteObject(&a);       // object reference 2
        ar.WriteObject(nullptr);  // null
    }
    const Bytes expected = B({0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00, 'a', 'r', 'T', 'e', 's', 't', 'B', 'a',
                              's', 'e', 7, 0, 0, 0,
                              0x01, 0x80, 9, 0, 0, 0,
                              0x02, 0x00,
                              0x00, 0x00});
    EXPECT_EQ(out, expected);

    arArchive in{std::span<const std::uint8_t>(out)};
    bool isNew = false;
    std::unique_ptr<arObject> ra(in.ReadObjectOrReference(&arTestBase::classInfo, isNew));
    EXPECT_TRUE(isNew);
    std::unique_ptr<arObject> rb(in.ReadObjectOrReference(&arTestBase::classInfo, isNew));
    // Held as a plain pointer, since ra already owns this object; a second owner would delete it
    // twice.
    arObject* again = in.ReadObjectOrReference(&arTestBase::classInfo, isNew);
    EXPECT_FALSE(isNew);
    EXPECT_EQ(again, ra.get());
    EXPECT_EQ(in.ReadObject(nullptr), nullptr);
    EXPECT_EQ(static_cast<arTestBase*>(rb.get())->value, 9);
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(ArchiveTest, NestedObjectsAndDerivedClassesRoundTrip) {
    arTestItem item;
    item.value = 1;
    // The child is of the derived class, so its class is already known: it is stored as tag
    // 0x8001, value 2 and a null child of its own.
    item.child = std::make_unique<arTestItem>();
    item.child->value = 2;
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteObject(&item);
    }
    arArchive in{std::span<const std::uint8_t>(out)};
    auto back = in.ReadObjectAs<arTestBase>();
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->IsKindOf(arTestItem::classInfo));
    auto* it = static_cast<arTestItem*>(back.get());
    ASSERT_TRUE(it->child);
    EXPECT_EQ(it->child->value, 2);
    EXPECT_TRUE(it->child->IsKindOf(arTestItem::classInfo));
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(ArchiveTest, LargeIndicesUseTheEscapeForm) {
    // Past 0x7FFE map entries, class and object references take 0x7FFF and a u32.
    std::vector<std::unique_ptr<arTestBase>> objs;
    // The class takes index 1 and the objects 2 to 0x8000, so the last one, written again, no
    // longer fits in 15 bits.
    for (int i = 0; i < 0x7FFF; ++i) objs.push_back(std::make_unique<arTestBase>());
    Bytes out;
    {
        arArchive ar(out);
        for (auto& o : objs) ar.WriteObject(o.get());
        ar.WriteObject(objs.back().get());  // object index 0x8000
    }
    const Bytes tail(out.end() - 6, out.end());
    EXPECT_EQ(tail, B({0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}));
    arArchive in{std::span<const std::uint8_t>(out)};
    std::vector<std::unique_ptr<arObject>> back;
    bool isNew = false;
    for (int i = 0; i < 0x7FFF; ++i) back.emplace_back(in.ReadObjectOrReference(nullptr, isNew));
    EXPECT_EQ(in.ReadObjectOrReference(nullptr, isNew), back.back().get());
    EXPECT_FALSE(isNew);
}

// A reader may make an object of a class read before from its fields in place;
// the object still takes its index, so later references find their objects.
TEST(ArchiveTest, AKnownClassAheadInEitherTagFormTakesItsObjectsIndex) {
    arTestBase a, b;
    arOtherClass c;
    b.value = 9;
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteObject(&a);  // new class 1, object 2
        ar.WriteObject(&b);  // class reference 0x8001, object 3
        ar.WriteObject(&c);  // new class 4, object 5
        ar.WriteObject(&c);  // object reference 5
        ar.WriteObject(nullptr);
    }
    arArchive in{std::span<const std::uint8_t>(out)};
    std::size_t tag = 0;
    bool isNew = false;
    EXPECT_EQ(in.KnownClassAhead(tag), nullptr);  // a new class
    std::unique_ptr<arObject> ra(in.ReadObjectOrReference(nullptr, isNew));
    ASSERT_EQ(in.KnownClassAhead(tag), &arTestBase::classInfo);
    EXPECT_EQ(tag, 2u);
    const std::uint8_t* p = in.Peek(tag + 4);
    ASSERT_TRUE(p);
    EXPECT_EQ(p[tag], 9);
    // Takes index 3 for b. Without that, the next class and object would be numbered 3 and 4, and
    // the stored reference 5 to c would find nothing.
    in.TakeKnownObject(tag + 4);
    std::unique_ptr<arObject> rc(in.ReadObjectOrReference(nullptr, isNew));
    EXPECT_EQ(in.KnownClassAhead(tag), nullptr);  // an object reference
    EXPECT_EQ(in.ReadObjectOrReference(nullptr, isNew), rc.get());
    EXPECT_EQ(in.KnownClassAhead(tag), nullptr);  // the null tag
    EXPECT_EQ(in.Peek(3), nullptr);
    EXPECT_EQ(in.ReadObject(nullptr), nullptr);

    // Past 0x7FFE entries a class reference takes 0x7FFF and a u32.
    std::vector<std::unique_ptr<arTestBase>> many;
    for (int i = 0; i < 0x7FFF; ++i) many.push_back(std::make_unique<arTestBase>());
    Bytes big;
    {
        arArchive ar(big);
        for (auto& o : many) ar.WriteObject(o.get());
        ar.WriteObject(&c);  // new class 0x8001
        ar.WriteObject(&c);
        arOtherClass d;
        ar.WriteObject(&d);  // class reference 0x80008001
    }
    arArchive bin{std::span<const std::uint8_t>(big)};
    // Each object is deleted at once, which is allowed here because the stream never refers to it
    // again; reading them brings the last index taken to 0x8000.
    for (int i = 0; i < 0x7FFF; ++i) std::unique_ptr<arObject>(bin.ReadObjectOrReference(nullptr, isNew));
    std::unique_ptr<arObject> bc(bin.ReadObjectOrReference(nullptr, isNew));
    ASSERT_EQ(bin.KnownClassAhead(tag), nullptr);  // the reference to c
    EXPECT_EQ(bin.ReadObjectOrReference(nullptr, isNew), bc.get());
    EXPECT_EQ(bin.KnownClassAhead(tag), &arOtherClass::classInfo);
    EXPECT_EQ(tag, 6u);
}

TEST(ArchiveTest, BadInputGivesClearErrors) {
    struct Case { const char* what; Bytes bytes; const char* message; };
    // A huge length must fail on the count before the string is allocated: the wide case claims
    // 0x7FFFFFFF units with no bytes behind it. The wrong-base case carries the right schema, 2,
    // so that it gets past the schema check.
    const Case cases[] = {
        {"truncated int", B({1, 2}), "unexpected end of data"},
        {"huge wide string", B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "string count"},
        {"huge narrow string", B({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x10}), "string count"},
        {"unknown class", B({0xFF, 0xFF, 1, 0, 3, 0, 'X', 'y', 'z'}), "unknown class 'Xyz'"},
        {"empty class name", B({0xFF, 0xFF, 1, 0, 0, 0}), "garbled class name"},
        {"bad schema", B({0xFF, 0xFF, 7, 0, 10, 0, 'a', 'r', 'T', 'e', 's', 't', 'B', 'a', 's', 'e'}),
         "schema 7"},
        {"bad class reference", B({0x05, 0x80}), "bad class reference"},
        {"bad object reference", B({0x05, 0x00}), "bad object reference"},
        {"wrong base", B({0xFF, 0xFF, 2, 0, 12, 0, 'a', 'r', 'O', 't', 'h', 'e', 'r', 'C', 'l', 'a', 's', 's'}),
         "where 'arTestBase' was expected"},
    };
    for (const Case& c : cases) {
        arArchive in{std::span<const std::uint8_t>(c.bytes)};
        try {
            // The label selects the call: a case with "string" in its label goes to ReadString, so
            // a new object case must not use that word.
            if (std::string(c.what).find("string") != std::string::npos) {
                in.ReadString();
            } else if (std::string(c.what) == "truncated int") {
                std::int32_t v;
                in >> v;
            } else {
                in.ReadObject(&arTestBase::classInfo);
            }
            ADD_FAILURE() << c.what << ": no error";
        } catch (const arException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(ArchiveTest, CorruptedNestedObjectDoesNotLeaveDanglingReferences) {
    // An item whose child fails to read, then a reference to the failed object.
    arTestItem item;
    item.child = std::make_unique<arTestBase>();
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteObject(&item);
    }
    // The child's four-byte value is the last thing stored, so the child starts to read and fails
    // inside the item, unwinding two levels.
    out.resize(out.size() - 2);  // cut the child's value short
    arArchive in{std::span<const std::uint8_t>(out)};
    EXPECT_THROW(in.ReadObject(nullptr), arException);

    // A reference to an object that was handed to a single owner is refused.
    arTestBase a;
    Bytes twice;
    {
        arArchive ar(twice);
        ar.WriteObject(&a);
        ar.WriteObject(&a);
    }
    arArchive in2{std::span<const std::uint8_t>(twice)};
    auto first = in2.ReadObject(nullptr);
    EXPECT_TRUE(first);
    // The first ReadObject dropped the entry for index 2, so this reference is refused although
    // first is still alive.
    EXPECT_THROW(in2.ReadObject(nullptr), arException);
}

TEST(ArchiveTest, CountsAndCheckCount) {
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteCount(3);
        ar.WriteCount(0x12345);
    }
    EXPECT_EQ(out, B({3, 0, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}));
    arArchive in{std::span<const std::uint8_t>(out)};
    EXPECT_EQ(in.ReadCount(), 3u);
    EXPECT_EQ(in.ReadCount(), 0x12345u);
    // Nothing remains, so one item is too many, while a count of zero is accepted whatever the
    // item size.
    EXPECT_THROW(in.CheckCount(1, 1, "item"), arException);
    EXPECT_NO_THROW(in.CheckCount(0, 8, "item"));
}

}  // namespace unity_arArchiveTest
