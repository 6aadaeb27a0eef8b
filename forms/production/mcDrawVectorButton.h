#pragma once
// A button that shows a tool profile's outline scaled to fit: the tool database
// dialog's form-tool picture (control 1203). The points are the flattened outline
// (x from the tool's axis, y up); McProfilePixels (mcToolDatabaseModel.h) lays it
// out, so the picture's geometry is the same in tests without a display.
//
//     button->ShowPoints(model.ProfilePoints());   // repaints
//
// User-interface thread only.
#include <QColor>
#include <QPushButton>

#include <vector>

#include "gePoint.h"

class vdBulgePolyline;
class vdContour;

class mcDrawVectorButton : public QPushButton {
    Q_OBJECT
public:
    explicit mcDrawVectorButton(QWidget* parent = nullptr);

    // Flattened with the profile picture's tolerance; null clears.
    void ShowProfile(const vdBulgePolyline* profile);
    void ShowContour(const vdContour* contour);
    void ShowPoints(const std::vector<gePoint2>& points);
    void ClearProfile();
    const std::vector<gePoint2>& Points() const { return points_; }

    bool Mirror = true;
    bool CentreVertically = true;
    bool Shadow = false;
    QColor LineColour = QColor(0x14, 0x14, 0x14);
    QColor ShadowColour = QColor(0x96, 0x96, 0x96);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<gePoint2> points_;
};
