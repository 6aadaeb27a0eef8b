#include "utPerfTimer.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

std::int64_t MonotonicNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<utPerfTimer::CounterFunction> counterFunction{&MonotonicNanoseconds};
constexpr std::int64_t kFrequency = 1000000000;  // the counter counts nanoseconds
// What one start and stop costs, as a negative tick value (0 when it costs nothing
// measurable).
std::atomic<std::int64_t> calibration{0};
std::atomic<bool> calibrated{false};
std::mutex calibrationMutex;

std::int64_t ReadCounter() { return counterFunction.load()(); }

}  // namespace

void utPerfTimer::Start(bool run) {
    if (!calibrated.load(std::memory_order_acquire)) {
        std::lock_guard lock(calibrationMutex);
        if (!calibrated.load(std::memory_order_relaxed)) {
            // Stop subtracts the calibration, so it must be 0 while it is measured.
            calibration.store(0);
            utPerfTimer probe;
            probe.Continue(true);
            probe.Stop();
            calibration.store(probe.ticks);
            calibrated.store(true, std::memory_order_release);
        }
    }
    Lock();
    ticks = 0;
    Unlock();
    if (run) Continue(true);
}

void utPerfTimer::Continue(bool restart) {
    const std::int64_t now = ReadCounter();
    Lock();
    // A stopped timer holds minus its accumulated ticks: moving the start back by
    // that much makes it run on from there.
    ticks = (!restart && ticks < 0) ? now + ticks : now;
    Unlock();
}

void utPerfTimer::Stop() {
    const std::int64_t now = ReadCounter();
    Lock();
    if (ticks > 0) {
        const std::int64_t elapsed = ticks - now;  // minus the elapsed ticks
        const std::int64_t cost = calibration.load();
        ticks = elapsed < cost ? elapsed - cost : 0;
    }
    Unlock();
}

double utPerfTimer::GetElapsedSeconds() const {
    Lock();
    utPerfTimer copy(*this);
    Unlock();
    copy.Stop();
    return -static_cast<double>(copy.ticks) / static_cast<double>(kFrequency);
}

std::int64_t utPerfTimer::GetFrequency() { return kFrequency; }

void utPerfTimer::SetCounterForTests(CounterFunction counter) {
    std::lock_guard lock(calibrationMutex);
    counterFunction.store(counter ? counter : &MonotonicNanoseconds);
    calibration.store(0);
    calibrated.store(false);
}
