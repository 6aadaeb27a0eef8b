#include "uiToolpathInfoDrawer.h"

#include <QFontMetrics>
#include <QPainter>

#include "CorvaneAppToolbox.h"
#include "mcToolpath.h"
#include "mcToolpathManager.h"
#include "rsStringTable.h"
#include "uiInfoPainters.h"
#include "utGradient.h"
#include "utTaskPanelDlg.h"

#include <algorithm>

namespace {

// The labels whose widest sets the value column, and the gap after it.
constexpr unsigned kColumnLabels[] = {181, 271, 171, 172, 173, 215, 216, 217, 170, 763, 764};
constexpr int kValueGap = 12;
// The text colour: the panel's background darkened, its hue kept.
constexpr double kTextShade = 0.6;
// The block's room below the groups: its lines, one line height for the last
// line itself and one free below it.
constexpr int kRoomLines = 2;

QColor FromColourRef(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
std::uint32_t ToColourRef(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}
// The lines' colours are 0x00RRGGBB.
QColor FromRgb(std::uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

}  // namespace

int ToolpathInfoValueOffset(const QPainter& painter) {
    const QFontMetrics metrics(painter.font());
    int widest = 0;
    for (unsigned id : kColumnLabels)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(rsGetString(id))));
    return widest + kValueGap;
}

void DrawToolpathInfoLines(QPainter& painter, const std::vector<mcToolpathInfoLine>& lines,
                           const uiToolpathInfoPlace& place) {
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    const int ascent = QFontMetrics(painter.font()).ascent();
    for (const mcToolpathInfoLine& line : lines) {
        painter.setPen(line.Colour ? FromRgb(line.Colour) : place.text);
        const int y = place.firstY + line.Y + ascent;
        if (!line.Label.empty())
            painter.drawText(QPoint(line.Title ? place.titleX : place.labelX, y), QString::fromStdString(line.Label));
        if (!line.Value.empty()) painter.drawText(QPoint(place.valueX, y), QString::fromStdString(line.Value));
    }
    painter.restore();
}

namespace {

// The current toolpath's lines when the panel shows them (pages, no form), and
// how far the last line's top lies below the first's.
bool CurrentInfoLines(CorvaneTaskPanel& panel, const uiCorvaneInfoTaskPanelPaintManager& manager,
                      std::vector<mcToolpathInfoLine>& lines, int& depth) {
    const CorvaneAppToolbox* toolbox = panel.GetOwnerToolbox();
    if (panel.Groups().empty() || (toolbox && toolbox->HasForm())) return false;
    mcToolpath* current = GetToolpathManager().Current();
    if (!current) return false;
    lines = BuildToolpathInfoLines(*current, manager.lineHeight);
    depth = 0;
    for (const mcToolpathInfoLine& line : lines) depth = std::max(depth, line.Y);
    return !lines.empty();
}

}  // namespace

int ToolpathInfoRoom(CorvaneTaskPanel& panel, uiCorvaneInfoTaskPanelPaintManager& manager) {
    std::vector<mcToolpathInfoLine> lines;
    int depth = 0;
    if (!CurrentInfoLines(panel, manager, lines, depth)) return 0;
    return depth + kRoomLines * manager.lineHeight;
}

void DrawToolpathInfo(QPainter& painter, CorvaneTaskPanel& panel, uiCorvaneInfoTaskPanelPaintManager& manager) {
    std::vector<mcToolpathInfoLine> lines;
    int depth = 0;
    if (!CurrentInfoLines(panel, manager, lines, depth)) return;
    uiToolpathInfoPlace place;
    place.titleX = manager.indent;
    place.labelX = manager.indent + manager.spacing / 2;
    place.valueX = place.labelX + ToolpathInfoValueOffset(painter);
    // The block ends a line above the panel's bottom, however many lines it has;
    // the panel keeps that room free below its groups (ToolpathInfoRoom).
    place.firstY = panel.FullHeight() - depth - kRoomLines * manager.lineHeight;
    place.text = FromColourRef(ScaleColour(ToColourRef(manager.GradientEnd()), kTextShade, true));
    DrawToolpathInfoLines(painter, lines, place);
}
