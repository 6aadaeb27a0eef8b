/*
 * Overloads that GoogleTest finds by argument-dependent lookup when an assertion fails, so they
 * must be visible wherever these types are compared. Numbers use the stream's own precision, by
 * default six significant digits, so values differing by 1e-9 can print alike.
 */
#pragma once
// Readable GoogleTest output for the geometric value types (instead of byte dumps).
#include <ostream>

#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"

inline void PrintTo(const gePoint2& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const geVector2& v, std::ostream* os) { *os << "<" << v.x << ", " << v.y << ">"; }
inline void PrintTo(const gePoint3& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}
inline void PrintTo(const geVector3& v, std::ostream* os) {
    *os << "<" << v.x << ", " << v.y << ", " << v.z << ">";
}
inline void PrintTo(const geBox2& b, std::ostream* os) {
    *os << "[" << b.MinX << ", " << b.MinY << " .. " << b.MaxX << ", " << b.MaxY << "]";
}
inline void PrintTo(const geBox3& b, std::ostream* os) {
    *os << "[" << b.MinX << ", " << b.MinY << ", " << b.MinZ << " .. " << b.MaxX << ", " << b.MaxY << ", "
        << b.MaxZ << "]";
}
// Rows are points, printed without a separator: the identity gives (1, 0, 0)(0, 1, 0)(0, 0, 1).
inline void PrintTo(const geMatrix3& m, std::ostream* os) {
    for (int i = 0; i < 3; ++i) PrintTo(m[i], os);
}
// Must stay above the geMatrix4 overload, which calls it for each row.
inline void PrintTo(const geVector4& v, std::ostream* os) {
    *os << "<" << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << ">";
}
inline void PrintTo(const geMatrix4& m, std::ostream* os) {
    for (int i = 0; i < 4; ++i) PrintTo(m[i], os);
}
