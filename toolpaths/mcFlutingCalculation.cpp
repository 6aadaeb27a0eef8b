#include "mcFlutingCalculation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mcOperationParameterData.h"
#include "mcStraightRunReducer.h"
#include "vdContour.h"
#include "vdContourCarriage.h"
#include "vdContourDerived.h"
#include "vdContourGroup.h"
#include "vdContourTransform.h"
#include "vdSpan.h"

namespace {

// The profile runs over this many units along x, whatever the ramp's length:
// the carriages walk it in the same number of steps as the vector.
constexpr double kProfileLength = 100.0;
// Samples along a vector are 10 x the units tolerance apart, the flute is
// simplified within 50 x it, and a vector shorter than that is a plunge.
constexpr double kSampleStepTols = 10.0;
constexpr double kSimplifyTols = 50.0;
// Sample caps: a straight vector needs only enough samples to carry a curved
// profile, any other as many as a long curve needs.
constexpr int kMaxSamples = 1000;
constexpr int kMaxSamplesOnLine = 50;
constexpr int kMinSamples = 10;
// A pass deeper than the rest of the flute by more than this share of a
// stepdown gets a pass of its own.
constexpr double kExtraPassShare = 0.05;

int SampleCount(double length, double tol, int cap) {
    const double k = std::floor(length / (kSampleStepTols * tol));
    return static_cast<int>(std::clamp(k, static_cast<double>(kMinSamples), static_cast<double>(cap)));
}

int SampleCap(const vdContour& vector) {
    const vdSpan* first = vector.GetFirstSpan();
    return vector.Count() == 1 && first && first->IsLineType() ? kMaxSamplesOnLine : kMaxSamples;
}

// A carriage pair walking the vector and the profile in step, collecting the
// flute's points from the vector's start at Z 0.
struct FluteWalk {
    const vdContour& vector;
    const vdContour& profile;
    vdContourCarriage onVector{0, 0.0};
    vdContourCarriage onProfile{0, 0.0};
    double profileLength;
    int cap;      // the sample cap of this vector
    int samples;  // the ramp's samples over the vector's length
    std::vector<gePoint3> points;

    FluteWalk(const vdContour& v, const vdContour& p, double vectorLength, double tol)
        : vector(v), profile(p), profileLength(p.Length()), cap(SampleCap(v)),
          samples(SampleCount(vectorLength, tol, cap)) {
        const gePoint3& s = v.StartPoint3D();
        points.push_back({s.x, s.y, 0.0});
    }

    // k steps of `along` on the vector and `profileStep` on the profile, each
    // point at the vector's XY and the profile's depth (or `flatZ` when the
    // profile stays).
    bool Walk(int k, double along, double profileStep, bool flat, double flatZ) {
        for (int i = 0; i < k; ++i) {
            if (!onVector.Move(&vector, along)) return false;
            if (!flat && !onProfile.Move(&profile, profileStep)) return false;
            const gePoint2 xy = onVector.Position(&vector);
            const double z = flat ? flatZ : onProfile.Position(&profile).y;
            if (xy.IsInvalid()) return false;
            points.push_back({xy.x, xy.y, z});
        }
        return true;
    }
    // The flat at `depth` over `length` of the vector, when there is any.
    bool Flat(double length, double depth, double tol) {
        if (!(length > 0.0)) return true;
        const int m = SampleCount(length, tol, cap);
        return Walk(m, length / m, 0.0, true, depth);
    }
};

std::unique_ptr<vdContour> PolylineThrough(const std::vector<gePoint3>& points, double tolerance) {
    auto c = std::make_unique<vdContour>(tolerance);
    if (points.empty() || !c->AppendPoint(points.front())) return nullptr;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!c->LineTo(points[i])) return nullptr;
    return c;
}

std::unique_ptr<vdContour> Plunge(const vdContour& vector, double cutDepth) {
    const gePoint3& s = vector.StartPoint3D();
    auto c = std::make_unique<vdContour>(vector.Tolerance());
    if (!c->AppendPoint(gePoint3{s.x, s.y, -std::fabs(cutDepth)})) return nullptr;
    return c;
}

// The points as lines through the collinear point reducer: each run that ends
// adds one line to its last point. A point that ends a run starts the next one
// after that joint, so no sample of a bend is lost.
std::unique_ptr<vdContour> ReducedPolyline(const std::vector<gePoint3>& points, double tol) {
    if (points.empty()) return nullptr;
    auto c = std::make_unique<vdContour>(tol);
    if (!c->AppendPoint(points.front())) return nullptr;
    StraightRunReducer reducer(kSimplifyTols * tol);
    reducer.AddPoint(points.front());
    gePoint3 s, e;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (reducer.AddPoint(points[i])) continue;
        if (!reducer.TakeRun(s, e) || !c->LineTo(e)) return nullptr;
        reducer.AddPoint(points[i]);
    }
    if (reducer.Count() >= 2) {
        if (!reducer.TakeRun(s, e) || !c->LineTo(e)) return nullptr;
    }
    return c;
}

}  // namespace

