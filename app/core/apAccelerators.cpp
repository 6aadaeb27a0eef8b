/*
 * Holds one constant table pairing key and modifier combinations with command ids, and hands it
 * out as a pointer and a length; the table lives as long as the program, so callers may keep the
 * pointer and never free it.
 */
#include "apAccelerators.h"

namespace {

// Key 122 (F11) gives kUndo with Ctrl and kDrawingToolbox without it, so a record's ctrl flag has
// to match exactly.
enum : int {
    kUndo = 57643, kRedo = 57644, kNextPane = 57651, kPreviousPane = 57652, k2dView = 32918, k3dView = 32917,
    kSnapSettings = 33151, kF6Command = 33047, kF8Command = 33189, kF9Command = 32938, kDrawingToolbox = 32974,
    kToolpathsPane = 32915, kLayerManagement = 33259,
};

// Ctrl+F11 and Ctrl+F10 stand beside Ctrl+Z and Ctrl+Y, and the keypad separator
// beside Ctrl+L, for keyboards laid out otherwise.
constexpr apAccelerator kTable[] = {
    {90, true, false, kUndo},           {122, true, false, kUndo},
    {89, true, false, kRedo},           {121, true, false, kRedo},
    {34, false, false, kNextPane},      {34, true, false, kNextPane},
    {34, true, true, kNextPane},        {33, false, false, kPreviousPane},
    {33, true, false, kPreviousPane},   {33, true, true, kPreviousPane},
    {113, false, false, k2dView},       {114, false, false, k3dView},
    {115, false, false, kSnapSettings}, {117, false, false, kF6Command},
    {117, false, true, kF6Command},     {119, false, false, kF8Command},
    {120, false, false, kF9Command},    {122, false, false, kDrawingToolbox},
    {123, false, false, kToolpathsPane}, {76, true, false, kLayerManagement},
    {108, true, false, kLayerManagement},
};

}  // namespace

// Writes through count unconditionally, so it must not be null.
const apAccelerator* apGlobalAccelerators(std::size_t* count) {
    *count = sizeof kTable / sizeof kTable[0];
    return kTable;
}
