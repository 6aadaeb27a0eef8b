/*
 * Manages a task panel that holds pages of command links and at most one form at a time. AddPage
 * makes or extends a page and records it in pages_; ShowForm wraps a form in a host widget inside
 * a group of its own, and RemoveForm undoes that. The panel owns the groups, while pages_ and
 * currentGroup_ merely point at them, so those are cleared before the groups are destroyed.
 * Changes to groups take effect on screen through Reposition, and formWidthNeeded reports the
 * width a form wants, or 0 once it is gone.
 */
#include "CorvaneAppToolbox.h"

#include "MainFrame.h"
#include "apResourceCatalogue.h"
#include "rsStringTable.h"
#include "uiCommand.h"
#include "uiCorvaneSplitterWnd.h"
#include "uiFormButtonRow.h"
#include "utMessageBox.h"
#include "utTaskPanelDlg.h"

#include <QImage>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

const char* const kRemoveWhileWorkingText = "Error: Removing dialog box while app is working !";

namespace {

// An unknown command gives an empty caption; the "&" of a known one is taken out.
QString CommandCaption(int id) {
    const apCommandInfo* info = apFindCommand(id);
    return info ? QString::fromUtf8(info->caption).remove('&') : QString();
}

}  // namespace

CorvaneAppToolbox::CorvaneAppToolbox(bool iconLayout, QWidget* parent)
    : QWidget(parent), iconLayout_(iconLayout), panel_(new CorvaneTaskPanel(this, this)) {
    if (iconLayout_) panel_->SetMargins(4, 10, 4, 10, 10);
    panel_->setGeometry(rect());
}

CorvaneAppToolbox::~CorvaneAppToolbox() {
    // The button row was built on the form and the panel, so it goes before either. The pointers
    // to groups follow, and the groups themselves come last.
    buttonRow_.reset();
    currentForm_ = nullptr;
    currentGroup_ = nullptr;
    pages_.clear();
    panel_->RemoveAllGroups();
}

void CorvaneAppToolbox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    panel_->setGeometry(0, 0, width(), height());
}

void CorvaneAppToolbox::SetPaintManager(std::unique_ptr<CorvaneTaskPanelPaintManager> manager) {
    panel_->SetPaintManager(std::move(manager));
}

void CorvaneAppToolbox::HideSplitterTop(bool hide) {
    // A toolbox whose parent is no such splitter has no top pane to hide, and nothing happens.
    auto* splitter = qobject_cast<uiCorvaneSplitterWnd*>(parentWidget());
    if (!splitter) return;
    if (hide)
        splitter->HideTopPane();
    else
        splitter->ShowTopPane();
}

// Hands the form from the unique_ptr to Qt: from here on the host is its parent and deletes it.
// The host itself has no parent until ShowForm adds it to a group.
QWidget* CorvaneAppToolbox::MakeFormHost(std::unique_ptr<utTaskPanelDlg> form, const QColor& colour) {
    auto* host = new QWidget;
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, colour);
    host->setPalette(palette);
    if (form->sizeHint().isValid()) form->adjustSize();  // an empty form keeps its size
    host->resize(form->size());
    utTaskPanelDlg* shown = form.release();
    shown->setParent(host);
    shown->move(0, 0);
    shown->show();
    return host;
}

// Replaces the current form, if there is one, and returns the new form's group. It returns null
// without a form, when the old one stays, or when the panel gives no group; the new form is then
// destroyed along with the argument. A caption id of 0 leaves the group's caption as the panel
// made it.
CorvaneTaskPanelGroup* CorvaneAppToolbox::ShowForm(std::unique_ptr<utTaskPanelDlg> form, int templateId,
                                                   int captionId, int iconIndex) {
    if (!form) return nullptr;
    const QString caption = captionId ? QString::fromStdString(rsGetString(static_cast<unsigned>(captionId)))
                                      : QString();
    // A form that cannot be removed (the application is working) cannot be
    // replaced either: two forms would share the toolbox and the first would leak.
    if (currentGroup_ && !RemoveForm()) return nullptr;
    CorvaneTaskPanelGroup* group = panel_->AddGroup(templateId);
    if (!group) return nullptr;
    group->special = true;
    if (!caption.isEmpty()) group->caption = caption;

    CorvaneTaskPanelPaintManager* painter = panel_->GetPaintManager();
    // Taken before the move below, which leaves the unique_ptr empty.
    utTaskPanelDlg* shown = form.get();
    QWidget* host = MakeFormHost(std::move(form), painter->GradientStart());
    panel_->ScrollsOverFields(host);

    currentForm_ = shown;
    currentGroup_ = group;
    // Kept apart from the form, because RemoveForm needs it after the form has been deleted.
    currentFitsSplitter_ = shown->fitsSplitter;
    group->iconIndex = iconIndex;
    group->AddControlItem(host);
    currentWidth_ = shown->width();
    shown->SetTaskPanelItem(host);
    shown->SetButtonColour(painter->GradientEnd());
    group->expanded = true;
    group->expandable = false;
    panel_->Reposition();
    if (currentFitsSplitter_) HideSplitterTop(true);
    // A form taller than the pane keeps its buttons in sight.
    buttonRow_ = std::make_unique<uiFormButtonRow>(*shown, *panel_);
    buttonRow_->Place();
    emit formWidthNeeded(WidthShowing(*group, *host));
    return group;
}

