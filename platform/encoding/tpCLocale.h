#pragma once
// Numbers in files and texts are written and read the same whatever the user's
// locale. While one of these lives, the calling thread formats and parses in the
// "C" locale; uselocale is per thread, so other threads are not affected.
#include <locale.h>

class tpCLocaleScope {
public:
    tpCLocaleScope() : previous_(::uselocale(CLocale())) {}
    ~tpCLocaleScope() { ::uselocale(previous_); }
    tpCLocaleScope(const tpCLocaleScope&) = delete;
    tpCLocaleScope& operator=(const tpCLocaleScope&) = delete;

private:
    static locale_t CLocale() {
        static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t previous_;
};
