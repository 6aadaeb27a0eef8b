/*
 * Shades one surface normal at a time into a packed colour. The constructor settles everything
 * that does not depend on the normal, namely unit light direction, half vector and weights, so
 * Shade and ShadeColour only read members. ShadeColour derives one light factor and one highlight,
 * then puts the three colour bytes through ShadeChannel alike.
 */
#include "ReliefShadingLight.h"

#include <cmath>

namespace {

geVector3 Unit(geVector3 v)
{
    const double length = v.Length();
    // A zero vector stays zero instead of becoming NaN, as happens to the half vector when light
    // and eye directions cancel out.
    if (length > 0.0) v /= length;
    return v;
}

// (ambient + diffuse) x channel + specular, rounded down, kept in 0..254.
std::uint32_t ShadeChannel(int channel, double lightFactor, double specular)
{
    constexpr double kBrightest = 254.0;  // full white is never produced
    // With factor 0.5, channel 127 and highlight 10 this is floor(73.5) = 73.
    const double value = std::floor(lightFactor * channel + specular);
    if (!(value > 0.0)) return 0;  // NaN too
    return static_cast<std::uint32_t>(value < kBrightest ? value : kBrightest);
}

// x^n for a whole n >= 0 by squaring: the renderer calls this once a pixel, and
// std::pow with a double exponent cost more than the rest of the shading.
double WholePower(double x, int n)
{
    double result = 1.0;
    // For n = 5 (binary 101) the result takes x, skips x squared, then takes x^4; n = 0 gives 1.
    for (; n > 0; n >>= 1, x *= x)
        if (n & 1) result *= x;
    return result;
}

}  // namespace

// Members initialise in declaration order: halfVector_ reads lightDirection_ and eyeDirection_, so
// it must stay declared after both.
ReliefShadingLight::ReliefShadingLight(std::uint32_t colour, double diffuseWeight, double specularWeight,
                                       int shininess, double ambientWeight, const geVector3& lightDirection,
                                       double specularLevel, const geVector3& eyeDirection)
    : colour_(colour),
      red_(static_cast<int>(colour & 0xFF)),
      green_(static_cast<int>((colour >> 8) & 0xFF)),
      blue_(static_cast<int>((colour >> 16) & 0xFF)),
      ambientWeight_(ambientWeight),
      diffuseWeight_(diffuseWeight),
      specularWeight_(specularWeight),
      shininess_(shininess),
      specularLevel_(static_cast<int>(specularLevel)),
      lightDirection_(Unit(lightDirection)),
      eyeDirection_(eyeDirection),
      halfVector_(Unit(lightDirection_ + eyeDirection))
{
}

std::uint32_t ReliefShadingLight::Shade(const geVector3& normal) const
{
    return ShadeColour(normal, colour_);
}

std::uint32_t ReliefShadingLight::ShadeColour(const geVector3& normal, std::uint32_t colour) const
{
    const double d = lightDirection_.Dot(normal);
    double diffuse = 0.0, specular = 0.0;
    // A normal turned away from the light gets the ambient part alone, with no highlight.
    if (d > 0.0) {
        diffuse = d * diffuseWeight_;
        // WholePower would return 1 for a negative exponent, so those go to std::pow.
        specular = (shininess_ >= 0 ? WholePower(std::fabs(halfVector_.Dot(normal)), shininess_)
                                      : std::pow(std::fabs(halfVector_.Dot(normal)), shininess_)) * specularWeight_ * specularLevel_;
    }
    const double factor = ambientWeight_ + diffuse;
    // Each channel is at most 254, so the shifted bytes cannot overlap; the top byte of the result
    // is 0.
    return ShadeChannel(static_cast<int>(colour & 0xFF), factor, specular) |
           ShadeChannel(static_cast<int>((colour >> 8) & 0xFF), factor, specular) << 8 |
           ShadeChannel(static_cast<int>((colour >> 16) & 0xFF), factor, specular) << 16;
}
