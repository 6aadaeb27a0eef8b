// The material picture list over a small folder tree, its look-ups, the
// remembered settings it takes, the missing-pictures message, and the picture
// save and page rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cmModelManagerHooks.h"
#include "q3dGraphicsView.h"
#include "q3dMaterialList.h"
#include "q3dPictureRules.h"
#include "rsStringTable.h"
#include "utProfile.h"
#include "utRecordingShell.h"

namespace unity_q3dMaterialListTest {

namespace fs = std::filesystem;

// A small picture folder made on disk for one test and removed with the object. Each instance gets
// its own unique parent folder, so trees from different runs cannot meet.
struct TextureTree {
    fs::path root;
    TextureTree() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and
        // not a literal or a temporary.
        std::string pattern = (fs::temp_directory_path() / "q3dMaterialsXXXXXX").string();
        root = fs::path(mkdtemp(pattern.data())) / "BitmapTextures";
        // The names carry the cases: number prefixes on folders, mixed-case extensions, and two
        // files, readme.txt and green.png, that must stay out of the list. Beech comes before Ash
        // and red before blue, so creation order cannot pass for sorting.
        for (const char* file : {"Oak.jpg", "readme.txt", "01_Woods/Beech.JPG", "01_Woods/Ash.bmp",
                                 "2_Plastics/red.tiff", "2_Plastics/blue.tif", "2_Plastics/green.png"}) {
            // An ofstream does not create folders, so the parent has to exist first; repeating the
            // call for a folder that is there does no harm.
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "x";
        }
        // A folder without pictures must give no heading; the expected list has none for it.
        fs::create_directories(root / "__Empty");
    }
    // Removes the unique folder above root, not just BitmapTextures, so nothing stays behind in
    // the temporary directory.
    ~TextureTree() { fs::remove_all(root.parent_path()); }
};

// The list and the settings outlive a single test, so they are reset on entry, against what
// earlier tests left, and again on exit. Declare it first in a test: it is then destroyed last.
struct Reset {
    Reset() {
        ResetMaterialTextureList();
        ResetSimulationSettings();
    }
    ~Reset() {
        ResetMaterialTextureList();
        ResetSimulationSettings();
    }
};

TEST(q3dMaterialList, FolderTreeGivesHeadingsIndentedPicturesAndLookups) {
    Reset reset;
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    TextureTree tree;
    ASSERT_TRUE(LoadMaterialTextureListFrom(tree.root.string()));
    std::vector<std::string> names;
    for (int i = 0; i < GetMaterialCount(); ++i) names.push_back(GetMaterialName(i));
    // Entry 0 is a fixed text with no file. Folders follow in order, their number and underscore
    // prefixes stripped, each with its pictures sorted and indented by three spaces. Pictures
    // lying directly in the root come last, without indent.
    const std::vector<std::string> expected = {rsGetString(138), "Woods", "   Ash", "   Beech", "Plastics",
                                               "   blue",         "   red", "Oak"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(GetMaterialPath(0), "");
    EXPECT_EQ(GetMaterialPath(1), "");  // a heading
    // The path keeps the folder and file names as they are on disk, although the list shows
    // "Woods" and "   Beech".
    EXPECT_EQ(GetMaterialPath(3), (tree.root / "01_Woods/Beech.JPG").string());
    EXPECT_EQ(GetMaterialPath(7), (tree.root / "Oak.jpg").string());
    EXPECT_EQ(GetMaterialPath(8), "");
    EXPECT_EQ(GetMaterialPath(-1), "");

    // Look-ups ignore case and surrounding spaces, and headings can be found too. The two
    // functions differ only on a miss: FindMaterialIndex gives -1 for both kinds, while a stored
    // name that is unknown falls back to the default 2 and a blank one to entry 0.
    const struct {
        const char* name;
        int found, stored;
    } lookups[] = {{"ash", 2, 2},      {"   Beech", 3, 3}, {"  PLASTICS ", 4, 4}, {"Walnut", -1, 2},
                   {"", -1, 0},        {"  ", -1, 0},      {"oak", 7, 7}};
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(FindMaterialIndex(l.name), l.found);
        EXPECT_EQ(MaterialIndexFromStoredName(l.name), l.stored);
    }
    // The default index 2 selects Ash; entry 0 has no file.
    std::string file;
    EXPECT_TRUE(GetSelectedMaterialFile(file));
    EXPECT_EQ(file, (tree.root / "01_Woods/Ash.bmp").string());
    SetMaterialIndex(0);
    EXPECT_FALSE(GetSelectedMaterialFile(file));
    EXPECT_TRUE(shell.Messages().empty());
}

