/*
 * Carries commands to windows as posted events, answers which modifier keys are held, and supplies
 * command pictures. A preset, once given, replaces the keyboard's answer until it is cleared.
 */
#include "uiCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include "apResourceCatalogue.h"
#include "rsStringTable.h"
#include "uiPictureFiles.h"
#include "utTaskPanelDlg.h"

#include <optional>

namespace {
// Optional, so that a preset of no modifiers differs from no preset at all.
std::optional<Qt::KeyboardModifiers> presetModifiers;
}

QEvent::Type uiCommandEvent::EventType() {
    // Registered once on first use; later calls must return the same number or receivers would not
    // recognise the event.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void uiPostCommand(QObject* target, int command) {
    // The event queue takes ownership of the event and deletes it after delivery.
    if (target) QCoreApplication::postEvent(target, new uiCommandEvent(command));
}

Qt::KeyboardModifiers uiKeyboardModifiers() {
    return presetModifiers ? *presetModifiers : QGuiApplication::queryKeyboardModifiers();
}

void uiSetKeyboardModifiers(Qt::KeyboardModifiers modifiers) { presetModifiers = modifiers; }
void uiClearKeyboardModifiers() { presetModifiers.reset(); }

QPixmap uiCommandPicture(int command, int size) {
    const apCommandInfo* info = apFindCommand(command);
    QPixmap picture = uiRenderDataSvg(rsGetDataFolder(), "icons/" + std::to_string(command), size);
    if (!picture.isNull()) return picture;
    picture = uiLoadPicture(info ? info->picture : command, size);
    if (!picture.isNull()) return picture;
    QString caption = info ? QString::fromUtf8(info->caption).remove('&') : QString();
    const QString initial = caption.isEmpty() ? QStringLiteral("?") : caption.left(1).toUpper();
    QPixmap tile(size, size);
    tile.fill(QColor(90, 110, 150));
    QPainter p(&tile);
    p.setPen(Qt::white);
    QFont f = p.font();
    // Two thirds of the tile in whole pixels: size 20 gives 40 / 3 = 13.
    f.setPixelSize(size * 2 / 3);
    f.setBold(true);
    p.setFont(f);
    p.drawText(tile.rect(), Qt::AlignCenter, initial);
    return tile;
}