// Adds up what surrounds the form, so that none of it is cut off. A host 200 wide with panel
// margins of 4 a side, inner group margins of 2 a side, no outer ones, a scroll bar of 16 and a
// frame of 1 needs 200 + 8 + 4 + 16 + 2 = 230.
int CorvaneAppToolbox::WidthShowing(const CorvaneTaskPanelGroup& group, const QWidget& host) const {
    const CorvaneTaskPanelPaintManager& painter = *panel_->GetPaintManager();
    const QMargins panel = panel_->Margins();
    const QMargins outer = painter.GroupOuterMargins(*panel_, group);
    const QMargins inner = painter.GroupInnerMargins(*panel_, group);
    // The scroll bar comes as soon as the form is taller than the pane: always counted.
    const int scrollBar = panel_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, panel_->verticalScrollBar());
    return panel.left() + outer.left() + inner.left() + host.width() + inner.right() + outer.right() + panel.right() +
           scrollBar + 2 * panel_->frameWidth();
}

// True when no form is left to remove, including when there was none. While the application is
// working it shows a message, changes nothing and returns false.
bool CorvaneAppToolbox::RemoveForm() {
    if (!currentGroup_) return true;
    if (IsAppWorking()) {
        ShowMessageBox(kRemoveWhileWorkingText, utMB_OK);
        return false;
    }
    buttonRow_.reset();
    // This pointer turns null when the form is destroyed, so the delete after RemoveGroup does
    // nothing unless the form outlived its host.
    QPointer<utTaskPanelDlg> form = currentForm_;
    CorvaneTaskPanelGroup* group = currentGroup_;
    const bool fits = currentFitsSplitter_;
    // The members are cleared before anything is deleted, so code called during the deletion finds
    // no current form rather than a dying one.
    currentWidth_ = 0;
    currentForm_ = nullptr;
    currentGroup_ = nullptr;
    currentFitsSplitter_ = false;
    if (!panel_->HasGroup(group)) {
        // Its group went without it: the form is still ours to delete.
        delete form.data();
        emit formWidthNeeded(0);
        return false;
    }
    if (form) form->SetTaskPanelItem(nullptr);
    panel_->RemoveGroup(group);  // deletes the host, and the form with it
    delete form.data();          // in case the form was moved out of its host
    panel_->Reposition();
    if (fits) HideSplitterTop(false);
    emit formWidthNeeded(0);
    return true;
}

// Removes the command pages as well as the form. If the form has to stay because the application
// is working, its group is the one that is spared.
void CorvaneAppToolbox::RemoveAllForms() {
    const bool formKept = currentGroup_ && !RemoveForm();
    pages_.clear();
    // Collected first, since removing a group changes the list being walked.
    std::vector<CorvaneTaskPanelGroup*> doomed;
    for (const auto& g : panel_->Groups())
        if (!(formKept && g.get() == currentGroup_)) doomed.push_back(g.get());
    for (CorvaneTaskPanelGroup* g : doomed) panel_->RemoveGroup(g);
    panel_->Reposition();
}

CorvaneAppToolboxGroup* CorvaneAppToolbox::FindPage(int groupId) const {
    for (const auto& p : pages_)
        if (p->groupId == groupId) return p.get();
    return nullptr;
}

namespace {

// The caption follows the page's own captionShown, so hiding a page and showing it again does not
// bring up a caption that was off.
void ShowPageGroup(const CorvaneAppToolboxGroup& page, bool show) {
    CorvaneTaskPanelGroup* group = page.group;
    group->expanded = show;
    group->captionVisible = show && page.captionShown;
    group->visible = show;
}

}  // namespace

bool CorvaneAppToolbox::HidePage(int groupId) {
    CorvaneAppToolboxGroup* page = FindPage(groupId);
    if (!page) return false;
    ShowPageGroup(*page, false);
    panel_->Reposition();
    return true;
}

void CorvaneAppToolbox::HideGroups() {
    // The form's group is not in pages_, so it stays as it is.
    for (const auto& p : pages_) ShowPageGroup(*p, false);
    panel_->Reposition();
}