TEST(q3dMaterialList, RememberedValuesOutOfRangeAreClamped) {
    // The tree gives eight entries, 0 to 7, so 8 is the first index out of range. A bad index goes
    // to the default 2, not to the nearest end; quality goes to the nearest end of 0 to 2, so 3
    // becomes 2 and -1 becomes 0.
    const struct {
        int index, quality, usedIndex, usedQuality;
    } cases[] = {{5, 1, 5, 1}, {8, 3, 2, 2}, {50, -1, 2, 0}, {-4, 2, 2, 2}};
    TextureTree tree;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Made anew for each case, so that an index or quality taken in one case cannot satisfy
        // the next.
        Reset reset;
        utRecordingShell shell;
        utScopedAppShell installed(shell);
        // Written before the load, because loading the list is the step that takes the remembered
        // values and checks them against the entry count.
        ProfileWriteInt("Shading", "DefaultMaterialIndex", c.index);
        ProfileWriteInt("Shading", "SimulationQuality", c.quality);
        ASSERT_TRUE(LoadMaterialTextureListFrom(tree.root.string()));
        EXPECT_EQ(GetMaterialIndex(), c.usedIndex);
        EXPECT_EQ(GetSimulationQuality(), c.usedQuality);
    }
}

TEST(q3dMaterialList, AFolderWithoutPicturesShowsMessage791) {
    Reset reset;
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    const std::string folder = "/nonexistent/BitmapTextures";
    EXPECT_FALSE(LoadMaterialTextureListFrom(folder));
    // A failed load still leaves entry 0, so the list is never empty here.
    EXPECT_EQ(GetMaterialCount(), 1);
    ASSERT_EQ(shell.MessageTexts().size(), 1u);
    EXPECT_EQ(shell.MessageTexts()[0], rsFormatString(791, folder));
}

TEST(q3dMaterialList, TheShippedPicturesFillTheListAtStartUp) {
    Reset reset;
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    InstallMaterialListHooks();
    ASSERT_TRUE(LoadMaterialTextureListFrom(std::string(TP_DATA_DIR) + "/BitmapTextures"));
    EXPECT_GE(GetMaterialCount(), 4);
    // Entry 1 is a heading, so entry 2 is the first picture, and the default index selects it.
    EXPECT_EQ(GetMaterialName(1), "Woods");
    std::string file;
    ASSERT_TRUE(GetSelectedMaterialFile(file));
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    // The model manager finds the same entries through its hooks.
    EXPECT_EQ(cmFindMaterialIndex(GetMaterialName(2)), 2);
    EXPECT_EQ(cmGetMaterialPath(2), file);
    // Detaches the hooks so that later tests do not reach this list through the model manager;
    // Reset makes no such call.
    cmSetMaterialListHooks(nullptr);
}

