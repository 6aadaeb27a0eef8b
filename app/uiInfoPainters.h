#pragma once
// The painters of the toolboxes' panels: the information painter (a flat or
// graded background with a block of information at the bottom), the drawing
// toolbox's material-size painter, the toolpath toolbox's painter and the start-up
// toolbox's painter with its two pictures.
//
//     toolbox->SetPaintManager(std::make_unique<uiModelSizeTaskPanelPaintManager>(1, 1, 605, 1));
//
// Sizes are in 96-dpi pixels, scaled by the screen's dots per inch where the
// rules say so (ScaleByDpi). User-interface thread only.
#include "CorvaneTaskPanel.h"

#include <string>
#include <utility>
#include <vector>

class uiCorvaneInfoTaskPanelPaintManager : public CorvaneTaskPanelPaintManager {
public:
    // `averaged`: both gradient ends become their average (a flat background);
    // `infoHeight`: the room the information block needs; `drawInfo`: call DrawInfo.
    uiCorvaneInfoTaskPanelPaintManager(int first, int averaged, int infoHeight, int drawInfo);

    void RefreshMetrics() override;
    void FillTaskPanel(QPainter& painter, CorvaneTaskPanel& panel) override;
    int CaptionHeight(const CorvaneTaskPanelGroup& group) const override;
    void DrawGroupCaption(QPainter& painter, const CorvaneTaskPanelGroup& group) override;
    void DrawGroupClient(QPainter& painter, const CorvaneTaskPanelGroup& group) override;
    QMargins GroupOuterMargins(const CorvaneTaskPanel& panel, const CorvaneTaskPanelGroup& group) const override;
    QMargins GroupInnerMargins(const CorvaneTaskPanel& panel, const CorvaneTaskPanelGroup& group) const override;

    int InfoHeight() const { return infoHeight_; }
    // The layout values DrawInfo uses: line height ScaleByDpi(20), indent, spacing.
    int lineHeight;
    int indent = 10;
    int spacing = 20;

protected:
    bool averaged_;
    int infoHeight_;
    bool drawInfo_;
};

// The job's material block size at the bottom of the drawing toolbox.
class uiModelSizeTaskPanelPaintManager : public uiCorvaneInfoTaskPanelPaintManager {
public:
    uiModelSizeTaskPanelPaintManager(int first, int averaged, int infoHeight, int drawInfo);
    void DrawInfo(QPainter& painter, CorvaneTaskPanel& panel) override;
    // What DrawInfo writes and where (empty when it draws nothing).
    std::vector<std::pair<QPoint, std::string>> InfoTexts(CorvaneTaskPanel& panel) const;

private:
    std::string title_;
    std::vector<std::string> labels_;  // padded
};

// The toolpath toolbox's painter; its information block and the room it needs
// come from the toolpath list (installed with uiSetToolpathInfoDrawer), none
// until then.
class uiToolpathInfoTaskPanelPaintManager : public uiCorvaneInfoTaskPanelPaintManager {
public:
    using uiCorvaneInfoTaskPanelPaintManager::uiCorvaneInfoTaskPanelPaintManager;
    void DrawInfo(QPainter& painter, CorvaneTaskPanel& panel) override;
    int InfoRoom(CorvaneTaskPanel& panel) override;
};
using uiToolpathInfoDrawer = void (*)(QPainter& painter, CorvaneTaskPanel& panel,
                                      uiCorvaneInfoTaskPanelPaintManager& manager);
using uiToolpathInfoRoom = int (*)(CorvaneTaskPanel& panel, uiCorvaneInfoTaskPanelPaintManager& manager);
void uiSetToolpathInfoDrawer(uiToolpathInfoDrawer drawer, uiToolpathInfoRoom room = nullptr);

// The start-up toolbox: a picture at the top and one at the bottom.
class StartupTaskPanelPaintManager : public CorvaneTaskPanelPaintManager {
public:
    StartupTaskPanelPaintManager(int topImage, int topWidth, int topHeight, int topMargin, int plainBackground,
                                 int bottomImage, int bottomWidth, int bottomMargin);
    void RefreshMetrics() override;
    void FillTaskPanel(QPainter& painter, CorvaneTaskPanel& panel) override;
    int CaptionHeight(const CorvaneTaskPanelGroup& group) const override;
    void DrawGroupClient(QPainter& painter, const CorvaneTaskPanelGroup& group) override;
    QMargins GroupOuterMargins(const CorvaneTaskPanel& panel, const CorvaneTaskPanelGroup& group) const override;

    // Where the pictures go in a panel of that width and full height.
    QRect TopPictureRect(int panelWidth) const;
    QRect BottomPictureRect(int panelWidth, int panelBottom) const;

private:
    int topImage_, topWidth_, topHeight_, topMargin_;
    bool plain_;
    int bottomImage_, bottomWidth_, bottomMargin_;
};

// The job-setup painter switch: on, except while the job setup form is open.
bool GetStartupPainterSwitch();
void SetStartupPainterSwitch(bool on);

// The program-wide information painter (1, 1, 1, 0), made on first use; other
// windows read its colours (the splitter bar).
uiCorvaneInfoTaskPanelPaintManager& GetSharedInfoPainter();

// The screen's horizontal dots per inch, for ScaleByDpi.
int uiScreenDpi();
