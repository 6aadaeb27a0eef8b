#pragma once
// Printing the 3D view. A print starts from a capture of the rendered frame, so
// what is printed is exactly what the view shows (white background unless the
// user keeps the shaded one):
//
//     57607 / 57609  -> view.RequestPrintCapture(2 / 1); the next paint captures
//                       and posts 33611 / 33612 to the command router
//     33611          -> q3dPrintCapturedFrame(view): the print dialog, then the page
//     33612          -> q3dPreviewCapturedFrame(view): q3dPreviewView, one page
//     57606          -> q3dPageSetup(): the page set-up dialog on q3dPrinter()
//
// Every print and preview uses the one process-wide printer, so a page set up
// once stays for the session. The dialogs are Qt's unless a test installs its
// own (q3dSetPrintDialogs). User-interface thread only.
#include <QImage>
#include <QPrintPreviewDialog>

#include <functional>

class QPrinter;
class q3dViewWidget;

// The 3D view's print preview: the captured frame fitted and centred on one
// page, so the next-page and previous-page buttons never enable.
class q3dPreviewView : public QPrintPreviewDialog {
    Q_OBJECT
public:
    q3dPreviewView(QPrinter* printer, QImage frame, QWidget* parent = nullptr);
    // The pages the preview shows (1 once it has been laid out).
    int PageCount() const;

private:
    QImage frame_;
};

// The printer every 3D print and preview goes to (made on first use).
QPrinter& q3dPrinter();
// Drops the printer and its page settings (tests).
void q3dResetPrinter();

struct q3dPrintDialogs {
    std::function<bool(QPrinter&)> pageSetup;  // true: accepted
    std::function<bool(QPrinter&)> print;      // true: print
    std::function<void(q3dPreviewView&)> preview;  // shows it until the user closes it
};
// Null members use Qt's dialogs.
void q3dSetPrintDialogs(q3dPrintDialogs dialogs);

// Command 57606. True when the user accepted the new page settings.
bool q3dPageSetup();
// Command 33611: asks where to print, then prints the view's capture. The
// capture is freed and the view draws again either way. True when printed.
bool q3dPrintCapturedFrame(q3dViewWidget& view);
// Command 33612: shows the capture in q3dPreviewView. Without a capture or a
// usable printer the preview cannot start: the command-failure message. True
// when the preview was shown.
bool q3dPreviewCapturedFrame(q3dViewWidget& view);

// Draws the image on the printer's page, fitted keeping its aspect and centred
// (q3dFitImageToPage). False, drawing nothing, for a null image, one that does
// not fit the page or a printer that cannot start.
bool q3dDrawImageOnPage(QPrinter& printer, const QImage& image);
