/*
 * Runs a Lua chunk under protection and turns what it returns into one string, so that a test
 * compares plain text. RunSnippet compiles and calls the chunk inside lbProtect and fills an
 * Outcome; the two macros each run it once and check the flag and the text.
 */
#pragma once
// A state for binding tests: run snippets and read what they return as text.
#include "lbState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace lbtest {

// The result of running a snippet: the error text, or its returned values joined
// by ',' through tostring.
struct Outcome {
    bool ok = false;
    std::string text;
};

inline Outcome RunSnippet(lua_State* L, const std::string& code) {
    Outcome outcome;
    std::string error;
    const bool completed = lbProtect(
        L,
        [&](lua_State* s) {
            // The chunk's results are the slots above base, however many LUA_MULTRET leaves;
            // anything already on the stack stays out of the text.
            const int base = lua_gettop(s);
            if (lbLoadBuffer(s, code, "=snippet") != 0 || lua_pcall(s, 0, LUA_MULTRET, 0) != 0) {
                outcome.text = lbErrorText(s, -1);
                return;
            }
            outcome.ok = true;
            // Each pass pops its converted string, so the top is the last result again when the
            // bound is read: a chunk returning 1 and nil gives "1,nil".
            for (int i = base + 1; i <= lua_gettop(s); ++i) {
                if (i > base + 1) outcome.text += ",";
                lua_getglobal(s, "tostring");
                lua_pushvalue(s, i);
                lua_call(s, 1, 1);
                outcome.text += lua_tostring(s, -1);
                lua_pop(s, 1);
            }
        },
        &error);
    // Replaces the whole outcome: an error while converting, say in a __tostring metamethod, comes
    // after ok was set and may leave half a text.
    if (!completed) outcome = Outcome{false, error};
    return outcome;
}

}  // namespace lbtest

#define EXPECT_LUA(L, code, expected)                                       \
    do {                                                                    \
        const ::lbtest::Outcome o_ = ::lbtest::RunSnippet((L), (code));     \
        EXPECT_TRUE(o_.ok) << (code) << "\n -> " << o_.text;                \
        EXPECT_EQ(o_.text, (expected)) << (code);                           \
    } while (0)

#define EXPECT_LUA_ERROR(L, code, fragment)                                               \
    do {                                                                                  \
        const ::lbtest::Outcome o_ = ::lbtest::RunSnippet((L), (code));                   \
        EXPECT_FALSE(o_.ok) << (code) << "\n -> " << o_.text;                             \
        EXPECT_NE(o_.text.find(fragment), std::string::npos) << (code) << "\n -> " << o_.text; \
    } while (0)
