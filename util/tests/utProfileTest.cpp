/*
 * Checks the profile helper functions against a real INI file instead of a fake. Each test writes
 * entries through the helpers, which reach the file by way of the installed shell, and reads them
 * back with the typed getters or as raw text. The fixture builds profile, shell and installation
 * in that order, as each is constructed from the one before, and deletes the file before and after
 * every test.
 */
#include "utProfile.h"

#include "tpTestSupport.h"
#include "utIniProfile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <unistd.h>

namespace unity_utProfileTest {

namespace fs = std::filesystem;

namespace {

// The profile helpers over the INI file profile, installed as the application does.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs in parallel apart. A file left by an earlier process with
        // the same id is removed first, so each test starts with no entries.
        path = (fs::temp_directory_path() / ("tp-profile-" + std::to_string(::getpid()) + ".ini")).string();
        fs::remove(path);
        profile = std::make_unique<utIniProfile>(path);
        shell = std::make_unique<utIniProfileShell>(*profile);
        installed = std::make_unique<utScopedAppShell>(*shell);
    }
    void TearDown() override {
        // Uninstalled while the shell and profile it was built on still exist. Those two go later
        // with the fixture, in reverse order of declaration, so the members below must keep their
        // order.
        installed.reset();
        fs::remove(path);
    }

    std::string path;
    std::unique_ptr<utIniProfile> profile;
    std::unique_ptr<utIniProfileShell> shell;
    std::unique_ptr<utScopedAppShell> installed;
};

}  // namespace

TEST_F(ProfileTest, MissingEntriesAndSentinels) {
    WriteProfileString("Form", "Five", "5");
    WriteProfileString("Form", "Zero", "0");
    WriteProfileString("Form", "Sentinel", "-123245");
    WriteProfileString("Form", "Empty", "");
    WriteProfileString("Form", "OneAndHalf", "1.5");
    WriteProfileString("Form", "Words", "not a number");
    WriteProfileString("Form", "NaN", "nan");
    // ProfileHasString takes this very text for a missing entry, just as ProfileHasInt does with
    // -123245.
    WriteProfileString("Form", "Dummy", "dummy string to check");

    EXPECT_TRUE(ProfileGetBool("Form", "Five", false));
    EXPECT_FALSE(ProfileGetBool("Form", "Zero", true));
    EXPECT_TRUE(ProfileGetBool("Form", "Missing", true));
    EXPECT_FALSE(ProfileGetBool("Form", "Missing", false));

    EXPECT_FALSE(ProfileHasInt("Form", "Missing"));
    EXPECT_FALSE(ProfileHasInt("Form", "Sentinel"));  // the one int that cannot be told from a missing entry
    EXPECT_TRUE(ProfileHasInt("Form", "Zero"));

    EXPECT_FALSE(ProfileHasString("Form", "Missing"));
    EXPECT_FALSE(ProfileHasString("Form", "Dummy"));
    EXPECT_TRUE(ProfileHasString("Form", "Empty"));

    // A missing entry gives the default as "%f" printed it: 0.0000004 becomes 0.
    EXPECT_EQ(ProfileGetDouble("Form", "Missing", 0.0000004), 0.0);
    // 2.25 survives the trip through "%f", since 2.250000 parses back to the same number.
    EXPECT_EQ(ProfileGetDouble("Form", "Missing", 2.25), 2.25);
    EXPECT_EQ(ProfileGetDouble("Form", "Empty", 0.0000004), 0.0000004);  // an empty text: the default itself
    EXPECT_EQ(ProfileGetDouble("Form", "OneAndHalf", 0), 1.5);
    EXPECT_EQ(ProfileGetDouble("Form", "Words", 3.5), 3.5);
    // The text "nan" could be parsed as a double, yet it is answered with the default, like words
    // are.
    EXPECT_EQ(ProfileGetDouble("Form", "NaN", 3.5), 3.5);
    EXPECT_FALSE(ProfileHasDouble("Form", "Missing"));
    EXPECT_TRUE(ProfileHasDouble("Form", "OneAndHalf"));
}

TEST_F(ProfileTest, ValuesAreStoredInTheirTextForms) {
    ProfileWriteInt("Form", "Int", -42);
    ProfileWriteBool("Form", "Yes", true);
    ProfileWriteBool("Form", "No", false);
    ProfileWriteString("Form", "Text", "caf\xC3\xA9");

    // Doubles go out as "%1.10f" with a point, whatever the user's locale.
    const std::string comma = tp::testing::CommaLocale();
    // Copied into a string at once, because a later setlocale call may overwrite the text it
    // returned.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!comma.empty()) std::setlocale(LC_NUMERIC, comma.c_str());
    ProfileWriteDouble("Form", "Double", 1.25);
    // At ten decimals 0.000000000049 rounds down to zero, but the printed text keeps the minus
    // sign.
    ProfileWriteDouble("Form", "Small", -0.000000000049);
    // Read while the comma locale is still set, so that parsing is tested under it as well as
    // printing.
    const double back = ProfileGetDouble("Form", "Double", 0);
    std::setlocale(LC_NUMERIC, previous.c_str());

    EXPECT_EQ(GetProfileString("Form", "Int"), "-42");
    EXPECT_EQ(GetProfileString("Form", "Yes"), "1");
    EXPECT_EQ(GetProfileString("Form", "No"), "0");
    EXPECT_EQ(GetProfileString("Form", "Double"), "1.2500000000");
    EXPECT_EQ(GetProfileString("Form", "Small"), "-0.0000000000");
    EXPECT_EQ(back, 1.25);
    EXPECT_EQ(ProfileGetInt("Form", "Int", 0), -42);
    EXPECT_EQ(ProfileGetString("Form", "Text", ""), "caf\xC3\xA9");

    // ... and they are in the file for the next session.
    utIniProfile next(path);
    EXPECT_EQ(next.GetProfileString("Form", "Double", ""), "1.2500000000");
    EXPECT_EQ(next.GetProfileInt("Form", "Yes", 0), 1);
}

}  // namespace unity_utProfileTest
