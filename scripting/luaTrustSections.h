#pragma once
// The profile sections that keep the user's own agreements: to run a gadget
// file (luaGadgetRun.h) and to start a post-processor definition's outside
// program (mcProgramHandOver.h). Only the program's own questions write them; a
// script never does (Registry refuses), whatever it was allowed to run.
#include <string_view>

inline constexpr const char* kGadgetTrustSection = "GadgetTrust";
inline constexpr const char* kProgramTrustSection = "PostProcessorPrograms";
inline constexpr const char* kTrustSections[] = {kGadgetTrustSection, kProgramTrustSection};

// True when `section` names one of them as a profile may find it: case ignored,
// and spaces and control characters at either end (and anything from a zero
// byte on) left out.
bool IsTrustSection(std::string_view section);
