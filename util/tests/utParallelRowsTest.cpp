/*
 * Checks the parallel row loop: which rows run, under which thread number, and how a loop ends
 * early. A body gets its row and a thread number from 0 up to, but not including, the limit set by
 * a scoped object. The loop returns true when it finishes and false when the progress bar asks it
 * to stop, while an exception from a body comes out in the caller. Counters shared between bodies
 * are atomic and are read after the loop has returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "utParallelRows.h"
#include "utProgressBar.h"

namespace unity_utParallelRowsTest {

namespace {

// Records the percents it is given and asks to stop on call number calls_. With 3, the first two
// calls see sizes 1 and 2 and return true, and the third returns false.
class CancelAfter : public utProgressBar {
public:
    explicit CancelAfter(int calls) : calls_(calls) {}
    std::vector<int> percents;
    bool SetPercent(int percent) override {
        percents.push_back(percent);
        return static_cast<int>(percents.size()) < calls_;
    }
    bool Step() override { return true; }
    bool IsCancelled() override { return false; }
    bool SetText(const std::string&, bool) override { return true; }

private:
    int calls_;
};

}  // namespace

TEST(utParallelRows, EveryRowRunsOnceWithItsThreadNumberInRange)
{
    for (auto schedule : {utRowSchedule::Dynamic, utRowSchedule::Static}) {
        for (std::int32_t threads : {1, 3, 8}) {
            SCOPED_TRACE(threads);
            const utScopedParallelThreads scoped(threads);
            // 1001 rows divide evenly by neither 3 nor 8, so bands of unequal length are covered.
            // The counts are atomic so that a row run by two threads would be counted as 2.
            std::vector<std::atomic<int>> runs(1001);
            std::vector<std::int32_t> owner(1001, -1);
            std::atomic<bool> badThread{false};
            EXPECT_TRUE(utParallelRows(
                1001,
                [&](std::int32_t row, std::int32_t thread) {
                    runs[row].fetch_add(1);
                    owner[row] = thread;
                    if (thread < 0 || thread >= threads) badThread = true;
                },
                nullptr, schedule));
            for (auto& r : runs) EXPECT_EQ(r.load(), 1);
            EXPECT_FALSE(badThread.load());
            if (schedule == utRowSchedule::Static) {
                // Contiguous bands in thread order.
                for (std::size_t row = 1; row < owner.size(); ++row) EXPECT_LE(owner[row - 1], owner[row]);
            }
        }
    }
    EXPECT_TRUE(utParallelRows(0, [](std::int32_t, std::int32_t) { FAIL(); }));
}

TEST(utParallelRows, WorkerExceptionReachesTheCallerAndCancelStops)
{
    const utScopedParallelThreads scoped(4);
    std::atomic<int> ran{0};
    EXPECT_THROW(utParallelRows(10000,
                                [&](std::int32_t row, std::int32_t) {
                                    ++ran;
                                    if (row == 37) throw std::runtime_error("row 37");
                                }),
                 std::runtime_error);

    // On one thread the order is known: no row after the failing one starts.
    const utScopedParallelThreads one(1);
    ran = 0;
    EXPECT_THROW(utParallelRows(100,
                                [&](std::int32_t row, std::int32_t) {
                                    ++ran;
                                    if (row == 37) throw std::runtime_error("row 37");
                                }),
                 std::runtime_error);
    // Rows 0 to 37 were started, which makes 38.
    EXPECT_EQ(ran.load(), 38);

    CancelAfter progress(3);
    ran = 0;
    EXPECT_FALSE(utParallelRows(50, [&](std::int32_t, std::int32_t) { ++ran; }, &progress));
    EXPECT_EQ(ran.load(), 3);
    // One row of 50 is 2 percent; on one thread the stop asked for at 6 takes effect before a
    // fourth row.
    EXPECT_EQ(progress.percents, (std::vector<int>{2, 4, 6}));

    CancelAfter never(1000);
    EXPECT_TRUE(utParallelRows(3, [&](std::int32_t, std::int32_t) {}, &never));
    // Percents are cut down to whole numbers: 1 of 3 rows is 33, 2 of 3 is 66.
    EXPECT_EQ(never.percents, (std::vector<int>{33, 66, 100}));  // 100 once
}

TEST(utParallelRows, LoopsStartedOnTwoThreadsAtOnceAndInsideARowEachRunEveryRow)
{
    // The kept workers serve one loop at a time: the other starts threads of its
    // own, and a loop inside a row runs on that row's thread.
    const utScopedParallelThreads scoped(4);
    auto loop = [](std::int32_t rows, std::atomic<int>& sum) {
        for (int k = 0; k < 50; ++k)
            utParallelRows(rows, [&](std::int32_t row, std::int32_t thread) {
                EXPECT_LT(thread, 4);
                sum += row;
            });
    };
    std::atomic<int> a{0}, b{0}, nested{0};
    std::thread other([&] { loop(100, b); });
    loop(100, a);
    other.join();
    // Rows 0 to 99 add up to 4950, and the loop ran 50 times; a skipped or repeated row would
    // change the sum.
    EXPECT_EQ(a.load(), 50 * 4950);
    EXPECT_EQ(b.load(), 50 * 4950);
    utParallelRows(8, [&](std::int32_t, std::int32_t) {
        std::atomic<int> inner{0};
        utParallelRows(10, [&](std::int32_t row, std::int32_t thread) {
            EXPECT_EQ(thread, 0);
            inner += row;
        });
        nested += inner.load();
    });
    EXPECT_EQ(nested.load(), 8 * 45);
}

}  // namespace unity_utParallelRowsTest
