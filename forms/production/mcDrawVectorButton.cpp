/*
 * Turns an outline into points once, when it is handed over, and lays those points out again at
 * each paint. The Show methods replace the stored points and ask for a repaint, and paintEvent
 * draws them over the ordinary button face.
 */
#include "mcDrawVectorButton.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "mcToolDatabaseModel.h"
#include "vdBulgePolyline.h"
#include "vdContour.h"

mcDrawVectorButton::mcDrawVectorButton(QWidget* parent) : QPushButton(parent) {}

void mcDrawVectorButton::ShowProfile(const vdBulgePolyline* profile) {
    points_.clear();
    if (profile) profile->Polygonize(points_, McProfileTolerance());
    update();
}

void mcDrawVectorButton::ShowContour(const vdContour* contour) {
    points_.clear();
    if (contour) contour->Polygonize(points_, McProfileTolerance());
    update();
}

void mcDrawVectorButton::ShowPoints(const std::vector<gePoint2>& points) {
    points_ = points;
    update();
}

void mcDrawVectorButton::ClearProfile() {
    points_.clear();
    update();
}

void mcDrawVectorButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    // Fitted to the present width and height here, so a resized button needs no new points.
    const auto lines = McProfilePixels(points_, width(), height(), Mirror, CentreVertically);
    if (lines.empty()) return;
    QPainter p(this);
    // Pixel y grows downwards, so an offset of 1 moves the lines one pixel right and one up.
    auto draw = [&](const QColor& colour, int offset) {
        p.setPen(QPen(colour, 1));
        for (const auto& line : lines)
            for (std::size_t i = 1; i < line.size(); ++i)
                p.drawLine(line[i - 1].first + offset, line[i - 1].second - offset, line[i].first + offset,
                           line[i].second - offset);
    };
    // The shadow goes first so that the outline covers it where they cross.
    if (Shadow) draw(ShadowColour, 1);
    draw(LineColour, 0);
}
