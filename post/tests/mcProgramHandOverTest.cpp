// Handing written files to outside programs, machine-control programs, printer
// devices and after-scripts: what runs, with which arguments, after which
// confirmation, and what is left when something fails.
#include "mcDeviceOutput.h"
#include "mcMachineControlDriver.h"
#include "mcProgramHandOver.h"

#include <gtest/gtest.h>

#include "../../platform/printing/tests/prFakeScheduler.h"
#include "ppTestFolder.h"
#include "psProcess.h"
#include "rsStringTable.h"
#include "utRecordingShell.h"

#include <chrono>
#include <thread>

namespace unity_mcProgramHandOverTest {

namespace fs = std::filesystem;

namespace {

// Has CR LF line ends and is written in binary mode, so that comparisons hold byte for byte.
const std::string kOutput = "G0 X1 Y2\r\nG1 Z-1 F300\r\nM30\r\n";

std::vector<std::string> Texts(const utRecordingShell& shell) {
    std::vector<std::string> texts;
    for (const auto& m : shell.Messages()) texts.push_back(m.text);
    return texts;
}

// Shared set-up for the hand-over tests. The definition and its command files are in PostP, the
// chosen output in another folder with awkward characters, and temporaries in a folder of their
// own, so a test can tell by place who wrote a file and from which working folder a program ran.
class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        definitionFolder = folder.path + "/PostP";
        fs::create_directory(definitionFolder);
        definition = folder.Write("PostP/Router.pp", "POST_NAME = \"Router\"\n");
        // The user's folder and file name hold what a shell would act on.
        chosenFolder = folder.path + "/my jobs \"q\" 'a' ;touch canary";
        fs::create_directory(chosenFolder);
        chosen = chosenFolder + "/job ;touch canary $(id).tap";
        // Temporaries go here, so the test can see that none is left.
        tmp = folder.path + "/tmp";
        fs::create_directory(tmp);
        // hadTmp is kept apart from the value, because an unset TMPDIR has to be unset again
        // afterwards, not set to an empty string.
        if (const char* t = std::getenv("TMPDIR")) oldTmp = t, hadTmp = true;
        ::setenv("TMPDIR", tmp.c_str(), 1);
        // Stands in for the post-processor. The path is recorded before the success check, so a
        // failing write is seen as an attempt too. The stream is a temporary that closes at the
        // end of its statement, so the file is complete before true is returned and another
        // program may read it.
        write = [this](const std::string& path) {
            written.push_back(path);
            if (!writeSucceeds) return false;
            std::ofstream(path, std::ios::binary) << kOutput;
            return true;
        };
    }
    // Runs even when an ASSERT leaves a test early. The driver factory must be reset here because
    // it outlives the test body, while the factory set by one test captures that test's local
    // variables by reference.
    void TearDown() override {
        if (hadTmp)
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        SetMachineControlDriverFactory({});
    }

    void CommandFile(const std::string& name, const std::string& text) { folder.Write("PostP/" + name, text); }
    // A shell acting on the folder or file name would run touch canary in its working folder. That
    // may be any folder below the test folder or the test's own current folder, so both are
    // searched.
    bool NoCanary() const {
        for (const auto& e : fs::recursive_directory_iterator(folder.path))
            if (e.path().filename() == "canary") return false;
        return !fs::exists("canary");
    }
    bool TmpIsEmpty() const { return fs::is_empty(tmp); }
    // cmp, not our code, decides that two files are the same.
    static bool SameBytes(const std::string& a, const std::string& b) {
        // The paths go in as separate arguments, so their quotes and semicolons need no escaping.
        // The exit code is asked for only after the process is known to have exited; cmp gives 0
        // when the files are equal.
        psCommand cmd;
        cmd.argv = {"cmp", "-s", a, b};
        psProcess p;
        std::string error;
        return p.Start(cmd, error) && p.Wait(5000) == psWaitResult::Exited && p.ExitCode() == 0;
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    ppTestFolder folder;
    std::string definitionFolder, definition, chosenFolder, chosen, tmp, oldTmp;
    bool hadTmp = false;
    bool writeSucceeds = true;
    std::vector<std::string> written;
    mcWriteOutput write;
};

}  // namespace