TEST(q3dSimulationSettings, KeysRoundTripAndTheOldInlayKeyStandsIn) {
    Reset reset;
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    // Only the old key: its bool decides the fill mode.
    ProfileWriteBool("Shading", "UseInlayColour", true);
    LoadSimulationSettings();
    EXPECT_EQ(GetSimulationFillMode(), 1);
    // Once the new key exists it wins, even though the old bool is still stored as true.
    ProfileWriteInt("Shading", "SimulationFillMode", 2);
    LoadSimulationSettings();
    EXPECT_EQ(GetSimulationFillMode(), 2);
    // 7 is no valid mode; the setting must end as 2 and not take the stored number.
    ProfileWriteInt("Shading", "SimulationFillMode", 7);
    LoadSimulationSettings();
    EXPECT_EQ(GetSimulationFillMode(), 2);

    // Red sits in the low byte: 255 gives FF, 204 gives CC in the middle byte, and blue is 0.
    EXPECT_EQ(GetSimulationInlayColour(), 0x00CCFFu);  // RGB(255, 204, 0)
    SetSimulationInlayColour(0x123456);
    SetMaterialColour(0x010203);
    SetToolpathColour(0x020100);
    SetDrawTool(false);
    SetMaterialIndex(4);
    SaveSimulationSettings();
    // Without this reset the values would still be in memory, and the load could pass without
    // reading anything.
    ResetSimulationSettings();
    LoadSimulationSettings();
    EXPECT_EQ(GetSimulationInlayColour(), 0x123456u);
    EXPECT_EQ(GetMaterialColour(), 0x010203u);
    EXPECT_EQ(GetToolpathColour(), 0x020100u);
    EXPECT_FALSE(GetDrawTool());
    EXPECT_EQ(GetMaterialIndex(), 4);
    // The colour is stored as a plain integer under its own key.
    EXPECT_EQ(ProfileGetInt("Shading", "InlayColour", 0), 0x123456);
}

TEST(q3dPictureRules, ExtensionsFilterAndPageFit) {
    const struct {
        const char* path;
        q3dImageType type;
    } paths[] = {{"a.bmp", q3dImageType::Bmp}, {"/x/b.JPG", q3dImageType::Jpeg}, {"c.Png", q3dImageType::Png},
                 {"d.gif", q3dImageType::Gif}, {"e.tga", q3dImageType::None},   {"f.jpeg", q3dImageType::None},
                 {"g", q3dImageType::None},    {"dir.png/h", q3dImageType::None}};
    // Only the extension after the last folder separator counts, in either case. "jpeg" is not
    // accepted for "jpg", and the dot in "dir.png/h" belongs to the folder.
    for (const auto& p : paths) EXPECT_EQ(q3dImageTypeFromPath(p.path), p.type) << p.path;
    EXPECT_EQ(q3dSaveImageFilter(), rsGetString(226) + " (*.bmp)|*.bmp|" + rsGetString(227) + " (*.jpg)|*.jpg|" +
                                        rsGetString(911) + " (*.png)|*.png|" + rsGetString(228) +
                                        " (*.gif)|*.gif||");
    // The index is the filter's one-based position, so 3 is png; an index outside the four entries
    // falls back to bmp.
    EXPECT_EQ(q3dSaveImageExtension(3), "png");
    EXPECT_EQ(q3dSaveImageExtension(9), "bmp");

    // The smaller of the two ratios scales the picture and the spare space is halved. For 4000 x
    // 1000 on 800 x 1100 the ratios are 0.2 and 1.1, so it becomes 800 x 200 with top (1100 - 200)
    // / 2 = 450. A zero size gives an all-zero rectangle.
    const struct {
        int iw, ih, pw, ph, left, top, width, height;
    } fits[] = {
        {100, 50, 1000, 1000, 0, 250, 1000, 500},   // wide: fills the width, centred down
        {50, 100, 1000, 1000, 250, 0, 500, 1000},   // tall: fills the height
        {4000, 1000, 800, 1100, 0, 450, 800, 200},  // larger than the page: scaled down
        {0, 10, 100, 100, 0, 0, 0, 0},
        {10, 10, 0, 100, 0, 0, 0, 0},
    };
    for (const auto& f : fits) {
        const q3dPageRect r = q3dFitImageToPage(f.iw, f.ih, f.pw, f.ph);
        EXPECT_EQ(r.left, f.left);
        EXPECT_EQ(r.top, f.top);
        EXPECT_EQ(r.width, f.width);
        EXPECT_EQ(r.height, f.height);
    }
}

}  // namespace unity_q3dMaterialListTest
