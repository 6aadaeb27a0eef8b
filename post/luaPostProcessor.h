#pragma once
// Script access to the post-processor that is writing a machine file: module
// "luaPostProcessor" of the script module registry, bound into every engine.
//
//     local pp = PostProcessor()
//     if pp.Exists then
//         local x = pp:GetNumericVariable("X")
//         pp:OutputLine("(X was " .. x .. ")", true)
//     end
//
// Variables' texts pass to scripts as the definition's bytes, unconverted; what
// OutputLine writes is made ASCII as every other text of the file is
// (mcPP_AsciiText), the script's text read as UTF-8 where it is valid UTF-8 and
// as Windows-1252 otherwise. Variables handed to scripts are borrowed from the
// post-processor; they die with it.
struct lua_State;

// The script class PostProcessor: a view onto the current post-processor.
struct luaPostProcessor {};

// Registers the classes in the state; false without a state.
bool InitPostProcessorModule(lua_State* L);
