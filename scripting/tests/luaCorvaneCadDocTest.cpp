// CadDocument as after-output scripts use it: whether a document is open, the
// job's units and the program-wide post-processor parameters, shared with C++.
#include "luaCorvaneCadDoc.h"

#include <gtest/gtest.h>

#include "CorvaneScriptInterface.h"
#include "utParameterList.h"
#include "utRecordingShell.h"

namespace unity_luaCorvaneCadDocTest {

namespace {

// The lambdas installed in SetUp read both flags at each call, so a test changes the program's
// state just by assigning them. Nothing in the fixture resets them: a test that changes one must
// put back false and true itself, or the next test starts from the wrong state.
bool gOpen = false;
bool gInMM = true;

class CadDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCadDocumentOpenQuery([] { return gOpen; });
        SetAppUnitsSource([] { return gInMM; });
        GetPostProcessorParameters().RemoveAll();
        ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Full));
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    }
    void TearDown() override {
        // The query, the units source and the parameter list belong to the whole program and
        // outlive the fixture, so they are cleared here for the tests that follow.
        SetCadDocumentOpenQuery(nullptr);
        SetAppUnitsSource(nullptr);
        GetPostProcessorParameters().RemoveAll();
    }
    // Shows the expression in a message box and reads the text back from the recording shell. The
    // leading '=' keeps an empty result a non-empty message and is cut off again: "=false" gives
    // "false". A failed run, or any number of messages but one, gives "failed".
    std::string Eval(const std::string& expression) {
        shell.ClearRecords();
        const std::string status =
            engine.RunScriptCommand(("MessageBox('=' .. tostring(" + expression + "))").c_str(), false);
        const auto messages = shell.Messages();
        return status == kScriptSucceeded && messages.size() == 1 ? messages[0].text.substr(1) : "failed";
    }
    // Declaration order matters: the engine, declared last, is destroyed first, while the
    // interface and the shell still exist.
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
};

TEST_F(CadDocTest, MembersFollowTheProgramAtTheMomentOfTheCall) {
    EXPECT_EQ(Eval("CadDocument().Exists"), "false");
    gOpen = true;
    EXPECT_EQ(Eval("CadDocument().Exists"), "true");
    gOpen = false;
    gInMM = false;
    EXPECT_EQ(Eval("CadDocument().InMM"), "false");
    EXPECT_EQ(Eval("CadDocument().InInches"), "true");
    gInMM = true;
    EXPECT_EQ(Eval("CadDocument().InMM"), "true");
}

TEST_F(CadDocTest, PostProcessorParametersAreTheProgramsOwnList) {
    GetPostProcessorParameters().SetString("ppFirstFileOutput", "A_job.tap");
    EXPECT_EQ(Eval("CadDocument().PostProcessorParameters:GetString('ppFirstFileOutput', '')"), "A_job.tap");
    // Without a document too, and writes reach the program.
    EXPECT_EQ(engine.RunScriptCommand("CadDocument().PostProcessorParameters:SetString('fromScript', 'yes')", false),
              kScriptSucceeded);
    EXPECT_EQ(GetPostProcessorParameters().GetString("fromScript", ""), "yes");
}

}  // namespace

}  // namespace unity_luaCorvaneCadDocTest
