// The design view's window, offscreen: the image it paints, wheel and drag
// events with explicit buttons, double clicks and key codes.
#include "vcQtCadView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QScrollBar>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "../../document/tests/dcDocumentTestSupport.h"
#include "mcMaterialBlock.h"
#include "vcCadContour.h"
#include "vcGuideLine.h"
#include "vcSnapGrid.h"
#include "vcViewWindow.h"
#include "vcViewPainting.h"
#include "vdContour.h"
#include "tpTestRun.h"

namespace unity_vcQtCadViewTest {

namespace {

// Registered under the select tool's name, so left-button events that reach the tool land in the
// shared test log as LDown, LUp or LDbl, in the order they came.
class ClickLogTool : public vcStandInSelectTool {
public:
    ClickLogTool(const std::string& name, CorvaneCadDoc* doc) : vcStandInSelectTool(name, doc, 0, 0) {}
    void OnLButtonDown(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override { dcTest::Log().push_back("LDown"); }
    void OnLButtonUp(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override { dcTest::Log().push_back("LUp"); }
    void OnLButtonDblClk(vcCadView*, unsigned, const vcPixel&, const gePoint2&) override {
        dcTest::Log().push_back("LDbl");
    }
};

// Gives each test a document and a shown, already painted view. The tool and the material are set
// up before either exists, since the view fits the material at its first size. Tests send events
// to the canvas rather than to the outer widget, so positions are canvas pixels.
class QtCadViewTest : public dcTest::DocumentTest {
protected:
    void SetUp() override {
        dcTest::DocumentTest::SetUp();
        RegisterCadTool("vcSelectTool", [](const std::string& n, CorvaneCadDoc* d) {
            return std::make_unique<ClickLogTool>(n, d);
        });
        mcMaterialBlock& block = GetAppMaterialBlock();
        block.Box = geBox3(gePoint3(0, 0, 0), gePoint3(100, 50, 10));
        doc = std::make_unique<CorvaneCadDoc>();
        widget = std::make_unique<vcQtCadView>();
        widget->resize(420, 320);
        widget->show();
        // Runs the pending show and resize events, so the canvas has its final size before the
        // first painting below.
        QApplication::processEvents();
        widget->PaintPending();
    }
    void TearDown() override {
        // The view goes before the document it shows, and both go before the base fixture is taken
        // down.
        widget.reset();
        doc.reset();
        dcTest::DocumentTest::TearDown();
    }
    // Follows Qt's convention: button is the one that changed, buttons the ones held after the
    // event. A press names its button in both, a release leaves it out of buttons, and a move
    // passes NoButton first.
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(p), widget->Canvas()->mapToGlobal(QPointF(p)), button, buttons, modifiers);
        QApplication::sendEvent(widget->Canvas(), &event);
    }
    void Wheel(QPoint p, QPoint angle) {
        // The pixel delta stays empty, so only the angle counts; 120 is one notch of an ordinary
        // wheel.
        QWheelEvent event(QPointF(p), widget->Canvas()->mapToGlobal(QPointF(p)), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget->Canvas(), &event);
    }
    std::unique_ptr<CorvaneCadDoc> doc;
    std::unique_ptr<vcQtCadView> widget;
};

}  // namespace

TEST_F(QtCadViewTest, FirstSizeFitsTheMaterialAndPaintsIt) {
    vcDesignView& view = widget->View();
    // Nothing here hands the document to the widget, so this checks that the two found each other
    // during set-up.
    ASSERT_EQ(doc->GetCadView(), &view);
    const QImage& image = widget->Image();
    ASSERT_EQ(image.size(), widget->Canvas()->size());
    const vcPixel centre = view.WorldToScreen({50, 25});
    EXPECT_EQ(image.pixel(centre.x, centre.y), qRgb(255, 255, 255));
    // One pixel in from the canvas corner lies outside the fitted material and shows the
    // surround's grey.
    EXPECT_EQ(image.pixel(1, 1), qRgb(220, 220, 220));
    const vcPixel corner = view.WorldToScreen({100, 50});
    // Takes the column of the right edge but the row of the centre, so the pixel can only belong
    // to the vertical side of the outline.
    EXPECT_EQ(image.pixel(corner.x, centre.y), qRgb(0, 0, 0));
    // Maximum and page add up to 1001: a page of 400 leaves 601 as the last position the bar can
    // reach.
    EXPECT_EQ(widget->ScrollBar(false)->maximum(), 1001 - view.GetScrollPage(false));
}

TEST_F(QtCadViewTest, TheWheelZoomsAboutTheCursorAndIgnoresHorizontalTurns) {
    vcDesignView& view = widget->View();
    const double scale = view.GetScale();
    const QPoint p(123, 77);
    // The world point under the cursor. After each zoom the same pixel must still map to it,
    // otherwise the view has zoomed about some other point.
    const gePoint2 held = view.ScreenToWorld({p.x(), p.y()});
    Wheel(p, QPoint(0, 120));
    EXPECT_DOUBLE_EQ(view.GetScale(), scale * 1.25);
    EXPECT_NEAR(view.ScreenToWorld({p.x(), p.y()}).x, held.x, 1e-9);
    EXPECT_NEAR(view.ScreenToWorld({p.x(), p.y()}).y, held.y, 1e-9);
    Wheel(p, QPoint(120, 0));  // a tilt wheel: vertical delta 0
    EXPECT_DOUBLE_EQ(view.GetScale(), scale * 1.25);
    Wheel(p, QPoint(0, -120));
    // Multiplying by 1.25 and dividing again may differ in the last bits, hence a tolerance in
    // place of the exact comparison.
    EXPECT_NEAR(view.GetScale(), scale, 1e-12);
    // The main frame forwards wheel turns to the active view as a vcCadView, at screen points.
    QWidget* asWidget = widget.get();
    // A cast across from the widget base to the view base; it works only while vcQtCadView derives
    // from both, which is what the main frame relies on.
    auto* forwarded = dynamic_cast<vcCadView*>(asWidget);
    ASSERT_NE(forwarded, nullptr);
    // The forwarded call takes screen points, so the view has to map them back to the canvas; the
    // check on held.x below would show a missed mapping.
    const QPoint screen = widget->Canvas()->mapToGlobal(p);
    EXPECT_EQ(forwarded->OnMouseWheel(0, 120, screen.x(), screen.y()), 0);
    EXPECT_DOUBLE_EQ(view.GetScale(), scale * 1.25);
    EXPECT_NEAR(view.ScreenToWorld({p.x(), p.y()}).x, held.x, 1e-9);
    // Would return to the first scale if it were obeyed; with a button flag set the turn is
    // ignored and the scale stays at 1.25 times.
    forwarded->OnMouseWheel(vcDesignView::kLeftButton, -120, screen.x(), screen.y());  // a button held
    EXPECT_DOUBLE_EQ(view.GetScale(), scale * 1.25);
}

TEST_F(QtCadViewTest, MiddleDragPansAndRepaintsTheImage) {
    vcDesignView& view = widget->View();
    const gePoint2 held = view.ScreenToWorld({200, 150});
    // The drag goes 30 pixels right and 10 down, so the world point first seen at (200, 150) must
    // end under (230, 160).
    Send(QEvent::MouseButtonPress, {200, 150}, Qt::MiddleButton, Qt::MiddleButton);
    Send(QEvent::MouseMove, {230, 160}, Qt::NoButton, Qt::MiddleButton);
    Send(QEvent::MouseButtonRelease, {230, 160}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_FALSE(view.IsPanning());
    EXPECT_NEAR(view.ScreenToWorld({230, 160}).x, held.x, 1e-9);
    EXPECT_NEAR(view.ScreenToWorld({230, 160}).y, held.y, 1e-9);
    // The shifted image with its strips repainted equals a full repaint.
    widget->PaintPending();
    // A copy with pixels of its own, since Image() returns a reference to the picture that the
    // full repaint below draws into.
    const QImage shifted = widget->Image().copy();
    widget->InvalidateAll(true);
    widget->PaintPending();
    EXPECT_TRUE(shifted == widget->Image());
}

TEST_F(QtCadViewTest, ADoubleClickIsNotAPressAgain) {
    Send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
    // Qt sends a double click in place of the second press, so the tool must see LDbl there and no
    // second LDown. The release after it is an ordinary one.
    Send(QEvent::MouseButtonDblClick, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::NoButton);
    std::vector<std::string> clicks;
    // Other parts of the test support may write to the same log, so only entries starting with L
    // are compared.
    for (const std::string& e : dcTest::Log())
        if (e.rfind("L", 0) == 0) clicks.push_back(e);
    EXPECT_EQ(clicks, (std::vector<std::string>{"LDown", "LUp", "LDbl", "LUp"}));
}

// The longest run of dark pixels in any row of a binary PGM (P5, 8 bits).
int LongestDarkRun(const QByteArray& pgm, int* width) {
    // Returns -1 when the header is short, the magic is not P5 or the pixels are fewer than width
    // times height. On the last of these *width has already been set.
    QList<QByteArray> fields;
    int at = 0;
    // Splits the header at white space, whatever kind it is: "P5\n850 1100\n255\n" yields P5, 850,
    // 1100 and 255.
    while (fields.size() < 4 && at < pgm.size()) {  // magic, width, height, maximum
        while (at < pgm.size() && QChar(pgm[at]).isSpace()) ++at;
        const int start = at;
        while (at < pgm.size() && !QChar(pgm[at]).isSpace()) ++at;
        fields.push_back(pgm.mid(start, at - start));
    }
    // Exactly one white-space byte separates the maximum from the pixels. Skipping more would
    // swallow dark pixels whose value happens to be that of a space, 32.
    ++at;
    if (fields.size() < 4 || fields[0] != "P5") return -1;
    const int w = fields[1].toInt(), h = fields[2].toInt();
    *width = w;
    // Widened before multiplying, so a large width and height from the header cannot overflow int.
    if (pgm.size() < at + static_cast<qsizetype>(w) * h) return -1;
    int best = 0;
    for (int y = 0; y < h; ++y) {
        // Starts again on each row, so a dark right edge does not join up with a dark left edge on
        // the next row.
        int run = 0;
        for (int x = 0; x < w; ++x) {
            // The cast matters where char is signed: a light 200 would read as -56 and count as
            // dark. A row of 20, 20, 200, 20 gives runs of 1, 2, 0, 1 and so a best of 2.
            run = static_cast<unsigned char>(pgm[at + y * w + x]) < 96 ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

TEST_F(QtCadViewTest, PrintingToPdfShowsTheMaterialOutline) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) TP_SKIP_MISSING() << "pdftoppm (poppler-utils) is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    // Printing fits the material to the page; the scale on screen must be the same afterwards, to
    // the last bit.
    const double scale = widget->View().GetScale();
    {
        // The inner block ends the printer's life, and with it the writing of the PDF, before
        // another program opens the file.
        QPrinter printer(QPrinter::ScreenResolution);  // one printer pixel a rendered pixel
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        ASSERT_TRUE(widget->PrintTo(printer, false));
    }
    EXPECT_EQ(widget->View().GetScale(), scale);
    QProcess process;
    // Rendering at the printer's own resolution keeps one printed pixel one picture pixel, so thin
    // lines are not averaged into grey. With -singlefile the output is page.pgm, without a page
    // number in its name.
    process.start(pdftoppm, {QStringLiteral("-r"), QString::number(QPrinter(QPrinter::ScreenResolution).resolution()), QStringLiteral("-gray"),
                             QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(process.waitForFinished(60000));
    QFile pgm(dir.filePath(QStringLiteral("page.pgm")));
    ASSERT_TRUE(pgm.open(QIODevice::ReadOnly));
    int width = 0;
    // An unreadable picture gives -1, which fails the comparison below whatever the width.
    const int run = LongestDarkRun(pgm.readAll(), &width);
    // The material is fitted with a 5 % margin into the view's box: its
    // outline's top and bottom span most of the page's printed width.
    EXPECT_GT(run, width / 3);
}

TEST_F(QtCadViewTest, OneAcceptedFileIsADrop) {
    // The caller owns the mime data; the temporary lives until the end of the whole statement, so
    // the raw pointer from get() stays valid during the call.
    auto data = [](std::initializer_list<const char*> names) {
        auto* d = new QMimeData;
        QList<QUrl> urls;
        for (const char* n : names) urls.push_back(QUrl::fromLocalFile(QString::fromUtf8(n)));
        d->setUrls(urls);
        return std::unique_ptr<QMimeData>(d);
    };
    EXPECT_EQ(vcQtCadView::AcceptedDrop(data({"/m/a.q3m"}).get()), "/m/a.q3m");
    // Two files are refused together, even though either alone would be accepted; the first is not
    // taken on its own.
    EXPECT_EQ(vcQtCadView::AcceptedDrop(data({"/m/a.q3m", "/m/b.q3m"}).get()), "");
    EXPECT_EQ(vcQtCadView::AcceptedDrop(data({"/m/a.txt"}).get()), "");
}

TEST_F(QtCadViewTest, TheCornerTogglesGuidesAndARulerPressStartsAGuide) {
    vcGuideLineManager* guides = doc->GetGuideLineManager();
    guides->AddGuide(std::make_unique<vcGuideLine>(10.0, 0.0, 90.0));
    guides->SetVisible(true);
    QWidget* corner = widget->CornerBox();
    // Sends to the widget it is given, unlike the fixture's Send, which reaches only the canvas.
    // Both the press and the release are needed for a whole click.
    auto click = [&](QWidget* w, QPoint p) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    };
    click(corner, {5, 5});
    EXPECT_FALSE(guides->IsVisible());
    click(corner, {5, 5});
    EXPECT_TRUE(guides->IsVisible());

    std::vector<std::pair<vcPixel, bool>> starts;
    // The hook is static and captures a local vector by reference, so it must be cleared again
    // before this test returns.
    vcDesignView::SetGuideFromRulerHook([&](vcDesignView&, vcCadTool&, const vcPixel& p, const gePoint2&, bool v) {
        starts.push_back({p, v});
    });
    click(widget->Ruler(true), {40, 10});
    click(widget->Ruler(false), {10, 60});
    vcDesignView::SetGuideFromRulerHook(nullptr);
    // A press on a ruler can leave the mouse grabbed for the guide being dragged; releasing it
    // keeps later tests' events from going astray.
    if (QWidget::mouseGrabber()) QWidget::mouseGrabber()->releaseMouse();
    ASSERT_EQ(starts.size(), 2u);
    // The flag is false from the top ruler and true from the left one.
    EXPECT_FALSE(starts[0].second);
    // Points arrive in canvas pixels, so a press on the top ruler lies above the canvas with a
    // negative y, and one on the left ruler has a negative x.
    EXPECT_LT(starts[0].first.y, 0);
    EXPECT_EQ(starts[0].first.x, 40);  // the top ruler starts where the canvas does
    EXPECT_TRUE(starts[1].second);
    EXPECT_LT(starts[1].first.x, 0);
}

// Moving the cursor inverts the marker's old and new columns in the ruler's
// picture; a fresh drawing of the ruler with the marker agrees with it.
TEST_F(QtCadViewTest, TheRulerMarkerFollowsTheCursorAndAgreesWithAFreshDrawing) {
    // Collects the pixels that differ between two grabs of one ruler; both have the same size, so
    // only the first one's bounds are used.
    auto differing = [](const QImage& a, const QImage& b, std::vector<QPoint>& where) {
        where.clear();
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) where.push_back({x, y});
    };
    for (bool top : {true, false}) {
        SCOPED_TRACE(top ? "top" : "left");
        QWidget* ruler = widget->Ruler(top);
        // Turns a distance along the ruler into a canvas point; the coordinate across is fixed at
        // 50, so only the ruler under test sees its marker move.
        auto at = [&](int along) { return top ? QPoint(along, 50) : QPoint(50, along); };
        Send(QEvent::MouseMove, at(40), Qt::NoButton, Qt::NoButton);
        const QImage before = ruler->grab().toImage();
        Send(QEvent::MouseMove, at(41), Qt::NoButton, Qt::NoButton);
        const QImage after = ruler->grab().toImage();
        std::vector<QPoint> changed;
        differing(before, after, changed);
        const int thickness = top ? ruler->height() : ruler->width();
        // One column is restored and one inverted, each four pixels shorter than the ruler is
        // thick: a 20 pixel ruler changes 2 x 16 = 32 pixels. A marker left behind at 40 would
        // halve the number.
        EXPECT_EQ(changed.size(), 2u * static_cast<unsigned>(thickness - 4));
        for (const QPoint& p : changed) {
            const int along = top ? p.x() : p.y();
            EXPECT_TRUE(along == 40 || along == 41) << along;
        }
        // Forces the ruler to be drawn anew with the cursor still at 41, which must give the same
        // picture as the inverted columns did.
        widget->RulersChanged();
        EXPECT_EQ(ruler->grab().toImage(), after);
        // Off the canvas the marker goes, leaving the plain ruler.
        Send(QEvent::MouseMove, at(-5), Qt::NoButton, Qt::NoButton);
        const QImage gone = ruler->grab().toImage();
        differing(after, gone, changed);
        // Only the column at 41 changes back, so the count is half of that for a move.
        EXPECT_EQ(changed.size(), static_cast<unsigned>(thickness - 4));
    }
}

// A label's text lies wholly inside the rectangle it reports, so putting the
// saved background back erases it (the text is measured in the font it is
// drawn in).
TEST(QtRaster, LabelsStayInsideTheirRectangleAndRestoreExactly) {
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The raster and the window are declared before the view that keeps pointers to them, and so
    // outlive it.
    vcQtRaster raster;
    raster.SetImage(&image);
    vcRecordingWindow window;
    vcDesignView view(&window);
    view.SetClientSize(300, 120);
    view.SetWindowTarget(&raster);
    // Taken before anything is drawn, with its own pixels; it serves both to find what the label
    // touched and to check the restored picture.
    const QImage blank = image.copy();
    vcPixelRect rect;
    vcBackgroundSlot slot;
    ASSERT_TRUE(view.DrawLabel("X:12345.678\nY:-0.25 WWWW", 150, 60, &rect, &slot, true, 3, 0));
    int outside = 0, inside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == blank.pixel(x, y)) continue;
            // The rectangle includes its left and top edges and excludes right and bottom, so text
            // reaching column rect.right counts as outside.
            const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            (in ? inside : outside) += 1;
        }
    // Without this a label that drew nothing would pass, since no pixel could then lie outside.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // The slot holds only the background under the label's rectangle, so any pixel drawn beyond it
    // would survive and fail the comparison below.
    view.RestoreBackground(slot);
    EXPECT_TRUE(image == blank);
}

TEST(QtCadViewKeys, VirtualKeyCodes) {
    // The keypad modifier matters for digits, where 0 gives 0x30 or 0x60, but the Down arrow keeps
    // its arrow code with it. Shift leaves a letter's code as it is.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        unsigned code;
    } cases[] = {
        {Qt::Key_0, Qt::NoModifier, 0x30},      {Qt::Key_0, Qt::KeypadModifier, 0x60},
        {Qt::Key_7, Qt::KeypadModifier, 0x67},  {Qt::Key_A, Qt::ShiftModifier, 'A'},
        {Qt::Key_Left, Qt::NoModifier, 0x25},   {Qt::Key_Down, Qt::KeypadModifier, 0x28},
        {Qt::Key_Escape, Qt::NoModifier, 0x1B}, {Qt::Key_Delete, Qt::NoModifier, 0x2E},
        {Qt::Key_F6, Qt::NoModifier, 0x75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(vcVirtualKey(c.key, c.modifiers), c.code);
    }
    // Two buttons and two modifiers must each add their own bit: 0x1D is 16 + 8 + 4 + 1.
    EXPECT_EQ(vcMouseFlags(Qt::LeftButton | Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier), 0x1Du);
}

// A picture of a small drawing for a person to look at, not compared: run by
// the screenshot test under xvfb-run, which sets TP_SCREENSHOTS.
class Screenshot : public dcTest::DocumentTest {};

TEST_F(Screenshot, DesignView) {
    if (!std::getenv("TP_SCREENSHOTS")) TP_SKIP_MISSING() << "screenshots are taken under xvfb-run only";
    // Set before the view is made, as in the fixture, so that the first fit already uses this
    // larger block.
    GetAppMaterialBlock().Box = geBox3(gePoint3(0, 0, 0), gePoint3(300, 200, 18));
    vcInstallViewPainting();
    CorvaneCadDoc doc;
    doc.GetSnapGrid()->SetSpacing(10.0);
    doc.GetSnapGrid()->SetVisible(true);
    vcCadLayer* layer = doc.GetCadLayerManager().GetActiveLayer();
    // Wraps a contour as a drawing object on the active layer and returns the object, so that the
    // circle can be selected further down.
    auto add = [&](std::unique_ptr<vdContour> c) {
        auto* object = new vcCadContour(std::move(c));
        layer->AddObject(object, true);
        return object;
    };
    auto rect = std::make_unique<vdContour>(0.001);
    rect->AppendLine(gePoint2{20, 20}, gePoint2{140, 20});
    rect->AppendLine(gePoint2{140, 20}, gePoint2{140, 110});
    rect->AppendLine(gePoint2{140, 110}, gePoint2{20, 110});
    // Ends at the first line's start, which closes the rectangle.
    rect->AppendLine(gePoint2{20, 110}, gePoint2{20, 20});
    add(std::move(rect));
    auto circle = std::make_unique<vdContour>(0.001);
    // Two arcs there and back between points 80 apart make the circle, with radius 40 about (220,
    // 140).
    circle->AppendArc(gePoint2{260, 140}, gePoint2{180, 140}, 1.0);
    circle->AppendArc(gePoint2{180, 140}, gePoint2{260, 140}, 1.0);
    vcCadObject* selected = add(std::move(circle));
    auto wave = std::make_unique<vdContour>(0.001);
    wave->AppendBezier(gePoint2{30, 160}, gePoint2{150, 160}, gePoint2{60, 220}, gePoint2{120, 100});
    add(std::move(wave));
    doc.GetSelection()->Add(selected, true, false);
    doc.GetGuideLineManager()->AddGuide(std::make_unique<vcGuideLine>(0.0, 150.0, 0.0));

    // Created after the document and therefore destroyed before it, the same order as in the
    // fixture's TearDown.
    vcQtCadView view;
    view.resize(720, 480);
    view.show();
    QApplication::processEvents();
    // Paints what is still pending, so that the grab below shows the finished drawing.
    view.PaintPending();
    const QString folder = QStringLiteral(TP_ARTIFACT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(view.grab().save(folder + "/tapercut-design-view.png"));
}

}  // namespace unity_vcQtCadViewTest
