#include "utMainWndPlacement.h"

#include "utAppShell.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace {

apRect ToApRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const apRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Lives as a child of the window it keeps, so it goes with it. It writes the
// placement whenever the window is hidden (an accepted close hides it first,
// while the profile is surely still there) and once more as the window is
// destroyed; both write what the window holds at that moment.
class PlacementKeeper final : public QObject {
public:
    PlacementKeeper(QMainWindow& window, std::string section, std::string entry)
        : QObject(&window), window_(window), section_(std::move(section)), entry_(std::move(entry)) {
        setObjectName(kName);
        window.installEventFilter(this);
    }
    ~PlacementKeeper() override {
        if (saveAtEnd_) Save();  // runs while the window's QWidget part still stands
    }
    static constexpr const char* kName = "uiMainWndPlacement";

    // A second keeper for the same window replaces the first, which then writes nothing.
    static void Replace(QMainWindow& window) {
        for (QObject* child : window.findChildren<QObject*>(kName, Qt::FindDirectChildrenOnly)) {
            auto* old = dynamic_cast<PlacementKeeper*>(child);
            if (!old) continue;
            window.removeEventFilter(old);
            old->saveAtEnd_ = false;
            delete old;
        }
    }

    void RestoreAndShow(int showCommand) {
        restored_ = true;
        const apPlacementDecision d = DecideWindowPlacement(Stored(), showCommand);
        if (d.placement) window_.setGeometry(ToQRect(Fitted(d.placement->normal)));
        Show(d.showCommand);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            if (event->type() == QEvent::Show && !restored_) RestoreWithoutShowing();
            else if (event->type() == QEvent::Hide && saveAtEnd_) Save();
        }
        return false;
    }

private:
    std::string Stored() const { return GetProfileString(section_, entry_, std::string()); }

    static apRect Fitted(const apRect& normal) {
        const std::vector<apRect> screens = uiScreenRects();
        if (screens.empty()) return normal;  // nothing to measure against
        return FitOntoScreens(normal, screens, uiPrimaryScreenRect());
    }

    // A window shown by someone else: the stored place, without a show of our own.
    void RestoreWithoutShowing() {
        restored_ = true;
        const apPlacementDecision d = DecideWindowPlacement(Stored(), apSW_SHOW);
        if (!d.placement) return;
        window_.setGeometry(ToQRect(Fitted(d.placement->normal)));
        if (d.showCommand == apSW_SHOWMAXIMIZED) window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
    }

    void Show(int showCommand) {
        switch (showCommand) {
            case apSW_SHOWMAXIMIZED: window_.showMaximized(); break;
            case apSW_SHOWNORMAL: window_.showNormal(); break;
            default: window_.show(); break;
        }
    }

    void Save() { WriteProfileString(section_, entry_, FormatWindowPlacement(uiCurrentPlacement(window_))); }

    QMainWindow& window_;
    std::string section_;
    std::string entry_;
    bool restored_ = false;
    bool saveAtEnd_ = true;
};

}  // namespace

void uiCentreOnWindow(QWidget& window, const QWidget* owner) {
    if (!owner || !owner->isVisible()) return;
    if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
    // Not shown yet, the window has no frame: take the owner's frame as its own.
    QRect placed(QPoint(), window.size() + owner->frameGeometry().size() - owner->size());
    placed.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() - placed.width() + 1)));
        placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() - placed.height() + 1)));
    }
    window.move(placed.topLeft());
}

std::vector<apRect> uiScreenRects() {
    std::vector<apRect> rects;
    for (const QScreen* s : QGuiApplication::screens()) rects.push_back(ToApRect(s->geometry()));
    return rects;
}

apRect uiPrimaryScreenRect() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? ToApRect(s->geometry()) : apRect{};
}

apWindowPlacement uiCurrentPlacement(const QWidget& window) {
    // A window that was never shown has no normal geometry yet: its geometry is it.
    QRect normal = window.normalGeometry();
    if (normal.isEmpty()) normal = window.geometry();
    return CurrentWindowPlacement(ToApRect(normal), window.isMaximized(), window.isMinimized());
}

void CreateMainWindowPlacement(QMainWindow& window, int showCommand, const std::string& section,
                               const std::string& entry) {
    PlacementKeeper::Replace(window);
    auto* keeper = new PlacementKeeper(window, section, entry);
    if (showCommand != -1) keeper->RestoreAndShow(showCommand);
}