// Follows a program that has both %1 and %2: the output is written to a private file, the program
// makes a second file from it, and that one ends up as the chosen file. The later steps check how
// long a Yes lasts.
TEST_F(HandOverTest, ProgramOutputThroughSecondFileEqualsDirectOutputAndNoShellRuns) {
    // The first line is the program and the second its argument pattern. The blanks, the tab and
    // the CR around cp must be trimmed, or no program of that name would be found.
    CommandFile("copy.txt", "  cp \t\r\n \"%1\"  \"%2\"\r\n");
    shell.confirmOutsideCode = true;
    ASSERT_TRUE(mcOutputToFileViaProgram(chosen, definition, "Copy through cp|copy.txt", write));
    // The text after the stream operator is evaluated only when the check fails, so at(0) is not
    // reached with an empty list.
    EXPECT_TRUE(Texts(shell).empty()) << Texts(shell).at(0);
    const std::string reference = folder.Write("reference.tap", kOutput);
    EXPECT_TRUE(SameBytes(chosen, reference));
    // The post-processor wrote into the private folder, not over the user's file.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0], chosen);
    EXPECT_TRUE(NoCanary());
    EXPECT_TRUE(TmpIsEmpty());

    // The confirmation named the program and its arguments, and is kept.
    ASSERT_EQ(shell.Confirmations().size(), 1u);
    EXPECT_NE(shell.Confirmations()[0].what.find("cp"), std::string::npos);
    // The pattern is shown as it stands in the command file, with its markers and both spaces, not
    // with the paths filled in.
    EXPECT_NE(shell.Confirmations()[0].what.find("\"%1\"  \"%2\""), std::string::npos);
    // From here the shell would answer No, so a true result with the count still at 1 can only
    // come from the kept Yes.
    shell.confirmOutsideCode = false;
    EXPECT_TRUE(mcOutputToFileViaProgram(chosen, definition, "Copy through cp|copy.txt", write));
    EXPECT_EQ(shell.Confirmations().size(), 1u);

    // An edited command file, or an edited definition, asks again (and the No holds).
    CommandFile("copy.txt", "cp\n%1 %2\n");
    // Removed first, so that a file found after the refused call could only have come from that
    // call.
    fs::remove(chosen);
    EXPECT_FALSE(mcOutputToFileViaProgram(chosen, definition, "Copy through cp|copy.txt", write));
    EXPECT_EQ(shell.Confirmations().size(), 2u);
    EXPECT_FALSE(fs::exists(chosen));
    shell.confirmOutsideCode = true;
    EXPECT_TRUE(mcOutputToFileViaProgram(chosen, definition, "Copy through cp|copy.txt", write));
    folder.Write("PostP/Router.pp", "POST_NAME = \"Router 2\"\n");
    EXPECT_TRUE(mcOutputToFileViaProgram(chosen, definition, "Copy through cp|copy.txt", write));
    // The count goes 1 for the first Yes, 2 for the refused edit, 3 for the same edit accepted,
    // and 4 for the changed definition.
    EXPECT_EQ(shell.Confirmations().size(), 4u);
}

// The Yes covers the program the command file starts: one replaced in the
// definition's folder after the Yes asks again, and the No holds.
TEST_F(HandOverTest, ReplacedProgramAsksAgain) {
    // The command file names this script as ./copy.sh, which is found relative to the definition's
    // folder.
    const std::string program = folder.Write("PostP/copy.sh", "#!/bin/sh\ncp \"$1\" \"$2\"\n");
    fs::permissions(program, fs::perms::owner_all);
    CommandFile("copy.txt", "./copy.sh\n\"%1\" \"%2\"\n");
    shell.confirmOutsideCode = true;
    ASSERT_TRUE(mcOutputToFileViaProgram(chosen, definition, "d|copy.txt", write)) << ::testing::PrintToString(Texts(shell));
    shell.confirmOutsideCode = false;
    fs::remove(chosen);
    EXPECT_TRUE(mcOutputToFileViaProgram(chosen, definition, "d|copy.txt", write));
    EXPECT_EQ(shell.Confirmations().size(), 1u);

    // Only the content of the script changes; the command file and the definition stay the same.
    // The added touch leaves a trace in the definition's folder if the new script runs in spite of
    // the No.
    folder.Write("PostP/copy.sh", "#!/bin/sh\ntouch ran\ncp \"$1\" \"$2\"\n");
    fs::remove(chosen);
    EXPECT_FALSE(mcOutputToFileViaProgram(chosen, definition, "d|copy.txt", write));
    EXPECT_EQ(shell.Confirmations().size(), 2u);
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_FALSE(fs::exists(definitionFolder + "/ran"));
}

