/*
 * Checks the pictures used for commands and forms: the files in the data folder, the fallback from
 * SVG to PNG to nothing, and the limits on path, file size and picture size. The first group
 * renders the real data folder and compares the results with what the command and form lookups
 * return. The PictureFolder tests build a temporary data folder and pass its root to the loaders.
 * Faults gather in a global list, which is reset before tests that count or expect none. The last
 * test saves contact sheets for viewing and runs only when an environment variable is set.
 */
#include "CorvaneAppToolbox.h"
#include "MainFrame.h"
#include "apDocumentHost.h"
#include "apFrameRules.h"
#include "apResourceCatalogue.h"
#include "rsStringTable.h"
#include "tpTestSupport.h"
#include "uiCommand.h"
#include "uiPictureFiles.h"
#include "utAppShell.h"
#include "utRecordingShell.h"
#include "utTaskPanelDlg.h"
#include "tpTestRun.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace unity_uiPictureFilesTest {

namespace {

bool HasInk(const QPixmap& p) {
    // The conversion gives qAlpha a known pixel layout. A null pixmap becomes an image of zero
    // size, so the loops do not run and the answer is false.
    const QImage image = p.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

// The commands the art set covers: the drawing toolbox pages, the drawing and
// editing toolbars, the View menu, and the Design and View commands the menus gain.
// Every command id of a popup and its submenus.
void CollectPopup(const apMenuPopup& popup, std::set<int>& ids) {
    for (std::size_t i = 0; i < popup.count; ++i) {
        // A positive entry is a command id and a negative one is a one-based index into the
        // submenus: -1 means subs[0] and -3 means subs[2]. Zero is neither and is passed over.
        const int id = popup.commands[i];
        if (id > 0) ids.insert(id);
        // The bound is tested before indexing, so -3 in a popup with two submenus is ignored.
        if (id < 0 && static_cast<std::size_t>(-id) <= popup.subCount) CollectPopup(popup.subs[-id - 1], ids);
    }
}

// Gathers ids from pages, toolbars, menus and a fixed list into one set, so a command reachable
// from several places is checked once and ids come out in ascending order.
std::set<int> CoveredCommands() {
    std::set<int> ids;
    for (const apPageEntry& page : apDrawingPages()) ids.insert(page.commands.begin(), page.commands.end());
    for (int toolbar : {140, 156, 177, 226, 261, 350}) {
        const apToolbar* t = apFindToolbar(toolbar);
        // A toolbar that is not found adds nothing; it does not fail the test.
        if (t) ids.insert(t->commands, t->commands + t->count);
    }
    if (const apMenu* menu = apFindMenu(129))
        for (std::size_t i = 0; i < menu->count; ++i) {
            // Popups are chosen by the exact caption, ampersand included, so a changed caption
            // silently drops its commands from the set.
            const std::string caption = menu->popups[i].caption;
            if (caption == "&View" || caption == "&Design") CollectPopup(menu->popups[i], ids);
        }
    // Design menu commands beyond the toolbars, and the View menu's additions.
    for (int id : {33095, 33096, 33097, 33159, 33160, 33048, 33049, 33050, 33076, 33151, 57607, 57609}) ids.insert(id);
    // The toolpath side: the toolpaths toolbar and toolbox page, the Toolpaths and
    // Model menus.
    for (const apPageEntry& page : apToolpathPages()) ids.insert(page.commands.begin(), page.commands.end());
    if (const apToolbar* t = apFindToolbar(202)) ids.insert(t->commands, t->commands + t->count);
    if (const apMenu* menu = apFindMenu(129))
        for (std::size_t i = 0; i < menu->count; ++i) {
            const std::string caption = menu->popups[i].caption;
            if (caption == "&Toolpaths" || caption == "&Model") CollectPopup(menu->popups[i], ids);
        }
    // Pages and toolbars are copied in whole and may hold zeros, unlike CollectPopup, which
    // filters them.
    ids.erase(0);
    return ids;
}

// A data folder of our own for the fallback cases.
class PictureFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash matters because stems such as "images/good" are appended directly.
        root = dir.path().toStdString() + "/";
        // QFile and QImage::save do not create folders, so this one has to exist before Write or
        // WritePng is used.
        QDir(dir.path()).mkpath("images");
        uiResetPictureFaults();
    }
    void TearDown() override { uiResetPictureFaults(); }
    void Write(const std::string& relative, const QByteArray& bytes) {
        QFile f(QString::fromStdString(root + relative));
        // An assertion in a helper returns from the helper only, so after a failed open the test
        // goes on without the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void WritePng(const std::string& relative, QColor colour) {
        QImage image(8, 4, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(root + relative)));
    }
    QTemporaryDir dir;
    std::string root;
};

