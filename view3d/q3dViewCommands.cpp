/*
 * Ties the 3D view's command numbers to handlers in the command routes. The handlers look the view
 * up anew at each call and keep no pointer, so they may be registered before a view exists and
 * stay valid after it closes. Commands shared with the 2D view are tried at View level first and
 * fall back to the Document level. Printing takes two rounds: one command requests a capture, and
 * a second, posted later, opens the dialog. Saving likewise ends in a request to the view.
 */
#include "q3dViewCommands.h"

#include <QFileDialog>
#include <QStringList>
#include <algorithm>

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apCommandRoutes.h"
#include "dcDocumentShell.h"
#include "q3dPictureRules.h"
#include "q3dPreviewView.h"
#include "q3dViewWidget.h"
#include "uiFileFilters.h"
#include "utAppShell.h"
#include "utMessageBox.h"

namespace {

// Null when there is no view or when it is not a q3dViewWidget, so each caller has to test the
// result.
q3dViewWidget* The3dView() { return dynamic_cast<q3dViewWidget*>(q3dGetView()); }

constexpr int kViewCommands[] = {32869, 32870, 32916, 32889, 32906, 32907, 32908, 32909,
                                 32977, 32978, 33045, 33046, 33256, 33257, 33258};

// The quality is set before the simulation is remade, because the new one must be made with it.
// With no document open or no simulation present only the setting changes, and nothing is started.
void ApplySimulationQuality(int quality) {
    SetSimulationQuality(quality);
    // A simulation made at the old quality is made again at the new one.
    CorvaneCadDoc* doc = CorvaneCadDoc::GetOpen();
    if (doc && doc->HasSimulation()) {
        doc->DeleteSimulation();
        GetDocumentShell().SimulateToolpath(*doc);
    }
}

constexpr unsigned kUnknownTypeText = 224;

// Empty until a replacement is installed; q3dSaveImage then falls back to AskWithQt.
q3dSaveImageDialog& SaveDialog() {
    static q3dSaveImageDialog dialog;
    return dialog;
}

QStringList QtFilters(const std::string& filter) { return uiFileDialogFilters(filter); }

// filterIndex counts from 1 and works both ways: it selects the filter shown first and receives
// the one the user chose. On cancel it is left alone and the path is empty.
std::string AskWithQt(const std::string& filter, int& filterIndex, const std::string& extension) {
    const QStringList labels = QtFilters(filter);
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(labels);
    if (filterIndex >= 1 && filterIndex <= labels.size()) dialog.selectNameFilter(labels[filterIndex - 1]);
    dialog.setDefaultSuffix(QString::fromStdString(extension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    // indexOf gives -1 for a label it does not find, which becomes 0 here, outside the valid 1 to
    // 4.
    filterIndex = static_cast<int>(labels.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().front().toStdString();
}

// The command sits one level earlier than the 2D view's Document-level handler
// and hands it on to that one unless the 3D view is active, so either view may
// register first.
void RegisterSharedWith2dView(apCommandRoutes& routes, int id, const std::function<bool()>& is3dActive,
                              std::function<void(q3dViewWidget&, int)> run3d) {
    // The lookup is made at each call, so a 2D handler registered later is still found. The routes
    // are held by reference and must outlive these handlers.
    const auto other = [&routes](int command) { return routes.FindAt(apCommandLevel::Document, command); };
    apCommandHandler shared;
    shared.enabled = [is3dActive, other](int command) {
        if (is3dActive() && The3dView()) return true;
        const apCommandHandler* h = other(command);
        // A handler without an enabled function counts as enabled; one that is not registered at
        // all does not.
        return h && (!h->enabled || h->enabled(command));
    };
    shared.checked = [is3dActive, other](int command) {
        if (is3dActive() && The3dView()) return false;
        const apCommandHandler* h = other(command);
        return h && h->checked && h->checked(command);
    };
    shared.run = [is3dActive, other, run3d = std::move(run3d)](int command) {
        if (q3dViewWidget* v = The3dView(); v && is3dActive()) {
            run3d(*v, command);
            return;
        }
        if (const apCommandHandler* h = other(command); h && h->run) {
            // Copied before the call, so the function stays alive even if the command it runs
            // changes the routes.
            const auto run = h->run;
            run(command);
        }
    };
    routes.Register(apCommandLevel::View, id, shared);
}

}  // namespace

void q3dSetSaveImageDialog(q3dSaveImageDialog dialog) { SaveDialog() = std::move(dialog); }

bool q3dSaveImage(q3dViewWidget& view) {
    // A stored index from an older or edited profile may be anything.
    int index = std::clamp(GetProfileInt("SaveImage", "ImageType", 1), 1, 4);
    const std::string filter = q3dSaveImageFilter();
    const std::string extension = q3dSaveImageExtension(index);
    // The dialog may change index, but extension was worked out from the stored type beforehand.
    // It is only the default suffix.
    const std::string path = SaveDialog() ? SaveDialog()(filter, index, extension) : AskWithQt(filter, index, extension);
    if (path.empty()) return false;
    // The path's ending decides the format, not the chosen filter: a name typed with another known
    // ending is saved as that type.
    const q3dImageType type = q3dImageTypeFromPath(path);
    if (type == q3dImageType::None) {
        ShowMessageBoxId(kUnknownTypeText);
        return false;
    }
    // Stored only once the path has been accepted, so a cancelled or refused save keeps the old
    // choice. An index of 0 is not written.
    if (index >= 1 && index <= 4) WriteProfileInt("SaveImage", "ImageType", index);
    view.RequestSave(path, type);
    return true;
}

void q3dRegisterViewCommands(apCommandRoutes& routes, std::function<bool()> is3dActive) {
    if (!is3dActive) is3dActive = [] { return Is3dViewActive(); };
    const auto exists = [](int) { return The3dView() != nullptr; };

    apCommandHandler view;
    view.enabled = exists;
    view.checked = [](int id) {
        const q3dViewWidget* v = The3dView();
        return v && v->IsCommandChecked(id);
    };
    view.run = [](int id) {
        if (q3dViewWidget* v = The3dView()) {
            v->ActivateView();
            v->OnCommand(id);
        }
    };
    for (int id : kViewCommands) routes.Register(apCommandLevel::Document, id, view);

    apCommandHandler quality;
    quality.enabled = exists;
    // The three command numbers map to qualities by their offset: 32999 is 0, 33000 is 1 and 33001
    // is 2.
    quality.checked = [](int id) { return GetSimulationQuality() == id - 32999; };
    quality.run = [](int id) {
        if (q3dViewWidget* v = The3dView()) v->ActivateView();
        ApplySimulationQuality(id - 32999);
    };
    routes.RegisterRange(apCommandLevel::Document, 32999, 33001, quality);

    // Zooming and printing belong to both views: the 3D view takes them while it
    // is active, the 2D view's handler otherwise.
    RegisterSharedWith2dView(routes, 32800, is3dActive, [](q3dViewWidget& v, int id) { v.OnCommand(id); });
    RegisterSharedWith2dView(routes, 33047, is3dActive, [](q3dViewWidget& v, int id) { v.OnCommand(id); });
    // Nothing is printed yet: the frame is captured at a later paint, and the command the view
    // then posts carries on below.
    RegisterSharedWith2dView(routes, 57607, is3dActive, [](q3dViewWidget& v, int) {
        v.ActivateView();
        v.RequestPrintCapture(2);
    });
    RegisterSharedWith2dView(routes, 57609, is3dActive, [](q3dViewWidget& v, int) {
        v.ActivateView();
        v.RequestPrintCapture(1);
    });

    // Posted by the view once it has captured a frame for printing or preview.
    apCommandHandler printCaptured;
    // The view may have closed between posting and running, so it is looked up again in run.
    printCaptured.enabled = exists;
    printCaptured.run = [](int id) {
        if (q3dViewWidget* v = The3dView()) {
            if (id == 33611)
                q3dPrintCapturedFrame(*v);
            else
                q3dPreviewCapturedFrame(*v);
        }
    };
    for (int id : {33611, 33612}) routes.Register(apCommandLevel::Document, id, printCaptured);

    apCommandHandler pageSetup;
    pageSetup.enabled = exists;
    pageSetup.run = [](int) {
        if (q3dViewWidget* v = The3dView()) v->ActivateView();
        q3dPageSetup();
    };
    routes.Register(apCommandLevel::Document, 57606, pageSetup);

    apCommandHandler save;
    save.enabled = exists;
    save.run = [](int) {
        if (q3dViewWidget* v = The3dView()) {
            v->ActivateView();
            // The result is not needed here: a cancel is silent, and an unknown file type has
            // already shown its message.
            q3dSaveImage(*v);
        }
    };
    routes.Register(apCommandLevel::Document, 33122, save);
}
