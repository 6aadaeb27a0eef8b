#pragma once
// The drawing forms join the running program here: the program calls this once at
// start-up, before the command router is installed, and the layer window, the
// layer bar and the snapping dialog install the commands and services through
// which the program reaches them.
void uiRegisterDrawingForms();
