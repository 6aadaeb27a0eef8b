/*
 * Puts a captured frame of the 3D view on paper or into a preview window. Both ways share one
 * lazily made printer and ask through replaceable dialog functions. Printing leaves the drawing to
 * the view's PrintCapture, while the preview takes the frame out of the view and redraws its own
 * copy whenever Qt asks. Where PrintCapture is not reached, EndPrinting is called here, on failure
 * and refusal too.
 */
#include "q3dPreviewView.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <memory>

#include "q3dPictureRules.h"
#include "q3dViewWidget.h"
#include "utMessageBox.h"

namespace {

// Shown when the preview cannot start.
constexpr unsigned kCommandFailedText = 61703;

std::unique_ptr<QPrinter>& PrinterSlot() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

q3dPrintDialogs& Dialogs() {
    static q3dPrintDialogs dialogs;
    return dialogs;
}

}  // namespace

q3dPreviewView::q3dPreviewView(QPrinter* printer, QImage frame, QWidget* parent)
    : QPrintPreviewDialog(printer, parent), frame_(std::move(frame)) {
    // The preview may lay the page out again (zoom, orientation): draw from our
    // own copy each time, never from the view's capture, which is freed.
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { q3dDrawImageOnPage(*target, frame_); });
}

int q3dPreviewView::PageCount() const {
    const auto* widget = findChild<QPrintPreviewWidget*>();
    return widget ? widget->pageCount() : 0;
}

QPrinter& q3dPrinter() {
    std::unique_ptr<QPrinter>& printer = PrinterSlot();
    if (!printer) printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

// References got earlier from q3dPrinter() dangle after this; the next call makes a new printer
// with default settings.
void q3dResetPrinter() { PrinterSlot().reset(); }

void q3dSetPrintDialogs(q3dPrintDialogs dialogs) { Dialogs() = std::move(dialogs); }

bool q3dDrawImageOnPage(QPrinter& printer, const QImage& image) {
    if (image.isNull()) return false;
    // Measured at the printer's own resolution, so the size is in the painter's pixels. Only width
    // and height are used, as the painter's origin is already the corner of the printable area.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const q3dPageRect r = q3dFitImageToPage(image.width(), image.height(), page.width(), page.height());
    if (r.IsEmpty()) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    painter.drawImage(QRect(r.left, r.top, r.width, r.height), image);
    return painter.end();
}

bool q3dPageSetup() {
    QPrinter& printer = q3dPrinter();
    if (Dialogs().pageSetup) return Dialogs().pageSetup(printer);
    QPageSetupDialog dialog(&printer);
    return dialog.exec() == QDialog::Accepted;
}

bool q3dPrintCapturedFrame(q3dViewWidget& view) {
    QPrinter& printer = q3dPrinter();
    const bool accepted = Dialogs().print ? Dialogs().print(printer)
                                          : QPrintDialog(&printer, &view).exec() == QDialog::Accepted;
    if (!accepted) {
        view.EndPrinting();
        return false;
    }
    return view.PrintCapture(printer);
}

bool q3dPreviewCapturedFrame(q3dViewWidget& view) {
    QImage frame = view.TakeCapture();
    QPrinter& printer = q3dPrinter();
    if (frame.isNull() || !printer.isValid()) {
        ShowMessageBoxId(kCommandFailedText);
        view.EndPrinting();
        return false;
    }
    // The preview borrows the printer and runs until closed, so EndPrinting has to come after it.
    q3dPreviewView preview(&printer, std::move(frame), &view);
    if (Dialogs().preview)
        Dialogs().preview(preview);
    else
        preview.exec();
    view.EndPrinting();
    return true;
}