// What a No means depends on the markers. With %1 alone the chosen file is already the output, so
// the call succeeds without the program. With %2 the output would have to come from the program,
// so the call fails and leaves no file.
TEST_F(HandOverTest, UnconfirmedProgramsDoNotRun) {
    // Headless, nobody can say Yes.
    CommandFile("touch.txt", "touch\n%1 ran\n");
    CommandFile("copy.txt", "cp\n%1 %2\n");
    EXPECT_TRUE(mcOutputToFileViaProgram(chosen, definition, "d|touch.txt", write));
    EXPECT_EQ(ppTestFolder::Read(chosen), kOutput);  // the file itself is the output
    EXPECT_FALSE(mcOutputToFileViaProgram(folder.path + "/second.tap", definition, "d|copy.txt", write));
    EXPECT_FALSE(fs::exists(folder.path + "/second.tap"));
    // Gives a program started by mistake the time to create its file before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(definitionFolder + "/ran"));
    const auto texts = Texts(shell);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("Not run", 0), 0u) << texts[0];
    EXPECT_EQ(shell.Confirmations().size(), 2u);
}

// Whatever ends the program early, the user's existing file must stay as it was and the private
// files must be gone. The cases differ only in how the run ends and in which message is shown.
TEST_F(HandOverTest, StoppedOrFailingProgramsCopyNothing) {
    shell.confirmOutsideCode = true;
    std::ofstream(chosen) << "the user's old file";
    struct Case {
        const char* name;
        std::string commandFile;
        // A cancelAfterPumps of -1 means no cancel. The time-out case allows 300 ms for a sleep of
        // 30 s; the cancel case has 20 s, so that the cancel comes first. In the failing case sh
        // takes the arguments after the script as $0 and $1, so the second file is properly made
        // before exit 3, and the exit status alone must stop the copy.
        int cancelAfterPumps, timeoutMs;
        std::string message;  // start of the message; empty: none
    } cases[] = {
        {"time-out", "/bin/sh\n-c \"sleep 30\" %1 %2\n", -1, 300, "The program did not finish in time"},
        {"cancel", "/bin/sh\n-c \"sleep 30\" %1 %2\n", 2, 20000, ""},
        {"failing exit", "/bin/sh\n-c \"cp $0 $1; exit 3\" %1 %2\n", -1, 20000, "The program failed (exit status 3)"},
        {"no second file", "true\n%1 %2\n", -1, 20000, "Failed to read ouptut from program in file\n\n" + tmp},
        {"missing program", "tapercut-no-such-program\n%1 %2\n", -1, 20000, "Failed to execute program\n\ntapercut-no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.ClearRecords();
        shell.cancelAfterPumps = c.cancelAfterPumps;
        CommandFile("prog.txt", c.commandFile);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(mcOutputToFileViaProgram(chosen, definition, "d|prog.txt", write, c.timeoutMs));
        // Well below the 30 s sleep, so the call cannot have waited for the program to end by
        // itself.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(ppTestFolder::Read(chosen), "the user's old file");
        EXPECT_TRUE(TmpIsEmpty());
        const auto texts = Texts(shell);
        // Cancel was the user's own choice, so it is not reported; the other cases give exactly
        // one message.
        if (c.message.empty()) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
        }
    }
    // The wait kept a progress bar with Cancel going.
    ASSERT_FALSE(shell.ProgressBars().empty());
    EXPECT_EQ(shell.ProgressBars().back().withCancel, 1);
}

// Without %2 there is no private file: the output goes straight to the chosen path. The relative
// name kept.tap shows that the program's working folder is the definition's folder. It is read
// right after the call, so the program must have finished by then.
TEST_F(HandOverTest, ProgramWithoutSecondFileWorksOnTheChosenFileInTheDefinitionFolder) {
    shell.confirmOutsideCode = true;
    CommandFile("keep.txt", "cp\n\"%1\" kept.tap\n");
    EXPECT_TRUE(mcOutputToFileViaProgram(chosen, definition, "Keep a copy|keep.txt", write));
    EXPECT_EQ(written, std::vector<std::string>{chosen});
    EXPECT_EQ(ppTestFolder::Read(definitionFolder + "/kept.tap"), kOutput);
    EXPECT_TRUE(NoCanary());
}

