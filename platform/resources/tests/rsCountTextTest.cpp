// Counts in messages: grouped as the user's locale (the environment) groups
// digits, while the process keeps the "C" locale; a text of the table asks for
// it with "%'d".
#include "rsCountText.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <locale.h>
#include <unistd.h>

// glibc's newlocale keeps a copy of LOCPATH's search path it never frees, and
// the German locale these tests build lives under a LOCPATH of its own
// (tp::testing::CommaLocale): the sanitizer suite is told of that block only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

namespace {

// LC_ALL as given for the scope (unset for nullptr), then as it was.
class ScopedLcAll {
public:
    explicit ScopedLcAll(const char* value) {
        if (const char* was = std::getenv("LC_ALL")) was_ = was;
        if (value) ::setenv("LC_ALL", value, 1); else ::unsetenv("LC_ALL");
    }
    ~ScopedLcAll() {
        if (was_) ::setenv("LC_ALL", was_->c_str(), 1); else ::unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> was_;
};

std::string Format(const char* format, long long value) {
    rsFormatArg arg;
    arg.kind = rsFormatArg::Signed;
    arg.wide = true;
    arg.i = value;
    std::string out = "<refused>";
    rsFormatChecked(format, &arg, 1, out);
    return out;
}

TEST(rsCountText, GroupsAsTheNamedLocaleAndEnglishWhereItGroupsNothing) {
    // C groups nothing, and a name no installed locale answers to is no
    // locale: both get the English grouping the texts are written in.
    for (const char* english : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        SCOPED_TRACE(english);
        ScopedLcAll lc(english);
        const struct {
            long long n;
            const char* text;
        } table[] = {{0, "0"},         {999, "999"},           {1000, "1,000"},
                     {-1000, "-1,000"}, {5120000, "5,120,000"}, {-999999, "-999,999"},
                     {LLONG_MIN, "-9,223,372,036,854,775,808"}};
        for (const auto& c : table) EXPECT_EQ(rsCountText(c.n), c.text) << c.n;
        EXPECT_EQ(rsCountText(ULLONG_MAX), "18,446,744,073,709,551,615");
        EXPECT_EQ(rsCountText(std::size_t{1000000}), "1,000,000");
        EXPECT_EQ(rsCountText(-12345), "-12,345");   // an int
    }
}

TEST(rsCountText, FollowsTheUsersLocaleNotTheProcessOne) {
    const std::string german = tp::testing::CommaLocale();
    if (german.empty()) TP_SKIP_MISSING() << "no German locale (install locales)";
    {
        ScopedLcAll lc(german.c_str());
        EXPECT_EQ(rsCountText(5120000), "5.120.000");
        EXPECT_EQ(rsCountText(999), "999");
        EXPECT_EQ(Format("%'d entities", 5120000), "5.120.000 entities");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");   // files and fields keep their '.'
        EXPECT_EQ(Format("%d", 5120000), "5120000");               // only a count is grouped
    }
    // LC_ALL over LANG, as the C library takes them; unset, LANG decides.
    const char* lang = std::getenv("LANG");
    const std::string keptLang = lang ? lang : "";
    ::setenv("LANG", german.c_str(), 1);
    {
        ScopedLcAll lc(nullptr);
        EXPECT_EQ(rsCountText(1000), "1.000");
    }
    {
        ScopedLcAll lc("C");
        EXPECT_EQ(rsCountText(1000), "1,000");
    }
    if (lang) ::setenv("LANG", keptLang.c_str(), 1); else ::unsetenv("LANG");
}

// The locale built from the C library's sources for the scope of one test,
// under LOCPATH (as it was again after); empty when it cannot be built.
class ScopedBuiltLocales {
public:
    ScopedBuiltLocales() {
        if (const char* was = std::getenv("LOCPATH")) was_ = was;
        char pattern[] = "/tmp/rsCountTextLocalesXXXXXX";
        if (::mkdtemp(pattern)) folder_ = pattern;
    }
    ~ScopedBuiltLocales() {
        if (was_) ::setenv("LOCPATH", was_->c_str(), 1); else ::unsetenv("LOCPATH");
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    std::string Build(const std::string& source, const std::string& charmap) {
        const std::string name = source + "." + charmap;
        if (folder_.empty() || ::access("/usr/bin/localedef", X_OK) != 0) return {};
        const std::string cmd =
            "/usr/bin/localedef -i " + source + " -f " + charmap + " " + folder_ + "/" + name + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(folder_ + "/" + name + "/LC_NUMERIC")) return {};
        ::setenv("LOCPATH", folder_.c_str(), 1);
        return name;
    }

private:
    std::optional<std::string> was_;
    std::string folder_;
};

// A separator comes out in UTF-8 whatever the code set the locale writes it
// in: the no-break space of an 8-bit locale is one byte of that set (0xA0 in
// Latin-1, 0x9A in KOI8-R), the narrow one of a UTF-8 locale three bytes.
TEST(rsCountText, TheSeparatorIsUtf8WhateverTheLocalesCodeSet) {
    ScopedBuiltLocales locales;
    const struct {
        const char* source;
        const char* charmap;
        const char* separator;
    } table[] = {
        {"ru_RU", "KOI8-R", "\xC2\xA0"},
        {"fr_FR", "ISO-8859-1", "\xC2\xA0"},
        {"pl_PL", "ISO-8859-2", "\xC2\xA0"},
        {"fr_FR", "UTF-8", "\xE2\x80\xAF"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(std::string(c.source) + "." + c.charmap);
        const std::string name = locales.Build(c.source, c.charmap);
        if (name.empty()) TP_SKIP_MISSING() << "locale sources missing: " << c.source << " (install locales)";
        ScopedLcAll lc(name.c_str());
        const std::string s = c.separator;
        EXPECT_EQ(rsCountText(-5120000), "-5" + s + "120" + s + "000");
        EXPECT_EQ(Format("%'d entities", 1000), "1" + s + "000 entities");
    }
}

// Counts and the flags beside the grouping one as the C library's printf
// writes them: in English, in a locale of groups of 3 then 2 (en_IN), and in
// one of a separator of three bytes (de_CH's U+2019).
TEST(rsCountText, GroupedCountsAreWhatPrintfWritesUnderTheLocale) {
    ScopedBuiltLocales locales;
    for (const char* source : {"en_US", "en_IN", "de_CH"}) {
        SCOPED_TRACE(source);
        const std::string name = locales.Build(source, "UTF-8");
        if (name.empty()) TP_SKIP_MISSING() << "locale sources missing: " << source << " (install locales)";
        locale_t theirs = ::newlocale(LC_ALL_MASK, name.c_str(), locale_t(0));
        ASSERT_TRUE(theirs);
        ScopedLcAll lc(name.c_str());
        const char* const formats[] = {"[%'lld]",     "[%'+lld]",  "[% 'lld]",   "[%'010lld]", "[%'+010lld]",
                                       "[%-'010lld]", "[%' 12lld]", "[%'#lld]", "[%'010llu]", "[%'+llu]",
                                       "[%'0-8lli]"};
        for (const char* format : formats) {
            for (const long long value : {0LL, 1234LL, -1234LL, 1234567LL, 123456789012LL, LLONG_MIN}) {
                SCOPED_TRACE(std::string(format) + " " + std::to_string(value));
                char oracle[80];
                const locale_t was = ::uselocale(theirs);
                if (std::string(format).find('u') != std::string::npos)
                    std::snprintf(oracle, sizeof oracle, format, static_cast<unsigned long long>(value));
                else
                    std::snprintf(oracle, sizeof oracle, format, value);
                ::uselocale(was);
                EXPECT_EQ(Format(format, value), oracle);
            }
        }
        ::freelocale(theirs);
    }
}

TEST(rsCountText, TheGroupingFlagOfATextTakesCountsOnly) {
    ScopedLcAll lc("C");
    const struct {
        const char* format;
        long long value;
        const char* text;
    } table[] = {
        {"%'d objects", 1234567, "1,234,567 objects"},
        {"[%'10d]", 12345, "[    12,345]"},
        {"[%-'8i]", 1000, "[1,000   ]"},
        {"%'u", -1, "18,446,744,073,709,551,615"},   // as %u takes it: wide
        {"%'x", 4096, "<refused>"},                   // a count is decimal
        {"%'.2d", 1000, "<refused>"},
    };
    for (const auto& c : table) EXPECT_EQ(Format(c.format, c.value), c.text) << c.format;
    rsFormatArg text;
    text.kind = rsFormatArg::Text;
    text.s = "1000";
    std::string out = "<refused>";
    EXPECT_FALSE(rsFormatChecked("%'s", &text, 1, out));
    rsFormatArg narrow;
    narrow.i = 70000;   // an int: the text's numbered form too
    EXPECT_TRUE(rsFormatNumbered("%1!'d! lines", &narrow, 1, out));
    EXPECT_EQ(out, "70,000 lines");
}

}  // namespace
