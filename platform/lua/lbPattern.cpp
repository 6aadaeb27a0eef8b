// string.find, string.match, string.gmatch and string.gsub over a pattern matcher
// of our own, with Lua 5.1's pattern language and results; string.rep made at
// once (see Repeat).
//
// Why not Lua's: its matcher backtracks inside one C call where no instruction
// hook runs, so a pattern like ('a*'):rep(16) .. 'b' against 16 letters keeps the
// program busy for minutes, deaf to the instruction limit and to Cancel. Ours
// counts its steps: every kCheckSteps it counts them as instructions of the run
// (so the limit, RequestStop and the run's poll reach it) and a call that passes
// its budget ends with "pattern too complex". Recursion is bounded as well, so a
// long pattern cannot exhaust the C stack.
//
// Semantics kept from Lua 5.1 (scripts rely on them): the pattern ends at its
// first zero byte ("%z" matches one); '^' anchors only in find, match and gsub;
// '$' anchors only as the last character; classes are those of the "C" locale;
// find without special characters is a plain search; an empty match in gmatch
// and gsub moves on by one character.
#include "lbStateData.h"

#include <lua.hpp>

#include <cstring>

namespace {

constexpr int kMaxCaptures = 32;           // as Lua's
constexpr int kMaxDepth = 200;             // nested items tried at once (Lua 5.2 and later use the same)
constexpr std::uint64_t kCheckSteps = 1u << 16;
// A call's budget is the state's pattern step limit (lbState.h) and this much
// per byte of the subject, so that ordinary work on a long text (a handful of
// steps a byte) always fits.
constexpr std::uint64_t kStepsPerByte = 64;

constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";

constexpr std::ptrdiff_t kUnfinished = -1;
constexpr std::ptrdiff_t kPosition = -2;

bool InRange(unsigned c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }
bool IsDigit(unsigned c) { return InRange(c, '0', '9'); }
bool IsUpper(unsigned c) { return InRange(c, 'A', 'Z'); }
bool IsLower(unsigned c) { return InRange(c, 'a', 'z'); }
bool IsAlpha(unsigned c) { return IsUpper(c) || IsLower(c); }
bool IsSpace(unsigned c) { return c == ' ' || InRange(c, '\t', '\r'); }
bool IsControl(unsigned c) { return c < 32 || c == 127; }
bool IsPunct(unsigned c) { return InRange(c, 33, 126) && !IsAlpha(c) && !IsDigit(c); }
bool IsHex(unsigned c) { return IsDigit(c) || InRange(c | 0x20, 'a', 'f'); }

// Does byte `c` belong to the class named by the letter after '%'? Anything that
// names no class stands for itself.
bool ClassMatches(unsigned char c, unsigned char name) {
    bool in;
    switch (name | 0x20) {
        case 'a': in = IsAlpha(c); break;
        case 'c': in = IsControl(c); break;
        case 'd': in = IsDigit(c); break;
        case 'l': in = IsLower(c); break;
        case 'p': in = IsPunct(c); break;
        case 's': in = IsSpace(c); break;
        case 'u': in = IsUpper(c); break;
        case 'w': in = IsAlpha(c) || IsDigit(c); break;
        case 'x': in = IsHex(c); break;
        case 'z': in = c == 0; break;
        default: return name == c;
    }
    return IsUpper(name) ? !in : in;
}

// `set` points at '[', `close` at its closing ']'.
bool SetMatches(unsigned char c, const char* set, const char* close) {
    const char* p = set + 1;
    bool in = true;
    if (*p == '^') {
        in = false;
        ++p;
    }
    while (p < close) {
        if (*p == kEscape) {
            if (ClassMatches(c, static_cast<unsigned char>(p[1]))) return in;
            p += 2;
        } else if (p + 2 < close && p[1] == '-') {
            if (InRange(c, static_cast<unsigned char>(p[0]), static_cast<unsigned char>(p[2]))) return in;
            p += 3;
        } else {
            if (static_cast<unsigned char>(*p) == c) return in;
            ++p;
        }
    }
    return !in;
}

class Matcher {
public:
    Matcher(lua_State* L, const char* subject, std::size_t size, const char* pattern, std::size_t patternSize)
        : L_(L), begin_(subject), end_(subject + size), pEnd_(pattern + strnlen(pattern, patternSize)),
          budget_(lbState::Data::Of(L)->patternStepLimit + kStepsPerByte * size) {}

