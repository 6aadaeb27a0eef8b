/*
 * Builds a palette by sorting colours into an octree whose leaves hold running sums of pixels and
 * channels. Bitmap pixels are decoded and fed one at a time to AddColour, which descends or grows
 * the tree and then calls ReduceTree until the leaf count is back within the limit. CreateNode and
 * ReduceTree share the per-level lists of interior nodes and the leaf count, so both must be kept
 * in step with the tree. FillPalette only reads the tree, so it can be called between additions.
 */
#include "utCQuantizer.h"

#include <algorithm>
#include <cstring>

namespace {

// Assembles a little-endian value byte by byte, so neither the alignment of p nor the host's byte
// order matters.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

}  // namespace

// A request for 4 colours still builds up to 16 leaves; outputColours_ keeps the 4 for FillPalette
// to merge down to.
utCQuantizer::utCQuantizer(int requestedColours, int colourBits)
    : maxColours_(std::max(16, requestedColours)),
      outputColours_(requestedColours),
      colourBits_(colourBits >= 0 && colourBits <= 7 ? colourBits : 8) {}

utCQuantizer::~utCQuantizer() = default;

utCQuantizer::Node* utCQuantizer::CreateNode(int level) {
    auto* n = new Node;
    // Leaves exist from the start only at full depth and never enter a reducible list. Interior
    // nodes go to the head of their level's list.
    if (level == colourBits_) {
        n->isLeaf = true;
        ++leafCount_;
    } else {
        n->nextReducible = reducible_[level];
        reducible_[level] = n;
    }
    return n;
}

void utCQuantizer::AddColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    if (!root_) root_.reset(CreateNode(0));
    Node* node = root_.get();
    for (int level = 0;; ++level) {
        // A leaf may sit above full depth after a merge; the descent stops there, so a merged
        // branch never grows again.
        if (node->isLeaf) {
            ++node->pixelCount;
            node->redSum += red;
            node->greenSum += green;
            node->blueSum += blue;
            node->alphaSum += alpha;
            break;
        }
        const int mask = 0x80 >> level;
        const int shift = 7 - level;
        // One bit of each channel picks the child, red highest. For red 200, green 100, blue 50,
        // level 0 gives bits 1, 0, 0 and child 4; level 1 gives 1, 1, 0 and child 6.
        const int index = (((red & mask) >> shift) << 2) | (((green & mask) >> shift) << 1) | ((blue & mask) >> shift);
        if (!node->child[index]) node->child[index].reset(CreateNode(level + 1));
        node = node->child[index].get();
    }
    // A node with one child merges without lowering the count: go on until the
    // count is within the limit or nothing is left to merge.
    while (leafCount_ > maxColours_ && ReduceTree()) {
    }
}

bool utCQuantizer::ReduceTree() {
    // With a depth of 0 the root is itself a leaf and level starts at -1, which the test after the
    // loop must catch before indexing.
    int level = colourBits_ - 1;
    while (level > 0 && !reducible_[level]) --level;
    if (level < 0 || !reducible_[level]) return false;
    // No deeper level has interior nodes, so all children here are leaves. They can be summed and
    // freed without leaving a dangling pointer in any list.
    Node* node = reducible_[level];
    reducible_[level] = node->nextReducible;
    node->nextReducible = nullptr;
    int children = 0;
    for (auto& c : node->child) {
        if (!c) continue;
        node->pixelCount += c->pixelCount;
        node->redSum += c->redSum;
        node->greenSum += c->greenSum;
        node->blueSum += c->blueSum;
        node->alphaSum += c->alphaSum;
        c.reset();
        ++children;
    }
    node->isLeaf = true;
    // The children vanish and this node becomes a leaf: three children lower the count by 2, a
    // single child by 0.
    leafCount_ -= children - 1;
    return true;
}

