/*
 * Binds the post-processor's variables and a PostProcessor class into a Lua state. A script's
 * request for a variable goes through Lookup, which finds it by name in the current post-processor
 * and checks that its type is the one asked for. OutputLine converts the script's text and passes
 * it to the same post-processor. The PostProcessor object holds no state: each call asks
 * GetCurrentPostProcessor again, so it follows whichever one is current.
 */
#include "luaPostProcessor.h"

#include <optional>
#include <string>

#include "lbBind.h"
#include "luaScriptModule.h"
#include "mcConfigPostProcessor.h"
#include "mcPPVariables.h"
#include "tpEncoding.h"
#include "utMessageBox.h"

namespace {

// Concatenations hold at most this many bytes, the terminating zero included.
constexpr std::size_t kConcatLimit = 4095;

// Nil and a value without string form both become an empty text. The size is passed along, so zero
// bytes inside a Lua string survive.
std::string RawText(lua_State* L, int index) {
    if (lbType(L, index) == lbTNil) return {};
    std::size_t size = 0;
    const char* s = lbString(L, index, &size);
    return s ? std::string(s, size) : std::string();
}

std::optional<std::string> Join(const std::string& a, const std::string& b) {
    // The joined text may have at most 4094 bytes: 4000 and 94 still join, 4000 and 95 give no
    // value.
    if (a.size() + b.size() + 1 > kConcatLimit) return std::nullopt;
    return a + b;
}

// Returns null after a message both for an unknown name and for a variable of the other type; with
// no current post-processor, each name counts as unknown.
mcPP_MasterVariable* Lookup(const std::string& name, bool numeric) {
    mcConfigPostProcessor* post = GetCurrentPostProcessor();
    mcPP_MasterVariable* v = post ? post->Registry().FindMasterVariable(name) : nullptr;
    if (!v) {
        ShowMessageBox("Unknown variable requested from script:\n" + name);
        return nullptr;
    }
    if (v->IsNumeric() != numeric) {
        ShowMessageBox(numeric ? "Master string variable requested as numeric variable from script:\n" + name
                               : "Master numeric variable requested as string variable from script:\n" + name);
        return nullptr;
    }
    return v;
}

template <class V, class... B>
void BindConcat(lbClass<V, B...>& cls) {
    // Lua calls the handler whichever side the variable stands on, so there is one overload for
    // each; the other operand is at stack index 2 or 1 accordingly.
    cls.Operator("__concat", [](V& v, lua_State* L, const char*) { return Join(v.GetString(), RawText(L, 2)); })
        .Operator("__concat", [](const char*, V& v, lua_State* L) { return Join(RawText(L, 1), v.GetString()); });
}

bool Init(lua_State* L) {
    if (!L) return false;
    lbClass<mcPP_Variable>(L, "ppVariable")
        .Method("GetString", [](mcPP_Variable& v) { return std::string(v.GetString()); })
        .Method("GetNumLines", [](mcPP_Variable& v) { return v.GetNumLines(); })
        .Operator("__tostring", [](mcPP_Variable& v) { return std::string(v.GetString()); });
    lbClass<mcPP_MasterVariable, mcPP_Variable>(L, "ppMasterVariable");
    lbClass<mcPP_MasterStringVariable, mcPP_MasterVariable> text(L, "ppMasterStringVariable");
    BindConcat(text);
    lbClass<mcPP_MasterNumericVariable, mcPP_MasterVariable> number(L, "ppMasterNumericVariable");
    number.Method("GetValue", [](mcPP_MasterNumericVariable& v) { return v.ScriptGetValue(); })
        .Method("PeekValue", [](mcPP_MasterNumericVariable& v) { return v.ScriptPeekValue(); })
        .Method("PeekStringValue", [](mcPP_MasterNumericVariable& v) { return std::string(v.ScriptPeekStringValue()); })
        .Property("Value", [](mcPP_MasterNumericVariable& v) { return v.ScriptGetValue(); });
    BindConcat(number);
    lbClass<luaPostProcessor>(L, "PostProcessor")
        .Constructor<>()
        .Property("Exists", [](luaPostProcessor&) { return GetCurrentPostProcessor() != nullptr; })
        .Method("GetStringVariable",
                [](luaPostProcessor&, const std::string& name) {
                    // The downcast relies on Lookup having compared IsNumeric with the requested
                    // type; a null result stays null.
                    return static_cast<mcPP_MasterStringVariable*>(Lookup(name, false));
                })
        .Method("GetNumericVariable",
                [](luaPostProcessor&, const std::string& name) {
                    return static_cast<mcPP_MasterNumericVariable*>(Lookup(name, true));
                })
        .Method("OutputLine", [](luaPostProcessor&, const char* line, std::optional<bool> addEnd) {
            // The line (UTF-8, or Windows-1252 taken over) goes out as ASCII like
            // every other text of the file: GRBL takes bytes from 0x80 as
            // real-time commands (feed overrides, safety door).
            mcConfigPostProcessor* post = GetCurrentPostProcessor();
            // Without a line or a current post-processor the script gets 0, the same count a
            // failed write returns.
            if (!line || !post) return 0.0;
            const std::string ascii = mcPP_AsciiText(tp::enc::Utf8ToAnsi(line));
            return static_cast<double>(post->OutputLine(ascii.c_str(), addEnd.value_or(false)));
        });
    return true;
}

const luaScriptModule module(u"luaPostProcessor", Init);

}  // namespace

bool InitPostProcessorModule(lua_State* L) { return Init(L); }
