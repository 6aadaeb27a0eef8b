// Typed parameters and parameter lists: lookup, merging, the typed getters and
// setters, the ANSI-name forms, and both stored forms. Stored bytes are written
// out here by hand from the formats, so readers and writers are checked against
// the formats rather than against each other.
#include "arArchive.h"
#include "tfStreamIO.h"
#include "tpTestSupport.h"
#include "utParameter.h"
#include "utParameterList.h"
#include "utUuid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

namespace unity_utParameterTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Stops at the terminating zero and does not write it. Class names in the archive carry their
// length in front, which the caller writes by hand: 0x0F for the 15 letters of utParameterList,
// 0x0B for the 11 of utParameter.
Bytes Ascii(const char* s) {
    Bytes b;
    while (*s) b.push_back(static_cast<std::uint8_t>(*s++));
    return b;
}

// Sixteen different bytes, so that a swapped or shifted byte shows. In text the first three groups
// come out reversed (04030201-0605-0807) and the rest in stored order.
utUuid CountingUuid() {
    utUuid u;
    for (int i = 0; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(i + 1);
    return u;
}

// A list in one line: name:type=value, "|" between parameters.
std::string Describe(const utParameterList& list) {
    std::string s;
    for (std::size_t i = 0; i < list.GetCount(); ++i) {
        const utParameter& p = *list.GetAt(i);
        if (i) s += "|";
        s += p.GetName() + ":";
        char buf[64];
        // The type letter is part of the text because a getter of another type quietly returns an
        // empty value: without it, an int asked for as a double would just look like 0. Types
        // outside the five print as N and their number, so a default parameter gives ":N-1".
        switch (p.GetType()) {
        case UTP_DOUBLE: std::snprintf(buf, sizeof buf, "D=%g", p.GetDouble()); s += buf; break;
        case UTP_INT: s += "I=" + std::to_string(p.GetInt()); break;
        case UTP_BOOL: s += p.GetBool() ? "B=1" : "B=0"; break;
        case UTP_STRING: s += "S=" + p.GetString(); break;
        case UTP_UUID: s += "U=" + UuidToText(*p.GetUuid()); break;
        default: s += "N" + std::to_string(p.GetType()); break;
        }
    }
    return s;
}

// Built on a writable byte vector the archive writes; built on a span of const bytes, as in
// LoadParameter, it reads. The same Serialize call serves both directions.
Bytes Store(const std::function<void(arArchive&)>& write) {
    Bytes out;
    arArchive ar(out);
    write(ar);
    return out;
}

std::unique_ptr<utParameter> LoadParameter(const Bytes& in) {
    arArchive ar{std::span<const std::uint8_t>(in)};
    auto p = std::make_unique<utParameter>();
    p->Serialize(ar);
    // Leftover bytes mean that the reader took a field too short, which could otherwise still give
    // a plausible parameter.
    EXPECT_EQ(ar.Remaining(), 0u);
    return p;
}

// Returns the message so that a test can compare the exact refusal. Only arException is caught:
// another exception type leaves the helper and fails the test, and a load that succeeds gives "(no
// error)".
std::string LoadError(const Bytes& in, const std::function<void(arArchive&)>& read) {
    arArchive ar{std::span<const std::uint8_t>(in)};
    try {
        read(ar);
    } catch (const arException& e) {
        return e.what();
    }
    return "(no error)";
}

// The bytes come back whatever the result code is, so a test can also check how much was written
// before a failure. `expected` is that code, 0 for success.
Bytes Written(const std::function<int(tfStreamIO*)>& write, int expected = 0) {
    tfMemoryIO io;
    EXPECT_EQ(write(&io), expected);
    return io.Bytes();
}

// ---- archive bytes of one parameter, from the format table ---------------

const Bytes kVersion2 = {0x02, 0, 0, 0};
// "D" = 1.5
const Bytes kArchiveDouble = kVersion2 + Bytes{0xFF, 0xFE, 0xFF, 0x01, 'D', 0} + Bytes{0, 0, 0, 0} +
                             Bytes{0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
// "Count" = -2
const Bytes kArchiveInt = kVersion2 + Bytes{0xFF, 0xFE, 0xFF, 0x05, 'C', 0, 'o', 0, 'u', 0, 'n', 0, 't', 0} +
                          Bytes{1, 0, 0, 0} + Bytes{0xFE, 0xFF, 0xFF, 0xFF};
// "On" = true
const Bytes kArchiveBool = kVersion2 + Bytes{0xFF, 0xFE, 0xFF, 0x02, 'O', 0, 'n', 0} + Bytes{2, 0, 0, 0} + Bytes{1};
// "S" = "é€𝄞" (a two-unit character last)
const Bytes kArchiveString = kVersion2 + Bytes{0xFF, 0xFE, 0xFF, 0x01, 'S', 0} + Bytes{3, 0, 0, 0} +
                             Bytes{0xFF, 0xFE, 0xFF, 0x04, 0xE9, 0x00, 0xAC, 0x20, 0x34, 0xD8, 0x1E, 0xDD};
// "U" = 01 02 ... 10
const Bytes kArchiveUuid = kVersion2 + Bytes{0xFF, 0xFE, 0xFF, 0x01, 'U', 0} + Bytes{4, 0, 0, 0} +
                           Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// default-constructed: empty name, type -1, no value
const Bytes kArchiveNone = kVersion2 + Bytes{0xFF, 0xFE, 0xFF, 0x00} + Bytes{0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

// ---------------------------------------------------------------------------
// utParameter

TEST(ParameterTest, ConstructionSetValueAndClone) {
    const utParameter none;
    EXPECT_EQ(none.GetType(), UTP_NONE);
    EXPECT_TRUE(none.GetName().empty());
    EXPECT_EQ(none.Clone(), nullptr);

    // A string literal must make a string parameter, not a bool one.
    const utParameter literal("Name", "text");
    EXPECT_EQ(literal.GetType(), UTP_STRING);
    EXPECT_EQ(literal.GetString(), "text");
    EXPECT_EQ(utParameter("N", static_cast<const char*>(nullptr)).GetString(), "");

    utParameter p("Depth", 2.5);
    // SetValue takes the type from its argument: the parameter goes from double to int, string and
    // UUID while its name stays "Depth", as the clone below shows. A getter that does not match
    // the current type returns zero or an empty string instead of failing.
    p.SetValue(7);
    EXPECT_EQ(p.GetType(), UTP_INT);
    EXPECT_EQ(p.GetInt(), 7);
    EXPECT_EQ(p.GetDouble(), 0.0);  // not a double any more
    p.SetValue("abc");
    p.SetValue(CountingUuid());
    EXPECT_EQ(p.GetType(), UTP_UUID);
    EXPECT_EQ(p.GetString(), "");  // a string does not survive a change of type
    ASSERT_NE(p.GetUuid(), nullptr);
    EXPECT_EQ(*p.GetUuid(), CountingUuid());

    const auto c = p.Clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), "Depth");
    EXPECT_EQ(*c->GetUuid(), CountingUuid());
    EXPECT_EQ(utParameter("Tool", "Ø 6 mm").Clone()->GetString(), "Ø 6 mm");
}

TEST(ParameterTest, NameStartsWith) {
    EXPECT_TRUE(utParameter("_pkpdDepth", 1.0).NameStartsWith(U'_'));
    EXPECT_FALSE(utParameter("pkpd_Depth", 1.0).NameStartsWith(U'_'));
    // An empty name has no first character, so it does not match even the zero character.
    EXPECT_FALSE(utParameter().NameStartsWith(U'\0'));
    // In UTF-8 Ä is C3 84 and Ã is C3 83, so comparing only the first byte would take them for the
    // same letter.
    EXPECT_TRUE(utParameter("Ärger", 1.0).NameStartsWith(U'Ä'));
    EXPECT_FALSE(utParameter("Ärger", 1.0).NameStartsWith(U'Ã'));  // same first UTF-8 byte, other character
}

// ---- archive form --------------------------------------------------------

TEST(ParameterArchiveTest, EachTypeWritesItsBytesAndReadsBack) {
    struct {
        utParameter param;
        const Bytes& bytes;
        const char* description;
    } cases[] = {
        {utParameter("D", 1.5), kArchiveDouble, "D:D=1.5"},
        {utParameter("Count", -2), kArchiveInt, "Count:I=-2"},
        {utParameter("On", true), kArchiveBool, "On:B=1"},
        {utParameter("S", "é€𝄞"), kArchiveString, "S:S=é€𝄞"},
        {utParameter("U", CountingUuid()), kArchiveUuid, "U:U=04030201-0605-0807-090a-0b0c0d0e0f10"},
        {utParameter(), kArchiveNone, ":N-1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(Store([&](arArchive& ar) { c.param.Serialize(ar); }), c.bytes);
        utParameterList list;
        list.AddParameter(LoadParameter(c.bytes));
        EXPECT_EQ(Describe(list), c.description);
    }
}

TEST(ParameterArchiveTest, OlderVersionsNarrowStringsAndLooseBools) {
    // Version 0, the name in the narrow form, a bool byte of 2.
    const Bytes old = Bytes{0, 0, 0, 0} + Bytes{0x03, 'F', 'l', 0xE4} + Bytes{2, 0, 0, 0} + Bytes{2};
    // The narrow form is a length byte (3) and one byte per character, here with E4 for ä. The
    // bool byte 2 is not 0, so it reads as true.
    auto p = LoadParameter(old);
    EXPECT_EQ(p->GetName(), "Flä");
    EXPECT_TRUE(p->GetBool());
    // ... and it is written back as version 2 with the byte 1.
    const Bytes rewritten =
        kVersion2 + Bytes{0xFF, 0xFE, 0xFF, 0x03, 'F', 0, 'l', 0, 0xE4, 0} + Bytes{2, 0, 0, 0} + Bytes{1};
    // Saving does not keep the old layout: the version, the form of the name and the bool byte all
    // change, so data loaded from version 0 is upgraded by the next save.
    EXPECT_EQ(Store([&](arArchive& ar) { p->Serialize(ar); }), rewritten);

    // A type code nobody knows carries no value and is kept as read; it is never copied.
    auto odd = LoadParameter(Bytes{1, 0, 0, 0} + Bytes{0x01, 'X'} + Bytes{9, 0, 0, 0});
    EXPECT_EQ(odd->GetType(), 9);
    EXPECT_EQ(odd->Clone(), nullptr);
}

TEST(ParameterArchiveTest, RefusedVersionsAndDamagedData) {
    const auto readParam = [](arArchive& ar) { utParameter().Serialize(ar); };
    const auto readList = [](arArchive& ar) { utParameterList().Serialize(ar); };
    const auto readObject = [](arArchive& ar) { utParameterObject().SerializeParameters(ar); };
    const struct {
        Bytes bytes;
        std::function<void(arArchive&)> read;
        std::string error;
    } cases[] = {
        {Bytes{3, 0, 0, 0} + Bytes{0x00} + Bytes{0, 0, 0, 0}, readParam, "utParameter::Serialize - wrong version"},
        {Bytes{0xFF, 0xFF, 0xFF, 0xFF} + Bytes{0x00}, readParam, "utParameter::Serialize - wrong version"},
        {Bytes{2, 0, 0, 0} + Bytes{0, 0, 0, 0}, readList, "utParameterList::Serialize - wrong version"},
        {Bytes{2, 0, 0, 0} + Bytes{1, 0, 0, 0} + Bytes{0, 0, 0, 0}, readObject,
         "utParameterObject::ParametersSerialize - wrong version"},
        // A list of 2^31-1 parameters in 3 bytes: refused before anything is made.
        {Bytes{1, 0, 0, 0} + Bytes{0xFF, 0xFF, 0xFF, 0x7F} + Bytes{0, 0, 0}, readList,
         "Archive: parameter count 2147483647 is larger than the data that remains"},
        {Bytes{1, 0, 0, 0} + Bytes{0xFF, 0xFF, 0xFF, 0xFF}, readList,
         "utParameterList::Serialize - negative parameter count"},
        // A double cut short.
        {kVersion2 + Bytes{0x01, 'D'} + Bytes{0, 0, 0, 0} + Bytes{0, 0, 0}, readParam,
         "Archive: unexpected end of data at byte 10 (needed 5 more)"},
        // A string claiming 0x7FFF0000 UTF-16 units.
        {kVersion2 + Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x7F}, readParam,
         "Archive: string count 2147418112 is larger than the data that remains"},
    };
    // The messages hold positions and counts, so they pin where a read stops. In the short double,
    // version (4 bytes), name (2) and type (4) fill bytes 0 to 9; the value needs 8 bytes from
    // byte 10 and 3 are left, hence 5 more. The oversized counts are refused by comparing them
    // with the data that remains.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(LoadError(c.bytes, c.read), c.error);
    }
}

