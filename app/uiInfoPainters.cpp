/*
 * Paints the background, captions and information text of the toolbox's task panels, and gives the
 * margins and caption heights of their groups. The information painters fill a gradient and then
 * call DrawInfo, which writes the material's size in one class and calls an installed function in
 * another. The start-up painter puts pictures at the top and bottom instead. The start-up switch
 * and the two toolpath functions are shared by the whole file and read when a painter needs them,
 * so a change shows at the next paint or measurement.
 */
#include "uiInfoPainters.h"

#include "CorvaneAppToolbox.h"
#include "apFrameRules.h"
#include "mcMaterialBlock.h"
#include "rsStringTable.h"
#include "utAppShell.h"
#include "utGradient.h"
#include "utTaskPanelDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

// Off changes the start-up painters: a plain one takes a lighter gradient, any other frames its
// visible groups in a white box.
bool gStartupSwitch = true;
uiToolpathInfoDrawer gToolpathInfoDrawer = nullptr;
uiToolpathInfoRoom gToolpathInfoRoom = nullptr;

// Packs red into the lowest byte, the order of a Windows COLORREF: (49, 106, 197) becomes
// 0xC56A31. Alpha is lost.
std::uint32_t ToColourRef(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}
QColor FromColourRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QColor Average(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// The form a group hosts when it is its toolbox's current form group.
utTaskPanelDlg* FormOf(const CorvaneTaskPanelGroup& group) {
    // Null for a group that is not special, for a panel without a toolbox, and for a group that is
    // not the toolbox's current one. Callers use the result as the test for "hosts a form".
    CorvaneAppToolbox* toolbox = group.GetTaskPanel()->GetOwnerToolbox();
    if (!group.special || !toolbox || toolbox->GetCurrentFormGroup() != &group) return nullptr;
    return toolbox->GetCurrentForm();
}

// The gradient runs over the panel's full height. Where the canvas is taller, the rest takes the
// end colour, since a Qt gradient pads beyond its last stop.
void FillGradient(QPainter& painter, CorvaneTaskPanel& panel, const QColor& start, const QColor& end) {
    const int height = panel.FullHeight();
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    painter.fillRect(QRect(0, 0, panel.Canvas()->width(), std::max(height, panel.Canvas()->height())), gradient);
}

// Centres a form group: half of what the panel's width leaves beside the form.
int CentredLeft(const CorvaneTaskPanel& panel, const CorvaneTaskPanelGroup& group, int besides) {
    // Without a toolbox the form counts as 0 wide.
    const int form = panel.GetOwnerToolbox() ? panel.GetOwnerToolbox()->GetCurrentFormWidth() : 0;
    (void)group;
    // For a panel 300 wide, a form of 200, 2 besides and a left margin of 10: (300 - 200 - 2) / 2
    // - 10 = 39. A form too wide for the panel gets 0, not a negative margin.
    return std::max(0, (panel.width() - form - besides) / 2 - panel.Margins().left());
}

}  // namespace

// Adding 0.5 before the cast rounds to the nearest whole number. Without a primary screen 96
// stands in.
int uiScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->logicalDotsPerInchX() + 0.5) : 96;
}

bool GetStartupPainterSwitch() { return gStartupSwitch; }
void SetStartupPainterSwitch(bool on) { gStartupSwitch = on; }
// Both pointers are replaced together. Null is allowed for either: a null drawer draws nothing, a
// null room function gives a room of 0.
void uiSetToolpathInfoDrawer(uiToolpathInfoDrawer drawer, uiToolpathInfoRoom room) {
    gToolpathInfoDrawer = drawer;
    gToolpathInfoRoom = room;
}

// Made at the first call and not at program load, because the constructor asks for the screen's
// resolution. Its arguments give a flat averaged background and no information text.
uiCorvaneInfoTaskPanelPaintManager& GetSharedInfoPainter() {
    static uiCorvaneInfoTaskPanelPaintManager shared(1, 1, 1, 0);
    return shared;
}

// ---- the information painter -----------------------------------------------------

uiCorvaneInfoTaskPanelPaintManager::uiCorvaneInfoTaskPanelPaintManager(int /*first*/, int averaged, int infoHeight,
                                                                       int drawInfo)
    : lineHeight(ScaleByDpi(20, uiScreenDpi())), averaged_(averaged != 0), infoHeight_(infoHeight),
      drawInfo_(drawInfo != 0) {
    // A derived class's override does not run from here. The call comes after the initialisers
    // because RefreshMetrics reads averaged_.
    uiCorvaneInfoTaskPanelPaintManager::RefreshMetrics();
}

