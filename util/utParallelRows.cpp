#include "utParallelRows.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "utProgressBar.h"

namespace {

std::atomic<std::int32_t> g_threadOverride{0};
// True on a thread running a loop's rows: a loop inside a row runs on that thread
// alone instead of starting threads of its own for every row.
thread_local bool t_inLoop = false;

}  // namespace

std::int32_t utParallelThreadCount()
{
    const std::int32_t set = g_threadOverride.load(std::memory_order_relaxed);
    if (set > 0) return set;
    return static_cast<std::int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
}

void utSetParallelThreadCount(std::int32_t threads) { g_threadOverride.store(std::clamp(threads, 0, 64)); }

bool ut_detail::RunParallelRows(std::int32_t rows, RowBody body, void* context, utProgressBar* progress,
                                utRowSchedule schedule)
{
    if (rows <= 0) return true;
    const std::int32_t threads = t_inLoop ? 1 : std::min(utParallelThreadCount(), rows);

    std::atomic<std::int32_t> next{0};  // dynamic: the next row to hand out
    std::atomic<std::int32_t> done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;  // taken only when a body throws

    auto runRow = [&](std::int32_t row, std::int32_t thread) {
        try {
            body(context, row, thread);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            stop.store(true);
        }
        done.fetch_add(1, std::memory_order_relaxed);
    };
    // The calling thread reports; a cancel stops every thread before its next row.
    // Only a changed percentage is reported, so a loop of many short rows does not
    // pump the user interface once a row.
    int reported = -1;
    auto report = [&](std::int32_t thread) {
        if (thread != 0 || !progress || stop.load(std::memory_order_relaxed)) return;
        const auto percent = static_cast<int>(100LL * done.load(std::memory_order_relaxed) / rows);
        if (percent == reported) return;
        reported = percent;
        if (!progress->SetPercent(percent) || progress->IsCancelled()) stop.store(true);
    };
    auto work = [&](std::int32_t thread) {
        const bool outer = t_inLoop;
        t_inLoop = true;
        struct Restore {
            bool value;
            ~Restore() { t_inLoop = value; }
        } restore{outer};
        if (schedule == utRowSchedule::Static) {
            const std::int32_t first = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * thread / threads);
            const std::int32_t last = static_cast<std::int32_t>(static_cast<std::int64_t>(rows) * (thread + 1) / threads);
            for (std::int32_t row = first; row < last && !stop.load(std::memory_order_relaxed); ++row) {
                runRow(row, thread);
                report(thread);
            }
            return;
        }
        while (!stop.load(std::memory_order_relaxed)) {
            const std::int32_t row = next.fetch_add(1, std::memory_order_relaxed);
            if (row >= rows) break;
            runRow(row, thread);
            report(thread);
        }
    };

    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(threads));
    std::int32_t started = 1;
    try {
        for (; started < threads; ++started) workers.emplace_back(work, started);
    } catch (const std::system_error&) {
        // No more threads to be had: the calling thread takes the shares left over.
    }
    work(0);
    for (std::int32_t thread = started; thread < threads; ++thread) work(thread);
    for (std::thread& worker : workers) worker.join();

    if (failure) std::rethrow_exception(failure);
    if (stop.load()) return false;
    if (progress && reported != 100) progress->SetPercent(100);
    return true;
}
