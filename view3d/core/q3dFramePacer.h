#pragma once
// When a frame drawn outside a paint (the simulation's live updates: the cut
// material, the tool outline) is put on the screen. The live drawing goes on at
// its own pace; the screen gets it at most once per kPresentIntervalMs, so an
// animation runs at a steady 25 frames a second whatever the drawing rate, and
// the cost of putting a frame on the screen is not paid for every small change.
//
//     if (pacer.Due(now)) { pacer.Presented(now); Show(); }
//
// Times are milliseconds of a wrapping 32-bit clock (mcToolpathProgressMonitor::Now).
#include <cstdint>

// 25 frames a second.
inline constexpr std::int32_t kPresentIntervalMs = 40;

class q3dFramePacer {
public:
    // The first frame is always due; later ones once the interval has passed.
    bool Due(std::int32_t now) const {
        return !any_ || static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                  static_cast<std::uint32_t>(last_)) >= kPresentIntervalMs;
    }
    void Presented(std::int32_t now) {
        any_ = true;
        last_ = now;
    }

private:
    bool any_ = false;
    std::int32_t last_ = 0;
};
