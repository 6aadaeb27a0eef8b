#pragma once
// The About box, and the labels and buttons that carry a font of their own (bold
// captions on the About box and many forms).
//
//     CAboutDlg about;  about.exec();     // ShowAboutBox()
//
// The credits list the contributors in a random order (seeded from the clock
// unless a seed is given), then "Thanks All!", and the team with Shift held as the
// box opens. User-interface thread only.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <optional>

class QPlainTextEdit;

// Font flags: set 1 bold, 2 italic, 4 underline, 8 strike-out; clear 1 normal
// weight, 2 not italic, 4 not underlined, 8 not struck out; a height in points
// (0 keeps the font's). The font is applied when the control is made and on
// ApplyFont.
template <class Base>
class CFontCtrl : public Base {
public:
    explicit CFontCtrl(QWidget* parent = nullptr, unsigned char setFlags = 0, unsigned char clearFlags = 0,
                       int height = 0)
        : Base(parent), setFlags_(setFlags), clearFlags_(clearFlags), height_(height) {
        ApplyFont(false);
    }
    void SetFlags(unsigned char setFlags, unsigned char clearFlags, int height) {
        setFlags_ = setFlags;
        clearFlags_ = clearFlags;
        height_ = height;
    }
    void ApplyFont(bool redraw) {
        if (setFlags_ == 0 && clearFlags_ == 0 && height_ == 0) return;
        QFont f = this->font();
        if (setFlags_ & 1) f.setWeight(QFont::Bold);
        if (setFlags_ & 2) f.setItalic(true);
        if (setFlags_ & 4) f.setUnderline(true);
        if (setFlags_ & 8) f.setStrikeOut(true);
        if (clearFlags_ & 1) f.setWeight(QFont::Normal);
        if (clearFlags_ & 2) f.setItalic(false);
        if (clearFlags_ & 4) f.setUnderline(false);
        if (clearFlags_ & 8) f.setStrikeOut(false);
        if (height_ != 0) f.setPointSize(height_);
        this->setFont(f);
        if (redraw) this->update();
    }

private:
    unsigned char setFlags_, clearFlags_;
    int height_;
};

template <class Base>
class CBoldCtrl : public CFontCtrl<Base> {
public:
    explicit CBoldCtrl(QWidget* parent = nullptr) : CFontCtrl<Base>(parent, 1, 0, 0) {}
};

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // `seed` fixes the credits' order (tests); none: the clock.
    explicit CAboutDlg(QWidget* parent = nullptr, std::optional<unsigned> seed = std::nullopt);
    QString VersionText() const;
    QString Credits() const;

private:
    QLabel* version_ = nullptr;
    QPlainTextEdit* credits_ = nullptr;
};

// The About command: the box, modal.
void ShowAboutBox();
