#include "tpTestSupport.h"
#include "utUuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace unity_utUuidTest {

namespace {

std::string Hex(const utUuid& u) {
    std::string s;
    char b[3];
    for (std::uint8_t x : u.bytes) {
        std::snprintf(b, sizeof b, "%02x", x);
        s += b;
    }
    return s;
}

utUuid WithWords(std::uint32_t w0, std::uint32_t w1 = 0, std::uint32_t w2 = 0, std::uint32_t w3 = 0) {
    utUuid u;
    const std::uint32_t w[4] = {w0, w1, w2, w3};
    for (int i = 0; i < 16; ++i) u.bytes[i] = std::uint8_t(w[i / 4] >> (8 * (i % 4)));
    return u;
}

}  // namespace

// Python's uuid module reads our bytes as a GUID (bytes_le) and must print our
// text; it also confirms that fresh UUIDs are proper random (version 4) UUIDs,
// which fails if the byte order from libuuid were mixed up.
TEST(UuidTest, TextAndLayoutAgreeWithPython) {
    TP_REQUIRE_PYTHON_MODULE("uuid");
    std::string input;
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        utUuid u;
        CreateUuid(u);
        EXPECT_FALSE(IsNilUuid(u));
        seen.insert(UuidToText(u));
        input += Hex(u) + " " + UuidToText(u) + "\n";
    }
    EXPECT_EQ(seen.size(), 20u);
    const auto r = tp::testing::RunPython(
        "import sys, uuid\n"
        "for line in sys.stdin:\n"
        "    h, text = line.split()\n"
        "    u = uuid.UUID(bytes_le=bytes.fromhex(h))\n"
        "    if str(u) != text or u.version != 4 or u.variant != uuid.RFC_4122:\n"
        "        print('bad', h, text, str(u), u.version)\n"
        "for _ in range(5):\n"
        "    u = uuid.uuid4()\n"
        "    print('parse', str(u).upper() if _ % 2 else str(u), u.bytes_le.hex())\n",
        input);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::istringstream out(r.out);
    std::string word, text, hex;
    int parsed = 0;
    while (out >> word) {
        ASSERT_EQ(word, "parse") << r.out;
        out >> text >> hex;
        utUuid u;
        ASSERT_TRUE(UuidFromText(text, u)) << text;
        EXPECT_EQ(Hex(u), hex) << text;
        ++parsed;
    }
    EXPECT_EQ(parsed, 5);
}

TEST(UuidTest, FixedTextRoundTrip) {
    utUuid u;
    ASSERT_TRUE(UuidFromText("85667243-1302-4A85-B3AC-C7BF39B332EC", u));
    EXPECT_EQ(Hex(u), "437266850213854ab3acc7bf39b332ec");
    EXPECT_EQ(u.Data1(), 0x85667243u);
    EXPECT_EQ(u.Data2(), 0x1302u);
    EXPECT_EQ(u.Data3(), 0x4A85u);
    EXPECT_EQ(UuidToText(u), "85667243-1302-4a85-b3ac-c7bf39b332ec");
}

TEST(UuidTest, ParserTakesOnlyThePlainForm) {
    const utUuid before = WithWords(7, 7, 7, 7);
    for (const char* bad : {"", "123456789", "{85667243-1302-4a85-b3ac-c7bf39b332ec}",
                            "85667243-1302-4a85-b3ac-c7bf39b332e", "85667243-1302-4a85-b3ac-c7bf39b332ecX",
                            "85667243+1302-4a85-b3ac-c7bf39b332ec", "8566724g-1302-4a85-b3ac-c7bf39b332ec",
                            "85667243-1302-4a85b-3ac-c7bf39b332ec", " 5667243-1302-4a85-b3ac-c7bf39b332ec"}) {
        utUuid u = before;
        EXPECT_FALSE(UuidFromText(bad, u)) << bad;
        EXPECT_EQ(u, before) << bad;
    }
    utUuid u = before;
    EXPECT_FALSE(UuidFromText(static_cast<const char*>(nullptr), u));
    EXPECT_TRUE(UuidFromText("00000000-0000-0000-0000-000000000000", u));
    EXPECT_TRUE(IsNilUuid(u));
}

TEST(UuidTest, CompareOrdersUnsignedWordsInMemoryOrder) {
    const utUuid one = WithWords(1), max = WithWords(0xFFFFFFFFu);
    EXPECT_EQ(CompareUuids(one, max), -1);
    EXPECT_EQ(CompareUuids(max, one), 1);
    EXPECT_EQ(CompareUuids(one, one), 0);
    // Later words decide only when the earlier ones are equal; each is a little-endian
    // word, so byte 4 outweighs byte 5 only as the low byte of word 1.
    EXPECT_EQ(CompareUuids(WithWords(1, 0x100), WithWords(1, 0xFF)), 1);
    EXPECT_EQ(CompareUuids(WithWords(1, 2, 3, 4), WithWords(1, 2, 3, 5)), -1);

    std::vector<utUuid> list = {WithWords(3), max, one, WithWords(0x80000000u), utUuid{}};
    std::sort(list.begin(), list.end());
    EXPECT_TRUE(IsNilUuid(list.front()));
    EXPECT_EQ(list.back(), max);
    EXPECT_TRUE(std::binary_search(list.begin(), list.end(), WithWords(0x80000000u)));

    utUuid nil;
    CreateNilUuid(nil);
    EXPECT_TRUE(IsEqualUuid(nil, utUuid{}));
    EXPECT_FALSE(IsEqualUuid(nil, one));
}

// Fresh ids come from random bytes drawn in batches: ids stay distinct across
// batches, and a forked child (a helper program started by the job) never hands
// out the ids its parent hands out next.
TEST(UuidTest, FreshIdsStayDistinctAcrossBatchesAndForks) {
    utUuid first;
    CreateUuid(first);  // the parent has a batch in hand before the fork
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        utUuid ids[8];
        for (utUuid& id : ids) CreateUuid(id);
        const ssize_t wrote = ::write(pipeFds[1], ids, sizeof ids);
        ::_exit(wrote == static_cast<ssize_t>(sizeof ids) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    utUuid childIds[8];
    const ssize_t got = ::read(pipeFds[0], childIds, sizeof childIds);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof childIds));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::set<std::string> seen{Hex(first)};
    for (const utUuid& id : childIds) seen.insert(Hex(id));
    for (int i = 0; i < 1000; ++i) {  // several batches' worth in the parent
        utUuid u;
        CreateUuid(u);
        EXPECT_EQ(u.bytes[7] >> 4, 4);          // version 4, stored little-endian
        EXPECT_EQ(u.bytes[8] & 0xC0, 0x80);     // the standard's variant
        seen.insert(Hex(u));
    }
    EXPECT_EQ(seen.size(), 1u + 8u + 1000u);
}

}  // namespace unity_utUuidTest
