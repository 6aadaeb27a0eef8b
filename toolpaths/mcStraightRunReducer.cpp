#include "mcStraightRunReducer.h"

#include <algorithm>
#include <cmath>

namespace {

// A point this close to the run's end replaces it (model units): the samplers
// repeat a point when a carriage was clamped at a contour's end.
constexpr double kSameEndPoint = 1e-8;

double Distance(const gePoint3& a, const gePoint3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

bool Finite(const gePoint3& p) {
    return !p.IsInvalid() && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

StraightRunReducer::StraightRunReducer(double tolerance) : tolerance_(tolerance), band_(tolerance) {
    start_.SetInvalid();
    end_.SetInvalid();
}

void StraightRunReducer::Reset() {
    start_.SetInvalid();
    end_.SetInvalid();
    count_ = 0;
    band_ = tolerance_;
}

bool StraightRunReducer::AddPoint(const gePoint3& p) {
    if (!Finite(p)) return false;
    if (count_ == 0) {
        start_ = p;
        count_ = 1;
        return true;
    }
    if (count_ == 1) {
        if (Distance(p, start_) <= tolerance_) return true;
        end_ = p;
        count_ = 2;
        return true;
    }
    if (Distance(p, end_) <= kSameEndPoint) {
        end_ = p;
        return true;
    }
    const gePoint3 ps{p.x - start_.x, p.y - start_.y, p.z - start_.z};
    const gePoint3 pe{p.x - end_.x, p.y - end_.y, p.z - end_.z};
    if (ps.x * pe.x + ps.y * pe.y + ps.z * pe.z < 0) return false;  // back between start and end

    // F, the foot of P on the line through S and E.
    const gePoint3 dir{end_.x - start_.x, end_.y - start_.y, end_.z - start_.z};
    const double dirSq = dir.x * dir.x + dir.y * dir.y + dir.z * dir.z;
    if (dirSq == 0.0) return false;  // exact: S and E coincide, no line
    const double t = (ps.x * dir.x + ps.y * dir.y + ps.z * dir.z) / dirSq;
    const gePoint3 foot{start_.x + t * dir.x, start_.y + t * dir.y, start_.z + t * dir.z};
    const double d = Distance(p, foot);
    const double a = Distance(p, start_);
    const double b = Distance(foot, start_);
    if (std::atan2(d, b) > std::atan2(band_, a)) return false;
    // The cone narrows so that every later point stays within the band of all
    // points accepted so far.
    band_ = std::min(band_ / a * b - d, tolerance_);
    end_ = p;
    ++count_;
    return true;
}

bool StraightRunReducer::TakeRun(gePoint3& start, gePoint3& end) {
    if (count_ < 2) {
        start.SetInvalid();
        end.SetInvalid();
        return false;
    }
    start = start_;
    end = end_;
    Reset();
    AddPoint(end);
    return true;
}
