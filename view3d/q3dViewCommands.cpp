#include "q3dViewCommands.h"

#include <QFileDialog>
#include <QStringList>
#include <algorithm>

#include "CorvaneCadDoc.h"
#include "MainFrame.h"
#include "apCommandRoutes.h"
#include "dcDocumentShell.h"
#include "q3dPictureRules.h"
#include "q3dViewWidget.h"
#include "utAppShell.h"
#include "utMessageBox.h"

namespace {

q3dViewWidget* The3dView() { return dynamic_cast<q3dViewWidget*>(q3dGetView()); }

constexpr int kViewCommands[] = {32869, 32870, 32916, 32889, 32906, 32907, 32908, 32909,
                                 32977, 32978, 33045, 33046, 33256, 33257, 33258};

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

q3dSaveImageDialog& SaveDialog() {
    static q3dSaveImageDialog dialog;
    return dialog;
}

// The "label|pattern|...||" filter as Qt's "label;;label" list.
QStringList QtFilters(const std::string& filter) {
    QStringList labels;
    const QStringList parts = QString::fromStdString(filter).split('|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty()) labels << parts[i];
    return labels;
}

std::string AskWithQt(const std::string& filter, int& filterIndex, const std::string& extension) {
    const QStringList labels = QtFilters(filter);
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(labels);
    if (filterIndex >= 1 && filterIndex <= labels.size()) dialog.selectNameFilter(labels[filterIndex - 1]);
    dialog.setDefaultSuffix(QString::fromStdString(extension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
    filterIndex = static_cast<int>(labels.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

void q3dSetSaveImageDialog(q3dSaveImageDialog dialog) { SaveDialog() = std::move(dialog); }

bool q3dSaveImage(q3dViewWidget& view) {
    // A stored index from an older or edited profile may be anything.
    int index = std::clamp(GetProfileInt("SaveImage", "ImageType", 1), 1, 4);
    const std::string filter = q3dSaveImageFilter();
    const std::string extension = q3dSaveImageExtension(index);
    const std::string path = SaveDialog() ? SaveDialog()(filter, index, extension) : AskWithQt(filter, index, extension);
    if (path.empty()) return false;
    const q3dImageType type = q3dImageTypeFromPath(path);
    if (type == q3dImageType::None) {
        ShowMessageBoxId(kUnknownTypeText);
        return false;
    }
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
    quality.checked = [](int id) { return GetSimulationQuality() == id - 32999; };
    quality.run = [](int id) {
        if (q3dViewWidget* v = The3dView()) v->ActivateView();
        ApplySimulationQuality(id - 32999);
    };
    routes.RegisterRange(apCommandLevel::Document, 32999, 33001, quality);

    // The shared zooms sit one level earlier than the 2D view's Document-level
    // handler and hand the command on to it unless the 3D view is active, so
    // either view may register first.
    apCommandHandler zoom;
    const auto other = [&routes](int id) { return routes.FindAt(apCommandLevel::Document, id); };
    zoom.enabled = [is3dActive, other](int id) {
        if (is3dActive() && The3dView()) return true;
        const apCommandHandler* h = other(id);
        return h && (!h->enabled || h->enabled(id));
    };
    zoom.checked = [is3dActive, other](int id) {
        if (is3dActive() && The3dView()) return false;
        const apCommandHandler* h = other(id);
        return h && h->checked && h->checked(id);
    };
    zoom.run = [is3dActive, other](int id) {
        if (q3dViewWidget* v = The3dView(); v && is3dActive()) {
            v->OnCommand(id);
            return;
        }
        if (const apCommandHandler* h = other(id); h && h->run) {
            const auto run = h->run;
            run(id);
        }
    };
    for (int id : {32800, 33047}) routes.Register(apCommandLevel::View, id, zoom);

    apCommandHandler save;
    save.enabled = exists;
    save.run = [](int) {
        if (q3dViewWidget* v = The3dView()) {
            v->ActivateView();
            q3dSaveImage(*v);
        }
    };
    routes.Register(apCommandLevel::Document, 33122, save);
}
