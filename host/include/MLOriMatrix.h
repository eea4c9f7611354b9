#pragma once
// Orientation of the host math library: the rotation matrix ml_COriMatrix and
// the Euler angles ml_CEulerZYX (Z-Y-X, in degrees): R = Rz(A) · Ry(B) · Rx(C).
// Plain values on the stack; nothing here allocates.
#include <cmath>

#include "MLQuaternion.h"

class ml_CEulerZYX;

// A 3 x 3 rotation matrix, row-major.
class ml_COriMatrix {
public:
    // The identity.
    ml_COriMatrix() {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m_m[r][c] = r == c ? 1.0 : 0.0;
    }
    // Rz(A) · Ry(B) · Rx(C) of the given Euler angles.
    explicit ml_COriMatrix(const ml_CEulerZYX& euler);

    double operator()(int row, int col) const { return m_m[row][col]; }
    double& operator()(int row, int col) { return m_m[row][col]; }

    ml_COriMatrix transposed() const {
        ml_COriMatrix t;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) t.m_m[r][c] = m_m[c][r];
        return t;
    }
    ml_COriMatrix operator*(const ml_COriMatrix& o) const {
        ml_COriMatrix p;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                p.m_m[r][c] = m_m[r][0] * o.m_m[0][c] + m_m[r][1] * o.m_m[1][c] + m_m[r][2] * o.m_m[2][c];
        return p;
    }
    ml_CVector3 operator*(const ml_CVector3& v) const {
        return ml_CVector3(m_m[0][0] * v[0] + m_m[0][1] * v[1] + m_m[0][2] * v[2],
                           m_m[1][0] * v[0] + m_m[1][1] * v[1] + m_m[1][2] * v[2],
                           m_m[2][0] * v[0] + m_m[2][1] * v[1] + m_m[2][2] * v[2]);
    }

private:
    double m_m[3][3];
};

// Euler angles A (about z), B (about the new y), C (about the newest x), in
// degrees.
class ml_CEulerZYX {
public:
    static constexpr double DEG2RAD = 0.017453292519943295;
    static constexpr double RAD2DEG = 57.29577951308232;
    // Below this |cos B| the matrix counts as B = ±90°, where only A − C
    // (B = +90°) or A + C (B = −90°) is defined.
    static constexpr double SINGULAR_COS_B = 1e-10;

    ml_CEulerZYX() : m_a(0.0), m_b(0.0), m_c(0.0) {}
    ml_CEulerZYX(double a, double b, double c) : m_a(a), m_b(b), m_c(c) {}

    // The angles of a rotation matrix, B in [−90°, 90°], A and C in
    // (−180°, 180°]. At B = ±90° the matrix fixes only one combination of A
    // and C; VMCConvention chooses who carries it:
    //   true:  A := 0 and C takes the whole rotation about the vertical,
    //   false: C := 0 and A takes it.
    // Away from B = ±90° the flag changes nothing.
    ml_CEulerZYX(const ml_COriMatrix& m, bool VMCConvention) {
        const double cosB = std::hypot(m(0, 0), m(1, 0));
        if (cosB > SINGULAR_COS_B) {
            m_a = std::atan2(m(1, 0), m(0, 0)) * RAD2DEG;
            m_b = std::atan2(-m(2, 0), cosB) * RAD2DEG;
            m_c = std::atan2(m(2, 1), m(2, 2)) * RAD2DEG;
            return;
        }
        // B = +90°: m12 = −sin(C − A), m11 = cos(C − A);
        // B = −90°: m12 = −sin(C + A), m11 = cos(C + A).
        const bool up = -m(2, 0) > 0.0;
        const double d = std::atan2(-m(1, 2), m(1, 1)) * RAD2DEG;
        m_b = up ? 90.0 : -90.0;
        if (VMCConvention) {
            m_a = 0.0;
            m_c = d;
        } else {
            m_c = 0.0;
            m_a = up ? -d : d;
        }
    }

    double getA() const { return m_a; }
    double getB() const { return m_b; }
    double getC() const { return m_c; }

private:
    double m_a, m_b, m_c;
};

inline ml_COriMatrix::ml_COriMatrix(const ml_CEulerZYX& e) {
    const double a = e.getA() * ml_CEulerZYX::DEG2RAD;
    const double b = e.getB() * ml_CEulerZYX::DEG2RAD;
    const double c = e.getC() * ml_CEulerZYX::DEG2RAD;
    const double ca = std::cos(a), sa = std::sin(a);
    const double cb = std::cos(b), sb = std::sin(b);
    const double cc = std::cos(c), sc = std::sin(c);
    m_m[0][0] = ca * cb;
    m_m[0][1] = ca * sb * sc - sa * cc;
    m_m[0][2] = ca * sb * cc + sa * sc;
    m_m[1][0] = sa * cb;
    m_m[1][1] = sa * sb * sc + ca * cc;
    m_m[1][2] = sa * sb * cc - ca * sc;
    m_m[2][0] = -sb;
    m_m[2][1] = cb * sc;
    m_m[2][2] = cb * cc;
}