void uiCorvaneInfoTaskPanelPaintManager::RefreshMetrics() {
    // The base goes first, so that nothing it sets can overwrite the colours chosen below.
    CorvaneTaskPanelPaintManager::RefreshMetrics();
    highlight = FromColourRef(ScaleColour(ToColourRef(QColor(49, 106, 197)), 0.4, true));
    // Both ends get the same mean, which turns the gradient into one flat colour.
    if (averaged_) gradientStart_ = gradientEnd_ = Average(gradientStart_, gradientEnd_);
}

// The gradient covers the whole canvas, so it must come before the information text. A panel with
// no groups shows no text.
void uiCorvaneInfoTaskPanelPaintManager::FillTaskPanel(QPainter& painter, CorvaneTaskPanel& panel) {
    FillGradient(painter, panel, GradientStart(), GradientEnd());
    if (!panel.Groups().empty() && drawInfo_) DrawInfo(painter, panel);
}

int uiCorvaneInfoTaskPanelPaintManager::CaptionHeight(const CorvaneTaskPanelGroup& group) const {
    if (!group.captionVisible) return 0;
    if (group.special) return SpecialCaptionHeight(group);
    // At least 1, so that the text is still measured against a real width in a very narrow panel:
    // a viewport of 30 would give 30 - 40 = -10.
    const int width = std::max(1, group.GetTaskPanel()->viewport()->width() - 27 - 13);
    QFont font = QApplication::font();
    // Measured in bold because the caption is drawn in bold, and bold text runs wider.
    font.setBold(true);
    const QRect text = QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, group.caption);
    return text.height() + 6;
}

void uiCorvaneInfoTaskPanelPaintManager::DrawGroupCaption(QPainter& painter, const CorvaneTaskPanelGroup& group) {
    // Special groups leave before the painter's state is saved; their own method does all the
    // drawing.
    if (group.special) {
        DrawSpecialCaption(painter, group);
        return;
    }
    const QRect caption = group.captionRect;
    if (caption.isEmpty() || !group.captionVisible) return;
    painter.save();
    if (group.expandable) {
        // Only an expandable group has a band, set in 10 pixels on the left and 15 on the right.
        const QRect band(QPoint(caption.left() + 10, caption.top()), QPoint(caption.right() - 15, caption.bottom()));
        painter.fillRect(band, captionColour);
        QLinearGradient g(band.left(), 0, band.left() + band.width() * gradientFraction, 0);
        g.setColorAt(0, captionGradient);
        g.setColorAt(1, captionColour);
        // The second fill covers just the part the gradient spans; the solid colour under it shows
        // in the rest of the band.
        painter.fillRect(QRect(band.left(), band.top(), static_cast<int>(band.width() * gradientFraction),
                               band.height()), g);
    }
    const QPixmap icon = group.GetTaskPanel()->GetImage(group.iconIndex);
    if (!icon.isNull()) {
        // The icon is drawn 32 wide with its height in proportion: 48 by 24 becomes 32 by 24 * 32
        // / 48 = 16. It is centred on the caption's middle line.
        const int h = icon.width() > 0 ? icon.height() * 32 / icon.width() : 32;
        painter.drawPixmap(QRect(caption.left() + 2, caption.center().y() - h / 2, 32, h), icon);
    }
    // With an icon the text starts at 46, past the icon's 2 + 32 pixels and a gap of 12; without
    // one it starts at 13.
    const QRect text(QPoint(caption.left() + (icon.isNull() ? 13 : 46), caption.top()),
                     QPoint(caption.right() - 13, caption.bottom()));
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(group.enabled ? captionTextColour
                                 : QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, group.caption);
    painter.restore();
}

void uiCorvaneInfoTaskPanelPaintManager::DrawGroupClient(QPainter& painter, const CorvaneTaskPanelGroup& group) {
    const utTaskPanelDlg* form = FormOf(group);
    if (form && form->noErase) return;  // the form paints itself
    DrawItems(painter, group);
}

QMargins uiCorvaneInfoTaskPanelPaintManager::GroupOuterMargins(const CorvaneTaskPanel& panel,
                                                               const CorvaneTaskPanelGroup& group) const {
    // The scroll bar is allowed for in the 27, which moves the form 12 or 13 pixels further left
    // than the 2 does. The form has its own width, so the right margin stays 0.
    if (FormOf(group)) return QMargins(CentredLeft(panel, group, panel.ShowsScrollBar() ? 27 : 2), 0, 0, 0);
    return QMargins(10, 0, 10, 0);
}