// The rectangle covers 2 to 22 of the 24-unit box, so the centre pixel is filled; the fallback
// test relies on that to tell this drawing from the green PNG.
const QByteArray kGoodSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><rect x=\"2\" y=\"2\" width=\"20\" "
    "height=\"20\" fill=\"#2f80ed\"/></svg>";

// Pairs of pictures (small, large) side by side with their id underneath.
QImage ContactSheet(const std::vector<std::pair<int, QPixmap>>& pictures) {
    const int columns = 10, cell = 56;
    // The list holds two entries for each id, the small picture first, so 22 entries make 11
    // cells. Rounding up then gives two rows, 112 pixels high.
    const int count = static_cast<int>(pictures.size() / 2);
    QImage sheet(columns * cell, (count + columns - 1) / columns * cell, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    for (int i = 0; i < count; ++i) {
        const QPoint at((i % columns) * cell, (i / columns) * cell);
        p.drawPixmap(at + QPoint(2, 4), pictures[2 * i].second);
        // Within a 56-pixel cell the 16-pixel picture spans 2 to 18 across and the 32-pixel one 20
        // to 52. Both end by 36 down, above the text that starts at 38.
        p.drawPixmap(at + QPoint(20, 4), pictures[2 * i + 1].second);
        p.drawText(QRect(at.x(), at.y() + 38, cell, 14), Qt::AlignCenter, QString::number(pictures[2 * i].first));
    }
    return sheet;
}

}  // namespace

// ---- the art set as shipped --------------------------------------------------------------------

// What Qt's SVG reader says while it reads: a feature it skips is a picture drawn wrong.
std::vector<std::string>& SvgWarnings() {
    // Static storage is needed because Qt's message handler is a plain function and cannot carry a
    // captured list.
    static std::vector<std::string> warnings;
    return warnings;
}

void CollectSvgWarnings(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // The category can be null, so it is tested before it becomes a string. While this handler is
    // installed, messages of other categories are dropped.
    if (context.category && std::string(context.category) == "qt.svg") SvgWarnings().push_back(message.toStdString());
}

TEST(ArtSet, EverySvgParsesHasItsGridAndShowsSomethingAt16Pixels) {
    const QString data = QString::fromStdString(rsGetDataFolder());
    ASSERT_FALSE(data.isEmpty());
    uiResetPictureFaults();
    // The list lives as long as the process, so warnings from an earlier run of the test would
    // otherwise count here.
    SvgWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectSvgWarnings);
    int seen = 0;
    for (const auto& [folder, grid] : {std::pair{"icons", 24}, {"cursors", 32}, {"images", 24}}) {
        for (const QString& name : QDir(data + folder).entryList({"*.svg"}, QDir::Files)) {
            // Chopping four characters removes ".svg". A name that is not a number gives 0, which
            // lies outside the skipped range, so that file is still checked.
            const int id = name.chopped(4).toInt();
            if (QString(folder) == "images" && id >= 630 && id <= 634) continue;  // drawn with the simulation panel
            SCOPED_TRACE((QString(folder) + "/" + name).toStdString());
            QSvgRenderer renderer(data + folder + "/" + name);
            ASSERT_TRUE(renderer.isValid());
            EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, grid, grid));
            const QPixmap small = uiRenderDataSvg(data.toStdString(), std::string(folder) + "/" + name.chopped(4).toStdString(), 16);
            // QPixmap::size() counts device pixels: at a ratio of 2 the 16-pixel picture measures
            // 32 by 32.
            EXPECT_EQ(small.size(), QSize(16, 16) * small.devicePixelRatio());
            EXPECT_TRUE(HasInk(small));
            ++seen;
        }
    }
    qInstallMessageHandler(previous);
    // Guards against an empty pass: if the folders were missing, the loops would run zero times
    // and the other checks would hold.
    EXPECT_GT(seen, 150);
    EXPECT_TRUE(uiPictureFaults().empty());
    EXPECT_EQ(SvgWarnings(), std::vector<std::string>());
}

TEST(ArtSet, EveryFileKeepsThePaletteTheGridAndItsHotSpotsInPythonsXmlReader) {
    if (tp::testing::DebianPython().empty()) TP_SKIP_MISSING() << "no Debian python3";
    const tp::testing::ProcessResult r = tp::testing::RunPython(
        [] {
            std::ifstream f(std::string(TP_DATA_DIR) + "/../tools/art/check_art.py");
            return std::string(std::istreambuf_iterator<char>(f), {});
        }(),
        TP_DATA_DIR);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The exit code alone is not enough: if the script could not be opened its text would be
    // empty, and an empty program reports no error.
    EXPECT_NE(r.out.find("ok "), std::string::npos) << r.out;
}

