#pragma once
// A small stopwatch over the system's monotonic clock, for timing calculations
// (the Voronoi engine's time limit, for one).
//
//     utPerfTimer timer;
//     timer.Start(true);
//     ... work ...
//     double seconds = timer.GetElapsedSeconds();   // the timer runs on
//
// The tick value holds, while the timer runs, the counter value of its (adjusted)
// start; while it is stopped, minus the elapsed ticks so far (0 after a reset).
// Continue(false) after Stop therefore runs on from the accumulated time.
//
// The first Start in the process measures what one start and stop costs and
// subtracts that from every interval, so that timing an empty stretch gives 0.
// Lock and Unlock bracket every change of the tick value; they do nothing here and
// let a derived timer that is shared between threads guard it.
#include <cstdint>

class utPerfTimer {
public:
    utPerfTimer() = default;
    virtual ~utPerfTimer() = default;
    utPerfTimer(const utPerfTimer& other) : ticks(other.ticks) {}
    utPerfTimer& operator=(const utPerfTimer& other) {
        ticks = other.ticks;
        return *this;
    }

    virtual void Lock() const {}
    virtual void Unlock() const {}

    // Resets the timer to 0 and starts it when `run` is true. The first call in the
    // process also calibrates.
    void Start(bool run);
    // Starts the timer again: with `restart` false a stopped timer runs on from its
    // accumulated time; otherwise (or when it was running) it starts from zero.
    void Continue(bool restart);
    // Stops a running timer and keeps the elapsed ticks; a stopped timer is left as
    // it is, so a second Stop keeps the first result.
    void Stop();
    // The elapsed time in seconds, measured on a stopped copy: the timer runs on.
    double GetElapsedSeconds() const;

    // Counter ticks per second (the counter counts nanoseconds).
    static std::int64_t GetFrequency();

    // Tests: replaces the counter (nullptr puts the monotonic clock back) and clears
    // the calibration, which the next Start measures again with the new counter.
    using CounterFunction = std::int64_t (*)();
    static void SetCounterForTests(CounterFunction counter);

protected:
    std::int64_t ticks = 0;
};
