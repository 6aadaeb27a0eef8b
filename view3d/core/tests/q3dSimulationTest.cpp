// The toolpath preview's core over a real document and simulation relief: the
// texture and cut marks, the colouring table, reset (with the tiling mask),
// cut-out parts, showing the relief, and simulating toolpaths at once.
#include "q3dSimulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../../../geometry/tests/q3dRecordingView.h"
#include "CorvaneCadDoc.h"
#include "CorvaneModelManager.h"
#include "apCommandChecks.h"
#include "mcDicedPanel.h"
#include "mcMaterialBlock.h"
#include "mcMoveStream.h"
#include "mcSimulationPostProcessor.h"
#include "mcToolKinds.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "q3dGraphicsView.h"
#include "q3dMaterialList.h"
#include "q3dTextureImage.h"
#include "rlfDrawableRelief.h"
#include "utAppShell.h"
#include "utParallelRows.h"
#include "utRecordingShell.h"
#include "vcDesignDocument.h"

namespace unity_q3dSimulationTest {

namespace fs = std::filesystem;

// Red sits in the lowest byte and blue in the third, the 0x00BBGGRR order that the texels use.
constexpr std::uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// A 24-bit bottom-up BMP whose pixel (x, y) from the top left is colour(x, y)
// (0x00BBGGRR).
template <class Colour>
void WriteBmp(const fs::path& path, int width, int height, Colour colour) {
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and get 16, 2 pixels
    // take 6 and get 8.
    const int stride = (width * 3 + 3) & ~3;
    // The pixels start after a 14-byte file header and a 40-byte info header. Filling with zeros
    // leaves every header field not set below at 0, compression among them.
    std::string b(54 + static_cast<std::size_t>(stride * height), '\0');
    // Shifting writes the low byte first whatever the byte order of the machine.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (8 * k));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The file's first row is the bottom one, so y is turned round before the caller's
            // top-left function is asked.
            const std::uint32_t c = colour(x, height - 1 - y);
            const std::size_t at = 54 + static_cast<std::size_t>(y * stride + x * 3);
            // BMP pixels are stored blue, green, red, the reverse of the colour value's byte
            // order.
            b[at] = static_cast<char>(c >> 16), b[at + 1] = static_cast<char>(c >> 8), b[at + 2] = static_cast<char>(c);
        }
    std::ofstream(path, std::ios::binary) << b;
}

// A feed groove from (x0, y) to (x1, y) at depth z below the top, as one section.
std::vector<std::uint8_t> GrooveStream(const mcToolpath& tp, float x0, float x1, float y, float z) {
    // The sink may be any type, as the builder passes it in; the lambda returns the full length of
    // the stream, the last offset plus the size of the End move.
    return mcBuildMoveStream([&](auto& sink) {
        const mcMovePoint home{0, 0, 20, 0};
        mcMovePoint cur = home;
        std::size_t at = WritePointMove(sink, mcMoveKind::Start, home, 0);
        const mcMovePoint entry{x0, y, z, 0}, exit{x1, y, z, 0};
        // WriteMoveTo and WriteRetractToSafeZ return the new offset and are assigned, whereas
        // WritePointMove and WriteLineMove return a size and are added. Mixing the two up would
        // put wrong offsets into the moves that follow.
        at = tp.WriteMoveTo(sink, cur, entry, at);
        at += WritePointMove(sink, mcMoveKind::SectionStart, entry, at);
        at += WriteLineMove(sink, mcMoveKind::Feed, entry, exit, at);
        // The retract starts from cur, so cur must first be moved to the end of the groove.
        cur = exit;
        at = tp.WriteRetractToSafeZ(sink, cur, at);
        at += WritePointMove(sink, mcMoveKind::SectionEnd, cur, at);
        return at + WritePointMove(sink, mcMoveKind::End, home, at);
    });
}

// Sizes are in millimetres: a diameter of 2 has a radius of 1 mm, two cells of the usual grid. The
// 10 mm stepdown is well over the 1 mm depth of the test grooves.
std::unique_ptr<mcTool> EndMill(double diameter) {
    mcToolData d;
    d.InMM = true;
    d.ToolDia = diameter;
    d.Stepdown = 10;
    d.FeedRate = 1000;
    d.PlungeRate = 300;
    d.RateUnits = mcFeedRateUnits::MM_MIN;
    return std::make_unique<mcEndMillTool>(d);
}

