#pragma once
// The save-toolpaths form (template 207) in the toolpath toolbox: the
// post-processor list, visible toolpaths or the current one, the list of
// toolpaths and tools that will be written (or why none can be), tiling, and
// the save button. Its rules and the save are ToolpathSaveFormCore's
// (ToolpathSaveRules.h); this widget binds controls by id and follows the
// toolpath list and the tiling layout.
//
//     auto form = std::make_unique<ToolpathSaveForm>(source);
//     form->OnInitDialog();
//
// The save dialog is asked through SetFileDialogHook so that tests can answer
// it. User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "ToolpathSaveRules.h"
#include "mcDicedPanel.h"
#include "mcToolpathManager.h"
#include "utTaskPanelDlg.h"

class QCheckBox;
class QString;
class QComboBox;
class QLabel;
class QPlainTextEdit;

class ToolpathSaveForm : public utTaskPanelDlg, private mcToolpathMonitor, private mcDicedPanelMonitor {
    Q_OBJECT
public:
    // `source` (not owned) must outlive the form; `scanner` null: the program's.
    explicit ToolpathSaveForm(mcToolpathSource& source, mcPostProcessorScanner* scanner = nullptr,
                              QWidget* parent = nullptr);
    ~ToolpathSaveForm() override;

    bool OnInitDialog() override;
    bool OnSelectionChanged() override;
    void OnTaskPanelItemSet() override;

    // The save dialog: the chosen path, empty when cancelled. Null: the desktop's.
    using FileDialogHook = std::function<std::string(const mcSaveFileRequest&)>;
    static void SetFileDialogHook(FileDialogHook hook);
    // The desktop dialog's filter for `request`: the definition's name with
    // its pattern in brackets, once.
    static QString DialogFilter(const mcSaveFileRequest& request);
    // The desktop's save dialog for a machine file (the quick engrave dialog's
    // too): the chosen path, with the definition's extension when none was
    // typed; empty when cancelled. The hook, when set, answers instead.
    static std::string AskMachineFile(const mcSaveFileRequest& request);

    ToolpathSaveFormCore& Core();
    // Shows the core's state in the controls.
    void Sync();

private:
    class SaveCore;
    void ToolpathChanged(mcToolpath*) override { OnSelectionChanged(); }
    void CurrentToolpathChanged(mcToolpath*) override { OnSelectionChanged(); }
    void ToolpathListChanged() override { OnSelectionChanged(); }
    bool OnPanelManagerCreated(mcDicedPanelManager*) override { return Later(); }
    bool OnPanelManagerDestroyed(mcDicedPanelManager*) override { return Later(); }
    bool OnPanelsSetUp(mcDicedPanelManager*) override { return Later(); }
    bool OnTilingEnabledChanged(mcDicedPanelManager*) override { return Later(); }
    // The saver's own monitor updates its view as the layout changes; the
    // controls follow once every monitor has heard.
    bool Later();
    // Stacks the shown controls, the button row last; answers the row's foot.
    int Arrange();

    std::unique_ptr<SaveCore> core_;
    QLabel* heading_ = nullptr;
    QLabel* postsCaption_ = nullptr;
    QComboBox* posts_ = nullptr;
    QCheckBox* visibleOnly_ = nullptr;
    QPlainTextEdit* list_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* save_ = nullptr;
    QWidget* close_ = nullptr;
    QCheckBox* toDevice_ = nullptr;
    QCheckBox* tiling_ = nullptr;
    bool initialised_ = false;
};