// All checks come before the first AddColour, so a refused bitmap leaves the tree as it was.
bool utCQuantizer::AddImageColours(std::span<const std::uint8_t> dib) {
    // BITMAPINFOHEADER: size, width, height, planes and bit count, compression,
    // image size, two resolutions, colours used, colours important.
    constexpr std::size_t kInfoHeader = 40;
    if (dib.size() < kInfoHeader) return false;
    const std::uint32_t headerSize = U32(&dib[0]);
    const std::int32_t width = static_cast<std::int32_t>(U32(&dib[4]));
    const std::int32_t rawHeight = static_cast<std::int32_t>(U32(&dib[8]));
    // The 32-bit word at offset 12 holds the planes in its low half and the bit count in its high
    // half.
    const unsigned bits = U32(&dib[12]) >> 16;
    const std::uint32_t compression = U32(&dib[16]);
    std::uint32_t paletteEntries = U32(&dib[32]);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
    if (compression != 0) return false;  // run-length and other packings are not pixel rows
    if (headerSize < kInfoHeader || headerSize > dib.size()) return false;
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return false;
    // Rows go bottom up for a positive height and top down for a negative one;
    // the order does not matter for counting colours.
    const std::uint64_t height = static_cast<std::uint64_t>(rawHeight < 0 ? -std::int64_t{rawHeight} : rawHeight);
    // An indexed bitmap that states no count uses a full palette.
    if (bits <= 8 && paletteEntries == 0) paletteEntries = 1u << bits;
    // Cannot wrap, because headerSize was checked against the size above.
    std::size_t left = dib.size() - headerSize;
    // Dividing what is left, rather than multiplying the stated count, keeps a huge count from
    // overflowing the test.
    if (paletteEntries > left / 4) return false;
    const std::uint8_t* palette = dib.data() + headerSize;
    left -= std::size_t{paletteEntries} * 4;
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which round up to
    // 16 bytes.
    const std::uint64_t rowBytes = (std::uint64_t{static_cast<std::uint32_t>(width)} * bits + 31) / 32 * 4;
    // The same division form avoids overflow in rowBytes * height, and once it holds every row
    // read below lies inside the data.
    if (rowBytes > left / height) return false;
    const std::uint8_t* rows = palette + std::size_t{paletteEntries} * 4;

    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows + y * rowBytes;
        for (std::int32_t x = 0; x < width; ++x) {
            if (bits == 24) {
                const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
                AddColour(p[2], p[1], p[0], 0);
                continue;
            }
            unsigned index;
            // Packed pixels run from the high bits down: with 1 bit per pixel, x = 10 reads bit 5
            // of byte 1.
            if (bits == 8)
                index = row[x];
            else if (bits == 4)
                index = (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
            else
                index = (row[x / 8] >> (7 - x % 8)) & 1;
            if (index < paletteEntries) {
                const std::uint8_t* q = palette + 4 * std::size_t{index};
                AddColour(q[2], q[1], q[0], q[3]);
            } else {
                AddColour(0, 0, 0, 0);
            }
        }
    }
    return true;
}

void utCQuantizer::CollectLeaves(const Node* node, std::vector<Leaf>& out) const {
    if (!node) return;
    if (node->isLeaf) {
        const std::uint64_t n = node->pixelCount ? node->pixelCount : 1;
        Leaf leaf;
        leaf.colour.red = static_cast<std::uint8_t>(node->redSum / n);
        leaf.colour.green = static_cast<std::uint8_t>(node->greenSum / n);
        leaf.colour.blue = static_cast<std::uint8_t>(node->blueSum / n);
        leaf.colour.reserved = static_cast<std::uint8_t>(node->alphaSum / n);
        leaf.pixels = node->pixelCount;
        out.push_back(leaf);
        return;
    }
    // Children are visited in index order, so leaves close together in the list tend to share a
    // branch and have similar colours. FillPalette relies on this when it groups neighbours.
    for (const auto& c : node->child) CollectLeaves(c.get(), out);
}

int utCQuantizer::FillPalette(std::span<utRGBQuad> palette) const {
    std::vector<Leaf> leaves;
    leaves.reserve(static_cast<std::size_t>(leafCount_));
    CollectLeaves(root_.get(), leaves);
    const std::size_t room = palette.size();
    const int outputs = outputColours_ > 0 ? outputColours_ : 0;
    if (outputColours_ >= 16 || leaves.size() <= static_cast<std::size_t>(outputs)) {
        const std::size_t n = std::min(leaves.size(), room);
        for (std::size_t i = 0; i < n; ++i) palette[i] = leaves[i].colour;
        return static_cast<int>(n);
    }
    // Fewer than 16 wanted: neighbouring leaves, in tree order, share one entry,
    // weighted by how many pixels each stands for.
    const std::size_t total = leaves.size();
    const std::size_t n = std::min(static_cast<std::size_t>(outputs), room);
    for (std::size_t j = 0; j < n; ++j) {
        // Ten leaves into 4 entries gives bounds 0, 2, 5, 7, 10. There are more leaves than
        // outputs here, so no group is empty. Dividing by outputs rather than n means a short span
        // receives the first groups unchanged, not coarser ones.
        const std::size_t from = j * total / static_cast<std::size_t>(outputs);
        const std::size_t to = (j + 1) * total / static_cast<std::size_t>(outputs);
        std::uint64_t r = 0, g = 0, b = 0, a = 0, count = 0;
        for (std::size_t k = from; k < to; ++k) {
            const Leaf& l = leaves[k];
            r += l.colour.red * l.pixels;
            g += l.colour.green * l.pixels;
            b += l.colour.blue * l.pixels;
            a += l.colour.reserved * l.pixels;
            count += l.pixels;
        }
        utRGBQuad q;
        if (count) {
            q.red = static_cast<std::uint8_t>(r / count);
            q.green = static_cast<std::uint8_t>(g / count);
            q.blue = static_cast<std::uint8_t>(b / count);
            q.reserved = static_cast<std::uint8_t>(a / count);
        }
        palette[j] = q;
    }
    return static_cast<int>(n);
}