class SimulationCoreTest : public ::testing::Test {
protected:
    // A 20 x 10 x 5 mm block, Z zero on top, previewed in 0.5 mm cells.
    SimulationCoreTest() {
        // The reset must come before Setup, as it also clears the material block.
        ResetAll();
        GetAppMaterialBlock().Setup(true, 20, 10, 5, mcMBXYOrigin::BLC, gePoint2(0, 0), mcMBZOrigin::Z_TOP);
        apSetBeepHook([this](int hz, int ms) { beeps.push_back({hz, ms}); });
        doc = std::make_unique<CorvaneCadDoc>();
    }
    // The document goes first, then the global state. The beep hook is removed because it captures
    // this fixture.
    ~SimulationCoreTest() override {
        doc.reset();
        vcDesignDocument::ResetCurrent();
        ResetAll();
        apSetBeepHook(nullptr);
    }
    static void ResetAll() {
        ResetSimulationCoreForTests();
        ResetToolpathManager();
        ResetSceneList();
        ResetAppMaterialBlock();
        ResetSimulationSettings();
        ResetMaterialTextureList();
        // Test views are local variables, so the global view pointer has to be cleared between
        // tests.
        q3dSetView(nullptr);
    }

    CorvaneModelManager& Models() { return *doc->GetModelManager(); }
    // Creating the simulation already runs the core's own handling: it applies the tiling mask,
    // and in fill mode 2 makes the texture. Settings that matter must therefore be set before this
    // call, and a reference from an earlier call should not be used after it.
    rlfDrawableRelief& MakeRelief() {
        EXPECT_TRUE(Models().CreateSimulation(kColumns, kRows, 20, 10, 0, 0, 0));
        return *Models().GetSimulationModel();
    }
    // Marks the cells of columns [c0, c1) with the number, as a cut there would.
    static void MarkColumns(rlfDrawableRelief& relief, std::int32_t c0, std::int32_t c1, int number) {
        // Marks come from comparing the relief with a snapshot, so the copy is taken before any
        // cell is lowered.
        auto before = relief.Clone(true);
        for (std::int32_t r = 0; r < relief.GetRows(); ++r)
            for (std::int32_t c = c0; c < c1; ++c) relief.SetHeight(c, r, relief.GetHeight(c, r) - 1.0f);
        // Each lowered cell must be counted once: ten columns of 20 rows give 200.
        EXPECT_EQ(MarkCutCells(relief, *before, number), std::int64_t{c1 - c0} * relief.GetRows());
    }
    // The flag own selects preview colour mode 1, the toolpath's own colour, against 0, the
    // material's. The groove runs from x = 4 to 16 at 1 mm depth along the given y.
    mcToolpath& AddToolpath(const std::string& name, std::uint32_t colour, bool own, float y = 5.0f) {
        auto t = std::make_unique<mcToolpath>(name, EndMill(2), mcToolpathPosData(), nullptr);
        t->SetMoveData(GrooveStream(*t, 4, 16, y, -1));
        t->SetPreviewColour(colour);
        t->SetPreviewColourMode(own ? 1 : 0);
        // The reference is taken before the pointer is moved away; it stays valid because moving a
        // unique_ptr does not move the object.
        mcToolpath& ref = *t;
        EXPECT_TRUE(GetToolpathManager().AppendToolpath(std::move(t)));
        return ref;
    }
    // A texture must exist, as the pointer is used without a check.
    static std::uint32_t Texel(std::int32_t c, std::int32_t r) { return GetSimulationTexture()->GetTexelColour(c, r); }
    static std::uint8_t Mark(std::int32_t c, std::int32_t r) {
        // Marks lie row by row, so column 20 of row 6 is entry 20 + 6 * 40 = 260; at() throws if
        // there are no marks.
        return GetCutMarks().at(static_cast<std::size_t>(c + r * GetCutMarkColumns()));
    }

    static constexpr std::int32_t kColumns = 40, kRows = 20;
    utRecordingShell shell;
    utScopedAppShell installed{shell};
    std::vector<std::pair<int, int>> beeps;
    std::unique_ptr<CorvaneCadDoc> doc;
};

// ---- texture and marks -----------------------------------------------------------------

