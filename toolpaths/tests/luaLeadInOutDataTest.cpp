// The script class LeadInOutData: defaults of a fresh record, constants, and
// properties that write through to the record the program reads.
#include "luaLeadInOutData.h"

#include <gtest/gtest.h>

#include "../../tools/tests/mcTestJob.h"
#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaScriptEngine.h"
#include "luaScriptModule.h"

namespace unity_luaLeadInOutDataTest {

namespace {

// Set by the script's Keep call and read by the test body. It is a plain pointer that owns
// nothing: the record belongs to the script and stays valid only while the engine still holds it.
luaLeadInOutData* lastRecord = nullptr;

// Lets the test see the record a script filled (the script keeps it alive in a global).
const luaScriptModule keepModule(u"luaProfileLeadScriptTestModule", [](lua_State* L) {
    lbFunction(L, "Keep", [](luaLeadInOutData* r) { lastRecord = r; });
    return true;
});

class ProfileLeadScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        lastRecord = nullptr;
        // A fatal failure here ends SetUp and keeps the test body from running, so Eval can rely
        // on an open engine with the interface bound.
        ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Full));
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    }
    // What MessageBox showed of the expression, or "failed: ...".
    std::string Eval(const std::string& expression) {
        // Without this, messages of an earlier Eval would still be counted and the test for
        // exactly one message below would fail.
        job.shell.ClearRecords();
        // tostring makes text of booleans and numbers alike. The leading '=' guarantees at least
        // one character for substr(1) to strip: LeadLength 25 is shown as "=25" and comes back as
        // "25".
        const std::string status =
            engine.RunScriptCommand(("MessageBox('=' .. tostring(" + expression + "))").c_str(), false);
        const auto messages = job.shell.Messages();
        return status == kScriptSucceeded && messages.size() == 1 ? messages[0].text.substr(1)
                                                                   : "failed: " + (messages.empty() ? status : messages[0].text);
    }

    // Members are destroyed in reverse order, so the engine goes before the interface bound to it.
    mcTestJob job;
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
};

TEST_F(ProfileLeadScriptTest, FreshRecordsHoldTheDefaultsAndConstants) {
    EXPECT_EQ(Eval("LeadInOutData().DoLeadIn"), "false");
    EXPECT_EQ(Eval("LeadInOutData().LeadType"), "0");
    EXPECT_EQ(Eval("LeadInOutData().LeadLength"), "25");
    EXPECT_EQ(Eval("LeadInOutData().CirularLeadRadius"), "50");
    EXPECT_EQ(Eval("LeadInOutData().LinearLeadAngle"), "90");
    EXPECT_EQ(Eval("LeadInOutData.CIRCULAR_LEAD"), "1");
    EXPECT_EQ(Eval("LeadInOutData.LINEAR_LEAD"), "0");
}

TEST_F(ProfileLeadScriptTest, PropertiesWriteTheRecordWithoutChecks) {
    // The global `kept` stops the garbage collector from freeing the record before the checks
    // below read it through lastRecord.
    EXPECT_EQ(Eval("(function() local r = LeadInOutData(); r.DoLeadIn = true; r.DoLeadOut = true; "
                   "r.LeadType = 7; r.LeadLength = -3; r.LinearLeadAngle = 45; r.CirularLeadRadius = 12; "
                   "r.OvercutDistance = 4; kept = r; Keep(r); return r.LeadType end)()"),
              "7");
    ASSERT_NE(lastRecord, nullptr);
    EXPECT_TRUE(lastRecord->DoLeadIn);
    EXPECT_TRUE(lastRecord->DoLeadOut);
    EXPECT_EQ(lastRecord->LeadType, 7);
    EXPECT_EQ(lastRecord->LeadLength, -3);
    EXPECT_EQ(lastRecord->LinearLeadAngle, 45);
    EXPECT_EQ(lastRecord->CirularLeadRadius, 12);
    EXPECT_EQ(lastRecord->OvercutDistance, 4);
    // A number is no boolean here: the assignment raises an error, and only Eval's prefix is
    // compared.
    EXPECT_EQ(Eval("(function() local r = LeadInOutData(); r.DoLeadIn = 1 end)()").substr(0, 6), "failed");
}

TEST_F(ProfileLeadScriptTest, NonNumbersAndAbsurdValuesKeepTheFieldAsItWas) {
    for (const char* field : {"LeadLength", "LinearLeadAngle", "CirularLeadRadius", "OvercutDistance"}) {
        for (const char* value : {"0/0", "1/0", "-1/0", "1e30", "-1e31"}) {
            SCOPED_TRACE(std::string(field) + " = " + value);
            const std::string f = field;
            // An error would return "failed: ...", so getting 7 back shows the bad value was
            // dropped silently. Setting 7 first also tells a kept value from a reset to a default
            // such as 25.
            EXPECT_EQ(Eval("(function() local r = LeadInOutData(); r." + f + " = 7; r." + f + " = " + value +
                           "; return r." + f + " end)()"),
                      "7");
        }
    }
}

}  // namespace

}  // namespace unity_luaLeadInOutDataTest
