#include "CorvaneScriptHost.h"

#include <QClipboard>
#include <QString>

#include "CorvaneApp.h"
#include "MainFrame.h"
#include "apDocumentEntry.h"
#include "dcScriptHost.h"
#include "uiAppCommands.h"
#include "uiCommandRouter.h"

namespace {

constexpr int kCloseCommand = 57602;
constexpr int kSaveCommand = 57603;

class CorvaneScriptHost : public dcScriptHost {
public:
    // The File menu's own commands, with their checks (nothing while working;
    // an open drawing form is closed first; the block's size goes with the job).
    void CloseDocument() override { uiGetCommandRouter().Execute(kCloseCommand); }
    void SaveDocument() override { uiGetCommandRouter().Execute(kSaveCommand); }
    bool OpenDocument(const std::string& path) override { return apOpenDocument(path) == apOpenResult::Opened; }
    void NewDocument() override { apNewDocument(); }
    void ProcessIdle() override {
        if (CorvaneApp* app = CorvaneApp::Get()) app->FlushIdle();
    }
    bool ClearClipboard() override {
        QClipboard* clipboard = Clipboard();
        if (!clipboard) return false;
        clipboard->clear();
        return true;
    }
    bool CopyToClipboard(const std::string& text) override {
        QClipboard* clipboard = Clipboard();
        if (!clipboard || text.empty()) return false;
        clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        return true;
    }
    void ShowToolpathPreview() override {
        Show3dView();
        ShowToolpathsPane();
        ShowToolpathPreviewForm();
    }

private:
    // The clipboard is the main window's: none without one.
    static QClipboard* Clipboard() {
        CorvaneApp* app = CorvaneApp::Get();
        return app && app->MainWindow() ? QGuiApplication::clipboard() : nullptr;
    }
};

CorvaneScriptHost gHost;

}  // namespace

void InstallCorvaneScriptHost(bool install) { SetScriptHost(install ? &gHost : nullptr); }
