/*
 * Runs a batch over a temporary folder through the real event loop, with a fake host that records
 * opens and closes. Accepting the dialog starts the run, later event passes carry it on, and the
 * test then compares the host's calls with the log shown.
 */
#include "uiProcessAllFilesDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace unity_uiBatchDialogTest {

namespace {

// Opens documents whose name does not start with "bad"; idle passes come from
// the real event loop.
class LoopHost : public apBatchHost {
public:
    std::vector<std::string> calls;
    bool batchRunning = false;
    bool OpenDocumentFile(const std::string& path) override {
        const std::string name = std::filesystem::path(path).filename().string();
        calls.push_back("open " + name);
        // Searching backwards from position 0 can match only at the start, so "bad.ktp" fails and
        // "a.ktp" opens.
        return name.rfind("bad", 0) != 0;
    }
    void CloseDocument() override { calls.push_back("close"); }
    void SetBatchRunning(bool running) override { batchRunning = running; }
    bool IdleSeen() const override { return uiIdleWatcher::IdleSeen(); }
    void ClearIdleSeen() override { uiIdleWatcher::ClearIdleSeen(); }
};

}  // namespace

TEST(BatchDialogTest, RunsThroughTheEventLoopAndShowsTheLog) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/batchdlg-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir(pattern);
    std::ofstream(dir / "a.ktp") << "x";
    std::ofstream(dir / "bad.ktp") << "x";

    LoopHost host;
    {
        auto* dialog = new uiProcessAllFilesDialog(host);
        EXPECT_EQ(uiProcessAllFilesDialog::Instance(), dialog);
        dialog->FolderEdit()->setText(QString::fromStdString(dir.string()));
        dialog->accept();
        EXPECT_TRUE(dialog->Run().IsRunning());
        EXPECT_TRUE(host.batchRunning);
        QElapsedTimer clock;
        clock.start();
        // The ten second limit turns a stalled run into a failed check below instead of a hang.
        while (dialog->Run().IsRunning() && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_FALSE(dialog->Run().IsRunning());
        EXPECT_FALSE(host.batchRunning);
        // A file that failed to open gets no close call and is left out of the processed count,
        // hence 1 for two files.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"open a.ktp", "close", "open bad.ktp"}));
        EXPECT_EQ(dialog->LogView()->toPlainText().toStdString(),
                  (dir / "a.ktp").string() + "\nERROR: Failed to open\n   " + (dir / "bad.ktp").string() +
                      "\n   ***** Processed 1 Files *****\n");
        // Destroyed here, while the host it was given is still alive.
        DestroyBatchDialog();
        EXPECT_EQ(uiProcessAllFilesDialog::Instance(), nullptr);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace unity_uiBatchDialogTest
