#pragma once
// A toolbox: the window in one of the main frame's docks that shows either pages
// of command icons or one form.
//
//     toolbox->AddPage(128, 130, &commands, &iconSize, false, 161);  // a page of links
//     toolbox->ShowForm(std::make_unique<MyForm>(), 205, 123, 205);  // replaces any form
//     toolbox->RemoveForm();                                         // deletes it
//
// The toolbox owns the form it shows (through the panel's control item) and
// deletes it when another replaces it or it is removed. While the application is
// working a form is never removed, and so never replaced: ShowForm then answers
// null, shows the message and leaves the first form in place. User-interface
// thread only.
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "CorvaneTaskPanel.h"

class uiFormButtonRow;
class utTaskPanelDlg;

// One page: a group of link items, keyed by its group id.
struct CorvaneAppToolboxGroup {
    CorvaneTaskPanelGroup* group = nullptr;  // owned by the panel
    int groupId = 0;
    int toolbarId = 0;           // of the first AddPage
    std::vector<int> commands;   // in item order
    bool captionShown = true;    // false: a page without a heading (the layer bar), also when shown again
};

class CorvaneAppToolbox : public QWidget {
    Q_OBJECT
public:
    explicit CorvaneAppToolbox(bool iconLayout, QWidget* parent = nullptr);
    ~CorvaneAppToolbox() override;

    CorvaneTaskPanel* GetTaskPanel() const { return panel_; }
    bool IconLayout() const { return iconLayout_; }
    void SetPaintManager(std::unique_ptr<CorvaneTaskPanelPaintManager> manager);

    // The new group, or null (nothing changes then; the form is deleted unshown).
    CorvaneTaskPanelGroup* ShowForm(std::unique_ptr<utTaskPanelDlg> form, int templateId, int captionId,
                                    int iconIndex);
    bool RemoveForm();
    void RemoveAllForms();
    bool HasForm() const { return !currentForm_.isNull(); }
    utTaskPanelDlg* GetCurrentForm() const { return currentForm_; }
    CorvaneTaskPanelGroup* GetCurrentFormGroup() const { return currentGroup_; }
    int GetCurrentFormWidth() const { return currentWidth_; }

    bool HasNoPages() const { return pages_.empty(); }
    const std::vector<std::unique_ptr<CorvaneAppToolboxGroup>>& Pages() const { return pages_; }
    CorvaneAppToolboxGroup* FindPage(int groupId) const;
    bool HidePage(int groupId);
    void HideGroups();
    void ShowGroups();
    // `commands` null: every command of the toolbar, in reverse order. `iconSize`
    // null: 16 x 16. Bitmap 0 loads no icons, -1 the toolbar's own.
    bool AddPage(int toolbarId, int groupId, const std::vector<int>* commands, const QSize* iconSize,
                 bool expandable, int bitmapId);
    // Pictures from the data folder's images (data/images/<bitmap>.png).
    bool AddImage(int bitmapId, int imageId);
    // The same, for a picture with an alpha channel; `folder` empty: the program's
    // images folder.
    bool AddAlphaImage(int bitmapId, const std::string& folder, int imageId);
    // A control item's widget in the group's colour that owns the form (the form's
    // GetPanelColour reads it).
    static QWidget* MakeFormHost(std::unique_ptr<utTaskPanelDlg> form, const QColor& colour);
    // The picture when it is a 32-bit image with alpha; null otherwise.
    static QPixmap LoadAlphaBitmap(int bitmapId, const std::string& folder = std::string());

signals:
    // The width the toolbox needs to show its form whole, its vertical scroll bar
    // beside it (0 when the form goes): the frame widens the form's pane to it.
    void formWidthNeeded(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The toolpath splitter's top pane, when the toolbox sits under it.
    void HideSplitterTop(bool hide);
    // The toolbox's width that shows the form's host in `group` whole.
    int WidthShowing(const CorvaneTaskPanelGroup& group, const QWidget& host) const;

    bool iconLayout_;
    CorvaneTaskPanel* panel_;
    std::vector<std::unique_ptr<CorvaneAppToolboxGroup>> pages_;
    QPointer<utTaskPanelDlg> currentForm_;
    CorvaneTaskPanelGroup* currentGroup_ = nullptr;
    int currentWidth_ = 0;
    bool currentFitsSplitter_ = false;
    std::unique_ptr<uiFormButtonRow> buttonRow_;
};

// The text "Error: Removing dialog box while app is working !".
extern const char* const kRemoveWhileWorkingText;
