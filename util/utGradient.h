#pragma once
// A colour gradient as documents and settings store it, and the colour scaling
// the interface uses to brighten or darken a colour.
//
// Colours are 32-bit values with red in the low byte, then green, then blue.
// The gradient runs from its start peg (position 0) to its end peg (position 1)
// through any number of pegs between; it may carry a background colour. How
// colours are blended (interpolation method, quantization) is stored here and
// read by whoever draws the gradient.
//
// Archive form, little-endian, without a version of its own: background,
// start and end colours; use-background flag; quantization; interpolation
// method; the number of pegs; every peg as colour then float position. The
// three fixed pegs keep their positions, which are not stored.
#include <cstdint>
#include <vector>

#include "arObject.h"

class utGradientPeg : public arObject {
    AR_DECLARE_SERIAL(utGradientPeg)
public:
    utGradientPeg();
    utGradientPeg(std::uint32_t colour, float position);
    utGradientPeg(const utGradientPeg&) = default;
    utGradientPeg& operator=(const utGradientPeg&) = default;

    // Colour then position; reading takes a fresh id.
    void Serialize(arArchive& ar) override;

    std::uint32_t colour = 0;
    float position = 0.0f;
    // Tells pegs apart while a gradient is edited; taken from a process-wide
    // counter at construction and on reading, never stored.
    std::uint32_t id = 0;
};

class utGradient : public arObject {
    AR_DECLARE_SERIAL(utGradient)
public:
    utGradient();

    // Reading throws arException for a negative or impossible peg count.
    void Serialize(arArchive& ar) override;

    std::vector<utGradientPeg> pegs;
    utGradientPeg startPeg{0x000000, 0.0f};
    utGradientPeg endPeg{0xFFFFFF, 1.0f};
    utGradientPeg backgroundPeg{0x000000, 0.0f};
    std::int32_t useBackground = 0;
    std::int32_t quantization = -1;
    std::int32_t interpolationMethod = 4;
};

// Multiplies red, green and blue by `factor` and truncates each. Without keepHue
// a channel above 255 becomes 255. With keepHue, when any channel exceeds 255 all
// three are scaled down together so that the largest becomes 255 and their
// proportions stay. A negative factor gives black. The result has no bits above
// blue.
std::uint32_t ScaleColour(std::uint32_t colour, double factor, bool keepHue);
