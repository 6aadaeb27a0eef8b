#include "mcProgramHandOver.h"

bool mcSendToMachineProgram(const std::string&, const std::string&, const std::string&, const mcWriteOutput&,
                            bool& turnDeviceOutputOff) {
    turnDeviceOutputOff = false;
    return false;
}
bool mcOutputToFileViaProgram(const std::string&, const std::string&, const std::string&, const mcWriteOutput&, int) {
    return false;
}
bool mcRunScriptAfter(const std::string&, const std::string&) { return false; }
bool mcResolveDefinitionFile(const std::string&, const std::string&, std::string&) { return false; }
bool mcReadCommandFile(const std::string&, const char*, mcCommandFile&) { return false; }
std::vector<std::string> mcSplitArguments(const std::string&) { return {}; }
std::string mcSubstituteArgument(const std::string& a, const std::string&, const std::string&, const std::string&) {
    return a;
}
bool mcConfirmDefinitionProgram(const std::string&, const std::string&, const std::string&) { return false; }
