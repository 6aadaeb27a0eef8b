#pragma once
// Scripts that run until they are stopped, each step of the later ones one long
// library call (a 64 MB string upper-cased, 32 MB of table concatenated, a plain
// search for a megabyte pattern that fails only at its last byte, an empty string
// repeated 2^31 - 1 times), so that only a few instructions run a second: the
// stop tests of states and of post-processor definitions share them. No
// brackets, so each fits a definition's script line too.
namespace lbtest {

inline constexpr const char* kRunawayLoops[] = {
    "while true do end",
    "local s = string.rep('x', 64*1024*1024) for i=1,1e9 do local t = s:upper() end",
    "local t = {} for i = 1, 2^22 do rawset(t, i, 'abcdefgh') end while true do local s = table.concat(t) end",
    "local s = string.rep('a', 2^21) local p = string.rep('a', 2^20) .. 'b' while true do local i = s:find(p, 1, true) end",
    "while true do local s = string.rep('', 2^31 - 1) end",
};

}  // namespace lbtest
