#pragma once
// The production forms join the running program here: the program calls this once
// at start-up, before its first start-up step, and each form installs the hooks
// and services through which the commands reach it.
void uiRegisterProductionForms();
