#pragma once
// Random texture strokes: short lines laid along parallel lines over a box, each
// of random length, overlap and sideways wander, for the texture toolpath.
//
// The lines are the raster pass lines over the box (BuildRasterLines) at the
// nominal spacing and angle, run in alternate directions. Along each line strokes
// follow one another: a stroke of drawn length s starts where the previous one
// started plus s minus its drawn overlap ratio times s, and each of its ends is
// moved sideways by its own drawn spacing, to a random side. Every draw comes from
// the program's random generator (utRand), so utSeedRandom makes a texture repeat.
#include <memory>
#include <vector>

#include "geBox.h"
#include "utRandomValue.h"

class vdContourGroup;
class vrRasterLineData;

class vrRandomStrokes {
public:
    // Builds the strokes at once. Nothing is made for an invalid box or when the
    // nominal stroke length, spacing or overlap is not positive. Each stroke is a
    // contour of one line (id -1, tolerance 0.001 in a millimetre job, 0.00004 in
    // an inch job).
    vrRandomStrokes(const geBox2& box, const utRandomValue& strokeLength, const utRandomValue& spacing,
                    const utRandomValue& overlap, const utRandomValue& angle);
    ~vrRandomStrokes();
    vrRandomStrokes(const vrRandomStrokes&) = delete;
    vrRandomStrokes& operator=(const vrRandomStrokes&) = delete;

    // Hands the strokes over (null when none were made); the object keeps null.
    std::unique_ptr<vdContourGroup> TakeResult();

    // Strokes advance along a line by at least this share of the nominal stroke
    // length, and a texture holds at most kMaxStrokes strokes (else none): an
    // overlap ratio of 1 or more, or a stroke length drawn as 0, would otherwise
    // never reach the end of a line.
    static constexpr double kMinAdvanceRatio = 0.001;
    static constexpr long kMaxStrokes = 2000000;

private:
    void Build();

    std::unique_ptr<vdContourGroup> result;
    std::vector<std::unique_ptr<vrRasterLineData>> lines;
    geBox2 box;
    utRandomValue strokeLength;
    utRandomValue spacing;
    utRandomValue overlap;
    utRandomValue angle;
};
