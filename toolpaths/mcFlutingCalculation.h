#pragma once
// The flute geometry: each vector becomes a 3D path that follows it in plan
// while its depth follows a ramp profile, from nothing at the vector's start
// down to the cut depth (ramp over the whole length, at the start, or at both
// ends), repeated in scaled passes when the flute is deeper than a stepdown.
//
//     const int n = FlutePassCount(params.CutDepth, tool.GetStepdown(inMM));
//     auto profile = MakeRampProfile(params, tol);
//     auto flute = MakeFluteContour(&vector, params, n, *profile, previews, tol);
//
// Units: the job's. `tol` is the units tolerance (0.001 mm, 0.00004 in): the
// vectors are sampled every 10 x tol and the flutes simplified within 50 x tol.
// Depths are Z below the vector (negative); the toolpath adds the start depth.
// Failure: null (nothing half-built). User-interface thread only.
#include <memory>

class mcFlutingParameterData;
class vdContour;
class vdContourGroup;

// The span attribute of the line that joins one pass of a flute to the next.
inline constexpr int kFlutePassJoinAttribute = 16;
// Deeper flutes than this many stepdowns are refused: no machine cuts them.
inline constexpr int kMaxFlutePasses = 1000;

// The number of passes for a cut of |cutDepth| at `stepdown`: the whole
// stepdowns, one more when the rest is above 5 % of a stepdown, at least 1.
// A stepdown of 0 or less cuts in one pass; 0 (no flute) for a depth or
// stepdown that is not a finite number, or more than kMaxFlutePasses passes.
int FlutePassCount(double cutDepth, double stepdown);

// The ramp profile, x along the ramp (0 to 100) and y the depth (0 to
// -|CutDepth|): a straight line for RampType 0, else the cubic Bézier with the
// controls (12.5, -0.25 D) and (50, -D); polygonised at tol.
std::unique_ptr<vdContour> MakeRampProfile(const mcFlutingParameterData& params, double tol);

// One vector's flute, all passes joined (RepeatFluteInPasses); a vector that is
// a single point or shorter than 50 x tol gives a plunge to the cut depth at its
// start. Null for a missing or empty vector or a FluteType outside 0 to 2. With
// `preview`, a clone of one full pass is added to it.
std::unique_ptr<vdContour> MakeFluteContour(const vdContour* vector, const mcFlutingParameterData& params,
                                            int passes, const vdContour& profile, vdContourGroup* preview,
                                            double tol);

// The flute ramping down over `rampLength` along the vector (of length
// `vectorLength`), then flat at -|cutDepth| to its end; simplified within 50 x tol.
std::unique_ptr<vdContour> MakeRampedFlute(const vdContour& profile, const vdContour& vector, double rampLength,
                                           double vectorLength, double cutDepth, double tol);
// The flute ramping down over min(rampLength, half the vector), flat in the
// middle and ramping up to the vector's end; lines through StraightRunReducer.
std::unique_ptr<vdContour> MakeDoubleRampFlute(const vdContour& profile, const vdContour& vector,
                                               double rampLength, double vectorLength, double cutDepth, double tol);

// The passes j/n of the flute (j = 1 .. n - 1, Z scaled), then the flute itself;
// every second pass reversed counting back from the last, which keeps its
// direction; joined shallowest first with lines of kFlutePassJoinAttribute where
// a pass does not start where the path ends. The flute alone for n below 2 or
// when a clone fails.
std::unique_ptr<vdContour> RepeatFluteInPasses(std::unique_ptr<vdContour> flute, int passes);