    // The end of a match of the pattern from `p` at `s`, or null. Clears the
    // captures first.
    const char* MatchAt(const char* s, const char* p) {
        level_ = 0;
        depth_ = 0;
        return Match(s, p);
    }

    int Level() const { return level_; }
    const char* PatternEnd() const { return pEnd_; }

    // Pushes capture `i`, or the whole match when there are none and i is 0.
    void PushCapture(int i, const char* s, const char* e) {
        if (i >= level_) {
            if (i != 0) luaL_error(L_, "invalid capture index");
            lua_pushlstring(L_, s, static_cast<std::size_t>(e - s));
            return;
        }
        const Capture& c = captures_[i];
        if (c.length == kUnfinished) luaL_error(L_, "unfinished capture");
        if (c.length == kPosition) {
            lua_pushinteger(L_, static_cast<lua_Integer>(c.start - begin_ + 1));
        } else {
            lua_pushlstring(L_, c.start, static_cast<std::size_t>(c.length));
        }
    }

    // Pushes every capture (or the whole match when `s` is given and there are
    // none); answers how many.
    int PushCaptures(const char* s, const char* e) {
        const int count = level_ == 0 && s ? 1 : level_;
        luaL_checkstack(L_, count, "too many captures");
        for (int i = 0; i < count; ++i) PushCapture(i, s, e);
        return count;
    }

private:
    struct Capture {
        const char* start;
        std::ptrdiff_t length;
    };

    // Each recursion of Match is one nested item; the depth comes back down as
    // the calls return, which is all we need of it.
    struct Nest {
        explicit Nest(Matcher& m) : m_(m) {
            if (++m_.depth_ > kMaxDepth) luaL_error(m_.L_, "pattern too complex");
        }
        ~Nest() { --m_.depth_; }
        Matcher& m_;
    };

    void Step() {
        if (--untilCheck_ != 0) return;
        untilCheck_ = kCheckSteps;
        spent_ += kCheckSteps;
        lbCheckRun(L_, kCheckSteps);
        if (spent_ > budget_) luaL_error(L_, "pattern too complex (matching gave up after %d million steps)",
                                         static_cast<int>(spent_ / 1'000'000));
    }

    // Past the single-character item at `p` (a byte, '.', '%x' or a set).
    const char* ItemEnd(const char* p) const {
        if (*p == kEscape) {
            if (p + 1 >= pEnd_) luaL_error(L_, "malformed pattern (ends with '%%')");
            return p + 2;
        }
        if (*p != '[') return p + 1;
        const char* q = p + 1;
        if (q < pEnd_ && *q == '^') ++q;
        // The first character of a set is itself even when it is ']'.
        do {
            if (q >= pEnd_) luaL_error(L_, "malformed pattern (missing ']')");
            if (*q++ == kEscape && q < pEnd_) ++q;
        } while (q >= pEnd_ || *q != ']');
        return q + 1;
    }

    bool ItemMatches(const char* s, const char* p, const char* itemEnd) const {
        if (s >= end_) return false;
        const unsigned char c = static_cast<unsigned char>(*s);
        switch (*p) {
            case '.': return true;
            case kEscape: return ClassMatches(c, static_cast<unsigned char>(p[1]));
            case '[': return SetMatches(c, p, itemEnd - 1);
            default: return static_cast<unsigned char>(*p) == c;
        }
    }

