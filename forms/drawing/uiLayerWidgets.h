#pragma once
// Pieces shared by the layer window and the layer bar: the colour button over
// the desktop's colour dialog, the layer state icons, and where a layer command
// finds its document and hands the keyboard focus back to the design view.
//
// Colours are the layers' own values: red in the low byte, green in the next,
// blue in the third; a high byte is ignored when painted.
// User-interface thread only.
#include <QIcon>
#include <QPushButton>

#include <cstdint>
#include <functional>

class CorvaneCadDoc;
class QAbstractButton;
class QLabel;
class vcCadLayerManager;

// A button showing a colour; a click opens the colour dialog, and a colour
// chosen there (the picker's notification 10028) is emitted by colourChosen.
class uiColourButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kColourChosen = 10028;
    explicit uiColourButton(QWidget* parent = nullptr);
    std::uint32_t Colour() const { return colour_; }
    // Shows the colour (current and default); emits nothing.
    void SetColour(std::uint32_t colour);
    // What a choice in the dialog does: shows it and emits colourChosen.
    void Choose(std::uint32_t colour);

signals:
    void colourChosen(std::uint32_t colour);

private:
    void Pick();
    std::uint32_t colour_ = 0;
};

// 16 × 16 icons: the layer window's row images 1..4 (visible, hidden, visible
// locked, hidden locked), the art set's pictures 414, 415, 418 and 419 when
// shipped, else drawn.
QIcon LayerRowIcon(int rowImage);
// The layer bar's entry: visible (414) or hidden (415), with the lock overlay
// (417) drawn over it; drawn here when the art set lacks them.
QIcon LayerEntryIcon(bool visible, bool locked);
// The art set's picture `id` at the layer controls' 16 pixels on a button or
// check box; with `replaceText` the picture stands for the caption (kept as the
// tooltip). Without the picture the button keeps its caption alone.
void SetLayerButtonPicture(QAbstractButton* button, int id, bool replaceText);

// The open design document when it owns these layers; null otherwise.
CorvaneCadDoc* LayerDocument(const vcCadLayerManager* layers);

// Gives the keyboard focus to the 2D design view: the design view installs it;
// empty by default.
std::function<void()>& DesignViewFocusHook();
void FocusDesignView();

// A caption label with its id, in bold.
QLabel* uiBoldLabel(const QString& text, int id, QWidget* parent);

template <class W>
W* uiNamed(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}