TEST_F(SimulationCoreTest, TheTextureCoversTheReliefGridAndGoesWithTheSimulation) {
    EXPECT_FALSE(CreateSimulationTexture());   // no simulation relief yet
    EXPECT_EQ(GetSimulationTexture(), nullptr);

    // Index 0 is the plain colour, so a fresh texture must be filled with the material colour set
    // next.
    SetMaterialIndex(0);
    SetMaterialColour(kGreen);
    rlfDrawableRelief& relief = MakeRelief();
    ASSERT_TRUE(CreateSimulationTexture());
    q3dTextureImage* texture = GetSimulationTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetImageWidth(), kColumns);
    EXPECT_EQ(texture->GetImageHeight(), kRows);
    EXPECT_EQ(relief.GetTexture(), texture);
    EXPECT_EQ(GetCutMarks(), std::vector<std::uint8_t>(kColumns * kRows, 0));
    EXPECT_EQ(Texel(0, 0), kGreen);
    EXPECT_EQ(Texel(kColumns - 1, kRows - 1), kGreen);

    // Deleting the simulation frees both and the relief no longer points at them.
    Models().DeleteSimulation();
    EXPECT_EQ(GetSimulationTexture(), nullptr);
    EXPECT_TRUE(GetCutMarks().empty());
    // A second simulation covers the other way out: the textures are freed while the relief lives
    // on, and its texture pointer must be cleared.
    rlfDrawableRelief& again = MakeRelief();
    ASSERT_TRUE(CreateSimulationTexture());
    FreeSimulationTextures();
    EXPECT_EQ(again.GetTexture(), nullptr);
}

TEST_F(SimulationCoreTest, AGridWithoutCellsFailsAndKeepsNothing) {
    rlfDrawableRelief empty;   // no cells
    EXPECT_FALSE(CreateSimulationTextureFor(empty));
    EXPECT_EQ(GetSimulationTexture(), nullptr);
    EXPECT_TRUE(GetCutMarks().empty());
    // Without a texture both painting calls report failure.
    EXPECT_FALSE(ApplyMaterialTexture(false));
    EXPECT_FALSE(ApplyToolpathColours());
}

TEST_F(SimulationCoreTest, MarkCutCellsTakesChangesAboveTheToleranceOnSameSizedGrids) {
    rlfDrawableRelief& relief = MakeRelief();
    ASSERT_TRUE(CreateSimulationTexture());
    const auto before = relief.Clone(true);
    // The rows bracket the tolerance, between 0.000005 and 0.00002, and the raised cell in column
    // 4 shows that a change counts in either direction.
    const struct {
        std::int32_t column;
        float change;
        bool marked;
    } cases[] = {{1, -0.5f, true}, {2, -0.00002f, true}, {3, -0.000005f, false}, {4, 0.00002f, true}, {5, 0, false}};
    for (const auto& c : cases) relief.SetHeight(c.column, 0, relief.GetHeight(c.column, 0) + c.change);
    // Columns 1, 2 and 4 change by more than the tolerance, hence three.
    EXPECT_EQ(MarkCutCells(relief, *before, 7), 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(Mark(c.column, 0), c.marked ? 7 : 0);
    }
    // A snapshot of another size, or marks of another size, mark nothing.
    rlfDrawableRelief other(kColumns + 1, kRows, 20.5f, 10);
    // Every height differs from the relief's, so a result of 0 can only come from the size check.
    other.FillAndInvalidate(-3);
    EXPECT_EQ(MarkCutCells(relief, other, 9), 0);
    std::vector<std::uint8_t> tooFew(10);
    // The three changed cells are still there to be found; ten marks for 800 cells is what stops
    // it.
    EXPECT_EQ(MarkCutCellsInto(relief, *before, 9, tooFew), 0);
    EXPECT_EQ(std::count(GetCutMarks().begin(), GetCutMarks().end(), 9), 0);
}

// ---- colouring ---------------------------------------------------------------------------