QMargins uiCorvaneInfoTaskPanelPaintManager::GroupInnerMargins(const CorvaneTaskPanel&,
                                                               const CorvaneTaskPanelGroup&) const {
    return QMargins(0, 3, 0, 0);
}

// ---- the material size ---------------------------------------------------------------

uiModelSizeTaskPanelPaintManager::uiModelSizeTaskPanelPaintManager(int first, int averaged, int infoHeight,
                                                                   int drawInfo)
    : uiCorvaneInfoTaskPanelPaintManager(first, averaged, infoHeight, drawInfo), title_(rsGetString(165)),
      labels_(apPadAxisLabels({rsGetString(166), rsGetString(167), rsGetString(168)})) {}

// Works out the positions and texts without painting, title first and then X, Y and Z. The list is
// empty when the layout rule says not to draw.
std::vector<std::pair<QPoint, std::string>> uiModelSizeTaskPanelPaintManager::InfoTexts(
    CorvaneTaskPanel& panel) const {
    const CorvaneAppToolbox* toolbox = panel.GetOwnerToolbox();
    // HasForm is asked before the current form is used. A form blocks the text unless its
    // fitsSplitter is set.
    const bool blocked = toolbox && toolbox->HasForm() && !toolbox->GetCurrentForm()->fitsSplitter;
    const mcMaterialBlock& block = GetAppMaterialBlock();
    const apModelSizeLayout layout =
        apLayoutModelSize(blocked, block.IsDefined(), panel.FullHeight(), infoHeight_, uiScreenDpi());
    if (!layout.draw) return {};
    const bool inMM = IsAppInMM();
    const std::string units = GetAppUnitsText();
    // The order must match the axes here and the labels loaded in the constructor, because one
    // index picks from all three: width goes with X, height with Y, thickness with Z.
    const double values[3] = {block.GetWidth(), block.GetHeight(), block.GetThickness()};
    const char axes[3] = {'X', 'Y', 'Z'};
    std::vector<std::pair<QPoint, std::string>> texts = {{QPoint(layout.titleX, layout.titleY), title_}};
    for (int i = 0; i < 3; ++i)
        texts.emplace_back(QPoint(layout.lineX, layout.lineY[i]),
                           apModelSizeLine(labels_[static_cast<std::size_t>(i)], axes[i], values[i], inMM, units));
    return texts;
}

void uiModelSizeTaskPanelPaintManager::DrawInfo(QPainter& painter, CorvaneTaskPanel& panel) {
    const auto texts = InfoTexts(panel);
    if (texts.empty()) return;
    painter.save();
    // The text colour is derived from the gradient's end colour, so it follows the background.
    painter.setPen(FromColourRef(ScaleColour(ToColourRef(GradientEnd()), 0.75, true)));
    const QFontMetrics metrics(painter.font());
    // Qt places text by its baseline while the positions are used as tops, so the font's ascent is
    // added: a top of 100 with an ascent of 12 draws at 112.
    for (const auto& [at, text] : texts)
        painter.drawText(at + QPoint(0, metrics.ascent()), QString::fromStdString(text));
    painter.restore();
}

void uiToolpathInfoTaskPanelPaintManager::DrawInfo(QPainter& painter, CorvaneTaskPanel& panel) {
    if (gToolpathInfoDrawer) gToolpathInfoDrawer(painter, panel, *this);
}

// Tests drawInfo_ itself, since it does not come through FillTaskPanel, which makes that test for
// DrawInfo.
int uiToolpathInfoTaskPanelPaintManager::InfoRoom(CorvaneTaskPanel& panel) {
    return drawInfo_ && gToolpathInfoRoom ? gToolpathInfoRoom(panel, *this) : 0;
}

// ---- the start-up painter --------------------------------------------------------------

StartupTaskPanelPaintManager::StartupTaskPanelPaintManager(int topImage, int topWidth, int topHeight, int topMargin,
                                                           int plainBackground, int bottomImage, int bottomWidth,
                                                           int bottomMargin)
    : topImage_(topImage), topWidth_(topWidth), topHeight_(topHeight), topMargin_(topMargin),
      plain_(plainBackground != 0), bottomImage_(bottomImage), bottomWidth_(bottomWidth),
      bottomMargin_(bottomMargin) {
    StartupTaskPanelPaintManager::RefreshMetrics();
}

