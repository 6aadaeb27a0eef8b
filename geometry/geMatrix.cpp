#include "geMatrix.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "utMessageBox.h"

namespace {

// Gauss-Jordan elimination with partial pivoting on a copy a, turning r (the
// identity) into the inverse. A later row takes the pivot only when its element
// is strictly larger, so on a tie the upper row stays. Only an exact zero pivot
// counts as singular: a nearly singular matrix inverts, with huge elements.
template <int N>
bool GaussJordan(double (&a)[N][N], double (&r)[N][N]) {
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) r[i][j] = i == j ? 1.0 : 0.0;

    for (int k = 0; k < N; ++k) {
        int pivotRow = k;
        for (int i = k + 1; i < N; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivotRow][k])) pivotRow = i;
        if (pivotRow != k) {
            std::swap(a[pivotRow], a[k]);
            std::swap(r[pivotRow], r[k]);
        }
        if (a[k][k] == 0.0) return false;

        const double inv = 1.0 / a[k][k];
        for (int j = 0; j < N; ++j) {
            a[k][j] *= inv;
            r[k][j] *= inv;
        }
        for (int i = 0; i < N; ++i) {
            if (i == k) continue;
            const double f = a[i][k];
            for (int j = 0; j < N; ++j) {
                a[i][j] -= f * a[k][j];
                r[i][j] -= f * r[k][j];
            }
        }
    }
    return true;
}

// Callers (the undo of a transform, picking through the viewing matrices) get
// false and an untouched result; the user is told here, once, since none of
// them has anything better to say.
void ReportSingular() { ShowMessageBox("Geometry Error"); }

}  // namespace

bool geMatrix3::Inverse(geMatrix3& result) const {
    double a[3][3], r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = m_rows[i][j];
    if (!GaussJordan(a, r)) {
        ReportSingular();
        return false;
    }
    for (int i = 0; i < 3; ++i) result[i].Set(r[i][0], r[i][1], r[i][2]);
    return true;
}

geMatrix3 RotationMatrix2D(const gePoint2& centre, double angleDegrees) {
    const double a = angleDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    return {{c, -s, centre.x * (1.0 - c) + centre.y * s},
            {s, c, centre.y * (1.0 - c) - centre.x * s},
            {0.0, 0.0, 1.0}};
}

geMatrix4::geMatrix4(const double (&values)[16], bool columnOrder) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_rows[i][j] = columnOrder ? values[4 * j + i] : values[4 * i + j];
}

geMatrix4::geMatrix4(const float (&values)[16], bool columnOrder) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m_rows[i][j] = columnOrder ? values[4 * j + i] : values[4 * i + j];
}

void geMatrix4::TransposeInto(double (&out)[16]) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * j + i] = m_rows[i][j];
}

bool geMatrix4::Inverse(geMatrix4& result) const {
    double a[4][4], r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m_rows[i][j];
    if (!GaussJordan(a, r)) {
        ReportSingular();
        return false;
    }
    for (int i = 0; i < 4; ++i) result[i].Set(r[i][0], r[i][1], r[i][2], r[i][3]);
    return true;
}
