/*
 * Keeps one current host for its callers, with a do-nothing object standing in.
 */
#include "uiJobSetupHost.h"

namespace {
uiJobSetupHost gHeadless;
uiJobSetupHost* gHost = nullptr;
}  // namespace

void uiSetJobSetupHost(uiJobSetupHost* host) { gHost = host; }

uiJobSetupHost& uiGetJobSetupHost() { return gHost ? *gHost : gHeadless; }
