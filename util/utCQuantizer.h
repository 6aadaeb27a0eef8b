#pragma once
// Octree colour quantization: reduces the colours of a bitmap to a palette of
// at most a requested number of colours.
//
// Every pixel colour goes into an octree over the bits of red, green and blue,
// one level per bit from the most significant down to `colourBits` levels.
// Whenever the tree holds more leaves than allowed, the deepest node that still
// has children is merged into one leaf. The palette is the average colour of
// each leaf.
//
// Bitmaps come as packed device-independent bitmaps (a BITMAPINFOHEADER, the
// palette, then the pixel rows, bottom row first) with their length, and are
// untrusted: sizes, palette and rows are checked against the bytes present.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One palette entry, in the order bitmaps store them.
struct utRGBQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

class utCQuantizer {
public:
    // At most `requestedColours` colours in the palette; while the tree is built
    // it may hold max(16, requestedColours) leaves. `colourBits` is the depth of
    // the tree: 0 to 7 as given, 8 for anything else.
    utCQuantizer(int requestedColours, int colourBits);
    utCQuantizer(const utCQuantizer&) = delete;
    utCQuantizer& operator=(const utCQuantizer&) = delete;
    virtual ~utCQuantizer();

    // Adds every pixel of the bitmap. Bit counts 1, 4 and 8 go through the
    // palette (an index beyond it reads as black), 24 as blue, green, red. False,
    // with nothing added, for any other bit count, a compressed bitmap, or a
    // header, palette or rows that the bytes do not hold.
    bool AddImageColours(std::span<const std::uint8_t> packedBitmap);
    // Adds one colour.
    void AddColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);

    // Writes the palette into `palette` and returns how many entries it wrote
    // (never more than the span holds): with 16 or more requested colours one
    // entry per leaf; with fewer the leaves are merged into that many
    // pixel-weighted averages.
    int FillPalette(std::span<utRGBQuad> palette) const;

    // Leaves in the tree: the colours FillPalette writes with 16 or more requested.
    int GetColourCount() const { return leafCount_; }
    int GetColourBits() const { return colourBits_; }
    int GetMaxColours() const { return maxColours_; }

private:
    struct Node {
        bool isLeaf = false;
        // 64-bit, so that a large image of few colours cannot overflow a sum.
        std::uint64_t pixelCount = 0;
        std::uint64_t redSum = 0, greenSum = 0, blueSum = 0, alphaSum = 0;
        std::unique_ptr<Node> child[8];
        Node* nextReducible = nullptr;
    };
    struct Leaf {
        utRGBQuad colour;
        std::uint64_t pixels;
    };

    Node* CreateNode(int level);
    // Merges the deepest node that has children into a leaf; false when none has.
    bool ReduceTree();
    void CollectLeaves(const Node* node, std::vector<Leaf>& out) const;

    std::unique_ptr<Node> root_;
    int leafCount_ = 0;
    Node* reducible_[9] = {};
    int maxColours_;
    int outputColours_;
    int colourBits_;
};