void CorvaneAppToolbox::ShowGroups() {
    for (const auto& p : pages_) ShowPageGroup(*p, true);
    panel_->Reposition();
}

// Adds links to the page of this group id, making the page if there is none. For an existing page
// the caption and expandable stay as they were, and the new links go after the old ones. False
// when the toolbar is unknown or the panel gives no group.
bool CorvaneAppToolbox::AddPage(int toolbarId, int groupId, const std::vector<int>* commands, const QSize* iconSize,
                                bool expandable, int bitmapId) {
    CorvaneAppToolboxGroup* page = FindPage(groupId);
    // Owns a new page until everything has succeeded; an early return discards it, so pages_ never
    // holds a page without a group.
    std::unique_ptr<CorvaneAppToolboxGroup> fresh;
    if (!page) {
        fresh = std::make_unique<CorvaneAppToolboxGroup>();
        fresh->groupId = groupId;
        fresh->toolbarId = toolbarId;
        page = fresh.get();
    }
    // The commands whose pictures the toolbar brings.
    std::vector<int> known;
    // Here bitmapId only tells whether the toolbar is consulted. With 0 no command counts as
    // known, and only the 0 and -1 entries of the given list get through.
    if (bitmapId != 0) {
        const apToolbar* toolbar = apFindToolbar(toolbarId);
        if (!toolbar) return false;
        for (std::size_t i = 0; i < toolbar->count; ++i)
            if (toolbar->commands[i] > 0) known.push_back(toolbar->commands[i]);
    }
    if (fresh) {
        CorvaneTaskPanelGroup* group = panel_->AddGroup(groupId);
        if (!group) return false;
        group->expandable = expandable;
        group->itemLayout = iconLayout_ ? CorvaneItemLayout::ImagesOnly : CorvaneItemLayout::ImagesWithText;
        group->caption = QString::fromStdString(rsGetString(static_cast<unsigned>(groupId)));
        page->group = group;
    }
    CorvaneTaskPanelGroup* group = page->group;
    group->iconSize = iconSize ? *iconSize : QSize(16, 16);

    std::vector<int> ids;
    if (commands) {
        // With a toolbar of 5, 0, 7 the known commands are 5 and 7, so a list of 7, 9, -1 becomes
        // 7, -1.
        for (int id : *commands)
            if (id == 0 || id == -1 || std::find(known.begin(), known.end(), id) != known.end()) ids.push_back(id);
    } else {
        // Without a list the whole toolbar is taken in reverse: 5, 7 gives 7, 5.
        ids.assign(known.rbegin(), known.rend());
    }
    // A command that already has a picture keeps it, even if this page asks for another icon size.
    for (int id : known)
        if (!panel_->HasImage(id)) panel_->SetImage(id, uiCommandPicture(id, group->iconSize.width()));
    for (int id : ids) {
        page->commands.push_back(id);
        // Entries of 0 and -1 become disabled items without a picture.
        CorvaneTaskPanelItem* item = group->AddLinkItem(id, id > 0 ? id : -1);
        item->enabled = id > 0;
        item->caption = CommandCaption(id);
        const std::string tip = apCommandTooltip(id);
        item->tooltip = tip.empty() ? item->caption : QString::fromStdString(tip);
    }
    if (fresh) pages_.push_back(std::move(fresh));
    panel_->Reposition();
    return true;
}

bool CorvaneAppToolbox::AddImage(int bitmapId, int imageId) {
    const QPixmap picture = uiLoadPicture(bitmapId);
    if (picture.isNull()) return false;
    panel_->SetImage(imageId, picture);
    return true;
}

QPixmap CorvaneAppToolbox::LoadAlphaBitmap(int bitmapId, const std::string& folder) {
    // A given folder is used without its closing slash, which is added here; picture 310 is then
    // read from "310.png" in it.
    const std::string dir = folder.empty() ? rsGetDataFolder() + "images/" : folder + "/";
    QImage image;
    if (!image.load(QString::fromStdString(dir + std::to_string(bitmapId) + ".png"))) return QPixmap();
    // Only a picture with its own transparency will do: a flat one would paint a
    // box over the panel's gradient.
    if (!image.hasAlphaChannel()) return QPixmap();
    return QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

bool CorvaneAppToolbox::AddAlphaImage(int bitmapId, const std::string& folder, int imageId) {
    // When the picture fails to load, whatever the panel holds under imageId stays in place.
    const QPixmap picture = LoadAlphaBitmap(bitmapId, folder);
    if (picture.isNull()) return false;
    panel_->SetImage(imageId, picture);
    return true;
}
