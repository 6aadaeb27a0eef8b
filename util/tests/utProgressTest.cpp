/*
 * Tests progress reporting and timing without a user interface or a real clock. Status bar
 * progress runs against a recording shell, which logs what each bar was told and can raise a
 * Cancel after a set number of pumps. The timer reads a fake counter that the tests move by hand,
 * and the terminal bar draws into a pipe whose text is compared byte for byte. The last tests also
 * follow the application's global working count, which must be back at zero once a bar is gone.
 */
#include "utAppShell.h"
#include "utPerfTimer.h"
#include "utProgressBar.h"
#include "utRecordingShell.h"
#include "utTerminalProgress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace unity_utProgressTest {

namespace {

// A calculation in the shape every long one has: it reports as it goes and gives
// up, returning failure, as soon as the progress object says so.
bool CountTo(int n, utProgressBar& progress, int& done) {
    // When a report is refused, done keeps the index of that report, so it tells how many steps
    // were completed. With n = 10 the reports are 0, 10, ... 90 and 100 is never sent. With n = 0
    // the loop body is not entered, so nothing is divided by zero.
    for (done = 0; done < n; ++done) {
        if (!progress.SetPercent(done * 100 / n)) return false;
    }
    return true;
}

class StatusBarProgressTest : public ::testing::Test {
protected:
    utRecordingShell shell;
    // Declared after the shell it installs, so it is destroyed first and the shell is still alive
    // at that point.
    utScopedAppShell installed{shell};
};

}  // namespace

TEST_F(StatusBarProgressTest, PercentIsClampedAndEveryReportPumps) {
    utStatusBarProgress progress("Loading");
    EXPECT_TRUE(progress.SetPercent(150));
    EXPECT_TRUE(progress.SetPercent(-20));
    EXPECT_TRUE(progress.SetPercent(37));
    EXPECT_TRUE(progress.Step());
    EXPECT_TRUE(progress.SetText("ignored", true));
    EXPECT_FALSE(progress.IsCancelled());
    const auto bars = shell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].caption, "Loading");
    EXPECT_EQ(bars[0].percents, (std::vector<int>{100, 0, 37}));
    EXPECT_EQ(bars[0].steps, 1);
    // One pump for each of the three SetPercent calls and one for Step. SetText adds none, and the
    // recorded caption stays "Loading".
    EXPECT_EQ(bars[0].pumps, 4);
}

TEST_F(StatusBarProgressTest, CancelStopsTheCalculationAtItsNextReport) {
    // CountTo(10) reports at done = 0, 1 and 2. The third report makes the third pump, so it is
    // the one that returns false.
    shell.cancelAfterPumps = 3;
    {
        utStatusBarProgress progress("Loading");
        int done = -1;
        EXPECT_FALSE(CountTo(10, progress, done));
        EXPECT_EQ(done, 2);  // the third report saw the Cancel
        EXPECT_TRUE(progress.IsCancelled());
        // A Cancel sticks: later calls on the same bar keep answering false.
        EXPECT_FALSE(progress.Step());
    }
    EXPECT_TRUE(shell.ProgressBars().at(0).destroyed);

    // With -1 no Cancel arrives, so the second bar passes all ten reports. It is a new object and
    // has not inherited the first one's Cancel.
    shell.cancelAfterPumps = -1;
    utStatusBarProgress progress("Loading");
    int done = -1;
    EXPECT_TRUE(CountTo(10, progress, done));
    EXPECT_EQ(done, 10);
}

// ---------------------------------------------------------------------------

namespace {

std::int64_t fakeNow = 0;
int fakeCostPerRead = 0;  // how far the counter moves each time it is read

std::int64_t FakeCounter() {
    // The cost is added before returning, so two reads in a row differ by exactly one cost.
    fakeNow += fakeCostPerRead;
    return fakeNow;
}

class PerfTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting away from zero shows that results come from differences between readings, not
        // from the reading itself.
        fakeNow = 1'000'000;
        fakeCostPerRead = 0;
        utPerfTimer::SetCounterForTests(&FakeCounter);
    }
    // The counter hook is static and outlives the timer objects. Left in place, the fake would
    // also serve the clock test below.
    void TearDown() override { utPerfTimer::SetCounterForTests(nullptr); }
    static double Ns(std::int64_t n) { return static_cast<double>(n) / 1e9; }
};

}  // namespace

