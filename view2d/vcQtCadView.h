#pragma once
// The design view's window: one persistent QImage (RGB32) that the headless
// vcDesignView paints and draws its feedback into, shown by paintEvent, with
// two scroll bars (range 0..1000 - page + 1). Mouse, wheel and key events go to
// the view with the flags and virtual-key codes it expects.
//
//     uiRegisterDesignView();                  // start-up: File New makes one
//     auto* w = new vcQtCadView(parent);       // attaches to the open document
//     w->View().ZoomAt(10, 10, 1);
//
// A double click reaches the view as a double click only (Qt would replay it
// as a press); there is no context-menu event; horizontal wheel turns are
// ignored. User-interface thread only.
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcDesignView.h"
#include "vcViewWindow.h"

class QMimeData;
class QPrinter;
class QScrollBar;
class vcQtCanvas;
class vcQtRuler;

// The pixel raster over a QImage, with text through a painter in the label
// font: measuring and drawing in one font, so a label's box covers its text.
// The window's raster also says which pixels each call changed (`changed`) and
// is told before its pixels are read (`reading`): tools draw their feedback
// into it between repaints, and the window must show those pixels and hand
// out current ones.
class vcQtRaster : public vcPixelRaster {
public:
    vcQtRaster();
    void SetImage(QImage* image);
    vcPixelSize MeasureText(const std::string& text) override;
    void DrawText(int x, int y, const std::string& text, std::uint32_t colour, bool opaque,
                  std::uint32_t background) override;
    void Line(vcPixel a, vcPixel b, std::uint32_t colour, vcLineMode mode, int* phase = nullptr) override;
    void FillRect(const vcPixelRect& rect, std::uint32_t colour) override;
    void FillPolygon(const vcPixel* points, int count, std::uint32_t colour) override;
    std::vector<std::uint32_t> Save(const vcPixelRect& rect) const override;
    void Restore(const std::vector<std::uint32_t>& pixels, const vcPixelRect& rect) override;
    void StretchPixels(const vcPixelRect& rect, int sourceWidth, int sourceHeight, const PixelSource& source) override;
    const QFont& LabelFont() const;

    // Both may be empty (off-screen rasters tell nobody).
    std::function<void(const vcPixelRect& rect)> changed;
    std::function<void()> reading;

private:
    void Changed(const vcPixelRect& rect) const;
    QImage* image_ = nullptr;
};

// The widget is the design view itself (a vcCadView, as the main frame's
// wheel forwarding and the document expect), and its own window.
class vcQtCadView : public QWidget, public vcViewWindow, public vcDesignView {
    Q_OBJECT
public:
    explicit vcQtCadView(QWidget* parent = nullptr);
    ~vcQtCadView() override;

    vcDesignView& View() { return *this; }
    QWidget* Canvas() const;
    const QImage& Image() const { return image_; }
    QScrollBar* ScrollBar(bool vertical) const { return vertical ? vertical_ : horizontal_; }
    // The top (horizontal) or left ruler, and the corner box between them.
    QWidget* Ruler(bool horizontal) const;
    QWidget* CornerBox() const { return corner_; }
    // Paints what is invalid into the image now (tests read the image after it).
    void PaintPending();
    // Shows on screen the pixels that tools drew between repaints (their rubber
    // boxes, previews and labels); the canvas's input handlers call it after
    // each event, a queued call catches drawing from anywhere else.
    void ShowFeedback();
    // One page: the view's box (the material when nothing is zoomed) with the
    // material outlined, at half the printer's resolution (f = 2) or, in the
    // preview, at the page's own (f = 1). False with the "OnPrint:" message
    // when the image cannot be made.
    bool PrintTo(QPrinter& printer, bool preview);
    // The print (57607) and print preview (57609) commands.
    void OnFilePrint();
    void OnFilePrintPreview();
    // The file of a drop when it is one accepted file, else empty.
    static std::string AcceptedDrop(const QMimeData* data);

    // ---- vcViewWindow ----
    void InvalidateRect(const vcPixelRect& rect, bool erase) override;
    void InvalidateAll(bool erase) override;
    void ScrollContents(int dx, int dy) override;
    void UpdateNow() override;
    void SetScrollBar(bool vertical, int page, int position) override;
    void SetCapture(bool on) override;
    bool HasCapture() const override;
    bool IsShiftDown() const override;
    vcPixel CursorPosition() const override;
    void RulersChanged() override;

    // ---- vcCadView's shell requests ----
    // Restores and activates the view's frame and brings it to the top.
    void ActivateView() override;
    // A wheel turn forwarded by the main frame, at a screen point.
    int OnMouseWheel(int flags, int delta, int screenX, int screenY) override;

protected:
    // Off-screen renderings (preview image, printout) draw their labels too.
    std::unique_ptr<vcRasterTarget> CreateOffscreenRaster(std::uint32_t* bits, int width, int height) override;

private:
    friend class vcQtCanvas;
    friend class vcQtRuler;
    friend class vcQtRulerPart;
    // A press or release over a ruler or the corner, at a point of that widget.
    void RulerPress(QWidget* from, const QPoint& at, bool leftDown);
    void MoveMarkers(const QPoint& canvasPoint);
    void Resized(const QSize& size);
    void ScrollAction(bool vertical, int action);

    QImage image_;
    vcQtRaster raster_;
    vcQtCanvas* canvas_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    vcQtRuler* top_ = nullptr;
    vcQtRuler* left_ = nullptr;
    QWidget* corner_ = nullptr;
    // Drawn between repaints, not yet shown.
    void FeedbackDrawn(const vcPixelRect& rect);

    QRegion dirty_;
    QRect feedback_;
    bool feedbackQueued_ = false;
    bool painting_ = false;
    bool capture_ = false;
};

// The mouse-button and modifier flags of the view (0x1 left, 0x2 right,
// 0x4 Shift, 0x8 Ctrl, 0x10 middle).
unsigned vcMouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// The virtual-key code of a Qt key; keypad digits are VK_NUMPAD0.. (0x60..), not '0'.
unsigned vcVirtualKey(int key, Qt::KeyboardModifiers modifiers);

// Makes vcQtCadView the program's 2D view and registers the view commands.
void uiRegisterDesignView();
// The open document's design view window, or null.
vcQtCadView* uiOpenDesignView();
