#include "uiCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <optional>

namespace {
std::optional<Qt::KeyboardModifiers> presetModifiers;
}

QEvent::Type uiCommandEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void uiPostCommand(QObject* target, int command) {
    if (target) QCoreApplication::postEvent(target, new uiCommandEvent(command));
}

Qt::KeyboardModifiers uiKeyboardModifiers() {
    return presetModifiers ? *presetModifiers : QGuiApplication::queryKeyboardModifiers();
}

void uiSetKeyboardModifiers(Qt::KeyboardModifiers modifiers) { presetModifiers = modifiers; }
void uiClearKeyboardModifiers() { presetModifiers.reset(); }