TEST_F(PerfTimerTest, StartStopContinueAccumulateAsDocumented) {
    utPerfTimer timer;
    // Start(false) does not set the timer running, so the 500 ticks that follow are not counted.
    timer.Start(false);
    fakeNow += 500;
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0);

    timer.Start(true);
    fakeNow += 500;
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), Ns(500));
    fakeNow += 250;  // GetElapsedSeconds left it running
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), Ns(750));

    fakeNow += 1000;
    timer.Stop();  // a second Stop keeps the first result
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), Ns(750));

    // The 1000 ticks that passed while stopped are left out: 750 + 300 = 1050.
    timer.Continue(false);  // runs on from the accumulated time
    fakeNow += 300;
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), Ns(1050));

    timer.Continue(true);  // discards it
    fakeNow += 200;
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), Ns(200));

    // The 200 ticks measured so far are dropped, unlike after a Stop, so only the next 40 count.
    timer.Continue(false);  // on a running timer: starts from zero
    fakeNow += 40;
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), Ns(40));
}

TEST_F(PerfTimerTest, CostOfTimingIsCalibratedAway) {
    // Every read of the counter costs 7 ticks, so timing nothing measures 7.
    fakeCostPerRead = 7;
    utPerfTimer timer;
    timer.Start(true);
    timer.Stop();
    EXPECT_EQ(timer.GetElapsedSeconds(), 0.0);

    // The raw difference is 100 + 7 = 107 ticks, and taking off the cost of one read leaves 100.
    timer.Start(true);
    fakeNow += 100;
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), Ns(100));
}

TEST(PerfTimerClockTest, MonotonicClockNeverRunsBackwards) {
    utPerfTimer timer;
    timer.Start(true);
    const double first = timer.GetElapsedSeconds();
    const double second = timer.GetElapsedSeconds();
    // Equality is allowed in both checks, since two quick readings may fall on the same tick.
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second, first);
    EXPECT_EQ(utPerfTimer::GetFrequency(), 1000000000);
}

// ---------------------------------------------------------------------------

namespace {

// A pipe that stands in for the terminal. It is non-blocking because Drain runs while the write
// end is still open: an empty pipe then makes read fail and ends the loop, where a blocking one
// would wait forever.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Takes the text out of the pipe, so each call gives only what was written since the last one.
    std::string Drain() const {
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
};

}  // namespace

TEST(TerminalProgressTest, DrawsOneSelfRewritingLineAndErasesIt) {
    Pipe pipe;
    {
        // The line break in the caption is drawn as a space, or the bar could not rewrite itself
        // with "\r". The last argument makes it draw although a pipe is no terminal.
        utTerminalProgress bar("Offset\nting", pipe.fds[1], true);
        bar.SetPercent(50);
        EXPECT_EQ(pipe.Drain(), "\rOffset ting [##########          ]  50%");
        bar.SetPercent(50);  // unchanged: nothing drawn
        bar.SetPercent(250);
        EXPECT_EQ(pipe.Drain(), "\rOffset ting [####################] 100%");
        bar.Step();
        // Compares the start of the text only, so the cells that Step draws are left open.
        EXPECT_EQ(pipe.Drain().rfind("\rOffset ting [", 0), 0u);
        EXPECT_FALSE(bar.IsCancelled());
    }
    const std::string erased = pipe.Drain();
    // The blanks cover the whole line: 11 for the caption, 1 space, 22 for the bar with its
    // brackets and 5 for the percentage make 39.
    EXPECT_EQ(erased, "\r" + std::string(39, ' ') + "\r");
}

