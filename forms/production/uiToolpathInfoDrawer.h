#pragma once
// The information block under the toolpath toolbox's command pages: the current
// toolpath's name, tool, rates, home position, safe Z, lowest Z, estimated time,
// cut depth and, when they differ from the defaults, its tolerances. The lines
// and their values are BuildToolpathInfoLines'; this draws them for the
// toolbox's painter (uiToolpathInfoTaskPanelPaintManager, installed with
// uiSetToolpathInfoDrawer).
//
//     uiSetToolpathInfoDrawer(&DrawToolpathInfo, &ToolpathInfoRoom);
//
// Nothing is drawn (and no room asked) for a panel without groups, while the
// toolbox shows a form, or without a current toolpath. The block sits at the
// panel's bottom in the room the panel keeps free below its groups; what it
// shows follows the current toolpath, so the panel is repositioned when that
// changes (the toolpath list does it). User-interface thread only.
#include <QColor>
#include <QPoint>
#include <vector>

#include "mcToolpathSummary.h"

class CorvaneTaskPanel;
class QPainter;
class mcToolpathManager;
class uiCorvaneInfoTaskPanelPaintManager;

// Where the block goes, in panel pixels.
struct uiToolpathInfoPlace {
    int titleX = 0;
    int labelX = 0;
    int valueX = 0;     // label x + the widest label + 12
    int firstY = 0;     // top of the title line
    QColor text;        // the panel's background scaled by 0.6, hue kept
};

void DrawToolpathInfo(QPainter& painter, CorvaneTaskPanel& panel, uiCorvaneInfoTaskPanelPaintManager& manager);
// The height the block needs at the panel's bottom (pixels); 0 when it draws nothing.
int ToolpathInfoRoom(CorvaneTaskPanel& panel, uiCorvaneInfoTaskPanelPaintManager& manager);
// The drawing step alone: every line at its place (tests draw into an image).
void DrawToolpathInfoLines(QPainter& painter, const std::vector<mcToolpathInfoLine>& lines,
                           const uiToolpathInfoPlace& place);
// The value column's offset from the label x for the painter's font.
int ToolpathInfoValueOffset(const QPainter& painter);