TEST(ArtSet, EveryCoveredCommandHasItsOwnDrawingAndNoLetterTile) {
    const std::string data = rsGetDataFolder();
    for (int id : CoveredCommands()) {
        SCOPED_TRACE(id);
        // Checked separately because two failed renderings would both be null images and compare
        // equal below.
        EXPECT_TRUE(QFile::exists(QString::fromStdString(data + "icons/" + std::to_string(id) + ".svg")));
        const QPixmap drawn = uiRenderDataSvg(data, "icons/" + std::to_string(id), 20);
        const QPixmap shown = uiCommandPicture(id, 20);
        EXPECT_EQ(shown.toImage(), drawn.toImage());  // the tile would differ
    }
}

// The toolpath forms' pictures (tool kinds in the toolpath list and the tool
// database, the profile's
// sides and directions, corners, the tapercut's bottom, the pocket's strategies
// and the tiling modes) are drawn, not stand-in tiles, and each differs from its
// neighbours where the form shows one in place of another.
TEST(ArtSet, TheToolpathFormsPicturesAreDrawnAndToldApart) {
    const std::string data = rsGetDataFolder();
    const std::vector<std::vector<int>> shownInTurn = {
        {280, 281, 282, 283, 284, 285, 286, 287, 288, 352}, {140, 141, 142, 143, 144, 145, 146, 147, 148},
        {293, 294, 295, 296, 297, 298}, {336, 337, 338, 339},
        {276, 277}, {291, 292, 439, 442, 443}, {665, 666, 667}};
    for (const std::vector<int>& set : shownInTurn) {
        // A fresh set for each row: pictures must differ within a row, while a repeat in another
        // row is allowed.
        std::set<QByteArray> seen;
        for (int id : set) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(QFile::exists(QString::fromStdString(data + "images/" + std::to_string(id) + ".svg")));
            const QImage shown = uiLoadPicture(id, 24).toImage();
            EXPECT_EQ(shown, uiRenderDataSvg(data, "images/" + std::to_string(id), 24).toImage());
            // Copies the pixels, so the stored key does not depend on the image, which dies at the
            // end of the iteration.
            const QByteArray bytes(reinterpret_cast<const char*>(shown.constBits()), shown.sizeInBytes());
            EXPECT_TRUE(seen.insert(bytes).second) << "looks like another picture of its set";
        }
    }
}

TEST(ArtSet, RectangleAndEllipseLookDifferent) {
    // The shapes must differ first; otherwise the equalities below would also hold if both
    // commands showed one picture.
    EXPECT_NE(uiCommandPicture(32827, 24).toImage(), uiCommandPicture(32829, 24).toImage());
    // and each form's toolbox bitmap is its command's picture
    EXPECT_EQ(uiLoadPicture(247, 24).toImage(), uiCommandPicture(32827, 24).toImage());
    EXPECT_EQ(uiLoadPicture(246, 24).toImage(), uiCommandPicture(32829, 24).toImage());
}

TEST(ArtSet, APictureIsRenderedAtTheSizeAskedTimesTheDeviceRatio) {
    for (int size : {16, 20, 24, 32}) {
        const QPixmap p = uiCommandPicture(32787, size);
        // deviceIndependentSize() divides the pixel size by the ratio, so 20 is expected for a
        // request of 20 on any screen.
        EXPECT_EQ(p.deviceIndependentSize(), QSizeF(size, size)) << size;
    }
}

// ---- falling back ---------------------------------------------------------------------------------