// A statement has the form description|file, and both parts are checked before anything is
// written. Besides ../ paths, a subfolder, the name .., an empty name and a link that leads out of
// the folder are refused.
TEST_F(HandOverTest, BadStatementsAndCommandFilesAreRefusedBeforeWriting) {
    shell.confirmOutsideCode = true;
    // One character over the limit; the end of this test accepts a line of exactly the limit.
    const std::string longLine(kCommandFileMaxLine + 1, 'x');
    fs::create_directory(definitionFolder + "/sub");
    CommandFile("sub/cmd.txt", "cp\n%1 %2\n");
    folder.Write("outside.txt", "cp\n%1 %2\n");
    // The link's own name lies in the definition's folder, so only following it to its target
    // shows that the file is outside.
    fs::create_symlink(folder.path + "/outside.txt", definitionFolder + "/link.txt");
    const std::string bad = "File with command arguments for machine has incorrect format\n\n";
    const std::string outside = "A post processor can only run files from its own folder";
    // text is the statement, and commandFile is the content put into c.txt before the call. When
    // commandFile is empty c.txt is not touched, as those statements fail before such content
    // matters.
    struct Case {
        std::string text, commandFile, message;
    } cases[] = {
        {"", "", "Invalid arguments for OutputToFileViaExe()"},
        {"no bar", "", "Invalid format for RUN_EXE_AFTER statement - no | after description"},
        {"d|../outside.txt", "", outside},
        {"d|sub/cmd.txt", "", outside},
        {"d|..", "", outside},
        {"d|link.txt", "", outside},
        {"d|", "", outside},
        {"d|missing.txt", "", "Failed to open file with command arguments for machine\n\n" + definitionFolder},
        {"d|c.txt", "\n%1\n", bad},
        {"d|c.txt", "cp\n \r\n", bad},
        {"d|c.txt", "cp", bad},
        {"d|c.txt", "cp\n%s %2\n", bad},  // the statement needs %1
        {"d|c.txt", longLine + "\n%1\n", bad},
        {"d|c.txt", std::string("cp\n%1\0 %2\n", 11), bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.commandFile);
        shell.ClearRecords();
        // The record is shared by all cases, so without this a write in one case would be blamed
        // on the later ones too.
        written.clear();
        if (!c.commandFile.empty()) CommandFile("c.txt", c.commandFile);
        EXPECT_FALSE(mcOutputToFileViaProgram(chosen, definition, c.text, write));
        EXPECT_TRUE(written.empty());
        const auto texts = Texts(shell);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
    }
    EXPECT_TRUE(shell.Confirmations().empty());
    // The longest program line there may be is accepted.
    CommandFile("c.txt", std::string(kCommandFileMaxLine, 'x') + "\r\n%1\r\n");
    mcCommandFile command;
    // The second argument is the marker the pattern must hold. The CR LF after the program line
    // does not count towards its length.
    EXPECT_TRUE(mcReadCommandFile(definitionFolder + "/c.txt", "%1", command));
}

TEST(ArgumentPatternTest, QuotesGroupAndEachMarkerStaysInsideItsArgument) {
    using V = std::vector<std::string>;
    EXPECT_EQ(mcSplitArguments("\"%1\" \"%2\""), (V{"%1", "%2"}));
    // Blanks and tabs separate arguments outside quotes. An empty pair of quotes gives an empty
    // argument, and quotes inside a word join it, so a"b c"d becomes the single argument ab cd.
    EXPECT_EQ(mcSplitArguments("  -o\t\"out put\"  --in=%1 \"\" a\"b c\"d "), (V{"-o", "out put", "--in=%1", "", "ab cd"}));
    // A value holding a marker or quotes is never read again.
    EXPECT_EQ(mcSubstituteArgument("--in=%1,%2", "", "/a %2 \"b\"", "/c"), "--in=/a %2 \"b\",/c");
    // A doubled percent sign is copied unchanged and hides the marker after it. The value for %1
    // is empty here, so replacing it would have left /x% instead.
    EXPECT_EQ(mcSubstituteArgument("%s%%1", "/x", "", ""), "/x%%1");
}

