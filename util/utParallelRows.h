#pragma once
// The row-parallel loop of the height-field and picture operations.
//
// A body runs once for every row 0 .. rows - 1 on as many threads as processors
// (or the count set for tests). Rows write disjoint cells, so the loop takes no
// locks; what a body sums it keeps per thread (the thread number it is given runs
// 0 .. utParallelThreadCount() - 1) and the caller merges after the loop.
//
//     std::vector<double> sums(utParallelThreadCount());
//     utParallelRows(rows, [&](std::int32_t row, std::int32_t thread) { sums[thread] += Row(row); });
//
// Schedules: Dynamic hands out one row at a time to whichever thread is free;
// Static gives every thread one contiguous band of rows (thread t the t-th band),
// for loops whose rows differ little in cost.
//
// Progress: only the calling thread (thread 0) touches the progress object; it
// reports the percentage of rows done after each of its rows. When the progress
// answers cancel, no thread starts another row and the loop answers false. An
// exception thrown by the body on any thread stops the other threads from starting
// rows and is rethrown on the caller once every thread has finished. A loop
// started inside a row runs on that row's thread alone.
//
// Threads: the workers are kept between loops and serve one loop at a time (a
// loop started on another thread meanwhile starts threads of its own). A share
// no worker has taken when the caller is done with its own runs on the caller,
// so a loop never waits for a worker that has not started.
#include <cstdint>
#include <type_traits>

class utProgressBar;

enum class utRowSchedule { Dynamic, Static };

// Threads the loop uses: the value set by utSetParallelThreadCount, else the
// processor count (1 to 64).
std::int32_t utParallelThreadCount();
// Sets the thread count of every later loop; 0 goes back to the processor count.
// Process-wide; for tests and benchmarks.
void utSetParallelThreadCount(std::int32_t threads);

// Sets the thread count for one scope (tests, benchmarks) and restores the default.
class utScopedParallelThreads {
public:
    explicit utScopedParallelThreads(std::int32_t threads) { utSetParallelThreadCount(threads); }
    ~utScopedParallelThreads() { utSetParallelThreadCount(0); }
    utScopedParallelThreads(const utScopedParallelThreads&) = delete;
    utScopedParallelThreads& operator=(const utScopedParallelThreads&) = delete;
};

namespace ut_detail {
using RowBody = void (*)(void* context, std::int32_t row, std::int32_t thread);
bool RunParallelRows(std::int32_t rows, RowBody body, void* context, utProgressBar* progress, utRowSchedule schedule);
}  // namespace ut_detail

// Runs body(row, thread) for every row; false when the progress cancelled.
template <class Body>
bool utParallelRows(std::int32_t rows, Body&& body, utProgressBar* progress = nullptr,
                    utRowSchedule schedule = utRowSchedule::Dynamic)
{
    using B = std::remove_reference_t<Body>;
    return ut_detail::RunParallelRows(
        rows, [](void* context, std::int32_t row, std::int32_t thread) { (*static_cast<B*>(context))(row, thread); },
        const_cast<void*>(static_cast<const void*>(&body)), progress, schedule);
}
