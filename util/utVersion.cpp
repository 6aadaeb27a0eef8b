/*
 * Hands out compile-time constants; with the one-space suffix, the header's format gives 6.503 and
 * two trailing spaces.
 */
#include "utVersion.h"

namespace {

constexpr int kMajor = 6;
constexpr int kMinor = 503;
constexpr const char* kBuildDate = "Nov 14 2011";

}  // namespace

int GetVersionMajor() { return kMajor; }
int GetVersionMinor() { return kMinor; }
std::string GetVersionSuffix() { return " "; }
const char* GetBuildDate() { return kBuildDate; }
