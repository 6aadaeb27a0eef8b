#include "utMessageBox.h"
int ShowMessageBox(const std::string&, unsigned, const char*) { return utIDOK; }
