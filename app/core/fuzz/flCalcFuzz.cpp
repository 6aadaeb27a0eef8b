// Any text typed into a numeric field: the calculator answers or refuses, never
// crashes or hangs. Message boxes go to the headless shell, which answers Yes.
#include "flCalc.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const CFL_Calc calc;
    calc.Evaluate(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
