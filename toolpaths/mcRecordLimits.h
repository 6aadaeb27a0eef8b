#pragma once
// What a settings record accepts as a number, whether it comes from a file, a
// parameter list, the profile or a script: finite, and not of a size no job can
// mean. A value outside these is refused where it is read or set (each record's
// own failure convention), so that it never shapes a toolpath.
//
//     if (!IsRecordLength(v, IsAppInMM())) return false;   // a length in job units
//     if (!IsRecordNumber(angle)) return false;             // angles, ratios
//     if (!ListValuesUsable(list, factor, IsAppInMM(), {"_xxDepth"}, {"_xxAngle"})) return false;
#include <cmath>
#include <initializer_list>

#include "utParameterList.h"

// A kilometre: no router table comes near it, while every real part, offset or
// lead does. Beyond it a length is a damaged file or a slip of the keyboard.
inline constexpr double kMaxRecordLengthMM = 1e6;
// Angles (degrees), ratios and other values without units: as absurd beyond this.
inline constexpr double kMaxRecordMagnitude = 1e6;

// The length limit in the units `inMM` names.
inline double MaxRecordLength(bool inMM) { return inMM ? kMaxRecordLengthMM : kMaxRecordLengthMM / 25.4; }

// Finite and at most the length limit either way (negative lengths are the
// records' own business: some mean "off", some are depths).
inline bool IsRecordLength(double v, bool inMM) { return std::isfinite(v) && std::fabs(v) <= MaxRecordLength(inMM); }

inline bool IsRecordNumber(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxRecordMagnitude; }

// Whether a settings record may take its doubles from `list`: each of `lengths`
// the list holds as a double, times `factor` (stored units into the job's), is a
// usable length in the job's units `jobInMM`; each of `numbers` a usable number.
// Records look before they read, so that a refused list changes nothing.
inline bool ListValuesUsable(utParameterList& list, double factor, bool jobInMM,
                             std::initializer_list<const char*> lengths,
                             std::initializer_list<const char*> numbers = {}) {
    for (const char* key : lengths)
        if (list.ParameterExists(key, UTP_DOUBLE) && !IsRecordLength(list.GetDouble(key, 0.0) * factor, jobInMM))
            return false;
    for (const char* key : numbers)
        if (list.ParameterExists(key, UTP_DOUBLE) && !IsRecordNumber(list.GetDouble(key, 0.0))) return false;
    return true;
}