// Columns 0-9 uncut, 10-19 cut by a toolpath with its own colour, 20-29 by one
// drawn in the material, 30-39 by a toolpath since deleted (number 77).
class ColouringTest : public SimulationCoreTest {
protected:
    void SetUp() override {
        SetMaterialIndex(0);
        SetMaterialColour(kGreen);
        red = &AddToolpath("red", kRed, true);
        plain = &AddToolpath("plain", kBlue, false);
        rlfDrawableRelief& relief = MakeRelief();
        ASSERT_TRUE(CreateSimulationTexture());
        MarkColumns(relief, 10, 20, red->GetNumber());
        MarkColumns(relief, 20, 30, plain->GetNumber());
        // Number 77 belongs to no toolpath, which stands for one that was deleted; the assertions
        // below make sure that neither real toolpath got it.
        MarkColumns(relief, 30, 40, 77);
        ASSERT_NE(red->GetNumber(), 77);
        ASSERT_NE(plain->GetNumber(), 77);
    }
    // The texel of each band's first column.
    static std::vector<std::uint32_t> Bands() { return {Texel(0, 3), Texel(10, 3), Texel(20, 3), Texel(30, 3)}; }

    mcToolpath* red = nullptr;
    mcToolpath* plain = nullptr;
};

TEST_F(ColouringTest, FillModesPaintTheBandsByTheirMarks) {
    // A colour no band uses shows which texels a repaint leaves alone.
    GetSimulationTexture()->Fill(0x123456);
    // Toolpath colours: own colour shown, the material elsewhere, a stale mark
    // dropped with its texel left.
    OnFillModeChanged(2);
    EXPECT_EQ(Bands(), (std::vector<std::uint32_t>{kGreen, kRed, kGreen, 0x123456}));
    EXPECT_EQ(Mark(30, 3), 0);
    // A mark whose toolpath still exists survives the repaint.
    EXPECT_EQ(Mark(10, 3), red->GetNumber());
    // Changing the fill mode counts as a change to the document.
    EXPECT_TRUE(doc->IsModified());

    // Inlay mode repaints the unclaimed cells only (the stale band is now unclaimed).
    SetMaterialColour(kBlue);
    OnFillModeChanged(1);
    // The third band stays green although its toolpath is drawn in the material: its cells are
    // claimed by a mark, and inlay mode leaves those as they were.
    EXPECT_EQ(Bands(), (std::vector<std::uint32_t>{kBlue, kRed, kGreen, kBlue}));
    OnFillModeChanged(1);   // no change: nothing repainted
    SetMaterialColour(0x0F0F0F);
    EXPECT_EQ(Bands(), (std::vector<std::uint32_t>{kBlue, kRed, kGreen, kBlue}));
    // Mode 0 ignores the marks and paints all four bands, now with the colour that the unchanged
    // mode above did not apply.
    OnFillModeChanged(0);
    EXPECT_EQ(Bands(), std::vector<std::uint32_t>(4, 0x0F0F0F));
}

TEST_F(ColouringTest, APictureIsTiledOverUnclaimedAndMaterialDrawnCells) {
    const fs::path folder = fs::temp_directory_path() / ("q3dSimulation" + std::to_string(::getpid()));
    fs::create_directories(folder / "01_Woods");
    // 5 x 4 pixels: the last column and row never show, so the period is 4 x 3.
    WriteBmp(folder / "Oak.bmp", 5, 4, [](int x, int y) { return static_cast<std::uint32_t>(x * 16 + y); });
    WriteBmp(folder / "01_Woods" / "Ash.bmp", 2, 2, [](int, int) { return kBlue; });
    ASSERT_TRUE(LoadMaterialTextureListFrom(folder.string()));
    const int oak = FindMaterialIndex("Oak");
    // Entry 0 is the plain colour, so a picture that was found has an index above it.
    ASSERT_GT(oak, 0);

    SetSimulationFillMode(2);
    // This drops the stale marks first, so columns 30 to 39 count as unclaimed and take the
    // picture below.
    ApplyToolpathColours();
    SetMaterialIndex(oak);
    ASSERT_TRUE(ApplyMaterialTexture(true));
    // The expected texels come from a second image of the same file, stretched to the same 40 x 20
    // grid.
    q3dTextureImage picture((folder / "Oak.bmp").string(), "BaseTexture");
    ASSERT_TRUE(picture.HasImage());
    picture.SetTargetSize(kColumns, kRows);
    // The texture's last column and row read its first (the texture's wrap).
    for (std::int32_t column : {0, 7, 25, 38})
        for (std::int32_t row : {0, 5, 18}) {
            SCOPED_TRACE(testing::Message() << column << "," << row);
            const bool own = column >= 10 && column < 20;
            EXPECT_EQ(Texel(column, row), own ? kRed : picture.GetTexelColour(column, row));
        }
    EXPECT_NE(Texel(0, 0), Texel(8, 0));   // really a picture, not one colour

    // A picture that does not load leaves the texture as it was.
    fs::remove(folder / "Oak.bmp");
    const std::vector<std::uint32_t> before = Bands();
    EXPECT_FALSE(ApplyMaterialTexture(false));
    EXPECT_EQ(Bands(), before);
    fs::remove_all(folder);
}