void StartupTaskPanelPaintManager::RefreshMetrics() {
    CorvaneTaskPanelPaintManager::RefreshMetrics();
    // With the switch on, or for a painter that is not plain, the base's colours stand.
    if (gStartupSwitch || !plain_) return;
    // The plain look while the job setup form is open: the caption colours, lighter.
    gradientStart_ = FromColourRef(ScaleColour(ToColourRef(QColor(198, 211, 247)), 1.25, true));
    gradientEnd_ = FromColourRef(ScaleColour(ToColourRef(QColor(198, 211, 247)), 1.3, true));
}

QRect StartupTaskPanelPaintManager::TopPictureRect(int panelWidth) const {
    // Centred across the panel: 150 in 200 starts at 25. A picture wider than the panel gets a
    // negative left edge and is cut on both sides.
    return QRect((panelWidth - topWidth_) / 2, topMargin_, topWidth_, topHeight_);
}

QRect StartupTaskPanelPaintManager::BottomPictureRect(int panelWidth, int panelBottom) const {
    // The bottom margin serves as the height too, so the area is the panel's last strip: a bottom
    // of 600 and a margin of 80 give 520 to 600.
    return QRect((panelWidth - bottomWidth_) / 2, panelBottom - bottomMargin_, bottomWidth_, bottomMargin_);
}

void StartupTaskPanelPaintManager::FillTaskPanel(QPainter& painter, CorvaneTaskPanel& panel) {
    RefreshMetrics();  // the switch may have changed since the last paint
    FillGradient(painter, panel, GradientStart(), GradientEnd());
    const int width = panel.Canvas()->width();
    const QPixmap top = panel.GetImage(topImage_);
    if (!top.isNull()) painter.drawPixmap(TopPictureRect(width), top);
    // Image 0 means no bottom picture.
    if (bottomImage_ != 0) {
        const QPixmap bottom = panel.GetImage(bottomImage_);
        if (!bottom.isNull()) {
            const QRect r = BottomPictureRect(width, panel.FullHeight());
            // The height comes from the picture's proportions, not from the rectangle: 300 by 150
            // drawn 200 wide is 100 high. The width tests guard the division.
            painter.drawPixmap(QRect(r.left(), r.top(), bottom.width() ? r.width() : 0,
                                     bottom.width() ? bottom.height() * r.width() / bottom.width() : 0),
                               bottom);
        }
    }
    if (!gStartupSwitch && !plain_ && !panel.Groups().empty()) {
        // The groups framed together on the theme's client colour.
        QRect frame;
        // Starts from an empty rectangle, which united ignores, and grows over the caption and
        // client area of each visible group.
        for (const auto& g : panel.Groups())
            if (g->visible) frame = frame.united(g->captionRect.united(g->clientRect));
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(captionTextColour);
        painter.setBrush(Qt::white);
        // The box reaches 1 pixel past the groups at the sides, 3 above and 8 below.
        painter.drawRoundedRect(frame.adjusted(-1, -3, 1, 8), 5, 5);
        painter.restore();
    }
}

int StartupTaskPanelPaintManager::CaptionHeight(const CorvaneTaskPanelGroup& group) const {
    if (!group.captionVisible) return 0;
    // A special caption is 25 pixels high whatever its text.
    return group.special ? 25 : CorvaneTaskPanelPaintManager::CaptionHeight(group);
}

void StartupTaskPanelPaintManager::DrawGroupClient(QPainter& painter, const CorvaneTaskPanelGroup& group) {
    // Items are drawn for every group, with no exception for a form that paints itself.
    DrawItems(painter, group);
}

QMargins StartupTaskPanelPaintManager::GroupOuterMargins(const CorvaneTaskPanel& panel,
                                                         const CorvaneTaskPanelGroup& group) const {
    if (!FormOf(group)) return QMargins(0, 0, 0, 0);
    // With a left margin of 10 this is 22, or 47 beside a scroll bar. CentredLeft then takes the
    // margin off once more: a form of 200 in a panel of 300 starts at (300 - 200 - 22) / 2 - 10 =
    // 29.
    const int besides = 2 * panel.Margins().left() + 2 + (panel.ShowsScrollBar() ? 25 : 0);
    return QMargins(CentredLeft(panel, group, besides), 2, 0, 2);
}