TEST(TerminalProgressTest, WritesNothingWhenNotATerminal) {
    Pipe pipe;
    {
        utTerminalProgress bar("Offsetting", pipe.fds[1], false);
        bar.SetPercent(10);
        bar.Step();
    }
    EXPECT_EQ(pipe.Drain(), "");
    // A pipe is no terminal, so the stderr bar of a piped run stays quiet too.
    EXPECT_EQ(::isatty(pipe.fds[1]), 0);
}

TEST(TerminalProgressTest, LongCaptionIsCutAtACharacterBoundary) {
    Pipe pipe;
    std::string caption;
    for (int i = 0; i < 20; ++i) caption += "\xE2\x82\xAC";  // 60 bytes of three-byte characters
    {
        utTerminalProgress bar(caption, pipe.fds[1], true);
        bar.SetPercent(0);
    }
    const std::string drawn = pipe.Drain();
    // A fourteenth character would end at byte 42. Cutting inside it would leave a broken UTF-8
    // sequence on the line, so the caption ends at 39 bytes, before the space and the bar.
    EXPECT_EQ(drawn.substr(0, 41), "\r" + caption.substr(0, 39) + " ");  // 13 whole characters
}

// ---------------------------------------------------------------------------

namespace {

// A shell that has no status bar to put a bar in.
class NoStatusBarShell : public utRecordingShell {
public:
    std::unique_ptr<utStatusProgress> CreateStatusProgress(const std::string&, int, int, int) override {
        return nullptr;
    }
};

}  // namespace

TEST(UiProgressBarTest, KeepsTheApplicationWorkingAndClampsAndStopsAtCancel) {
    // The count is global to the process, so it is reset to make the absolute values below hold
    // whatever ran before.
    ResetAppWorkingCount();
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    // One pump is enough to cancel, yet the first three calls below succeed: this bar does not
    // pump on its own reports, unlike utStatusBarProgress. The Cancel arrives with the explicit
    // PumpMessages.
    shell.cancelAfterPumps = 1;
    {
        uiProgressBar bar("Loading", true, true);
        EXPECT_EQ(GetAppWorkingCount(), 1);
        EXPECT_TRUE(bar.SetPercent(150));
        EXPECT_TRUE(bar.SetPercent(-5));
        EXPECT_TRUE(bar.SetText("Phase two", true));
        bar.PumpMessages();
        // The refused report still reaches the status bar, which is why 10 ends the list of
        // percents below.
        EXPECT_FALSE(bar.SetPercent(10));
        EXPECT_FALSE(bar.Step());
        EXPECT_TRUE(bar.IsCancelled());
    }
    EXPECT_EQ(GetAppWorkingCount(), 0);
    const auto bars = shell.ProgressBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ((std::vector<int>{bars[0].withCancel, bars[0].sweep, bars[0].stepMilliseconds}),
              (std::vector<int>{1, 1, uiProgressBar::kIndeterminatePeriod}));
    EXPECT_EQ(bars[0].percents, (std::vector<int>{100, 0, 10}));
    EXPECT_TRUE(bars[0].destroyed);
}

TEST(UiProgressBarTest, WithoutAStatusBarEveryCallAnswersAsIfNotCancelled) {
    ResetAppWorkingCount();
    NoStatusBarShell shell;
    utScopedAppShell installed(shell);
    auto bar = CreateStatusProgressBar("Loading", true);
    EXPECT_TRUE(bar->SetPercent(50));
    EXPECT_TRUE(bar->Step());
    EXPECT_FALSE(bar->IsCancelled());
    EXPECT_TRUE(bar->SetText("x", false));
    // The working count belongs to the bar object and not to the status bar, so it is held even
    // when the shell supplied none.
    EXPECT_EQ(GetAppWorkingCount(), 1);
    bar.reset();
    EXPECT_EQ(GetAppWorkingCount(), 0);
}

}  // namespace unity_utProgressTest
