#pragma once
// The task panel inside a toolbox: groups of command icons (pages) and at most one
// form, on a painted background, in a scroll area.
//
// The panel lays its groups out top to bottom and leaves every pixel to its paint
// manager: background, group captions, group clients and the information block at
// the bottom (the material size, the toolpath list's details). Margins and caption
// heights are the manager's too, so a manager decides the geometry it paints. The
// room a manager asks for its information block (InfoRoom) is kept free below the
// last group: a panel too short for both scrolls rather than paint one over the
// other. What the block shows may change its room: Reposition again then.
//
//     CorvaneTaskPanel* panel = toolbox->GetTaskPanel();
//     CorvaneTaskPanelGroup* g = panel->AddGroup(130);
//     g->AddLinkItem(57600, 57600);
//     panel->Reposition();
//
// A click on an enabled link item posts its id to the main window (queued), unless
// the application is working; the panel's toolbox becomes the issuing toolbox.
// User-interface thread only.
#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CorvaneAppToolbox;
class CorvaneTaskPanel;
class QPainter;

// Item layouts of a group.
enum class CorvaneItemLayout : int { ImagesWithText = 0, ImagesOnly = 1, ImagesWithTextBelow = 2 };

struct CorvaneTaskPanelItem {
    int id = 0;
    int image = -1;  // image id in the panel's images; -1 none
    QString caption;
    QString tooltip;
    bool enabled = true;
    QPointer<QWidget> control;  // a control item (a form's host); null for a link
    QRect rect;                 // in panel (canvas) coordinates, after Reposition
    bool IsControl() const { return !control.isNull(); }
};

class CorvaneTaskPanelGroup {
public:
    CorvaneTaskPanelGroup(CorvaneTaskPanel* panel, int id) : panel_(panel), id_(id) {}
    ~CorvaneTaskPanelGroup();

    int GetID() const { return id_; }
    CorvaneTaskPanel* GetTaskPanel() const { return panel_; }
    CorvaneTaskPanelItem* AddLinkItem(int id, int image);
    // The widget becomes a child of the panel; the group deletes it with itself.
    CorvaneTaskPanelItem* AddControlItem(QWidget* control);
    const std::vector<std::unique_ptr<CorvaneTaskPanelItem>>& Items() const { return items_; }
    CorvaneTaskPanelItem* FindItem(int id) const;

    QString caption;
    bool special = false;
    bool expandable = true;
    bool expanded = true;
    bool visible = true;
    bool captionVisible = true;
    bool enabled = true;
    CorvaneItemLayout itemLayout = CorvaneItemLayout::ImagesWithText;
    QSize iconSize{16, 16};
    int maxIconsInRow = 0;  // 0: as many as fit
    int iconIndex = -1;
    QRect captionRect;
    QRect clientRect;

private:
    CorvaneTaskPanel* panel_;
    int id_;
    std::vector<std::unique_ptr<CorvaneTaskPanelItem>> items_;
};

// What paints a panel. The base is the program's explorer-like look: a vertical
// background gradient, plain group captions, and special (form) groups captioned
// with the form's icon and title, framed when the form paints its own background.
class CorvaneTaskPanelPaintManager {
public:
    CorvaneTaskPanelPaintManager();
    virtual ~CorvaneTaskPanelPaintManager() = default;

    virtual void RefreshMetrics();
    virtual void FillTaskPanel(QPainter& painter, CorvaneTaskPanel& panel);
    virtual int CaptionHeight(const CorvaneTaskPanelGroup& group) const;
    virtual void DrawGroupCaption(QPainter& painter, const CorvaneTaskPanelGroup& group);
    // Fills the group's client (none by default) and draws its items.
    virtual void DrawGroupClient(QPainter& painter, const CorvaneTaskPanelGroup& group);
    // Room around a group, inside the panel margins.
    virtual QMargins GroupOuterMargins(const CorvaneTaskPanel& panel, const CorvaneTaskPanelGroup& group) const;
    virtual QMargins GroupInnerMargins(const CorvaneTaskPanel& panel, const CorvaneTaskPanelGroup& group) const;
    // The information block at the bottom of the panel; nothing here.
    virtual void DrawInfo(QPainter& painter, CorvaneTaskPanel& panel) {
        (void)painter, (void)panel;
    }
    // The height the information block needs at the bottom, below the groups
    // (pixels; none here). The block is drawn in the panel's last InfoRoom pixels.
    virtual int InfoRoom(CorvaneTaskPanel& panel) {
        (void)panel;
        return 0;
    }

