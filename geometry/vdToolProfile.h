#pragma once
// What the geometry needs to know of a cutting tool: the shape of its cutting
// profile, so that a carving path whose heights encode a width (the radius of the
// groove at each point) can be turned into the depths the tool must reach.
//
// The tools live in a higher layer than the geometry, and the geometry must not
// depend on them; the tool class implements this interface instead, and callers
// hand their tool over as a vdToolProfile.
class vdToolProfile {
public:
    virtual ~vdToolProfile() = default;

    // The height of the cutting profile above the tool's tip at the given radius,
    // in millimetres when inMM is true and in inches otherwise. A radius beyond
    // the profile gives the profile's full height. Never fails.
    virtual double GetProfileHeight(float radius, bool inMM) const = 0;
    // The radius of the tool's flat bottom in the requested units: 0 for a tool
    // that comes to a point or a ball, the tool's radius for an end mill.
    virtual double GetFlatRadius(bool inMM) const = 0;

protected:
    vdToolProfile() = default;
    vdToolProfile(const vdToolProfile&) = default;
    vdToolProfile& operator=(const vdToolProfile&) = default;
};
