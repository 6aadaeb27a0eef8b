/*
 * Checks that sharing curve fits out over worker threads changes neither the results nor the way
 * failures surface. One fixed page of shapes is fitted at different worker counts, and a recording
 * handler turns the output into bits for exact comparison. Further tests drive RunShared directly
 * with small tasks: nested calls, throwing tasks, two callers at once and a forked child. The
 * worker count is a shared setting, so the tests change it through a scope guard that puts the
 * default back. The last test narrows the process's processor mask and restores it before judging
 * what it saw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "apxEngine.h"
#include "apxJointRoute.h"
#include "apxRun.h"
#include "apxTestCurves.h"

namespace unity_apxThreadedRunTest {

namespace {

using apx::Vec2;

// Sets the worker count for a scope.
struct Threads {
    // Guards do not nest: the destructor writes 0, which brings back the default count, not the
    // count that was set before.
    explicit Threads(int n) { apx::SetJointThreadCount(n); }
    ~Threads() { apx::SetJointThreadCount(0); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;
};

// Every value a handler hears, as bits, so that two runs compare exactly.
struct BitRecorder : apx::OutputHandler {
    // Tags and values share this vector. A tag fixes how many values follow (4 after a line, 6
    // after an arc, 8 after a Bézier, 10 after an elliptic arc), so a piece of another type or a
    // missing piece shows up as a difference.
    std::vector<std::uint64_t> bits;

    void Put(double v) {
        std::uint64_t b;
        // The copy keeps the exact pattern: 0.0 and -0.0 differ here although == calls them equal,
        // and two identical NaNs match although == would not.
        std::memcpy(&b, &v, sizeof b);
        bits.push_back(b);
    }
    void Tag(int t) { bits.push_back(static_cast<std::uint64_t>(t)); }
    void BeginOutput(int n) override { Tag(1000 + n); }
    void BeginCurve(int n, double x, double y) override {
        Tag(2000 + n);
        Put(x), Put(y);
    }
    void AddLine(double x0, double y0, double x1, double y1) override {
        Tag(1);
        for (double v : {x0, y0, x1, y1}) Put(v);
    }
    void AddArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw) override {
        // The direction is part of the tag, since the same ends and centre describe two different
        // arcs.
        Tag(ccw ? 3 : 2);
        for (double v : {x0, y0, x1, y1, cx, cy}) Put(v);
    }
    void AddEllipticArc(double x0, double y0, double x1, double y1, double cx, double cy, bool ccw, double ax,
                        double ay, double a, double b) override {
        Tag(ccw ? 5 : 4);
        for (double v : {x0, y0, x1, y1, cx, cy, ax, ay, a, b}) Put(v);
    }
    void AddBezier(double x0, double y0, double c1x, double c1y, double c2x, double c2y, double x1,
                   double y1) override {
        Tag(6);
        for (double v : {x0, y0, c1x, c1y, c2x, c2y, x1, y1}) Put(v);
    }
    void EndCurve() override { Tag(7); }
    void EndOutput() override { Tag(8); }
};

// A page of 24 small shapes of different sizes (smooth, starred, open zigzags),
// about 1,600 points (enough for a run to use the workers), packed so closely that
// neighbouring bands overlap and the overlap pass shrinks parts of different
// curves against each other.
std::vector<std::pair<bool, std::vector<Vec2>>> Page() {
    // The fixed seed makes every call return the same page, so a test may count points on one copy
    // and fit another. The smooth shapes give 992 points, the stars 416 and the zigzags 232,
    // together 1,640.
    std::mt19937 rng(7);
    std::vector<std::pair<bool, std::vector<Vec2>>> page;
    for (int i = 0; i < 24; ++i) {
        // Six columns by four rows: shape 23 sits at (0.55, 0.33), so with shapes of 0.12 the page
        // ends before (0.67, 0.45) and stays in the unit square.
        const Vec2 at{0.11 * (i % 6), 0.11 * (i / 6)};
        std::vector<Vec2> pts;
        bool closed = true;
        switch (i % 3) {
        case 0: pts = apx::testing::FourierCurve(rng, 40 + 8 * i, 3, 0.05); break;
        case 1: pts = apx::testing::StarPolygon(rng, 5 + i % 4, 0.2, 0.45, 4); break;
        default:
            pts = apx::testing::Zigzag(8 + i / 2, 0.2);
            closed = false;
        }
        for (Vec2& p : pts) p = at + 0.12 * p;  // shapes of 0.12 in cells of 0.11
        page.emplace_back(closed, std::move(pts));
    }
    return page;
}

std::vector<std::uint64_t> FitPage(int kind, bool transitions) {
    // Built on the first call; if several threads arrive together, the language lets one
    // initialise it while the others wait. The engine and the recorder are new in each call, so
    // one fit leaves nothing behind for the next and calls may run side by side.
    static const auto page = Page();
    apx::Engine engine;
    engine.SetParameters(kind, 0.002, -0.002, transitions, true, false);
    for (const auto& [closed, pts] : page) {
        engine.BeginCurve(closed);
        for (Vec2 p : pts) engine.AddPoint(p.x, p.y);
    }
    BitRecorder out;
    EXPECT_TRUE(engine.Approximate(out));
    return out.bits;
}

TEST(ApxThreadedRun, AGroupGivesTheSameResultBitForBitAtAnyThreadCount) {
    struct Case {
        int kind;
        bool transitions;
    };
    std::size_t points = 0;
    for (const auto& curve : Page()) points += curve.second.size();
    ASSERT_GT(points, 1000u);
    for (const Case c : {Case{2, true}, Case{3, false}, Case{4, true}, Case{5, false}}) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        std::vector<std::uint64_t> serial;
        {
            // The inner scope ends this guard before the next one starts, because its destructor
            // would otherwise reset the count set by the later one.
            Threads one(1);
            serial = FitPage(c.kind, c.transitions);
        }
        // Two empty recordings would be equal too, so the serial run must first show real output.
        ASSERT_GT(serial.size(), 100u);
        for (int n : {3}) {
            Threads several(n);
            EXPECT_EQ(FitPage(c.kind, c.transitions), serial) << n << " threads";
        }
    }
}

// The page as a prepared run object; curve `bad` gets a band with its edges swapped.
std::unique_ptr<apx::AObject> PreparedPage(int bad) {
    auto a = std::make_unique<apx::AObject>();
    for (const auto& [closed, pts] : Page()) a->curves.push_back(apx::testing::MakeCurve(closed, pts));
    a->CleanCurves();
    a->ComputeTangents();
    a->SetTolerances(0.002, -0.002);
    a->m_dl = 0.002;
    a->m_dr = -0.002;
    a->elementKind = apx::kBiarc;
    // Comes after the group-wide SetTolerances, which could otherwise overwrite the swapped edges.
    // A negative `bad` leaves all curves sound.
    if (bad >= 0) a->curves[static_cast<std::size_t>(bad)]->SetTolerances(-0.002, 0.002);
    return a;
}

TEST(ApxThreadedRun, OneFailingCurveFailsTheRunAtAnyThreadCount) {
    for (int n : {1, 4}) {
        Threads threads(n);
        // The first curve, one in the middle and the last, so that the failure is met at different
        // points of the sharing out.
        for (int bad : {0, 17, 23}) {
            SCOPED_TRACE(std::to_string(n) + " threads, curve " + std::to_string(bad));
            EXPECT_FALSE(apx::RunCurves(*PreparedPage(bad)));
        }
        // The control: the same page without a swapped band succeeds, so the failures above come
        // from the swap.
        EXPECT_TRUE(apx::RunCurves(*PreparedPage(-1)));
    }
}

TEST(ApxThreadedRun, AGroupRunInsideAWorkerStaysOnItsThread) {
    std::vector<std::uint64_t> serial;
    {
        Threads one(1);
        serial = FitPage(2, true);
    }
    Threads four(4);
    std::vector<std::vector<std::uint64_t>> fits(4);
    std::vector<std::size_t> order(fits.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::atomic<int> nestedWorkers{0};
    // Each task writes its own element of a vector sized beforehand, so the results need no lock.
    apx::RunShared(order, [&](std::size_t i, int) {
        // Adds the worker count offered inside a worker. Four tasks and a total of 4 mean one
        // worker apiece, that is, no second level of threads.
        nestedWorkers += apx::SharedWorkerCount(100);
        const std::thread::id here = std::this_thread::get_id();
        std::atomic<bool> moved{false};
        apx::RunShared({0, 1, 2}, [&](std::size_t, int worker) {
            if (std::this_thread::get_id() != here || worker != 0) moved = true;
        });
        EXPECT_FALSE(moved);
        fits[i] = FitPage(2, true);
    });
    EXPECT_EQ(nestedWorkers, 4);
    for (const auto& f : fits) EXPECT_EQ(f, serial);
}

TEST(ApxThreadedRun, WorkersRunEveryTaskAndTheFirstExceptionByIndexReachesTheCaller) {
    Threads four(4);
    std::vector<std::size_t> order(40);
    std::iota(order.rbegin(), order.rend(), std::size_t{0});  // the highest index is taken first
    struct Case {
        int badAllocAt, errorAt;
        bool expectBadAlloc;
    };
    // The order is reversed, so in the first case task 31 is handed out before task 7, yet the
    // bad_alloc of 7 has to win because 7 is the lower index. The second case swaps the roles with
    // 33 and 5; in the third the first task handed out is the one that throws.
    for (const Case c : {Case{7, 31, true}, Case{33, 5, false}, Case{-1, 39, false}}) {
        std::vector<std::atomic<int>> ran(order.size());
        const auto task = [&](std::size_t i, int) {
            ++ran[i];
            if (static_cast<int>(i) == c.badAllocAt) throw std::bad_alloc();
            if (static_cast<int>(i) == c.errorAt) throw std::runtime_error("task " + std::to_string(i));
        };
        bool badAlloc = false, error = false;
        try {
            apx::RunShared(order, task);
        } catch (const std::bad_alloc&) {
            badAlloc = true;
        } catch (const std::runtime_error&) {
            error = true;
        }
        EXPECT_EQ(badAlloc, c.expectBadAlloc);
        EXPECT_EQ(error, !c.expectBadAlloc);
        // A throwing task must not cancel the others: each has run once, neither skipped nor
        // repeated.
        for (const auto& r : ran) EXPECT_EQ(r, 1);
    }
}

TEST(ApxThreadedRun, TwoCallersAtOnceBothFinish) {
    Threads four(4);
    std::vector<std::size_t> order(200);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<long> sums(2, 0);
    std::vector<std::thread> callers;
    for (int k = 0; k < 2; ++k)
        callers.emplace_back([&, k] {
            for (int round = 0; round < 20; ++round) {
                // A fresh vector of zeros each round: a task that was skipped, or still running
                // when RunShared returned, would leave the sum short. A full round gives 199 * 200
                // / 2 = 19,900, and twenty rounds 398,000.
                std::vector<long> v(order.size(), 0);
                apx::RunShared(order, [&](std::size_t i, int) { v[i] = static_cast<long>(i); });
                sums[static_cast<std::size_t>(k)] += std::accumulate(v.begin(), v.end(), 0L);
            }
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(sums[0], 20 * 199 * 200 / 2);
    EXPECT_EQ(sums[1], 20 * 199 * 200 / 2);
}

TEST(ApxThreadedRun, AChildProcessForkedAfterTheWorkersStartedRunsItsOwn) {
    Threads four(4);
    std::vector<std::size_t> order(64);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<int> seen(order.size(), 0);
    apx::RunShared(order, [&](std::size_t i, int) { seen[i] = 1; });  // the workers exist now
    // fork copies just the calling thread, so the child inherits the memory that describes the
    // workers but not the workers themselves.
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        ::alarm(10);  // a child waiting on workers it does not have dies instead of hanging the test
        std::vector<int> again(order.size(), 0);
        apx::RunShared(order, [&](std::size_t i, int) { again[i] = 1; });
        ::_exit(std::accumulate(again.begin(), again.end(), 0) == 64 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If the alarm ended the child, WIFEXITED is false; a child that finished but missed a task
    // exits with 1.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// A process confined to fewer processors than the machine has (taskset, a
// container's CPU set) gets that many workers by default, not one per processor of
// the machine; an explicit count still wins.
TEST(ApxThreadedRun, TheDefaultWorkerCountFollowsTheProcessorsAllowed) {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &saved)) ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Both counts are only noted while the process is confined. The checks follow after the mask
    // is restored, so a failing one cannot leave later tests on a single processor.
    const int confined = apx::JointThreadCount();
    int asked = 0;
    {
        Threads three(3);
        asked = apx::JointThreadCount();
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(confined, 1);
    EXPECT_EQ(asked, 3);
    // The guard has reset the count and the mask is back, so the default must again be the full
    // allowance: it is worked out anew and not kept from the confined moment.
    EXPECT_EQ(apx::JointThreadCount(), CPU_COUNT(&saved));
}

}  // namespace

}  // namespace unity_apxThreadedRunTest