TEST_F(PictureFolder, BadSvgFallsBackToThePngThenToNothingAndIsLoggedOnce) {
    // One row of the fallback table: which files are written, which of them should win, and
    // whether the SVG should be reported.
    struct Case {
        const char* name;
        const char* svg;  // null: no SVG file
        bool png;
        const char* expect;  // "svg", "png" or "null"
        bool logged;
    };
    const Case cases[] = {
        {"good", kGoodSvg.constData(), true, "svg", false},
        {"missing", nullptr, true, "png", true},
        {"empty", "", true, "png", true},
        {"blank", " \n\t", true, "png", true},
        {"malformed", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect", true, "png", true},
        {"notsvg", "\x89PNG garbage", true, "png", true},
        {"malformedalone", "<svg", false, "null", true},
        {"nothing", nullptr, false, "null", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string is still a non-null pointer, so the "empty" row creates a file of zero
        // bytes while the "missing" row creates none.
        if (c.svg) Write(std::string("images/") + c.name + ".svg", c.svg);
        if (c.png) WritePng(std::string("images/") + c.name + ".png", QColor(0, 128, 0));
        const std::string stem = std::string("images/") + c.name;
        const QPixmap first = uiLoadDataPicture(root, stem, 16);
        const QPixmap second = uiLoadDataPicture(root, stem, 16);
        // The centre pixel tells the source: the PNG is filled with (0, 128, 0), and another
        // colour is taken to be the SVG.
        const std::string kind = first.isNull() ? "null" : QColor(first.toImage().pixel(first.width() / 2, first.height() / 2)) == QColor(0, 128, 0) ? "png" : "svg";
        EXPECT_EQ(kind, c.expect);
        EXPECT_EQ(first.toImage(), second.toImage());
        std::size_t lines = 0;
        // Each matching fault adds one. Because ".svg" is part of the search, "malformed" does not
        // also match the line for "malformedalone".
        for (const std::string& f : uiPictureFaults()) lines += f.find(stem + ".svg") != std::string::npos;
        EXPECT_EQ(lines, c.logged ? 1u : 0u);  // twice asked, once logged
    }
}

TEST_F(PictureFolder, OnlyFilesInsideTheDataFolderAreRead) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QFile f(outside.path() + "/far.svg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kGoodSvg);
    f.close();
    // The link's own path lies inside the data folder but its target does not, so a check of the
    // unresolved path would let it through.
    ASSERT_TRUE(QFile::link(outside.path() + "/far.svg", QString::fromStdString(root + "images/linked.svg")));
    // Climbs from images past the root to the parent, then down into the other folder; this works
    // because both temporary folders are created side by side.
    const std::string climb = "images/../../" + QDir(outside.path()).dirName().toStdString() + "/far";
    // Four stems are refused: a link, a climbing path, an absolute path and an empty one. Each is
    // tried both on the renderer and on the loader with its PNG fallback.
    for (const std::string& stem : {std::string("images/linked"), climb, outside.path().toStdString() + "/far", std::string("")}) {
        SCOPED_TRACE(stem);
        EXPECT_TRUE(uiRenderDataSvg(root, stem, 16).isNull());
        EXPECT_TRUE(uiLoadDataPicture(root, stem, 16).isNull());
    }
    EXPECT_FALSE(uiRenderDataSvg(outside.path().toStdString() + "/", "far", 16).isNull());  // the file itself is fine
}

TEST_F(PictureFolder, AnOversizedFileIsRefusedAndStraySizesAreClamped) {
    Write("images/huge.svg", QByteArray(static_cast<int>(kMaxPictureFileBytes) + 1, ' '));
    EXPECT_TRUE(uiRenderDataSvg(root, "images/huge", 16).isNull());
    Write("images/fine.svg", kGoodSvg);
    // -5 is raised to the smallest size and 1 << 30 lowered to the largest. Without the upper
    // limit the renderer would be asked for a picture over a thousand million pixels wide.
    EXPECT_EQ(uiRenderDataSvg(root, "images/fine", -5).deviceIndependentSize(), QSizeF(kMinPictureSize, kMinPictureSize));
    EXPECT_EQ(uiRenderDataSvg(root, "images/fine", 1 << 30).deviceIndependentSize(), QSizeF(kMaxPictureSize, kMaxPictureSize));
}

// ---- screenshots under xvfb-run ----------------------------------------------------------------

TEST(Screenshot, DrawingToolboxWithItsIconsAndEveryIconLarge) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    // The shell and the document host are declared before the frame, so they are destroyed after
    // it and outlast any use by its destructor.
    utRecordingShell shell;
    utScopedAppShell installed(shell);
    apRecordingDocumentHost doc;
    apScopedDocumentHost docInstalled(doc);
    MainFrame frame;
    frame.resize(1200, 900);
    frame.show();
    doc.hasCadDoc = true;
    frame.SetPaneLayout(false);
    // Lets the pending layout and show events run, so the toolbox has its final geometry when it
    // is grabbed.
    QCoreApplication::processEvents();
    CorvaneAppToolbox* box = frame.DrawingToolbox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->grab().save(folder + "/drawing-toolbox-icons.png"));

    // Every covered command and every form picture at 16 and 32 pixels, for a look at legibility.
    std::vector<std::pair<int, QPixmap>> icons, pictures;
    // The small picture goes in directly before the large one of the same id, the order
    // ContactSheet expects.
    for (int id : CoveredCommands()) icons.emplace_back(id, uiCommandPicture(id, 16)), icons.emplace_back(id, uiCommandPicture(id, 32));
    const QString data = QString::fromStdString(rsGetDataFolder());
    // Sorting by name keeps the sheet's order stable, but it compares text, so 1000 comes before
    // 999.
    for (const QString& name : QDir(data + "images").entryList({"*.svg"}, QDir::Files, QDir::Name)) {
        const int id = name.chopped(4).toInt();
        pictures.emplace_back(id, uiLoadPicture(id, 16));
        pictures.emplace_back(id, uiLoadPicture(id, 32));
    }
    EXPECT_TRUE(ContactSheet(icons).save(folder + "/command-icons.png"));
    EXPECT_TRUE(ContactSheet(pictures).save(folder + "/form-pictures.png"));
}

}  // namespace unity_uiPictureFilesTest
