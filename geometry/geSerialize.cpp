/*
 * Hands coordinates to arArchive::Sync one double at a time. The order of the calls is the stored
 * layout, so changing it makes existing archives load wrongly.
 */
#include "geSerialize.h"

#include <cfloat>

#include "arArchive.h"
#include "geBox.h"
#include "geMatrix.h"
#include "gePoint.h"

void SerializePoint2(gePoint2& p, arArchive& ar) {
    ar.Sync(p.x);
    ar.Sync(p.y);
}

void SerializePoint3(gePoint3& p, arArchive& ar) {
    ar.Sync(p.x);
    ar.Sync(p.y);
    ar.Sync(p.z);
}

void SerializeBox2(geBox2& b, arArchive& ar) {
    // The corners travel as copies, so storing leaves the box untouched and loading rebuilds it
    // through Merge.
    gePoint2 lo{b.MinX, b.MinY}, hi{b.MaxX, b.MaxY};
    SerializePoint2(lo, ar);
    SerializePoint2(hi, ar);
    if (ar.IsStoring()) return;
    b.SetInvalid();
    for (const gePoint2& p : {lo, hi})
        if (p.x != DBL_MAX && p.y != DBL_MAX) b.Merge(p);
}

void SerializeMatrix3(geMatrix3& m, arArchive& ar) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ar.Sync(m[i][j]);
}

void SerializeMatrix4(geMatrix4& m, arArchive& ar) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) ar.Sync(m[i][j]);
}
