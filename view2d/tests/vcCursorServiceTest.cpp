/*
 * Checks how cursor ids become Qt cursors, at three levels: parsing hot spot lines, building a
 * cursor from a data folder, and setting one on the canvas through the view shell. ToolCursorIds
 * supplies the ids both for the completeness test and for the contact sheet, so an id added there
 * is covered by both. The expected hot spots are read by a second, plain reader, because the
 * service's own parser clamps and would hide a spot outside the picture. The broken-picture cases
 * use a temporary folder and leave the real data alone.
 */
#include "vcCursorService.h"

#include "vcArcTool.h"
#include "vcDrawShapeTools.h"
#include "vcFilletTool.h"
#include "vcHandleEditTool.h"
#include "vcMeasureTool.h"
#include "vcQtViewTestSupport.h"
#include "vcSelectTool.h"
#include "vcToolpathTabTool.h"
#include "vcTrimTool.h"
#include "vcViewShell.h"
#include "vcViewTools.h"

#include "rsStringTable.h"
#include "tpTestRun.h"

#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <set>

namespace unity_vcCursorServiceTest {

namespace {

// Every cursor the tools ask for by id: the drawing tools, the text tools, the
// snapping feedback, fillet, trim, tabs and the view tools.
std::set<int> ToolCursorIds() {
    // A set, because the lists overlap: 326 to 328 stand here and again in the range 319 to 328,
    // and each id should be tested and drawn once.
    std::set<int> ids = {256, 257, 327, 328, 326, 346, 2078};
    for (int id = 304; id <= 316; ++id) ids.insert(id);
    for (int id = 319; id <= 328; ++id) ids.insert(id);
    for (int id = 465; id <= 478; ++id) ids.insert(id);
    for (int id : {vcDrawRectangleTool::kCursorId, vcDrawEllipseTool::kCursorId, vcDrawCircleTool::kCursorId,
                   vcDrawPolygonTool::kCursorId, vcDrawStarTool::kCursorId, vcArcTool::kCursorId, vcZoomTool::kCursorId,
                   vcFilletCursor::kIdle, vcFilletCursor::kCorner, vcFilletCursor::kEdgeRelief, vcFilletCursor::kOnFillet,
                   vcTrimCursor::kIdle, vcTrimCursor::kTrim, vcTabCursor::kOther, vcTabCursor::kOnTab, vcTabCursor::kAdd,
                   vcHandleEditCursor::kDefault, vcHandleEditCursor::kOverHandle, vcHandleEditCursor::kOverOutline,
                   vcMeasureCursor::kPoint, vcMeasureCursor::kPointSnap, vcSelectCursor::kRotate,
                   vcSelectCursor::kTransformMode})
        ids.insert(id);
    return ids;
}

// hotspots.txt as written, read without the service's clamping.
std::map<int, QPoint> RawHotSpots() {
    std::map<int, QPoint> spots;
    QFile f(QString::fromStdString(rsGetDataFolder() + "cursors/hotspots.txt"));
    // An unopened file gives an empty map, so the caller fails at its first id rather than passing
    // with nothing checked.
    if (!f.open(QIODevice::ReadOnly)) return spots;
    QTextStream in(&f);
    while (!in.atEnd()) {
        // Everything from '#' on is cut first, so a comment line leaves no fields and a trailing
        // remark does not add to the count of three.
        const QStringList fields = in.readLine().section('#', 0, 0).split(' ', Qt::SkipEmptyParts);
        if (fields.size() == 3) spots[fields[0].toInt()] = QPoint(fields[1].toInt(), fields[2].toInt());
    }
    return spots;
}

}  // namespace

TEST(CursorService, EveryToolCursorIsDrawnWithItsHotSpotInsideThePicture) {
    vcResetCursors();
    const std::map<int, QPoint> spots = RawHotSpots();
    for (int id : ToolCursorIds()) {
        SCOPED_TRACE(id);
        // An assertion, not an expectation: spots.at(id) below would throw for an id without a
        // line. The trace above names the id that failed.
        ASSERT_EQ(spots.count(id), 1u);
        // QRect(0, 0, n, n) contains 0 to n - 1, so a coordinate equal to kCursorSize already
        // fails.
        EXPECT_TRUE(QRect(0, 0, kCursorSize, kCursorSize).contains(spots.at(id)));
        const QCursor cursor = vcCursorForId(id);
        // Rules out the cross that vcMakeCursor gives for a missing or malformed picture; such a
        // cursor has no pixmap to measure below.
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
        // Device-independent size divides out the pixel ratio, so a picture rendered at double
        // resolution still has to measure kCursorSize.
        EXPECT_EQ(cursor.pixmap().deviceIndependentSize(), QSizeF(kCursorSize, kCursorSize));
        EXPECT_EQ(cursor.hotSpot(), spots.at(id));
    }
}

TEST(CursorService, SystemIdsKeepQtsOwnShapes) {
    const std::pair<int, Qt::CursorShape> cases[] = {
        {0, Qt::ArrowCursor},         {32512, Qt::ArrowCursor},    {32515, Qt::CrossCursor},
        {vcSelectCursor::kSizeNWSE, Qt::SizeFDiagCursor}, {vcSelectCursor::kSizeNESW, Qt::SizeBDiagCursor},
        {vcSelectCursor::kSizeWE, Qt::SizeHorCursor},     {vcSelectCursor::kSizeNS, Qt::SizeVerCursor},
        {vcSelectCursor::kSizeAll, Qt::SizeAllCursor},
    };
    for (const auto& [id, shape] : cases) EXPECT_EQ(vcCursorForId(id).shape(), shape) << id;
}

TEST(CursorService, HotSpotLinesAreClampedIntoThePictureAndBadLinesSkipped) {
    const std::map<int, vcHotSpot> spots = vcParseHotSpots(
        "# comment\n"
        "10 3 4\n"
        "11 -5 40   # both outside\n"
        "12 99999999999999999999 2\n"  // does not read as a number
        "13 1 2 3\n"                   // a field too many
        "14 x y\n"
        "0 1 1\n"                      // no such id
        "\n"
        "15 31 0\n");
    // Only ids 10, 11 and 15 remain. One bad field drops the whole line, and id 0 is refused
    // although its numbers read well.
    ASSERT_EQ(spots.size(), 3u);
    EXPECT_EQ(spots.at(10).x, 3);
    EXPECT_EQ(spots.at(10).y, 4);
    // Each coordinate is clamped by itself: -5 rises to 0 while 40 drops to the last pixel.
    EXPECT_EQ(spots.at(11).x, 0);
    EXPECT_EQ(spots.at(11).y, kCursorSize - 1);
    EXPECT_EQ(spots.at(15).x, 31);
}

TEST(CursorService, AMissingOrBrokenPictureShowsTheCrossAndAStrayHotSpotIsClamped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString() + "/";
    QDir(dir.path()).mkpath("cursors");
    // The lambda returns nothing because ASSERT_TRUE needs a void function; a failure leaves only
    // the lambda. The file closes as the lambda ends, so its bytes are on disk before a cursor is
    // made from them.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.path() + "/cursors/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\"><rect x=\"1\" y=\"1\" "
                           "width=\"30\" height=\"30\" fill=\"#1f2933\"/></svg>";
    write("900.svg", svg);
    write("901.svg", svg);
    write("902.svg", "<svg");
    // Id 902 has a good hot spot, so its cross can come only from the malformed picture; 901 has a
    // good picture and no line.
    write("hotspots.txt", "900 40 -3\n902 1 1\n");
    const QCursor far = vcMakeCursor(root, 900);
    ASSERT_EQ(far.shape(), Qt::BitmapCursor);
    EXPECT_EQ(far.hotSpot(), QPoint(kCursorSize - 1, 0));
    EXPECT_EQ(vcMakeCursor(root, 901).hotSpot(), QPoint(kCursorSize / 2, kCursorSize / 2));  // no line: the middle
    EXPECT_EQ(vcMakeCursor(root, 902).shape(), Qt::CrossCursor);                            // malformed
    EXPECT_EQ(vcMakeCursor(root, 903).shape(), Qt::CrossCursor);                            // missing
}

class CursorOnTheView : public vcQtViewTestSupport::QtDocumentViewTest {};

TEST_F(CursorOnTheView, AToolsCursorReachesTheCanvasWithItsHotSpot) {
    uiRegisterDesignView();  // installs the Qt view shell
    vcGetViewShell().SetCursor(vcTrimCursor::kTrim);
    const QCursor shown = widget->Canvas()->cursor();
    EXPECT_EQ(shown.shape(), Qt::BitmapCursor);
    EXPECT_EQ(shown.hotSpot(), vcCursorForId(vcTrimCursor::kTrim).hotSpot());
    // A system shape after a bitmap shows that the second call replaces the first cursor.
    vcGetViewShell().SetCursor(vcSelectCursor::kSizeWE);
    EXPECT_EQ(widget->Canvas()->cursor().shape(), Qt::SizeHorCursor);
    vcSetViewShell(nullptr);  // back to the recording shell the other tests expect
}

// ---- screenshot under xvfb-run -------------------------------------------------------------------

class ScreenshotCursors : public vcQtViewTestSupport::QtDocumentViewTest {};

TEST_F(ScreenshotCursors, ContactSheetOfEveryCursorOverTheView) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    QImage sheet = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const std::set<int> ids = ToolCursorIds();
    const int columns = 10, cell = 40;
    // Rounds up, so a partly filled last row gets its space: 41 ids give (41 + 9) / 10 = 5 rows.
    const int rows = static_cast<int>((ids.size() + columns - 1) / columns);
    // Copying beyond the grabbed picture enlarges it; in the ARGB format chosen above the added
    // pixels are transparent. A view already large enough keeps its size.
    sheet = sheet.copy(0, 0, std::max(sheet.width(), columns * cell), std::max(sheet.height(), rows * (cell + 12)));
    QPainter p(&sheet);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    int i = 0;
    for (int id : ids) {
        const QCursor cursor = vcCursorForId(id);
        // The fourteenth cursor, i = 13, falls in column 3 of row 1, so its picture starts at
        // (124, 56).
        const QPoint at((i % columns) * cell + 4, (i / columns) * (cell + 12) + 4);
        p.drawPixmap(at, cursor.pixmap());
        p.fillRect(QRect(at + cursor.hotSpot(), QSize(1, 1)), Qt::red);  // the hot spot
        p.setPen(Qt::black);
        p.drawText(QRect(at.x() - 4, at.y() + 32, cell, 12), Qt::AlignCenter, QString::number(id));
        ++i;
    }
    // The painter must let go of the image before it is saved.
    p.end();
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(folder + "/cursor-contact-sheet.png"));
}

}  // namespace unity_vcCursorServiceTest