// The list as an object: a new class for the first parameter, a class
// reference for the second. Indices count classes and objects together:
// 1 utParameterList, 2 the list, 3 utParameter, 4 the first parameter.
TEST(ParameterArchiveTest, ListWritesNewClassThenClassReference) {
    utParameterList list;
    list.SetDouble("D", 1.5);
    list.SetInt("Count", -2);
    // First the list's class, then its version 1 and count 2, then each parameter behind its own
    // class tag. 03 80 is the tag 0x8003: the high bit marks a reference to a class, and 3 is the
    // index of utParameter. The class name is therefore written only the first time.
    const Bytes expected = Bytes{0xFF, 0xFF, 0x01, 0x00, 0x0F, 0x00} + Ascii("utParameterList") +
                           Bytes{1, 0, 0, 0} + Bytes{2, 0, 0, 0} +
                           Bytes{0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00} + Ascii("utParameter") + kArchiveDouble +
                           Bytes{0x03, 0x80} + kArchiveInt;
    EXPECT_EQ(Store([&](arArchive& ar) { ar.WriteObject(&list); }), expected);

    arArchive in{std::span<const std::uint8_t>(expected)};
    const auto read = in.ReadObjectAs<utParameterList>();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Describe(*read), "D:D=1.5|Count:I=-2");
    EXPECT_EQ(in.Remaining(), 0u);
}

