#include "utParallelRows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

// A share of a loop: work(context, n) runs the n-th thread's part.
struct Shares {
    void (*work)(void* context, std::int32_t thread);
    void* context;
    std::int32_t threads;
};

// Threads kept between loops. Starting fresh threads for every loop cost more
// than the short loops themselves, and on a busy machine a new thread may wait
// milliseconds before it first runs, while the loop could not end without it.
// Here a loop's shares go to the workers that are free to take one; the caller
// takes its own and then every share no worker has taken, and waits only for
// shares a worker is running. One loop at a time: a caller that finds the pool
// in use starts threads of its own. The pool is never torn down: its workers
// sleep until the process ends.
class WorkerPool {
public:
    static WorkerPool& Get()
    {
        static WorkerPool* pool = new WorkerPool;  // never deleted: see above
        return *pool;
    }

    // False, without running anything, when another loop holds the pool.
    bool Run(const Shares& shares)
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (job_) return false;
            job_ = &shares;
            nextShare_ = 1;
            while (static_cast<std::int32_t>(workers_.size()) < shares.threads - 1) {
                try {
                    workers_.emplace_back([this] { Serve(); });
                } catch (const std::system_error&) {
                    break;  // no more threads to be had: the caller takes the shares left over
                }
            }
        }
        wake_.notify_all();
        // Whatever the caller's share throws (its progress may), the workers'
        // shares use the caller's frame: they are waited for before it unwinds.
        std::exception_ptr thrown;
        try {
            shares.work(shares.context, 0);
            for (;;) {
                std::int32_t share = 0;
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    if (nextShare_ >= shares.threads) break;
                    share = nextShare_++;
                }
                shares.work(shares.context, share);
            }
        } catch (...) {
            thrown = std::current_exception();
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            nextShare_ = shares.threads;
            idle_.wait(lock, [this] { return running_ == 0; });
            job_ = nullptr;
        }
        if (thrown) std::rethrow_exception(thrown);
        return true;
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return job_ && nextShare_ < job_->threads; });
            const Shares& shares = *job_;
            const std::int32_t share = nextShare_++;
            ++running_;
            lock.unlock();
            shares.work(shares.context, share);
            lock.lock();
            if (--running_ == 0) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;   // a loop has shares to take
    std::condition_variable idle_;   // no worker runs a share
    std::vector<std::thread> workers_;
    const Shares* job_ = nullptr;    // the loop being run; null when none
    std::int32_t nextShare_ = 1;
    std::int32_t running_ = 0;
};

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
        // Workers may take every row before the caller takes one: it still asks
        // the progress once, so that a cancel is not lost.
        report(thread);
    };

    auto runShare = [](void* self, std::int32_t thread) { (*static_cast<decltype(work)*>(self))(thread); };
    if (threads == 1 || !WorkerPool::Get().Run(Shares{runShare, &work, threads})) {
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
    }

    if (failure) std::rethrow_exception(failure);
    if (stop.load()) return false;
    if (progress && reported != 100) progress->SetPercent(100);
    return true;
}