    // The background gradient (the custom colours when set, else the standard).
    QColor GradientStart() const { return gradientStart_; }
    QColor GradientEnd() const { return gradientEnd_; }
    QColor captionColour{198, 211, 247};
    QColor captionGradient{255, 255, 255};
    QColor captionTextColour{33, 93, 198};
    double gradientFraction = 0.5;  // of the caption width the caption gradient covers
    QColor highlight{49, 106, 197};  // the focus and hot-item colour

protected:
    // A special group: measured and drawn as the form groups' caption.
    int SpecialCaptionHeight(const CorvaneTaskPanelGroup& group) const;
    void DrawSpecialCaption(QPainter& painter, const CorvaneTaskPanelGroup& group);
    void DrawItems(QPainter& painter, const CorvaneTaskPanelGroup& group);

    QColor gradientStart_;
    QColor gradientEnd_;
};

class CorvaneTaskPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit CorvaneTaskPanel(CorvaneAppToolbox* owner, QWidget* parent = nullptr);
    ~CorvaneTaskPanel() override;

    CorvaneAppToolbox* GetOwnerToolbox() const { return owner_; }
    void SetPaintManager(std::unique_ptr<CorvaneTaskPanelPaintManager> manager);
    CorvaneTaskPanelPaintManager* GetPaintManager() const { return paintManager_.get(); }

    // Null when a group with that id exists already.
    CorvaneTaskPanelGroup* AddGroup(int id);
    bool HasGroup(const CorvaneTaskPanelGroup* group) const;
    CorvaneTaskPanelGroup* FindGroup(int id) const;
    void RemoveGroup(CorvaneTaskPanelGroup* group);
    void RemoveAllGroups();
    const std::vector<std::unique_ptr<CorvaneTaskPanelGroup>>& Groups() const { return groups_; }

    // Left, top, right, bottom and the spacing between groups.
    void SetMargins(int left, int top, int right, int bottom, int spacing);
    QMargins Margins() const { return margins_; }
    int GroupSpacing() const { return spacing_; }

    // Pictures by image id.
    void SetImage(int imageId, const QPixmap& picture) { images_[imageId] = picture; }
    QPixmap GetImage(int imageId) const;
    bool HasImage(int imageId) const { return images_.count(imageId) != 0; }

    // Lays the groups out again and repaints.
    void Reposition();
    // The panel's drawing surface (scrolls inside the viewport).
    QWidget* Canvas() const { return canvas_; }
    // The visible height of the panel, or the full height of its groups and the
    // information block's room when larger.
    int FullHeight() const;
    // The bottom of the last visible group (its client, or its caption when
    // collapsed), in canvas pixels; the top margin without groups.
    int GroupsBottom() const { return groupsBottom_; }
    bool ShowsScrollBar() const;

    void SetDoubleClickCommand(int command) { doubleClickCommand_ = command; }
    int GetDoubleClickCommand() const { return doubleClickCommand_; }

    // The item or group under a canvas point.
    CorvaneTaskPanelItem* ItemAt(const QPoint& point, CorvaneTaskPanelGroup** group = nullptr) const;
    // Greys or lights each command link (an id above 0) by `enabled`, as a
    // toolbar follows its commands' rules; repaints only when one changed.
    void UpdateItemStates(const std::function<bool(int)>& enabled);
    CorvaneTaskPanelGroup* GroupCaptionAt(const QPoint& point) const;

    // An item was clicked (see the top of the file).
    virtual void OnClick(CorvaneTaskPanelItem* item);
    // Paints the canvas: background, visible groups (caption, then client).
    void OnDraw(QPainter& painter, const QRect& clip);

    // The form's combo boxes and spin boxes leave the wheel to the panel unless
    // they have the focus: scrolling the panel over them changed their values
    // (a toolpath's post-processor, a count) without the user seeing it.
    void ScrollsOverFields(QWidget* form);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CorvaneTaskPanelCanvas;
    void OnDoubleClick(const QPoint& point);
    int LayOutItems(CorvaneTaskPanelGroup& group, const QRect& client);

    CorvaneAppToolbox* owner_;
    QWidget* canvas_;
    std::unique_ptr<CorvaneTaskPanelPaintManager> paintManager_;
    std::vector<std::unique_ptr<CorvaneTaskPanelGroup>> groups_;
    std::map<int, QPixmap> images_;
    QMargins margins_{8, 8, 8, 8};
    int spacing_ = 3;
    int doubleClickCommand_ = 0;
    int contentHeight_ = 0;
    int groupsBottom_ = 0;
};
