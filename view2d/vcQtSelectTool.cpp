/*
 * Registers the selection tool and installs a hook that maps virtual-key codes to Qt modifier
 * tests.
 */
#include "vcQtSelectTool.h"

#include "uiCommand.h"
#include "vcSelectTool.h"

void uiRegisterSelectTools() {
    vcRegisterSelectTool();
    vcSetKeyStateHook([](unsigned key) {
        const Qt::KeyboardModifiers held = uiKeyboardModifiers();
        switch (key) {
            case 0x10: return held.testFlag(Qt::ShiftModifier);
            case 0x11: return held.testFlag(Qt::ControlModifier);
            case 0x12: return held.testFlag(Qt::AltModifier);
            // Any key but Shift, Ctrl or Alt reads as up, even while held.
            default: return false;
        }
    });
}