    const char* Match(const char* s, const char* p) {
        Nest nest(*this);
        for (;;) {
            Step();
            if (p == pEnd_) return s;
            if (*p == '(') {
                if (p + 1 < pEnd_ && p[1] == ')') return OpenCapture(s, p + 2, kPosition);
                return OpenCapture(s, p + 1, kUnfinished);
            }
            if (*p == ')') return CloseCapture(s, p + 1);
            if (*p == '$' && p + 1 == pEnd_) return s == end_ ? s : nullptr;
            if (*p == kEscape && p + 1 < pEnd_) {
                if (p[1] == 'b') {
                    s = Balanced(s, p + 2);
                    if (!s) return nullptr;
                    p += 4;
                    continue;
                }
                if (p[1] == 'f') {
                    p += 2;
                    if (p >= pEnd_ || *p != '[') luaL_error(L_, "missing '[' after '%%f' in pattern");
                    const char* setEnd = ItemEnd(p);
                    const unsigned char before = s == begin_ ? 0 : static_cast<unsigned char>(s[-1]);
                    const unsigned char at = s < end_ ? static_cast<unsigned char>(*s) : 0;
                    if (SetMatches(before, p, setEnd - 1) || !SetMatches(at, p, setEnd - 1)) return nullptr;
                    p = setEnd;
                    continue;
                }
                if (IsDigit(static_cast<unsigned char>(p[1]))) {
                    s = BackReference(s, p[1]);
                    if (!s) return nullptr;
                    p += 2;
                    continue;
                }
            }
            const char* itemEnd = ItemEnd(p);
            const bool here = ItemMatches(s, p, itemEnd);
            const char quantifier = itemEnd < pEnd_ ? *itemEnd : '\0';
            switch (quantifier) {
                case '?':
                    if (here) {
                        if (const char* r = Match(s + 1, itemEnd + 1)) return r;
                    }
                    p = itemEnd + 1;
                    continue;
                case '*': return Longest(s, p, itemEnd);
                case '+': return here ? Longest(s + 1, p, itemEnd) : nullptr;
                case '-': return Shortest(s, p, itemEnd);
                default:
                    if (!here) return nullptr;
                    ++s;
                    p = itemEnd;
            }
        }
    }

    // Greedy repetition: as many items as match, then fewer until the rest matches.
    const char* Longest(const char* s, const char* p, const char* itemEnd) {
        std::ptrdiff_t count = 0;
        while (ItemMatches(s + count, p, itemEnd)) {
            Step();
            ++count;
        }
        for (; count >= 0; --count)
            if (const char* r = Match(s + count, itemEnd + 1)) return r;
        return nullptr;
    }

    // Lazy repetition: the rest first, one more item each time it fails.
    const char* Shortest(const char* s, const char* p, const char* itemEnd) {
        for (;;) {
            if (const char* r = Match(s, itemEnd + 1)) return r;
            if (!ItemMatches(s, p, itemEnd)) return nullptr;
            ++s;
        }
    }

    const char* OpenCapture(const char* s, const char* p, std::ptrdiff_t kind) {
        if (level_ >= kMaxCaptures) luaL_error(L_, "too many captures");
        captures_[level_] = Capture{s, kind};
        ++level_;
        const char* r = Match(s, p);
        if (!r) --level_;
        return r;
    }

    const char* CloseCapture(const char* s, const char* p) {
        int open = level_ - 1;
        while (open >= 0 && captures_[open].length != kUnfinished) --open;
        if (open < 0) luaL_error(L_, "invalid pattern capture");
        captures_[open].length = s - captures_[open].start;
        const char* r = Match(s, p);
        if (!r) captures_[open].length = kUnfinished;
        return r;
    }

    // %bxy at `p` (pointing at x): from an x at `s` to its matching y.
    const char* Balanced(const char* s, const char* p) {
        if (p + 1 >= pEnd_) luaL_error(L_, "unbalanced pattern");
        if (s >= end_ || *s != p[0]) return nullptr;
        int depth = 1;
        while (++s < end_) {
            Step();
            if (*s == p[1]) {
                if (--depth == 0) return s + 1;
            } else if (*s == p[0]) {
                ++depth;
            }
        }
        return nullptr;
    }

    const char* BackReference(const char* s, char digit) {
        const int i = digit - '1';
        if (i < 0 || i >= level_ || captures_[i].length == kUnfinished) luaL_error(L_, "invalid capture index");
        const std::ptrdiff_t length = captures_[i].length;
        if (length < 0 || end_ - s < length) return nullptr;  // a position capture never matches text
        return std::memcmp(captures_[i].start, s, static_cast<std::size_t>(length)) == 0 ? s + length : nullptr;
    }

