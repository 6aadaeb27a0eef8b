// Script sections: their archive bytes written by hand, bad input, and runs.
#include "CorvaneScriptInterface.h"
#include "arArchive.h"
#include "luaScriptSection.h"
#include "tpByteWriter.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace unity_luaScriptSectionTest {

namespace {

// Checks the archive form of a script section against bytes assembled by hand, then feeds damaged
// bytes to the reader and finally runs sections in a real engine. Store writes a section through
// an archive that appends to a vector, while Int32s, Text and Cat put together the expected bytes.
// The same archive type reads when it is built over a span, so one Serialize call serves both
// directions. Running a section needs an installed shell and an opened engine, and the shell's
// recorded messages show what the script did.
std::vector<std::uint8_t> Store(luaScriptSection& section) {
    std::vector<std::uint8_t> bytes;
    arArchive ar(bytes);
    section.Serialize(ar);
    return bytes;
}

// Each value becomes four bytes, lowest first: 7 gives 07 00 00 00. Going through the unsigned
// type keeps the shifts well defined for negative values, so -5 gives FB FF FF FF.
std::vector<std::uint8_t> Int32s(std::initializer_list<std::int32_t> values) {
    std::vector<std::uint8_t> bytes;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return bytes;
}

// The first argument is taken by value and extended, so calls can be nested without changing the
// caller's vectors.
std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length is explicit so that the closing zero can be included: "a" with 2 gives 61 00.
std::vector<std::uint8_t> Text(const char* s, std::size_t n) { return {s, s + n}; }

TEST(ScriptSectionTest, LinesAreStoredWithTheirZeroAndCounted) {
    luaScriptSection section(7);
    EXPECT_TRUE(section.AddLine("a"));
    EXPECT_TRUE(section.AddLine(""));
    // A null line returns false but still leaves an empty line behind, which is why four lines are
    // expected below.
    EXPECT_FALSE(section.AddLine(nullptr));
    EXPECT_TRUE(section.AddLine("b"));
    // The order is version 1, 7 leading lines, 4 lines, then for each line its byte count with the
    // zero included, followed by its bytes.
    const auto expected = Cat(Cat(Cat(Int32s({1, 7, 4, 2}), Text("a", 2)), Cat(Int32s({1}), Text("", 1))),
                              Cat(Cat(Int32s({1}), Text("", 1)), Cat(Int32s({2}), Text("b", 2))));
    const auto bytes = Store(section);
    EXPECT_EQ(bytes, expected);

    // Starting from 0 shows that the 7 comes from the archive.
    luaScriptSection read(0);
    arArchive in(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    read.Serialize(in);
    EXPECT_EQ(read.GetLeadingLines(), 7);
    EXPECT_EQ(read.GetLines(), (std::vector<std::string>{"a", "", "", "b"}));
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(ScriptSectionTest, BadBytesAreRefusedBeforeAnythingIsAllocated) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } const cases[] = {
        {"version 2", Int32s({2, 1, 0}), "luaScriptSection::Serialize - wrong version"},
        {"count past the end", Int32s({1, 1, 1000000}), ""},
        {"line bytes past the end", Int32s({1, 1, 1, 0x7FFFFFFF}), ""},
        {"negative byte count", Int32s({1, 1, 1, -5}), "luaScriptSection::Serialize - memory allocation fail"},
        {"truncated header", Int32s({1, 1}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        luaScriptSection section;
        arArchive in(std::span<const std::uint8_t>(c.bytes.data(), c.bytes.size()));
        try {
            section.Serialize(in);
            ADD_FAILURE() << "no error";
        } catch (const arException& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
    // A count of 0 or below reads no lines.
    const auto none = Int32s({1, 3, -4});
    luaScriptSection section;
    arArchive in(std::span<const std::uint8_t>(none.data(), none.size()));
    section.Serialize(in);
    EXPECT_TRUE(section.IsEmpty());
}

TEST(ScriptSectionTest, ARunPadsTheTextSoErrorsNameTheOwnersLine) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Full));
    ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));

    EXPECT_FALSE(luaScriptSection(5).RunScriptSection(&engine));  // no lines
    luaScriptSection broken(5);
    broken.AddLine("x = = 1");
    EXPECT_FALSE(broken.RunScriptSection(nullptr));
    EXPECT_TRUE(broken.RunScriptSection(&engine, "/posts/Mill.pp"));
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(shell.Messages()[0].text,
              "File: /posts/Mill.pp\n\nLine: 6\n\nError Message: unexpected symbol near '='");

    // Without this the message of the broken script would be counted again below.
    shell.ClearRecords();
    luaScriptSection good(1);
    good.AddLine("function main(folder) MessageBox(folder) return false end");
    EXPECT_TRUE(good.RunScriptSection(&engine, "/t/a.ToolpathTemplate"));  // true whatever main says
    ASSERT_EQ(shell.Messages().size(), 1u);
    // The script receives the temporary folder without a closing slash, so "/tmp/" is compared as
    // "/tmp". A lone "/" is kept.
    std::string temp = std::filesystem::temp_directory_path().string();
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    EXPECT_EQ(shell.Messages()[0].text, temp);
}

}  // namespace

}  // namespace unity_luaScriptSectionTest
