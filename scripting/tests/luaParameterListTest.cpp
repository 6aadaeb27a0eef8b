// ParameterList on a holder with the view as its second base, and utParameterList
// handed to scripts directly.
#include "CorvaneScriptInterface.h"
#include "lbBind.h"
#include "luaParameterList.h"
#include "luaScriptModule.h"
#include "utParameterList.h"
#include "utRecordingShell.h"

#include <gtest/gtest.h>

namespace unity_luaParameterListTest {

namespace {

// A holder with the parameter view as its second base, as design objects have.
class TestHolder : public arObject, public luaParameterList {
    // Starts with no list, so the tests can see from `parameters` whether a call through the view
    // made one.
    AR_DECLARE_SERIAL(TestHolder)
public:
    // The view gets the address of the slot, not of a list, so it can notice or create one later.
    // Bases are constructed before members, so its constructor may keep this address but must not
    // read through it.
    TestHolder() : luaParameterList(&parameters) {}
    void Serialize(arArchive&) override {}
    std::unique_ptr<utParameterList> parameters;
};
AR_IMPLEMENT_SERIAL(TestHolder, arObject, 1)

TestHolder* currentHolder = nullptr;
utParameterList* currentList = nullptr;

// The bound functions read the two pointers at each call, so scripts reach the holder and list of
// the test now running. Naming luaParameterList as a second script base lets scripts call the
// view's methods on the holder itself.
const luaScriptModule holderModule(u"luaParameterListTestModule", [](lua_State* L) {
    lbClass<TestHolder, arObject, luaParameterList>(L, "TestHolder");
    lbFunction(L, "GetHolder", [] { return currentHolder; });
    lbFunction(L, "GetList", [] { return currentList; });
    return true;
});

class ParameterListTest : public ::testing::Test {
protected:
    void SetUp() override {
        currentHolder = &holder;
        currentList = &list;
        ASSERT_TRUE(engine.OpenScriptEngine(lbProfile::Full));
        ASSERT_TRUE(engine.BindScriptInterface(&scriptInterface));
    }
    // Both pointers refer to fixture members, so they are cleared before those members are
    // destroyed.
    void TearDown() override { currentHolder = nullptr, currentList = nullptr; }
    // Runs `return <expression>` and gives what MessageBox showed of it.
    std::string Eval(const std::string& expression) {
        shell.ClearRecords();
        // The '=' keeps an empty string visible as a message. When the run fails, the result is
        // "failed: " plus the error shown, or the status if there was no message, so a failing
        // check explains itself.
        const std::string status =
            engine.RunScriptCommand(("MessageBox('=' .. tostring(" + expression + "))").c_str(), false);
        const auto messages = shell.Messages();
        return status == kScriptSucceeded && messages.size() == 1 ? messages[0].text.substr(1)
                                                                   : "failed: " + (messages.empty() ? status : messages[0].text);
    }

    utRecordingShell shell;
    utScopedAppShell installed{shell};
    CorvaneScriptInterface scriptInterface;
    luaScriptEngine engine;
    TestHolder holder;
    utParameterList list;
};

TEST_F(ParameterListTest, TheViewCreatesItsHoldersListOnlyWhenAskedTo) {
    // The rows run in order on one holder and build on each other: the first read with create true
    // makes the list and 'a', which later rows find as a double, not as an int, and then delete.
    // The setters return nothing, so `or` goes on to the getter: 7.9 stored as an int reads back
    // as 7.
    struct Step {
        const char* expression;
        const char* shown;
        bool listExists;
    } const steps[] = {
        {"GetHolder():GetDouble('a', 1.5, false)", "1.5", false},
        {"GetHolder():ParameterExists('a', ParameterList.UTP_DOUBLE)", "false", false},
        {"GetHolder():DeleteParameter('a', ParameterList.UTP_DOUBLE)", "false", false},
        {"GetHolder():GetString('s', nil, false)", "", false},
        {"GetHolder():GetDouble('a', 1.5, true)", "1.5", true},
        {"GetHolder():ParameterExists('a', ParameterList.UTP_DOUBLE)", "true", true},
        {"GetHolder():ParameterExists('a', ParameterList.UTP_INT)", "false", true},
        {"GetHolder():DeleteParameter('', 0)", "false", true},
        {"GetHolder():ParameterExists(nil, 0)", "false", true},
        {"GetHolder():SetInt('n', 7.9) or GetHolder():GetInt('n', 0, false)", "7", true},
        {"GetHolder():SetBool('b', true) or GetHolder():GetBool('b', false, false)", "true", true},
        {"GetHolder():SetString('s', 'caf\\233') or GetHolder():GetString('s', 'x', false)", "caf\xC3\xA9", true},
        {"GetHolder():DeleteParameter('a', 0)", "true", true},
        {"GetHolder():GetDouble('a', 2)", "2", true},  // create left out: false
        {"GetHolder().ClassName", "TestHolder", true},
        {"GetHolder():IsSerializable()", "1", true},
        {"GetHolder():SetInt('n', 0/0)", "failed", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.expression);
        const std::string shown = Eval(s.expression);
        // An expected "failed" is compared with the first six characters only, since the error
        // text follows it; other rows must match in full.
        EXPECT_EQ(shown.substr(0, std::string(s.shown) == "failed" ? 6 : std::string::npos), s.shown);
        EXPECT_EQ(holder.parameters != nullptr, s.listExists);
    }
    ASSERT_TRUE(holder.parameters);
    // Still 7: the last row's attempt to store 0/0 failed and left the earlier value alone.
    EXPECT_EQ(holder.parameters->GetInt("n", 0), 7);
    EXPECT_EQ(holder.parameters->GetString("s", ""), "caf\xC3\xA9");
}

TEST_F(ParameterListTest, AViewWithoutASlotReadsDefaultsAndWritesNothing) {
    // With no slot there is nowhere to create a list, so the 1 written is dropped and the read
    // gives its default 2 even with create true. A null default string reads as "".
    luaParameterList view(nullptr);
    view.SetDouble("a", 1);
    EXPECT_EQ(view.GetDouble("a", 2, true), 2);
    EXPECT_FALSE(view.ParameterExists("a", 0));
    EXPECT_EQ(view.GetString("s", nullptr, true), "");
}

TEST_F(ParameterListTest, ScriptsHandedAListReadItWithoutChangingIt) {
    EXPECT_EQ(Eval("GetList():GetBool('b', true)"), "true");
    EXPECT_TRUE(list.ParameterExists("b", 2));  // reading a flag creates it
    EXPECT_EQ(Eval("GetList():GetInt('missing', 3)"), "3");
    EXPECT_EQ(Eval("GetList():GetString('missing', nil)"), "");
    // Only 'b' was added: unlike the flag, the missing int and string were read without creating
    // an entry.
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(Eval("GetList():SetDouble('d', 2.5) or GetList():GetDouble('d', 0)"), "2.5");
    EXPECT_EQ(Eval("GetList():ParameterExists('d', utParameterList.UTP_DOUBLE)"), "true");
    // Takes one constant from each class name, so both must expose the type numbers to scripts.
    EXPECT_EQ(Eval("utParameterList.UTP_UUID + ParameterList.UTP_STRING"), "7");
    EXPECT_EQ(Eval("GetList().ClassName"), "utParameterList");
}

}  // namespace

}  // namespace unity_luaParameterListTest
