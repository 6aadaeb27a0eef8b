// The class data list: round trips with objects of any registered class and
// none, and refusal of versions, counts and classes a reader must not accept.
#include "utClassData.h"

#include <gtest/gtest.h>

#include <vector>

#include "arArchive.h"
#include "utGradient.h"

namespace unity_utClassDataTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Store(utClassData& d) {
    Bytes out;
    arArchive ar(out);
    d.Serialize(ar);
    return out;
}

void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Version, count and one entry named "a" whose object has the given class name.
Bytes OneEntryOfClass(const std::string& className) {
    Bytes b;
    Put32(b, 1);
    Put32(b, 1);
    b.push_back(1);
    b.push_back('a');
    b.push_back(0xFF);
    b.push_back(0xFF);
    b.push_back(1);  // schema 1
    b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(className.size()));
    b.push_back(0);
    b.insert(b.end(), className.begin(), className.end());
    return b;
}

}  // namespace

TEST(ClassDataTest, EmptyListIsVersionAndZeroCount) {
    utClassData d;
    EXPECT_EQ(Store(d), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ClassDataTest, RoundTripWithObjectsAndWithout) {
    utClassData d;
    auto g = std::make_unique<utGradient>();
    g->pegs.emplace_back(0xABCDEF, 0.5f);
    d.Add("Relief ümlaut", std::move(g));
    d.Add("nothing", nullptr);
    const Bytes bytes = Store(d);

    // The first name is stored wide: 0xFF 0xFFFE, then its length in UTF-16 units.
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes[8], 0xFF);
    EXPECT_EQ(bytes[9], 0xFE);
    EXPECT_EQ(bytes[10], 0xFF);
    EXPECT_EQ(bytes[11], 13);

    // Reading appends after what the list holds.
    utClassData back;
    back.Add("already", nullptr);
    arArchive in{std::span<const std::uint8_t>(bytes)};
    back.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(back.Entries().size(), 3u);
    EXPECT_EQ(back.Entries()[0]->name, "already");
    EXPECT_EQ(back.Entries()[1]->name, "Relief ümlaut");
    ASSERT_TRUE(back.Entries()[1]->object);
    auto* read = dynamic_cast<utGradient*>(back.Entries()[1]->object.get());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->pegs.size(), 1u);
    EXPECT_EQ(read->pegs[0].colour, 0xABCDEFu);
    EXPECT_EQ(back.Entries()[2]->name, "nothing");
    EXPECT_EQ(back.Entries()[2]->object, nullptr);

    // As an object itself, created by its class name.
    Bytes wrapped;
    {
        arArchive ar(wrapped);
        ar.WriteObject(&d);
    }
    arArchive in2{std::span<const std::uint8_t>(wrapped)};
    auto again = in2.ReadObjectAs<utClassData>();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Entries().size(), 2u);
}

TEST(ClassDataTest, RefusesBadInput) {
    auto refuse = [](const Bytes& b, const char* why, const char* text = nullptr) {
        utClassData d;
        arArchive ar{std::span<const std::uint8_t>(b)};
        try {
            d.Serialize(ar);
            ADD_FAILURE() << why << ": accepted";
        } catch (const arException& e) {
            if (text) {
                EXPECT_STREQ(e.what(), text) << why;
            }
        }
    };
    refuse(Bytes{0, 0, 0, 0, 0, 0, 0, 0}, "version 0", "utClassData::Serialize - wrong version");
    refuse(Bytes{2, 0, 0, 0, 0, 0, 0, 0}, "version 2", "utClassData::Serialize - wrong version");
    refuse(Bytes{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "negative count");
    refuse(Bytes{1, 0, 0, 0, 0x40, 0x42, 0x0F, 0, 0, 0, 0}, "count beyond the data");
    refuse(OneEntryOfClass("tpNoSuchClass"), "unregistered class");
    refuse(Bytes{1, 0, 0, 0, 1, 0, 0, 0, 1, 'a'}, "entry cut short");
    // A registered class reads; the same bytes name a class that exists.
    Bytes ok = OneEntryOfClass("utGradientPeg");
    Put32(ok, 0x010203);
    Put32(ok, 0);
    utClassData d;
    arArchive ar{std::span<const std::uint8_t>(ok)};
    d.Serialize(ar);
    ASSERT_EQ(d.Entries().size(), 1u);
    EXPECT_NE(dynamic_cast<utGradientPeg*>(d.Entries()[0]->object.get()), nullptr);
}

}  // namespace unity_utClassDataTest
