// Counts in messages: grouped as the user's locale (the environment) groups
// digits, while the process keeps the "C" locale; a text of the table asks for
// it with "%'d".
#include "rsCountText.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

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
