/*
 * Checks what callers of the message box functions get back and what the installed shell sees of
 * them. Each test that shows boxes installs a recording shell through a scoped object, then reads
 * the recorded messages and events. Answers come first from a queue of presets, and from the box's
 * default button once that is empty. While a quiet guard is alive the default button answers at
 * once and the shell records nothing.
 */
#include "rsStringIds.h"
#include "utAppShell.h"
#include "utMessageBox.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

#include <thread>

namespace unity_utMessageBoxTest {

TEST(MessageBoxTest, SplashIsHiddenFirstAndCaptionDefaultsToTheProductName) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    shell.productName = "Tapercut Pro Trial";
    EXPECT_EQ(ShowMessageBox("Saved."), utIDOK);
    ShowMessageBox("Careful", utMB_OKCANCEL | utMB_ICONWARNING, "Own caption");
    int window = 0;
    ShowOwnedMessageBox(&window, "Owned", utMB_OK);

    // Hiding has to come before the box each time, so the pair appears once for each of the three
    // calls.
    EXPECT_EQ(shell.Events(), (std::vector<std::string>{"HideSplashScreen", "MessageBox", "HideSplashScreen",
                                                         "MessageBox", "HideSplashScreen", "MessageBox"}));
    const auto m = shell.Messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].caption, "Tapercut Pro Trial");
    EXPECT_EQ(m[0].owner, nullptr);
    EXPECT_EQ(m[1].caption, "Own caption");
    EXPECT_EQ(m[1].type, unsigned(utMB_OKCANCEL | utMB_ICONWARNING));
    EXPECT_EQ(m[2].owner, &window);
    EXPECT_EQ(m[2].caption, "Tapercut Pro Trial");
}

TEST(MessageBoxTest, TextsById) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    ShowMessageBoxId(rsID_UNITS_MM);
    // This id does not fit a signed 32-bit int. An id without a text still shows a box, with a
    // fixed fallback text.
    ShowOwnedMessageBoxId(nullptr, 4000000000u, utMB_YESNO);
    const auto m = shell.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, "mm");
    EXPECT_EQ(m[1].text, "UNKNOWN STRING REQUESTED");
    EXPECT_EQ(m[1].caption, "Tapercut Pro");
    EXPECT_EQ(m[1].answer, utIDYES);
}

TEST(MessageBoxTest, PresetAnswersThenDefaultButtons) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    shell.PresetAnswer(utIDNO);
    shell.PresetAnswer(utIDCANCEL);
    EXPECT_EQ(ShowMessageBox("q1", utMB_YESNO), utIDNO);
    EXPECT_EQ(ShowMessageBox("q2", utMB_YESNOCANCEL), utIDCANCEL);
    EXPECT_EQ(ShowMessageBox("q3", utMB_YESNO), utIDYES);

    struct Case {
        unsigned type;
        int button;
    } cases[] = {
        {utMB_OK, utIDOK}, {utMB_OKCANCEL, utIDOK}, {utMB_YESNO, utIDYES}, {utMB_YESNOCANCEL | 0x80, utIDYES},
        {utMB_ABORTRETRYIGNORE, utIDABORT}, {utMB_RETRYCANCEL, utIDRETRY},
        {utMB_YESNO | utMB_DEFBUTTON2, utIDNO}, {utMB_YESNOCANCEL | utMB_DEFBUTTON3, utIDCANCEL},
        {utMB_OK | utMB_DEFBUTTON3, utIDOK},  // no third button: the first
        {0xF, utIDOK},                        // unknown button set
    };
    for (const Case& c : cases) EXPECT_EQ(utDefaultButton(c.type), c.button) << c.type;
}

TEST(MessageBoxTest, QuietGuardsAnswerWithTheDefaultButtonUnseenAndNest) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    shell.PresetAnswer(utIDOK);  // what a user would press; a quiet box never reaches it
    {
        const utQuietMessages outer;
        {
            const utQuietMessages inner;
            // A guard built with false neither silences anything nor lifts the silence of the two
            // guards around it.
            const utQuietMessages notQuiet(false);
            EXPECT_EQ(ShowMessageBox("q", utMB_OKCANCEL | utMB_DEFBUTTON2), utIDCANCEL);
        }
        int fromWorker = 0;
        // The guards live on the test's thread, yet a box from another thread is silenced too: the
        // quiet state is not kept per thread.
        std::thread([&] { fromWorker = ShowMessageBoxId(1, utMB_YESNO); }).join();
        EXPECT_EQ(fromWorker, utIDYES);
    }
    EXPECT_TRUE(shell.Messages().empty());
    // The preset is still waiting: the answer is OK although the default button is Cancel, so the
    // quiet boxes did not use it up.
    EXPECT_EQ(ShowMessageBox("asked", utMB_OKCANCEL | utMB_DEFBUTTON2), utIDOK);
    EXPECT_EQ(shell.Messages().size(), 1u);
}

TEST(MessageBoxTest, BoxesFromWorkerThreadsAreAllRecorded) {
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) ShowMessageBox("from a worker");
        });
    for (auto& t : threads) t.join();
    // 4 threads times 50 boxes; a record lost between threads would lower the count.
    EXPECT_EQ(shell.Messages().size(), 200u);
}

}  // namespace unity_utMessageBoxTest