// Uses one log for the driver and the writer, so the order of the calls between them can be
// checked, first with a connection, then without one, then with the default driver.
TEST_F(HandOverTest, DirectOutputToAMachineControlProgram) {
    struct FakeDriver : mcMachineControlDriver {
        FakeDriver(std::vector<std::string>& log, bool connects) : log(log), connects(connects) {}
        bool Connect() override {
            log.push_back("Connect");
            connected = connects;
            return connected;
        }
        bool IsConnected() const override { return connected; }
        void CloseCurrentFile() override { log.push_back("Close"); }
        // Answers false on purpose: the send is still expected to succeed, since the file has been
        // written by then.
        bool LoadFile(const std::string& path) override {
            log.push_back("Load " + path);
            return false;
        }
        std::vector<std::string>& log;
        bool connects, connected = false;
    };
    std::vector<std::string> log;
    bool connects = true;
    std::string target;
    // Captures by reference, so setting connects to false later reaches the driver made for the
    // next send.
    SetMachineControlDriverFactory([&](const std::string& t) {
        target = t;
        return std::make_unique<FakeDriver>(log, connects);
    });
    auto writeLogged = [&](const std::string& path) {
        log.push_back("Write");
        return write(path);
    };
    // Starts as true, so the check after the call proves that a successful send clears it.
    bool off = true;
    EXPECT_TRUE(mcSendToMachineProgram(chosen, definition, "Machine control|Mach4", writeLogged, off));
    EXPECT_FALSE(off);
    EXPECT_EQ(target, "Mach4");
    // The connection is made first, the machine program's current file is closed before the new
    // one is written, and loading comes last, when the file is complete.
    EXPECT_EQ(log, (std::vector<std::string>{"Connect", "Close", "Write", "Load " + chosen}));
    EXPECT_TRUE(Texts(shell).empty());

    // Not connected: 536, the file all the same, device output off.
    log.clear();
    connects = false;
    EXPECT_TRUE(mcSendToMachineProgram(chosen, definition, "Mach3 Mill", writeLogged, off));
    EXPECT_TRUE(off);
    // Without a connection neither Close nor Load may be called, but the file is still written.
    // This statement has no bar, so the whole text is the machine's name.
    EXPECT_EQ(log, (std::vector<std::string>{"Connect", "Write"}));
    EXPECT_EQ(Texts(shell), std::vector<std::string>{rsGetString(536)});

    // The default driver answers as one that is not installed.
    SetMachineControlDriverFactory({});
    shell.ClearRecords();
    // The earlier sends left a file here; without removing it the final read would not prove that
    // this call wrote one.
    fs::remove(chosen);
    EXPECT_TRUE(mcSendToMachineProgram(chosen, definition, "Machine control|Mach4", write, off));
    EXPECT_TRUE(off);
    // The driver's own message comes first, then the general one about the missing connection.
    EXPECT_EQ(Texts(shell), (std::vector<std::string>{kMachNotInstalledText, rsGetString(536)}));
    EXPECT_EQ(shell.Messages().at(0).type, 0x80u);
    EXPECT_EQ(ppTestFolder::Read(chosen), kOutput);
}

