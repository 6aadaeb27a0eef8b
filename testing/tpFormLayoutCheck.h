#pragma once
// What a person would see as a broken layout in a form placed by coordinates:
// two visible controls over each other, a control across a group box's edge,
// a label or button too narrow for its text, or a word-wrapped label too low
// for its lines. Qt widget tests only.
//
//     EXPECT_EQ(tpFormLayoutCheck::Faults(*form, {{"picture 12", pictureRect}}), std::vector<std::string>{});
//
// Only the parent's direct children are compared (a tab page is checked on its
// own); hidden controls are skipped, since forms stack alternatives in one place.
// A row of buttons that a toolbox keeps in sight (uiFormButtonRow.h) is judged
// at the place the form gave it, without the strip it stands on meanwhile.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include "uiFormButtonRow.h"

#include <string>
#include <vector>

namespace tpFormLayoutCheck {

inline std::string Name(const QWidget* w) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
    return (w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + QStringLiteral(" \"") + text +
            QStringLiteral("\""))
        .toStdString();
}

// The width the control's text needs, or 0 when it has none to fit.
inline int NeededWidth(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull()) return 0;
        return label->sizeHint().width();
    }
    if (auto* push = qobject_cast<const QPushButton*>(w)) {
        if (push->text().isEmpty()) return 0;
        // The style's own minimum button width is no clipping: measure text and margins.
        QString text = push->text();
        text.remove(QLatin1Char('&'));
        const QStyle* style = push->style();
        return push->fontMetrics().horizontalAdvance(text) + 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text().isEmpty() ? 0 : button->sizeHint().width();
    return 0;
}

// The height a word-wrapped label's lines need at its width, or 0 for any other control.
inline int NeededHeight(const QWidget* w) {
    auto* label = qobject_cast<const QLabel*>(w);
    if (!label || !label->wordWrap() || label->text().isEmpty()) return 0;
    return label->heightForWidth(label->width());
}

// `drawn`: what the parent paints itself (a picture), by name and rectangle; it
// may lie inside a group box but over no control.
struct Drawn {
    std::string name;
    QRect rect;
};

// Where the form put `w`: a widget of a row kept in sight stands elsewhere meanwhile.
inline QRect PlacedGeometry(const QWidget* w) {
    const QVariant own = w->property(uiFormButtonRow::kOwnPlaceProperty);
    return own.isValid() ? QRect(own.toPoint(), w->size()) : w->geometry();
}
// The strip such a row stands on: no control of the form's.
inline bool IsButtonRowStrip(const QWidget* w) { return w->objectName() == QLatin1String(uiFormButtonRow::kStripName); }

inline std::vector<std::string> Faults(const QWidget& parent, const std::vector<Drawn>& drawn = {}) {
    std::vector<const QWidget*> shown;
    for (QObject* child : parent.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisibleTo(&parent) && !IsButtonRowStrip(w)) shown.push_back(w);
    }
    std::vector<std::string> faults;
    for (size_t i = 0; i < shown.size(); ++i) {
        const QWidget* a = shown[i];
        const QRect ra = PlacedGeometry(a);
        if (const int need = NeededWidth(a); need > a->width())
            faults.push_back(Name(a) + " needs " + std::to_string(need) + " px, has " + std::to_string(a->width()));
        if (const int need = NeededHeight(a); need > a->height())
            faults.push_back(Name(a) + " needs " + std::to_string(need) + " px high, has " + std::to_string(a->height()));
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget* b = shown[j];
            const QRect rb = PlacedGeometry(b);
            if (!ra.intersects(rb)) continue;
            const bool boxA = qobject_cast<const QGroupBox*>(a) != nullptr;
            const bool boxB = qobject_cast<const QGroupBox*>(b) != nullptr;
            // A control inside a group box is its content; one across its edge is not.
            if (boxA && !boxB && ra.contains(rb)) continue;
            if (boxB && !boxA && rb.contains(ra)) continue;
            faults.push_back(Name(a) + " overlaps " + Name(b));
        }
        for (const Drawn& d : drawn)
            if (d.rect.intersects(ra) && !(qobject_cast<const QGroupBox*>(a) && ra.contains(d.rect)))
                faults.push_back(d.name + " overlaps " + Name(a));
    }
    return faults;
}

}  // namespace tpFormLayoutCheck