TEST_F(ColouringTest, ToolpathColourChoicesAndApplyToAll) {
    SetSimulationFillMode(2);
    ApplyToolpathColours();
    // A chosen colour goes to the current toolpath, so red is selected first.
    GetToolpathManager().SetCurrentToolpath(GetToolpathManager().IndexOfToolpath(red), false);

    // RGB(0, 1, 2) takes the toolpath's own colour away: its cells show the material.
    OnToolpathColourChosen(kNoOwnColour);
    EXPECT_EQ(red->GetPreviewColourMode(), 0);
    EXPECT_EQ(Texel(10, 3), kGreen);
    OnToolpathColourChosen(kBlue);
    EXPECT_EQ(red->GetPreviewColourMode(), 1);
    EXPECT_EQ(red->GetPreviewColour(), kBlue);
    EXPECT_EQ(Texel(10, 3), kBlue);

    int repaints = 0;
    q3dSetToolpathListRepaint([&] { ++repaints; });
    SetToolpathColour(kRed);
    ApplyToolpathColourToAll();
    // Applying to all switches plain from the material to its own colour as well, so its band
    // turns red below.
    EXPECT_EQ(plain->GetPreviewColourMode(), 1);
    // The fourth value is read from the texture itself, so only the first three bands are
    // compared.
    EXPECT_EQ(Bands(), (std::vector<std::uint32_t>{kGreen, kRed, kRed, Texel(30, 3)}));
    SetToolpathColour(kNoOwnColour);
    ApplyToolpathColourToAll();
    EXPECT_EQ(red->GetPreviewColourMode(), 0);
    EXPECT_EQ(Texel(10, 3), kGreen);
    // Each of the two apply-to-all calls repaints the list once; the hook was set after the single
    // choices above.
    EXPECT_EQ(repaints, 2);
}

// No fixture is used here, so the test resets the texture list and the settings itself.
TEST(SimulationMaterialHeading, AHeadingSelectsTheNextEntry) {
    const fs::path folder = fs::temp_directory_path() / ("q3dHeading" + std::to_string(::getpid()));
    fs::create_directories(folder / "2_Plastics");
    std::ofstream(folder / "Oak.jpg") << "x";
    std::ofstream(folder / "2_Plastics" / "red.bmp") << "x";
    ResetMaterialTextureList();
    ASSERT_TRUE(LoadMaterialTextureListFrom(folder.string()));
    // The folder "2_Plastics" is listed as the heading "Plastics", without its number.
    const int heading = FindMaterialIndex("Plastics");
    ASSERT_GT(heading, 0);
    EXPECT_EQ(SkipMaterialHeading(heading), FindMaterialIndex("red"));
    EXPECT_EQ(SkipMaterialHeading(FindMaterialIndex("Oak")), FindMaterialIndex("Oak"));
    EXPECT_EQ(SkipMaterialHeading(0), 0);
    // An index one past the end falls back to 0, the plain colour.
    EXPECT_EQ(SkipMaterialHeading(GetMaterialCount()), 0);
    // The handler returns the entry it really selected and stores that one, not the heading it was
    // given.
    EXPECT_EQ(OnMaterialChanged(heading), FindMaterialIndex("red"));
    EXPECT_EQ(GetMaterialIndex(), FindMaterialIndex("red"));
    ResetMaterialTextureList();
    ResetSimulationSettings();
    fs::remove_all(folder);
}

// ---- reset, cut-out, show -------------------------------------------------------------