TEST_F(HandOverTest, DirectOutputToUnknownMachinesAndCommandFiles) {
    bool off = false;
    // The text has no bar and is not a known machine, so there is nowhere to send the output.
    // Unlike a machine that does not connect, this fails before the file is written.
    EXPECT_FALSE(mcSendToMachineProgram(chosen, definition, "Some controller", write, off));
    EXPECT_TRUE(off);
    EXPECT_EQ(Texts(shell), std::vector<std::string>{"Cant output to unknown machine\nSome controller"});
    EXPECT_TRUE(written.empty());

    shell.ClearRecords();
    // The machine is unknown here too, but the empty path is found first and gives the only
    // message.
    EXPECT_FALSE(mcSendToMachineProgram("", definition, "Some controller", write, off));
    EXPECT_EQ(Texts(shell), std::vector<std::string>{"Invalid arguments for SendToolpathToMachine()"});

    // A command file needs %s, and its program gets the chosen path as one argument.
    shell.ClearRecords();
    // The marker %1 belongs to programs run after output; in a direct-output command file it does
    // not count as the path.
    CommandFile("send.txt", "cp\n%1 sent.tap\n");
    EXPECT_FALSE(mcSendToMachineProgram(chosen, definition, "Sender|send.txt", write, off));
    EXPECT_EQ(Texts(shell).at(0).rfind("File with command arguments for machine has incorrect format", 0), 0u);
    shell.ClearRecords();
    shell.confirmOutsideCode = true;
    CommandFile("send.txt", "cp\n\"%s\" sent.tap\n");
    EXPECT_TRUE(mcSendToMachineProgram(chosen, definition, "Sender|send.txt", write, off));
    EXPECT_FALSE(off);
    EXPECT_TRUE(Texts(shell).empty());
    // The program is not waited for.
    for (int i = 0; i < 400 && ppTestFolder::Read(definitionFolder + "/sent.tap") != kOutput; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop before this waits at most 400 times 5 ms, about 2 seconds. It compares the content
    // instead of asking whether the file exists, because cp creates the file before it has filled
    // it.
    EXPECT_EQ(ppTestFolder::Read(definitionFolder + "/sent.tap"), kOutput);
    EXPECT_TRUE(NoCanary());
}

// The script's main gets the definition's folder as its argument, and the file it writes there
// shows both that it ran and what it was given.
TEST_F(HandOverTest, AfterScriptsRunFromTheDefinitionFolderOnceConfirmed) {
    folder.Write("PostP/after.lua",
                 "function main(folder)\n"
                 "  local f = io.open(folder .. '/ran.txt', 'w')\n"
                 "  f:write('ran in ' .. folder)\n"
                 "  f:close()\n"
                 "  return true\n"
                 "end\n");
    EXPECT_FALSE(mcRunScriptAfter(definition, "after.lua"));
    EXPECT_FALSE(fs::exists(definitionFolder + "/ran.txt"));
    ASSERT_EQ(shell.Confirmations().size(), 1u);
    EXPECT_NE(shell.Confirmations()[0].what.find(definitionFolder + "/after.lua"), std::string::npos);

    shell.confirmOutsideCode = true;
    // The same script was refused just before and is asked about again, so a No is not kept the
    // way a Yes is.
    EXPECT_TRUE(mcRunScriptAfter(definition, "after.lua"));
    EXPECT_EQ(ppTestFolder::Read(definitionFolder + "/ran.txt"), "ran in " + definitionFolder);

    shell.ClearRecords();
    // The command stands outside any function, so merely loading the script would already leave
    // the canary file.
    folder.Write("evil.lua", "os.execute('touch canary')");
    EXPECT_FALSE(mcRunScriptAfter(definition, "../evil.lua"));
    EXPECT_EQ(Texts(shell).at(0).rfind("A post processor can only run files from its own folder", 0), 0u);
    EXPECT_TRUE(NoCanary());
}

// The writer fills a temporary file, which is sent to the print queue and then removed. A fake
// scheduler takes the job, so the exact bytes that arrive can be compared.
TEST_F(HandOverTest, DeviceOutputSpoolsTheWrittenFileThroughAPrivateTemporary) {
    prtest::FakeScheduler scheduler;
    ASSERT_NE(scheduler.Port(), 0);
    const std::string server = scheduler.Server();
    EXPECT_TRUE(mcOutputToPrinterDevice("Pocket 1", "Shop_Plotter", "Router Spooler", write, server.c_str()));
    EXPECT_EQ(scheduler.Documents(), std::vector<std::string>{kOutput});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(fs::path(written[0]).filename().string().rfind("TPS", 0), 0u);
    EXPECT_TRUE(TmpIsEmpty());
    EXPECT_TRUE(Texts(shell).empty());

    // refused is the operation the scheduler turns down, 0 meaning none, and writes says whether
    // the writer succeeds. A printing failure gives a specific message followed by the general
    // one; a failed write adds no message, and the temporary must be gone in all four cases.
    struct Case {
        const char* name;
        std::string printer;
        int refused;
        bool writes;
        std::vector<std::string> messages;
    } cases[] = {
        {"unknown queue", "Other", 0, true, {rsGetString(287), rsGetString(286)}},
        {"job refused", "Shop_Plotter", prtest::kCreateJob, true, {"StartDocPrinter - failed", rsGetString(286)}},
        {"document refused", "Shop_Plotter", prtest::kSendDocument, true, {"EndPagePrinter - failed", rsGetString(286)}},
        {"nothing written", "Shop_Plotter", 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.ClearRecords();
        prtest::FakeScheduler refusing;
        if (c.refused) refusing.refuse.insert(c.refused);
        writeSucceeds = c.writes;
        // Kept in a variable so that the pointer passed in the next line stays valid during the
        // call.
        const std::string s = refusing.Server();
        EXPECT_FALSE(mcOutputToPrinterDevice("Pocket 1", c.printer, "Router Spooler", write, s.c_str()));
        EXPECT_EQ(Texts(shell), c.messages);
        EXPECT_TRUE(TmpIsEmpty());
    }
    // The outputs in this test went to temporaries, so chosen does not exist, and the fourth
    // argument is empty as well; the call must answer false although the first scheduler is still
    // there.
    EXPECT_FALSE(mcSendFileToPrinter("Pocket 1", chosen, "Shop_Plotter", "", server.c_str()));
}

}  // namespace unity_mcProgramHandOverTest
