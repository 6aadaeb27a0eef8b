// The gradient's archive form (no version field; peg ids never stored) and the
// colour scaling.
#include "utGradient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "arArchive.h"

namespace unity_utGradientTest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the value low byte first, whatever the host's byte order: 0x112233 becomes 33 22 11 00.
void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

TEST(GradientTest, DefaultsAndArchiveBytes) {
    utGradient g;
    EXPECT_EQ(g.startPeg.colour, 0x000000u);
    EXPECT_EQ(g.endPeg.colour, 0xFFFFFFu);
    EXPECT_EQ(g.endPeg.position, 1.0f);
    EXPECT_EQ(g.quantization, -1);
    EXPECT_EQ(g.interpolationMethod, 4);
    {
        Bytes out;
        arArchive ar(out);
        g.Serialize(ar);
        EXPECT_EQ(out.size(), 28u);  // seven 32-bit fields, no pegs
    }
    g.backgroundPeg.colour = 0x112233;
    g.useBackground = 1;
    g.pegs.emplace_back(0x0000FF, 0.25f);
    g.pegs.emplace_back(0x00FF00, 0.75f);
    Bytes out;
    {
        arArchive ar(out);
        g.Serialize(ar);
    }
    Bytes expected;
    // In archive order: background, start and end colours, the background flag, quantization -1 as
    // all one bits, interpolation method 4, the peg count 2, then the first peg's colour. Its
    // position follows separately because it is a float.
    for (std::uint32_t v : {0x112233u, 0x000000u, 0xFFFFFFu, 1u, 0xFFFFFFFFu, 4u, 2u, 0x0000FFu}) Put32(expected, v);
    std::uint32_t f;
    // Copies the float's bit pattern; a conversion to integer would turn 0.25 into 0.
    std::memcpy(&f, &g.pegs[0].position, 4);
    Put32(expected, f);
    Put32(expected, 0x00FF00u);
    std::memcpy(&f, &g.pegs[1].position, 4);
    Put32(expected, f);
    EXPECT_EQ(out, expected);

    // Reading resizes the peg list, gives every peg a fresh id and keeps the
    // fixed pegs' positions.
    utGradient back;
    // Starting with five pegs shows that reading shrinks the list to the stored two rather than
    // appending. The altered end position shows that the archive carries none for the fixed pegs,
    // since 0.5 survives the read.
    back.pegs.resize(5);
    back.endPeg.position = 0.5f;
    arArchive in{std::span<const std::uint8_t>(out)};
    back.Serialize(in);
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(back.pegs.size(), 2u);
    EXPECT_EQ(back.pegs[1].colour, 0x00FF00u);
    EXPECT_EQ(back.pegs[1].position, 0.75f);
    EXPECT_NE(back.pegs[0].id, back.pegs[1].id);
    EXPECT_NE(back.pegs[0].id, g.pegs[0].id);
    EXPECT_EQ(back.backgroundPeg.colour, 0x112233u);
    EXPECT_EQ(back.endPeg.position, 0.5f);
}

TEST(GradientTest, ReadsAsAnObjectByClassNameAndRefusesBadCounts) {
    utGradient g;
    g.pegs.emplace_back(0x123456, 0.5f);
    Bytes out;
    {
        arArchive ar(out);
        ar.WriteObject(&g);
    }
    arArchive in{std::span<const std::uint8_t>(out)};
    auto back = in.ReadObjectAs<utGradient>();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pegs.size(), 1u);
    EXPECT_EQ(back->pegs[0].colour, 0x123456u);

    for (std::uint32_t count : {0xFFFFFFFFu, 1000000u}) {
        Bytes bad;
        // Six zero fields stand before the peg count, so the reader meets the bad count exactly
        // where it expects one. Both counts promise far more pegs than the four bytes that follow,
        // and the read must end in an exception.
        for (int i = 0; i < 6; ++i) Put32(bad, 0);
        Put32(bad, count);
        Put32(bad, 0);  // a single peg's colour, no more
        utGradient r;
        arArchive ar{std::span<const std::uint8_t>(bad)};
        EXPECT_THROW(r.Serialize(ar), arException) << count;
    }
}

TEST(GradientTest, ScaleColour) {
    struct Case {
        std::uint32_t colour;
        double factor;
        bool keepHue;
        std::uint32_t expected;
    } cases[] = {
        {0x00408000, 3.0, true, 0x007FFF00},   // green 255, blue 127
        {0x00408000, 3.0, false, 0x00C0FF00},  // green 255, blue 192
        {0x00ABCDEF, 1.0, true, 0x00ABCDEF},
        {0x00ABCDEF, 1.0, false, 0x00ABCDEF},
        {0x00808080, 0.5, false, 0x00404040},
        {0x00010203, 0.5, false, 0x00000101},  // truncated
        {0x00FF0000, 1e300, true, 0x00FF0000}, // huge factors stay exact
        {0x00102030, -2.0, false, 0},
    };
    // Channels are scaled one by one and limited to 255. For 0x408000 times 3, green 128 would
    // become 384 and blue 64 would become 192. Without keepHue green alone is cut to 255; with it
    // the factor drops to 255/128 for both, so blue ends at 127.5, truncated to 127. A negative
    // factor gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(ScaleColour(c.colour, c.factor, c.keepHue), c.expected)
            << std::hex << c.colour << " x " << c.factor << (c.keepHue ? " keep hue" : "");
}

}  // namespace unity_utGradientTest