TEST_F(SimulationCoreTest, ResetRefillsTheBlockAndClearsTheMarks) {
    // Both origins matter since the same 5 mm block has its top at 0 with Z_TOP and at 5 with
    // Z_BOTTOM.
    for (const std::int32_t zOrigin : {mcMBZOrigin::Z_TOP, mcMBZOrigin::Z_BOTTOM}) {
        SCOPED_TRACE(zOrigin);
        GetAppMaterialBlock().SetZOrigin(zOrigin);
        rlfDrawableRelief& relief = MakeRelief();
        ASSERT_TRUE(CreateSimulationTexture());
        // The cut covers column 2, whose height is checked after the reset, so there is something
        // to undo.
        MarkColumns(relief, 0, 5, 3);
        SetSimulationFinished(true);
        ASSERT_TRUE(ResetSimulationModel());
        const float top = zOrigin == mcMBZOrigin::Z_TOP ? 0.0f : 5.0f;
        EXPECT_EQ(relief.GetHeight(2, 2), top);
        EXPECT_EQ(relief.GetTopLimit(), top);
        EXPECT_EQ(relief.GetDepthLimit(), 5.0);
        EXPECT_EQ(std::count(GetCutMarks().begin(), GetCutMarks().end(), 0), kColumns * kRows);
        EXPECT_FALSE(IsSimulationFinished());
        EXPECT_EQ(relief.GetTexture(), GetSimulationTexture());
    }
    // Fill mode 2 makes the texture a new simulation lacks.
    SetSimulationFillMode(2);
    rlfDrawableRelief& relief = MakeRelief();
    EXPECT_NE(GetSimulationTexture(), nullptr);
    EXPECT_EQ(relief.GetTexture(), GetSimulationTexture());
}

TEST_F(SimulationCoreTest, ResetWithTilingKeepsOnlyTheCurrentPanel) {
    // Panels of 10 x 10 mm divide the 20 x 10 mm block in two; the second covers columns 20 to 39.
    mcDicedPanelManager* tiling = GetToolpathManager().GetDicedPanelManager(true);
    ASSERT_TRUE(tiling->SetupTiling(10, 10, 0, mcDicedBorders()));
    ASSERT_EQ(tiling->GetPanelCount(), 2);
    tiling->SetEnabled(true);
    ASSERT_TRUE(tiling->SelectPanel(1));   // x 10..20
    const struct {
        bool inPlace;
        std::int32_t keptColumn, maskedColumn;
    } cases[] = {{true, 30, 5}, {false, 5, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inPlace);
        // Shown in place, panel 1 keeps column 30 at x = 15; otherwise it is drawn from the origin
        // and keeps column 5 at x = 2.5. The choice is set before the relief is built, because the
        // mask is applied then.
        tiling->SetShowInPlace(c.inPlace);
        rlfDrawableRelief& relief = MakeRelief();
        EXPECT_EQ(relief.GetHeight(c.keptColumn, 4), 0.0f);
        EXPECT_EQ(relief.GetHeight(c.maskedColumn, 4), cmNoDataHeight);
    }
    tiling->SetEnabled(false);
    ASSERT_TRUE(ResetSimulationModel());
    EXPECT_EQ(Models().GetSimulationModel()->GetHeight(5, 4), 0.0f);
}

TEST_F(SimulationCoreTest, CutOutPartsKeepsTheIslandsCutFreeAtTheBottom) {
    // There is no relief yet, so the call must fail.
    EXPECT_FALSE(ShowCutOutParts());
    // The ring is two cells wide: columns 8, 9, 30 and 31, rows 2, 3, 16 and 17.
    rlfDrawableRelief& relief = MakeRelief();
    // A square ring cut through the 5 mm block around columns 10..29, rows 4..15;
    // a pocket inside the island stops 1 mm short of the bottom.
    for (std::int32_t r = 2; r < 18; ++r)
        for (std::int32_t c = 8; c < 32; ++c)
            if (r < 4 || r >= 16 || c < 10 || c >= 30) relief.SetHeight(c, r, -5.0f);
    relief.SetHeight(20, 10, -4.0f);
    relief.InvalidateHeightRange();
    ASSERT_TRUE(ShowCutOutParts());
    EXPECT_EQ(relief.GetHeight(15, 10), 0.0f);     // the island
    EXPECT_EQ(relief.GetHeight(20, 10), -4.0f);    // above -4.995: still part
    EXPECT_EQ(relief.GetHeight(9, 10), kCutOutNoData);   // the ring
    EXPECT_EQ(relief.GetHeight(0, 0), kCutOutNoData);    // the frame outside reaches the border
}

