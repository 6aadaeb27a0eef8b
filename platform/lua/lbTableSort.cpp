// table.sort as Lua 5.1's, comparison for comparison (the same quicksort with
// the median of three as pivot, so that elements that compare equal end in the
// same order and an inconsistent order function gives the same error), but
// counting its comparisons as instructions of the run.
//
// Why not Lua's: without an order function it compares in C, where no hook
// runs: one sort of a few million numbers takes seconds, and an input built
// against the median of three takes hours, deaf to the stop and the time limit.
#include "lbStateData.h"

#include <lua.hpp>

namespace {

// Comparisons between two checks of the run.
constexpr int kCheckComparisons = 1 << 14;

struct Sorter {
    lua_State* L;
    bool ordered;  // an order function at index 2
    int untilCheck = kCheckComparisons;

    void Set2(int i, int j) {
        lua_rawseti(L, 1, i);
        lua_rawseti(L, 1, j);
    }

    bool Less(int a, int b) {
        if (--untilCheck == 0) {
            untilCheck = kCheckComparisons;
            lbCheckRun(L, kCheckComparisons);
        }
        if (ordered) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, a - 1);  // -1 for the function
            lua_pushvalue(L, b - 2);  // -2 for the function and a
            lua_call(L, 2, 1);
            const bool less = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
            return less;
        }
        return lua_lessthan(L, a, b) != 0;
    }

    void Sort(int lo, int up) {
        while (lo < up) {  // a loop for the larger part, recursion for the smaller
            // Orders a[lo], a[(lo + up) / 2] and a[up].
            lua_rawgeti(L, 1, lo);
            lua_rawgeti(L, 1, up);
            if (Less(-1, -2)) Set2(lo, up);  // a[up] < a[lo]
            else lua_pop(L, 2);
            if (up - lo == 1) break;
            int i = (lo + up) / 2;
            lua_rawgeti(L, 1, i);
            lua_rawgeti(L, 1, lo);
            if (Less(-2, -1)) {  // a[i] < a[lo]
                Set2(i, lo);
            } else {
                lua_pop(L, 1);
                lua_rawgeti(L, 1, up);
                if (Less(-1, -2)) Set2(i, up);  // a[up] < a[i]
                else lua_pop(L, 2);
            }
            if (up - lo == 2) break;
            lua_rawgeti(L, 1, i);  // the pivot
            lua_pushvalue(L, -1);
            lua_rawgeti(L, 1, up - 1);
            Set2(i, up - 1);
            // a[lo] <= P == a[up - 1] <= a[up]: only lo + 1 .. up - 2 is left.
            i = lo;
            int j = up - 1;
            for (;;) {  // a[lo..i] <= P <= a[j..up]
                while (lua_rawgeti(L, 1, ++i), Less(-1, -2)) {
                    if (i > up) luaL_error(L, "invalid order function for sorting");
                    lua_pop(L, 1);
                }
                while (lua_rawgeti(L, 1, --j), Less(-3, -1)) {
                    if (j < lo) luaL_error(L, "invalid order function for sorting");
                    lua_pop(L, 1);
                }
                if (j < i) {
                    lua_pop(L, 3);  // the pivot, a[i] and a[j]
                    break;
                }
                Set2(i, j);
            }
            lua_rawgeti(L, 1, up - 1);
            lua_rawgeti(L, 1, i);
            Set2(up - 1, i);  // the pivot to a[i]
            if (i - lo < up - i) {
                j = lo;
                i = i - 1;
                lo = i + 2;
            } else {
                j = i + 1;
                i = up;
                up = j - 2;
            }
            Sort(j, i);
        }
    }
};

int SortTable(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = luaL_getn(L, 1);
    luaL_checkstack(L, 40, "");  // as Lua: the array is smaller than 2^40
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    Sorter{L, !lua_isnil(L, 2)}.Sort(1, n);
    return 0;
}

}  // namespace

void lbOpenTableSort(lua_State* L) {
    lua_getglobal(L, LUA_TABLIBNAME);
    lua_pushcfunction(L, SortTable);
    lua_setfield(L, -2, "sort");
    lua_pop(L, 1);
}