// The settings record's block: version, then the list inline (so utParameter
// is index 1 and the second parameter's class tag is 0x8001). Reading appends
// after what the record already holds; a null entry is passed over.
TEST(ParameterArchiveTest, ObjectBlockAppendsToHeldParameters) {
    utParameterObject record;
    record.SetBool("On", true);
    record.SetString("S", "é€𝄞");
    // The three leading numbers are the block's version 1, the list's version 1 and the count 2.
    // The list has no class tag of its own here, which puts the index of utParameter two lower
    // than in the object form.
    const Bytes block = Bytes{1, 0, 0, 0} + Bytes{1, 0, 0, 0} + Bytes{2, 0, 0, 0} +
                        Bytes{0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00} + Ascii("utParameter") + kArchiveBool +
                        Bytes{0x01, 0x80} + kArchiveString;
    EXPECT_EQ(Store([&](arArchive& ar) { record.SerializeParameters(ar); }), block);

    utParameterObject target;
    target.SetDouble("D", 1.5);
    {
        arArchive in{std::span<const std::uint8_t>(block)};
        target.SerializeParameters(in);
    }
    EXPECT_EQ(Describe(target.GetParameters()), "D:D=1.5|On:B=1|S:S=é€𝄞");

    // The count of 2 includes the null entry, whose tag is two zero bytes, so the count in the
    // data may be larger than the number of parameters the list ends up with.
    const Bytes withNull = Bytes{1, 0, 0, 0} + Bytes{2, 0, 0, 0} + Bytes{0x00, 0x00} +
                           Bytes{0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00} + Ascii("utParameter") + kArchiveUuid;
    utParameterList list;
    arArchive in{std::span<const std::uint8_t>(withNull)};
    list.Serialize(in);
    EXPECT_EQ(Describe(list), "U:U=04030201-0605-0807-090a-0b0c0d0e0f10");
}

