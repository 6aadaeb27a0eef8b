#pragma once
// The light with which the relief drawable shades its cells in software: ambient,
// diffuse and a half-vector specular highlight, one colour out per normal.
//
//     ReliefShadingLight light(0x7F7F7F, 0.55, 0.6, 7, 0.4, toLight, 140.0, toEye);
//     std::uint32_t c = light.ShadeColour(normal, cellColour);
//
// Colours are three bytes packed in an int; the result keeps the byte order of the
// colour it was given (the renderer uses 0x00RRGGBB, a COLORREF 0x00BBGGRR works
// the same), since every channel is shaded alike. Channels stop at 254: a highlight
// never reaches full white. Normals are expected to be unit vectors. A plain value,
// safe to use from many threads at once.
#include <cstdint>

#include "gePoint.h"

class ReliefShadingLight {
public:
    // The light direction is normalised, the eye direction kept as given; the
    // half vector is their normalised sum. The specular level is truncated to int.
    ReliefShadingLight(std::uint32_t colour, double diffuseWeight, double specularWeight, int shininess,
                       double ambientWeight, const geVector3& lightDirection, double specularLevel,
                       const geVector3& eyeDirection);

    // The light's own colour shaded for the normal.
    std::uint32_t Shade(const geVector3& normal) const;
    // The given colour shaded for the normal.
    std::uint32_t ShadeColour(const geVector3& normal, std::uint32_t colour) const;

    std::uint32_t GetColour() const { return colour_; }
    const geVector3& GetLightDirection() const { return lightDirection_; }
    const geVector3& GetHalfVector() const { return halfVector_; }

private:
    std::uint32_t colour_;
    int red_, green_, blue_;  // the light colour's bytes, low byte first
    double ambientWeight_, diffuseWeight_, specularWeight_;
    int shininess_;
    int specularLevel_;
    geVector3 lightDirection_;
    geVector3 eyeDirection_;
    geVector3 halfVector_;
};