    lua_State* L_;
    const char* begin_;
    const char* end_;
    const char* pEnd_;
    std::uint64_t budget_;
    std::uint64_t spent_ = 0;
    std::uint64_t untilCheck_ = kCheckSteps;
    int level_ = 0;
    int depth_ = 0;
    Capture captures_[kMaxCaptures]{};
};

// A string position from a script (1-based, negative from the end) as an offset
// into `length` bytes, clamped to 0..length.
std::size_t StartOffset(lua_State* L, int arg, std::size_t length) {
    lua_Integer pos = luaL_optinteger(L, arg, 1);
    if (pos < 0) pos += static_cast<lua_Integer>(length) + 1;
    if (pos < 1) return 0;
    return static_cast<std::size_t>(pos - 1) > length ? length : static_cast<std::size_t>(pos - 1);
}

bool HasSpecials(const char* pattern) { return std::strpbrk(pattern, kSpecials) != nullptr; }

int FindOrMatch(lua_State* L, bool find) {
    std::size_t size = 0, patternSize = 0;
    const char* s = luaL_checklstring(L, 1, &size);
    const char* p = luaL_checklstring(L, 2, &patternSize);
    const std::size_t init = StartOffset(L, 3, size);
    if (find && (lua_toboolean(L, 4) || !HasSpecials(p))) {
        // A plain search for every byte of the pattern, in time linear in both
        // lengths (glibc's memmem is two-way): comparing at every position, as
        // Lua does, takes a megabyte pattern of 'a's and a 'b' through a text of
        // 'a's for minutes inside this one call, deaf to the stop.
        const char* at = nullptr;
        if (patternSize == 0) {
            at = s + init;
        } else if (patternSize <= size - init) {
            at = static_cast<const char*>(::memmem(s + init, size - init, p, patternSize));
        }
        if (!at) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushinteger(L, static_cast<lua_Integer>(at - s + 1));
        lua_pushinteger(L, static_cast<lua_Integer>(at - s) + static_cast<lua_Integer>(patternSize));
        return 2;
    }
    const bool anchored = *p == '^';
    if (anchored) ++p, --patternSize;
    Matcher m(L, s, size, p, patternSize);
    for (const char* from = s + init;; ++from) {
        if (const char* e = m.MatchAt(from, p)) {
            if (!find) return m.PushCaptures(from, e);
            lua_pushinteger(L, static_cast<lua_Integer>(from - s + 1));
            lua_pushinteger(L, static_cast<lua_Integer>(e - s));
            return m.PushCaptures(nullptr, nullptr) + 2;
        }
        if (anchored || from >= s + size) break;
    }
    lua_pushnil(L);
    return 1;
}

// string.rep as Lua 5.1's (n taken as an int, nothing for n < 1), but made at
// once: Lua's adds the piece n times inside one call, so an empty piece repeated
// 2^31 times keeps the program busy for seconds without using any memory, deaf to
// the stop and the time limit. The whole result is asked of the allocator first,
// so a result past the memory cap fails at once as "not enough memory".
int Repeat(lua_State* L) {
    std::size_t size = 0;
    const char* s = luaL_checklstring(L, 1, &size);
    const int n = luaL_checkint(L, 2);
    if (size == 0 || n < 1) {
        lua_pushliteral(L, "");
        return 1;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    if (size > static_cast<std::size_t>(-1) / count) luaL_error(L, "resulting string too large");
    const std::size_t total = size * count;
    char* buffer = static_cast<char*>(lua_newuserdata(L, total));
    std::memcpy(buffer, s, size);
    for (std::size_t done = size; done < total;) {
        const std::size_t step = done < total - done ? done : total - done;
        std::memcpy(buffer + done, buffer, step);
        done += step;
    }
    lua_pushlstring(L, buffer, total);
    return 1;
}

int Find(lua_State* L) { return FindOrMatch(L, true); }
int MatchFirst(lua_State* L) { return FindOrMatch(L, false); }

// The iterator of gmatch. Upvalues: subject, pattern, next start offset.
int NextMatch(lua_State* L) {
    std::size_t size = 0, patternSize = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &size);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &patternSize);
    const auto start = static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3)));
    if (start > size) return 0;
    Matcher m(L, s, size, p, patternSize);
    for (const char* from = s + start; from <= s + size; ++from) {
        if (const char* e = m.MatchAt(from, p)) {
            // An empty match moves on by one, or the iterator would stand still.
            lua_pushinteger(L, static_cast<lua_Integer>(e - s) + (e == from ? 1 : 0));
            lua_replace(L, lua_upvalueindex(3));
            return m.PushCaptures(from, e);
        }
    }
    return 0;
}