TEST_F(SimulationCoreTest, ShowingTheReliefSetsTheSimulationTargetAndHidingClearsIt) {
    q3dRecordingView view;
    q3dSetView(&view);
    rlfDrawableRelief& relief = MakeRelief();
    // The composite model is the other relief on display; showing the simulation hides it, and
    // hiding the simulation brings it back.
    ASSERT_TRUE(Models().CreateCompositeModel(false));
    rlfDrawableRelief* composite = Models().GetCompositeModel();
    ASSERT_NE(composite, nullptr);

    ShowSimulationRelief();
    EXPECT_TRUE(relief.IsVisible());
    EXPECT_FALSE(composite->IsVisible());
    const mcSimulationTarget& target = GetSimulationTarget();
    EXPECT_EQ(target.Grid, &relief);
    EXPECT_EQ(target.View, &view);
    EXPECT_NE(target.Display, nullptr);

    // Hiding clears the target but does not delete the relief, which can still be asked whether it
    // is visible.
    HideSimulationRelief();
    EXPECT_EQ(GetSimulationTarget().Grid, nullptr);
    EXPECT_EQ(GetSimulationTarget().Display, nullptr);
    EXPECT_FALSE(relief.IsVisible());
    EXPECT_TRUE(composite->IsVisible());
}

TEST_F(SimulationCoreTest, TheTargetNeverOutlivesTheSimulationRelief) {
    // With the panel open, a newly built simulation becomes the target by itself, without a call
    // to ShowSimulationRelief.
    SetSimulationPanelOpen(true);
    MakeRelief();
    ShowSimulationRelief();
    Models().DeleteSimulation();
    EXPECT_EQ(GetSimulationTarget().Grid, nullptr);
    EXPECT_EQ(GetSimulationTarget().Display, nullptr);
    // Rebuilt while the panel is open (a quality change): the target follows.
    rlfDrawableRelief& rebuilt = MakeRelief();
    EXPECT_EQ(GetSimulationTarget().Grid, &rebuilt);
    // After closing, a rebuild replaces the old relief and must leave the target empty instead of
    // taking the new one.
    SetSimulationPanelOpen(false);
    MakeRelief();
    EXPECT_EQ(GetSimulationTarget().Grid, nullptr);
}

// ---- simulating at once -----------------------------------------------------------------

TEST_F(SimulationCoreTest, WithoutA3DViewABeepAndNothingIsCut) {
    rlfDrawableRelief& relief = MakeRelief();
    AddToolpath("groove", kRed, true);
    // No view was set, so the call fails with a single beep and the groove stays uncut.
    EXPECT_FALSE(SimulateToolpathAt(0));
    EXPECT_EQ(beeps, (std::vector<std::pair<int, int>>{{3000, 500}}));
    EXPECT_EQ(relief.GetHeight(20, 10), 0.0f);
}

TEST_F(SimulationCoreTest, SimulatingMarksAndPaintsTheToolpathsCells) {
    q3dRecordingView view;
    q3dSetView(&view);
    // Without animation the toolpaths are cut to the end inside the call, so the results can be
    // checked right after it.
    SetAnimateSimulation(false);
    SetMaterialIndex(0);
    // Set before the relief is made, so that the texture comes with it.
    SetSimulationFillMode(2);
    rlfDrawableRelief& relief = MakeRelief();
    ASSERT_NE(GetSimulationTexture(), nullptr);
    const mcToolpath& first = AddToolpath("first", kRed, true, 3.0f);
    const mcToolpath& second = AddToolpath("second", kBlue, false, 7.0f);
    ASSERT_TRUE(SimulateAllToolpaths());
    // A 2 mm end mill 1 mm deep along y = 3 and y = 7 from x = 4 to 16.
    EXPECT_EQ(relief.GetHeight(20, 6), -1.0f);
    // Cells are 0.5 mm, so y = 3 is row 6 and y = 7 is row 14.
    EXPECT_EQ(Mark(20, 6), first.GetNumber());
    EXPECT_EQ(Texel(20, 6), kRed);
    EXPECT_EQ(Mark(20, 14), second.GetNumber());
    // The second toolpath claims its cells by number but is drawn in the material colour.
    EXPECT_EQ(Texel(20, 14), GetMaterialColour());
    // Row 10 is y = 5, 2 mm from either groove's centre and outside the 1 mm radius. Column 2 is x
    // = 1, while the tool at the groove's start reaches back only to x = 3.
    EXPECT_EQ(Mark(20, 10), 0);
    EXPECT_EQ(Mark(2, 6), 0);
    EXPECT_TRUE(beeps.empty());
}