int FlutePassCount(double cutDepth, double stepdown) {
    if (!std::isfinite(cutDepth) || !std::isfinite(stepdown)) return 0;
    const double d = std::fabs(cutDepth);
    if (stepdown <= 0.0) return 1;
    const double whole = std::floor(d / stepdown);
    if (!(whole <= kMaxFlutePasses)) return 0;
    int n = static_cast<int>(whole);
    if (d - stepdown * n > stepdown * kExtraPassShare) ++n;
    if (n > kMaxFlutePasses) return 0;
    return std::max(n, 1);
}

std::unique_ptr<vdContour> MakeRampProfile(const mcFlutingParameterData& params, double tol) {
    const double d = std::fabs(params.CutDepth);
    vdContour curve(tol);
    const gePoint2 start{0.0, 0.0}, end{kProfileLength, -d};
    const bool made = params.RampType == 0
                          ? curve.AppendLine(start, end)
                          : curve.AppendBezier(start, end, {kProfileLength * 0.125, -d * 0.25},
                                               {kProfileLength * 0.5, -d});
    if (!made) return nullptr;
    return CreatePolygonizedCopy(curve, tol, 0.0);
}

std::unique_ptr<vdContour> MakeRampedFlute(const vdContour& profile, const vdContour& vector, double rampLength,
                                           double vectorLength, double cutDepth, double tol) {
    FluteWalk walk(vector, profile, vectorLength, tol);
    const int k = walk.samples;
    if (!walk.Walk(k, rampLength / k, walk.profileLength / k, false, 0.0)) return nullptr;
    if (!walk.Flat(vectorLength - rampLength, -std::fabs(cutDepth), tol)) return nullptr;
    std::unique_ptr<vdContour> path = PolylineThrough(walk.points, vector.Tolerance());
    return path ? CreateTolerancedCopy(*path, kSimplifyTols * tol) : nullptr;
}

std::unique_ptr<vdContour> MakeDoubleRampFlute(const vdContour& profile, const vdContour& vector,
                                               double rampLength, double vectorLength, double cutDepth, double tol) {
    FluteWalk walk(vector, profile, vectorLength, tol);
    const int k = walk.samples;
    const double c = std::min(vectorLength / 2, rampLength);
    const double profileStep = walk.profileLength / k;
    if (!walk.Walk(k, c / k, profileStep, false, 0.0)) return nullptr;
    if (!walk.Flat(vectorLength - 2 * c, -std::fabs(cutDepth), tol)) return nullptr;
    if (!walk.Walk(k, c / k, -profileStep, false, 0.0)) return nullptr;
    return ReducedPolyline(walk.points, tol);
}

std::unique_ptr<vdContour> MakeFluteContour(const vdContour* vector, const mcFlutingParameterData& params,
                                            int passes, const vdContour& profile, vdContourGroup* preview,
                                            double tol) {
    if (!vector || vector->IsEmpty()) return nullptr;
    std::unique_ptr<vdContour> flute;
    if (vector->IsSinglePoint() || vector->Length() < kSimplifyTols * tol) {
        flute = Plunge(*vector, params.CutDepth);
    } else {
        const std::unique_ptr<vdContour> flat = CreatePolygonizedCopy(*vector, tol, 0.0);
        if (!flat || flat->IsEmpty()) return nullptr;
        const double length = flat->Length();
        switch (params.FluteType) {
        case 0:
            flute = MakeRampedFlute(profile, *vector, length, length, params.CutDepth, tol);
            break;
        case 1: {
            const double r = params.UseRampRatio ? length * params.RampRatio : params.RampLength;
            flute = MakeRampedFlute(profile, *vector, std::min(length, r), length, params.CutDepth, tol);
            break;
        }
        case 2: {
            const double r = params.UseRampRatio ? length * params.RampRatio * 0.5 : params.RampLength;
            flute = MakeDoubleRampFlute(profile, *vector, std::min(length, r), length, params.CutDepth, tol);
            break;
        }
        default:
            return nullptr;
        }
    }
    if (!flute) return nullptr;
    if (preview) {
        if (std::unique_ptr<vdContour> copy = flute->Clone()) preview->AddTail(std::move(copy));
    }
    if (passes < 2) return flute;
    return RepeatFluteInPasses(std::move(flute), passes);
}

std::unique_ptr<vdContour> RepeatFluteInPasses(std::unique_ptr<vdContour> flute, int passes) {
    if (!flute || passes < 2) return flute;
    std::vector<std::unique_ptr<vdContour>> list;
    for (int j = 1; j < passes; ++j) {
        std::unique_ptr<vdContour> pass = flute->Clone();
        if (!pass) return flute;
        ScaleZ(*pass, static_cast<double>(j) / passes);
        list.push_back(std::move(pass));
    }
    list.push_back(std::move(flute));
    // The last pass keeps its direction; counting back, every second one turns.
    for (int i = passes - 2; i >= 0; i -= 2) list[i]->Reverse();

    std::unique_ptr<vdContour> path = std::move(list.front());
    for (std::size_t i = 1; i < list.size(); ++i) {
        const gePoint3 next = list[i]->StartPoint3D();
        if (!path->EndPoint3D().IsCoincident(next, path->Tolerance()))
            path->LineTo(next, kFlutePassJoinAttribute);
        if (list[i]->IsSinglePoint()) continue;  // a plunge pass: the join reached it
        if (!path->AppendContour(std::move(list[i]))) return nullptr;
    }
    return path;
}