int MatchAll(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, NextMatch, 3);
    return 1;
}

// Appends the replacement text (argument 3) for the match s..e, "%0".."%9" and
// "%%" read as Lua reads them.
void AddReplacementText(lua_State* L, Matcher& m, luaL_Buffer& b, const char* s, const char* e) {
    std::size_t length = 0;
    const char* text = lua_tolstring(L, 3, &length);
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != kEscape) {
            luaL_addchar(&b, text[i]);
            continue;
        }
        // Lua reads the string's terminating zero after a final '%'.
        const char next = ++i < length ? text[i] : '\0';
        if (!IsDigit(static_cast<unsigned char>(next))) {
            luaL_addchar(&b, next);
        } else if (next == '0') {
            luaL_addlstring(&b, s, static_cast<std::size_t>(e - s));
        } else {
            m.PushCapture(next - '1', s, e);
            luaL_addvalue(&b);
        }
    }
}

void AddReplacement(lua_State* L, Matcher& m, luaL_Buffer& b, const char* s, const char* e) {
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING: return AddReplacementText(L, m, b, s, e);
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            const int n = m.PushCaptures(s, e);
            lua_call(L, n, 1);
            break;
        }
        default:  // a table
            m.PushCapture(0, s, e);
            lua_gettable(L, 3);
            break;
    }
    if (!lua_toboolean(L, -1)) {  // nil or false keeps the matched text
        lua_pop(L, 1);
        lua_pushlstring(L, s, static_cast<std::size_t>(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(&b);
}

int Substitute(lua_State* L) {
    std::size_t size = 0, patternSize = 0;
    const char* s = luaL_checklstring(L, 1, &size);
    const char* p = luaL_checklstring(L, 2, &patternSize);
    const int type = lua_type(L, 3);
    const lua_Integer most = luaL_optinteger(L, 4, static_cast<lua_Integer>(size) + 1);
    luaL_argcheck(L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                  "string/function/table expected");
    const bool anchored = *p == '^';
    if (anchored) ++p, --patternSize;
    Matcher m(L, s, size, p, patternSize);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    const char* from = s;
    const char* const end = s + size;
    lua_Integer count = 0;
    while (count < most) {
        const char* e = m.MatchAt(from, p);
        if (e) {
            ++count;
            AddReplacement(L, m, b, from, e);
        }
        if (e && e > from) {
            from = e;
        } else if (from < end) {
            luaL_addchar(&b, *from++);
        } else {
            break;
        }
        if (anchored) break;
    }
    luaL_addlstring(&b, from, static_cast<std::size_t>(end - from));
    luaL_pushresult(&b);
    lua_pushinteger(L, count);
    return 2;
}

}  // namespace

void lbOpenPatternFunctions(lua_State* L) {
    lua_getglobal(L, LUA_STRLIBNAME);
    const struct {
        const char* name;
        lua_CFunction f;
    } functions[] = {{"find", Find}, {"match", MatchFirst}, {"gmatch", MatchAll}, {"gsub", Substitute},
                     {"rep", Repeat}};
    for (const auto& f : functions) {
        lua_pushcfunction(L, f.f);
        lua_setfield(L, -2, f.name);
    }
    // Lua 5.1's old name of gmatch, where the library still has it.
    lua_getfield(L, -1, "gfind");
    const bool oldName = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (oldName) {
        lua_pushcfunction(L, MatchAll);
        lua_setfield(L, -2, "gfind");
    }
    lua_pop(L, 1);
}
