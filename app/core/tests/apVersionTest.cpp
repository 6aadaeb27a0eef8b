/*
 * Checks the texts of the About box and the registration of the document type. Credits are
 * shuffled by a seed, so the tests look at their structure and not at a fixed order. Registration
 * runs against a temporary XDG_DATA_HOME, which keeps the user's own folders out of it.
 */
#include "apTestSupport.h"
#include "apVersion.h"
#include "utDataFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace unity_apVersionTest {

TEST(VersionTest, VersionTextAndFolderName) {
    EXPECT_EQ(FormatAboutVersionText(false, false), "6.503   (Build 868.473.62)");
    EXPECT_EQ(FormatAboutVersionText(true, true), "6.503   (Build 868.473.62) (Software OpenGL)");
    EXPECT_EQ(FormatAboutVersionText(true, false), "6.503   (Build 868.473.62) (OS OpenGL)");
    EXPECT_EQ(GetBuildYear(), 2011);
    EXPECT_EQ(GetVersionFolderName({GetVersionMajor(), GetVersionMinor(), false}), "V6.5");
}

TEST(VersionTest, CreditsNameEveryoneOnceThenThanksThenTheTeam) {
    const std::string plain = FormatAboutCredits(12345, false);
    const std::string team = FormatAboutCredits(12345, true);
    // rfind with position 0 can match at the very start only, which makes it a prefix test.
    EXPECT_EQ(team.rfind(plain, 0), 0u);  // the same order for the same seed, then the team
    const std::size_t thanks = plain.find("\r\nThanks All!");
    ASSERT_NE(thanks, std::string::npos);
    // The closing line is 13 characters long, two for the line break and eleven for the words, so
    // nothing may follow it.
    EXPECT_EQ(thanks + 13, plain.size());
    // 26 lines, 26 different names: nobody is dropped, even when two draw the same key.
    std::set<std::string> names;
    int lines = 0;
    // A name ends with two tabs and a line break, four characters in all, hence the step of end +
    // 4. Lines are counted apart from the set because the set would hide a name printed twice.
    for (std::size_t begin = 0, end; (end = plain.find("\t\t\r\n", begin)) != std::string::npos; begin = end + 4) {
        ++lines;
        names.insert(plain.substr(begin, end - begin));
    }
    EXPECT_EQ(lines, 26);
    EXPECT_EQ(names.size(), 26u);
    EXPECT_EQ(names.count("Alder Quinn"), 1u);
    EXPECT_GT(team.size(), plain.size());
    EXPECT_NE(FormatAboutCredits(1, false), FormatAboutCredits(2, false));
}

TEST(VersionTest, RegisteringAgainWritesNothing) {
    apTempFolder folder("tp-doctype");
    const std::string home = folder.Path().string();
    apScopedEnv xdg("XDG_DATA_HOME", home);
    ASSERT_TRUE(RegisterDocumentFileType());
    const std::string xml = home + "/mime/packages/tapercut-pro-document.xml";
    struct stat first {};
    ASSERT_EQ(::stat(xml.c_str(), &first), 0);
    ASSERT_TRUE(RegisterDocumentFileType());
    struct stat second {};
    ASSERT_EQ(::stat(xml.c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);  // a rewrite would rename a new file into place
}

}  // namespace unity_apVersionTest
