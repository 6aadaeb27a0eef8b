#pragma once
// Numbers scripts hand to the program where a NaN or an infinity would poison a
// drawing, a record or the settings: such a number is a script error (the bound
// function throws, the binding layer reports it with this text).
//
//     .Method("LineTo", [](vdContour& c, double x, double y) { luaRequireFinite({x, y}); ... })
#include <cmath>
#include <initializer_list>
#include <stdexcept>

inline void luaRequireFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) throw std::runtime_error("a number that is not finite (NaN or an infinity)");
}