TEST_F(SimulationCoreTest, SeveralThreadsCutMarkAndPaintAsOneThreadDoes) {
    q3dRecordingView view;
    q3dSetView(&view);
    SetAnimateSimulation(false);
    SetMaterialIndex(0);
    SetSimulationFillMode(2);
    // Over 2^18 cells, so that copying the relief and scanning its heights run
    // on threads too; grooves in their own colours and one in the material's.
    ASSERT_TRUE(Models().CreateSimulation(600, 440, 20, 10, 0, 0, 0));
    rlfDrawableRelief& relief = *Models().GetSimulationModel();
    AddToolpath("first", kRed, true, 3.0f);
    AddToolpath("second", kBlue, false, 5.5f);
    AddToolpath("third", kGreen, true, 6.5f);
    struct Result {
        std::vector<float> heights;
        std::vector<std::uint8_t> marks;
        std::vector<std::uint32_t> texels;
    };
    // Each run starts from a full block, and the thread count holds only while scoped lives. The
    // results are copied out because the next run cuts the same relief again.
    auto simulate = [&](std::int32_t threads) {
        const utScopedParallelThreads scoped(threads);
        EXPECT_TRUE(ResetSimulationModel());
        EXPECT_TRUE(SimulateAllToolpaths());
        Result r;
        r.heights.assign(relief.GetHeights(), relief.GetHeights() + 600 * 440);
        r.marks = GetCutMarks();
        for (std::int32_t row = 0; row < 440; ++row)
            for (std::int32_t column = 0; column < 600; ++column) r.texels.push_back(Texel(column, row));
        return r;
    };
    const Result one = simulate(1);
    // Rows are 10/440 mm apart, so row 132 is y = 3 and row 286 is y = 6.5, the centre lines of
    // the first and third grooves; column 300 is x = 10.
    EXPECT_EQ(Mark(300, 132), 1);   // the first groove, in red
    EXPECT_EQ(Texel(300, 132), kRed);
    EXPECT_EQ(Mark(300, 286), 3);   // the third overlaps the second
    for (const std::int32_t threads : {2, 4}) {
        SCOPED_TRACE(threads);
        const Result several = simulate(threads);
        // Results must be equal to the bit, with no tolerance. Comparing inside EXPECT_TRUE keeps
        // a failure from printing the vectors.
        EXPECT_TRUE(several.heights == one.heights);
        EXPECT_TRUE(several.marks == one.marks);
        EXPECT_TRUE(several.texels == one.texels);
    }
}

TEST_F(SimulationCoreTest, SimulateVisibleNeedsAVisibleToolpath) {
    q3dRecordingView view;
    q3dSetView(&view);
    SetAnimateSimulation(false);
    rlfDrawableRelief& relief = MakeRelief();
    AddToolpath("hidden", kRed, true);
    GetToolpathManager().SetToolpathsVisible(false, false, -1);
    // With every toolpath hidden the call fails, tells the user once and leaves the relief alone.
    EXPECT_FALSE(SimulateVisibleToolpaths());
    ASSERT_EQ(shell.Messages().size(), 1u);
    EXPECT_EQ(relief.GetHeight(20, 10), 0.0f);

    GetToolpathManager().SetToolpathVisible(0, true, false);
    ASSERT_TRUE(SimulateVisibleToolpaths());
    EXPECT_EQ(relief.GetHeight(20, 10), -1.0f);
    // The count is still one, so the successful run added no message.
    EXPECT_EQ(shell.Messages().size(), 1u);
}

TEST_F(SimulationCoreTest, SimulateAllStopsAtTheFirstFailure) {
    q3dRecordingView view;
    q3dSetView(&view);
    SetAnimateSimulation(false);
    rlfDrawableRelief& relief = MakeRelief();
    // This toolpath has no move data, so simulating it fails, and it stands first in the list.
    GetToolpathManager().AppendToolpath(std::make_unique<mcToolpath>("empty", EndMill(2), mcToolpathPosData(), nullptr));
    AddToolpath("after", kRed, true);
    EXPECT_FALSE(SimulateAllToolpaths());
    // The second toolpath would have cut this cell to -1, so a height of 0 shows that it was never
    // reached.
    EXPECT_EQ(relief.GetHeight(20, 10), 0.0f);
}

}  // namespace unity_q3dSimulationTest