TEST(ParameterArchiveTest, SameParameterTwiceIsRefused) {
    // The second entry refers back to the first object (index 2): one list
    // cannot own a parameter twice.
    const Bytes twice = Bytes{1, 0, 0, 0} + Bytes{2, 0, 0, 0} + Bytes{0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00} +
                        Ascii("utParameter") + kArchiveDouble + Bytes{0x02, 0x00};
    // Without the high bit, the tag 0x0002 names an object instead of a class; the class took
    // index 1 and the first parameter index 2.
    EXPECT_EQ(LoadError(twice, [](arArchive& ar) { utParameterList().Serialize(ar); }),
              "Archive: bad object reference");
}

// ---------------------------------------------------------------------------
// utParameterList behaviour

TEST(ParameterListTest, EdgeCases) {
    // Each act gets a fresh list and makes its own checks on return values while the list changes.
    // The final state is compared as text, which also fixes the order of the parameters.
    const struct {
        const char* what;
        std::function<void(utParameterList&)> act;
        std::string expected;
    } cases[] = {
        {"a setter of another type appends beside the held name",
         [](utParameterList& l) {
             l.SetDouble("Depth", 1.5);
             l.SetInt("Depth", 3);
             EXPECT_EQ(l.GetDouble("depth", 0.0), 1.5);
             EXPECT_EQ(l.GetInt("DEPTH", 0), 3);
         },
         "Depth:D=1.5|Depth:I=3"},
        {"a setter replaces in place",
         [](utParameterList& l) {
             l.SetInt("A", 1);
             l.SetInt("B", 2);
             // The new value goes into the held parameter: its spelling "A" and its place before
             // "B" stay.
             l.SetInt("a", 5);
         },
         "A:I=5|B:I=2"},
        {"only ASCII letters fold",
         [](utParameterList& l) {
             // Ä and ä count as different letters, while pfel and PFEL are the same. The shorter
             // Äpfe shows that the whole name must match.
             l.SetDouble("Äpfel", 1.0);
             EXPECT_TRUE(l.ParameterExists("äPFEL", UTP_DOUBLE) == false);
             EXPECT_TRUE(l.ParameterExists("ÄPFEL", UTP_DOUBLE));
             EXPECT_FALSE(l.ParameterExists("Äpfe", UTP_DOUBLE));
         },
         "Äpfel:D=1"},
        {"an empty name finds and stores nothing",
         [](utParameterList& l) {
             // AddParameter accepts a nameless parameter, but lookup by name refuses an empty one.
             // The setter therefore drops its 2.0, and the getter hands back 9.0 without adding it
             // even when asked to, which leaves the single entry.
             l.AddParameter(std::make_unique<utParameter>("", 1.0));
             EXPECT_EQ(l.Find("", UTP_DOUBLE), nullptr);
             EXPECT_FALSE(l.DeleteParameter("", UTP_DOUBLE));
             l.SetDouble("", 2.0);
             EXPECT_EQ(l.GetDouble("", 9.0, true), 9.0);
         },
         ":D=1"},
        {"add-if-missing appends the default once",
         [](utParameterList& l) {
             EXPECT_TRUE(l.GetBool("X", true, true));
             EXPECT_TRUE(l.GetBool("x", false, true));  // found now: the stored true wins
             EXPECT_EQ(l.GetString("Name", "n", false), "n");
             EXPECT_EQ(l.GetString("Name", "m", true), "m");
             EXPECT_EQ(l.GetUuid("Id", CountingUuid(), true), CountingUuid());
         },
         "X:B=1|Name:S=m|Id:U=04030201-0605-0807-090a-0b0c0d0e0f10"},
        {"the A getters: only the bool one adds",
         [](utParameterList& l) {
             // The missing X is stored as true. Y, Z and W return their defaults and leave no
             // trace, and a null or empty name adds nothing even through the bool getter.
             EXPECT_TRUE(l.GetBoolA("X", true));
             EXPECT_EQ(l.GetDoubleA("Y", 2.5), 2.5);
             EXPECT_EQ(l.GetIntA("Z", 4), 4);
             EXPECT_EQ(l.GetStringA("W", "w"), "w");
             EXPECT_FALSE(l.GetBoolA(nullptr, false));
             EXPECT_FALSE(l.GetBoolA("", false));
         },
         "X:B=1"},
        {"delete takes the first match of that type",
         [](utParameterList& l) {
             // The list starts as A:D=1, A:I=2, a:D=3. Deleting the double "A" removes the first
             // entry only, although "a" matches as well; the int goes in a call of its own,
             // leaving a:D=3.
             l.SetDouble("A", 1.0);
             l.SetInt("A", 2);
             l.AddParameter(std::make_unique<utParameter>("a", 3.0));
             EXPECT_TRUE(l.DeleteParameter("A", UTP_DOUBLE));
             EXPECT_FALSE(l.DeleteParameter("A", UTP_BOOL));
             EXPECT_TRUE(l.DeleteParameterA("A", UTP_INT));
             EXPECT_FALSE(l.DeleteParameterA(nullptr, UTP_DOUBLE));
         },
         "a:D=3"},
        {"a copy leaves out parameters without a value",
         [](utParameterList& l) {
             utParameterList other;
             other.SetInt("A", 1);
             other.AddParameter(std::make_unique<utParameter>());
             other.SetString("B", "");
             l.SetDouble("Old", 1.0);
             l.CopyFrom(&other);
             EXPECT_EQ(other.GetCount(), 3u);
             // A copy that cleared the list before reading its source would lose everything here.
             l.CopyFrom(&l);  // from itself: unchanged
         },
         "A:I=1|B:S="},
        {"a copy from null empties",
         [](utParameterList& l) {
             l.SetDouble("Old", 1.0);
             l.CopyFrom(nullptr);
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        utParameterList list;
        c.act(list);
        EXPECT_EQ(Describe(list), c.expected);
    }
}

TEST(ParameterListTest, MergeRules) {
    utParameterList incoming;
    incoming.SetDouble("depth", 9.0);
    incoming.SetInt("_hidden", 7);
    incoming.SetBool("New", true);
    incoming.AddParameter(std::make_unique<utParameter>("", 4));  // no name: always appended
    incoming.AddParameter(std::make_unique<utParameter>());       // no value: never

    const auto merged = [&](bool replace, bool includeHidden) {
        utParameterList l;
        l.SetDouble("Depth", 1.0);
        l.SetInt("_hidden", 1);
        l.SetString("Tool", "V");
        l.Merge(&incoming, replace, includeHidden);
        return Describe(l);
    };
    EXPECT_EQ(merged(false, false), "Depth:D=1|_hidden:I=1|Tool:S=V|New:B=1|:I=4");
    // Replacing removes the held Depth and appends the incoming one, so both spelling and place
    // change: it moves behind Tool. _hidden keeps its value and place, because names with a
    // leading underscore are not included.
    EXPECT_EQ(merged(true, false), "_hidden:I=1|Tool:S=V|depth:D=9|New:B=1|:I=4");
    EXPECT_EQ(merged(true, true), "Tool:S=V|depth:D=9|_hidden:I=7|New:B=1|:I=4");
    EXPECT_EQ(merged(false, true), "Depth:D=1|_hidden:I=1|Tool:S=V|New:B=1|:I=4");

    utParameterList l;
    l.SetDouble("A", 1.0);
    l.Merge(nullptr, true, true);
    l.Merge(&l, true, true);  // with itself: each parameter moves to the end in turn
    l.SetInt("B", 2);
    // A goes to the end (B, A), then B does (A, B), so a full pass restores the order. The merge
    // has to cope with a source that changes while it is being read.
    l.Merge(&l, true, true);
    EXPECT_EQ(Describe(l), "A:D=1|B:I=2");
    l.Merge(&l, false, true);
    EXPECT_EQ(Describe(l), "A:D=1|B:I=2");
}

TEST(ParameterListTest, AnsiNamesAndValues) {
    utParameterList l;
    // The literals are split because a hex escape takes in every hex digit that follows: \xDF
    // directly before e would swallow the e. In H\xF6he the next letter, h, is not a hex digit, so
    // no split is needed.
    l.SetStringA("Gr\xF6\xDF" "e", "\x80 5");  // Windows-1252: "Größe" = "€ 5"
    l.SetDoubleA("H\xF6he", 2.0);
    l.SetIntA("N", 3);
    l.SetBoolA("F", true);
    EXPECT_EQ(Describe(l), "Größe:S=€ 5|Höhe:D=2|N:I=3|F:B=1");
    EXPECT_EQ(l.GetStringA("GR\xD6\xDF" "E", ""), "");  // Ö/ö are not ASCII: no match
    EXPECT_EQ(l.GetStringA("gr\xF6\xDF" "e", ""), "\x80 5");
    EXPECT_EQ(l.GetStringA("None", "\xE9t\xE9"), "\xE9t\xE9");
    EXPECT_TRUE(l.ParameterExistsA("h\xF6HE", UTP_DOUBLE));
    EXPECT_FALSE(l.ParameterExistsA(nullptr, UTP_DOUBLE));

    // Each result is a string of its own: an earlier one survives later calls.
    const std::string first = l.GetStringA("Gr\xF6\xDF" "e", "");
    const std::string second = l.GetStringA("None", "other");
    EXPECT_EQ(first, "\x80 5");
    EXPECT_EQ(second, "other");

    // A name too long to convert matches nothing rather than becoming the
    // conversion's error text; a long value is kept whole.
    const std::string longName(70000, 'n');
    l.SetDoubleA(longName.c_str(), 1.0);
    EXPECT_EQ(l.GetCount(), 4u);
    const std::string longValue(70000, 'v');
    l.SetStringA("Long", longValue.c_str());
    EXPECT_EQ(l.GetString("Long", "").size(), 70000u);
}

TEST(ParameterListTest, ParameterObjectForwardsToItsList) {
    utParameterObject a;
    a.SetDouble("D", 1.0);
    a.SetDoubleA("H\xF6he", 2.0);
    a.SetInt("_I", 3);
    a.SetUuid("U", CountingUuid());
    EXPECT_TRUE(a.ParameterExists("höhe", UTP_DOUBLE));
    EXPECT_EQ(a.GetInt("_i", 0), 3);

    utParameterObject b;
    b.SetString("S", "x");
    b.CopyParameters(&a);
    EXPECT_EQ(Describe(b.GetParameters()), Describe(a.GetParameters()));

    utParameterObject c;
    c.SetDouble("D", 5.0);
    // D keeps its 5 because replace is off, and _I is left out because hidden names are not
    // included.
    c.MergeObjectParameters(&a, false, false);
    EXPECT_EQ(Describe(c.GetParameters()),
              "D:D=5|Höhe:D=2|U:U=04030201-0605-0807-090a-0b0c0d0e0f10");
    c.MergeParameters(&a.GetParameters(), true, true);
    EXPECT_EQ(Describe(c.GetParameters()), Describe(a.GetParameters()));
    c.CopyParameters(nullptr);
    EXPECT_EQ(c.GetParameters().GetCount(), 0u);

    const utParameterObject copy(a);
    EXPECT_EQ(Describe(copy.GetParameters()), Describe(a.GetParameters()));
}

TEST(ParameterListTest, GlobalListResets) {
    // The list outlives a single call and is shared by its users; the reset at the end keeps this
    // entry from reaching tests that run later.
    GetGlobalParameterList().SetString("FileName", "part.nc");
    EXPECT_EQ(GetGlobalParameterList().GetString("filename", ""), "part.nc");
    ResetGlobalParameterList();
    EXPECT_EQ(GetGlobalParameterList().GetCount(), 0u);
}

// ---------------------------------------------------------------------------
// Tagged-record form

namespace {

// A list of one parameter of each type, and its record written out by hand.
utParameterList EachType() {
    // One value per type, in the order of the stored type codes 0 to 4. The string mixes a
    // one-unit and a two-unit character, so its stored length is 3, not 2.
    utParameterList l;
    l.SetDouble("D", 1.5);
    l.SetInt("I", -2);
    l.SetBool("B", true);
    l.SetString("S", "é𝄞");
    l.SetUuid("U", CountingUuid());
    return l;
}

// The header takes 6 bytes, for version 1 and count 5. Each parameter has 13 bytes before its
// value: 2 for the version, 5 for the name, 2 for the width and 4 for the type. The values take 8,
// 4, 1, 9 and 16 bytes, so the record is 6 + 65 + 38 = 109 bytes long. A string is the byte 1, a
// 16-bit count of UTF-16 units, then the units.
const Bytes kTaggedEachType =
    Bytes{0x01, 0x00, 0x05, 0x00, 0x00, 0x00} +
    // version, name "D", width 4, type 0, 1.5
    Bytes{0x01, 0x00, 0x01, 0x01, 0x00, 'D', 0, 0x04, 0x00, 0, 0, 0, 0} + Bytes{0, 0, 0, 0, 0, 0, 0xF8, 0x3F} +
    Bytes{0x01, 0x00, 0x01, 0x01, 0x00, 'I', 0, 0x04, 0x00, 1, 0, 0, 0} + Bytes{0xFE, 0xFF, 0xFF, 0xFF} +
    Bytes{0x01, 0x00, 0x01, 0x01, 0x00, 'B', 0, 0x04, 0x00, 2, 0, 0, 0} + Bytes{0x01} +
    Bytes{0x01, 0x00, 0x01, 0x01, 0x00, 'S', 0, 0x04, 0x00, 3, 0, 0, 0} +
    Bytes{0x01, 0x03, 0x00, 0xE9, 0x00, 0x34, 0xD8, 0x1E, 0xDD} +
    Bytes{0x01, 0x00, 0x01, 0x01, 0x00, 'U', 0, 0x04, 0x00, 4, 0, 0, 0} +
    Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// One parameter record: version, name "P", a width, type, then `value`.
Bytes TaggedParameter(std::uint16_t version, std::uint16_t width, std::int32_t type, const Bytes& value) {
    Bytes b = {std::uint8_t(version), std::uint8_t(version >> 8), 0x01, 0x01, 0x00, 'P', 0,
               std::uint8_t(width), std::uint8_t(width >> 8)};
    // The type is written low byte first in as many bytes as `width` says: width 2 gives the low
    // two bytes, width 8 adds four zeros. The record thus agrees with its own width, and a reader
    // that refuses it does so because of the width, not because the value is out of place.
    for (int i = 0; i < width; ++i) b.push_back(std::uint8_t(i < 4 ? std::uint32_t(type) >> (8 * i) : 0));
    return b + value;
}

Bytes TaggedListHeader(std::uint16_t version, std::uint32_t count) {
    return {std::uint8_t(version), std::uint8_t(version >> 8), std::uint8_t(count), std::uint8_t(count >> 8),
            std::uint8_t(count >> 16), std::uint8_t(count >> 24)};
}

}  // namespace

TEST(ParameterRecordTest, HandBuiltListBytes) {
    const utParameterList list = EachType();
    EXPECT_EQ(Written([&](tfStreamIO* s) { return list.WriteRecord(s); }), kTaggedEachType);
    EXPECT_EQ(list.GetRecordSize(), kTaggedEachType.size());

    utParameterList read;
    read.SetInt("Held", 1);
    tfMemoryIO in(kTaggedEachType);
    EXPECT_EQ(read.ReadRecord(&in), 0);
    EXPECT_EQ(Describe(read), "Held:I=1|" + Describe(list));
    EXPECT_EQ(in.Position(), kTaggedEachType.size());
}

// Empty names and empty strings occur in real records; they must not fail
// through a file stream, which refuses transfers of zero bytes.
TEST(ParameterRecordTest, RoundTripThroughFileWithEmptyStrings) {
    utParameterList list = EachType();
    list.SetString("Empty", "");
    // The list's setters ignore an empty name, so the nameless parameter has to be built directly.
    list.AddParameter(std::make_unique<utParameter>("", 0));
    list.SetString("Long", std::string(300, 'x'));

    const std::string path =
        (std::filesystem::temp_directory_path() / ("tp-param-" + std::to_string(::getpid()) + ".bin")).string();
    {
        // The block destroys the stream before the file's size is taken and the file is opened
        // again for reading.
        tfFileIO out(path, true);
        ASSERT_FALSE(out.IsInvalid());
        EXPECT_EQ(list.WriteRecord(&out), 0);
    }
    EXPECT_EQ(std::filesystem::file_size(path), list.GetRecordSize());
    utParameterList read;
    {
        tfFileIO in(path, false);
        EXPECT_EQ(read.ReadRecord(&in), 0);
    }
    std::filesystem::remove(path);
    EXPECT_EQ(Describe(read), Describe(list));
}

TEST(ParameterRecordTest, ParameterResultCodes) {
    const Bytes dbl = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    // Codes seen here: 0 for success, 4 for a version that is not supported, 10 for a record that
    // is cut short or malformed. A type width other than 4 gives 10 even when a complete value
    // follows.
    const struct {
        const char* what;
        Bytes bytes;
        int result;
    } cases[] = {
        {"version 0 is read", TaggedParameter(0, 4, UTP_DOUBLE, dbl), 0},
        {"version 2", TaggedParameter(2, 4, UTP_DOUBLE, dbl), 4},
        {"type width 2", TaggedParameter(1, 2, UTP_DOUBLE, dbl), 10},
        {"type width 8", TaggedParameter(1, 8, UTP_DOUBLE, dbl), 10},
        {"type 5", TaggedParameter(1, 4, 5, Bytes{}), 10},
        {"type -1", TaggedParameter(1, 4, UTP_NONE, Bytes{}), 10},
        {"value cut short", TaggedParameter(1, 4, UTP_DOUBLE, Bytes{0, 0, 0}), 10},
        {"string value of another encoding", TaggedParameter(1, 4, UTP_STRING, Bytes{0x00, 0x00, 0x00}), 10},
        {"no version word", Bytes{0x01}, 10},
        {"nothing", Bytes{}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with a name and a value of its own, so that a read which changed the name before
        // failing would be noticed.
        utParameter p("Kept", 7);
        tfMemoryIO in(c.bytes);
        EXPECT_EQ(p.ReadRecord(&in), c.result);
        if (c.result != 0) {
            EXPECT_EQ(p.GetName(), "Kept");  // untouched on failure
        } else {
            EXPECT_EQ(p.GetDouble(), 1.5);
        }
    }
    utParameter p;
    EXPECT_EQ(p.ReadRecord(nullptr), 3);
    EXPECT_EQ(p.WriteRecord(nullptr), 3);
    // A parameter without a value is refused with 9 before the first byte, so no partial record is
    // left behind.
    EXPECT_EQ(Written([&](tfStreamIO* s) { return p.WriteRecord(s); }, 9), Bytes{});  // no value to write
    EXPECT_EQ(utParameter("B", false).GetRecordSize(), 2u + 5u + 6u + 1u);
}

TEST(ParameterRecordTest, ListResultCodes) {
    const Bytes dbl = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    const Bytes good = TaggedParameter(1, 4, UTP_DOUBLE, dbl);
    // `kept` is how many parameters the list holds afterwards: those read before the failure stay.
    // A parameter's version error, 4 when it is read alone, comes out of the list as 10; 4 from
    // the list means the list's own version. The count 0xFFFFFFFF is not refused up front: one
    // good parameter is read, then the data ends.
    const struct {
        const char* what;
        Bytes bytes;
        int result;
        std::size_t kept;
    } cases[] = {
        {"second of three has version 2",
         TaggedListHeader(1, 3) + good + TaggedParameter(2, 4, UTP_DOUBLE, dbl) + good, 10, 1},
        {"list version 2", TaggedListHeader(2, 1) + good, 4, 0},
        {"count cut short", Bytes{1, 0, 3, 0}, 10, 0},
        {"a count far beyond the data", TaggedListHeader(1, 0xFFFFFFFF) + good, 10, 1},
        {"empty list", TaggedListHeader(1, 0), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        utParameterList l;
        tfMemoryIO in(c.bytes);
        EXPECT_EQ(l.ReadRecord(&in), c.result);
        EXPECT_EQ(l.GetCount(), c.kept);
    }
    utParameterList l;
    EXPECT_EQ(l.ReadRecord(nullptr), 3);
    EXPECT_EQ(l.WriteRecord(nullptr), 3);
    EXPECT_EQ(l.GetRecordSize(), 6u);
    l.AddParameter(std::make_unique<utParameter>());
    // The header is already written when the parameter fails with 9, and its count of 1 includes
    // the valueless parameter, so the failed write leaves 6 bytes in the stream.
    EXPECT_EQ(Written([&](tfStreamIO* s) { return l.WriteRecord(s); }, 9), TaggedListHeader(1, 1));
}

// Python's struct and UTF-16 codec read what we write and write what we read.
TEST(ParameterRecordTest, PythonReadsAndWritesRecords) {
    TP_REQUIRE_PYTHON_MODULE("struct");
    const Bytes ours = Written([](tfStreamIO* s) { return EachType().WriteRecord(s); });
    std::string hex;
    for (std::uint8_t b : ours) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", b);
        hex += h;
    }
    // The record goes to the script as hex text on standard input. '<' reads low byte first
    // without padding, which matches the packed layout, and bytes_le undoes the reversed first
    // three UUID groups. The assert on pos catches leftover bytes. The script prints two lines:
    // our list as text, then a record of its own as hex.
    const auto r = tp::testing::RunPython(
        "import struct, sys, uuid\n"
        "data = bytes.fromhex(sys.stdin.read().strip()); pos = 0\n"
        "def take(fmt):\n"
        "    global pos; v = struct.unpack_from('<' + fmt, data, pos); pos += struct.calcsize('<' + fmt); return v\n"
        "def text():\n"
        "    global pos; enc, n = take('BH'); assert enc == 1\n"
        "    s = data[pos:pos + 2 * n].decode('utf-16-le'); pos += 2 * n; return s\n"
        "ver, count = take('HI'); out = []\n"
        "for _ in range(count):\n"
        "    pv, = take('H'); name = text(); width, t = take('Hi'); assert pv == 1 and width == 4\n"
        "    if t == 0: v = repr(take('d')[0])\n"
        "    elif t == 1: v = str(take('i')[0])\n"
        "    elif t == 2: v = str(take('B')[0])\n"
        "    elif t == 3: v = text()\n"
        "    else: v = str(uuid.UUID(bytes_le=data[pos:pos + 16])); pos += 16\n"
        "    out.append('%s:%d=%s' % (name, t, v))\n"
        "assert pos == len(data)\n"
        "print('|'.join(out))\n"
        "def s(x):\n"
        "    e = x.encode('utf-16-le'); return struct.pack('<BH', 1, len(e) // 2) + e\n"
        "rec = struct.pack('<HI', 1, 2)\n"
        "rec += struct.pack('<H', 1) + s('Höhe\\U0001F600') + struct.pack('<Hid', 4, 0, -0.25)\n"
        "rec += struct.pack('<H', 1) + s('Note') + struct.pack('<Hi', 4, 3) + s('')\n"
        "print(rec.hex())\n",
        hex + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const auto nl = r.out.find('\n');
    ASSERT_NE(nl, std::string::npos);
    EXPECT_EQ(r.out.substr(0, nl), "D:0=1.5|I:1=-2|B:2=1|S:3=é𝄞|U:4=04030201-0605-0807-090a-0b0c0d0e0f10");

    Bytes theirs;
    const std::string back = r.out.substr(nl + 1);
    // Two digits make a byte; the loop ends at the line break that print adds.
    for (std::size_t i = 0; i + 1 < back.size() && back[i] != '\n'; i += 2)
        theirs.push_back(static_cast<std::uint8_t>(std::stoi(back.substr(i, 2), nullptr, 16)));
    utParameterList read;
    tfMemoryIO in(theirs);
    EXPECT_EQ(read.ReadRecord(&in), 0);
    // The emoji is one character but two UTF-16 units, so the first name is stored with length 6.
    // -0.25 is exact in binary and prints without rounding.
    EXPECT_EQ(Describe(read), "Höhe😀:D=-0.25|Note:S=");
}

}  // namespace unity_utParameterTest
