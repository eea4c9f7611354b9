#pragma once
// Homogeneous frame of the host math library: a rotation and a translation.
// As an array it is 12 doubles, 3 x 4 row-major, the translation in the last
// column (a[0..3] first row, a[4..7] second, a[8..11] third). Plain value on
// the stack; nothing here allocates.
#include "MLOriMatrix.h"
#include "MLQuaternion.h"

class ml_CFrame {
public:
    // The identity frame.
    ml_CFrame() {}
    // From 12 doubles in the 3 x 4 row-major layout.
    explicit ml_CFrame(const double* values) { fromArray(values); }
    explicit ml_CFrame(const double (*values)[4]) { fromArray(&values[0][0]); }
    ml_CFrame(const ml_CEulerZYX& euler, const ml_CVector3& position) : m_rot(euler), m_pos(position) {}
    ml_CFrame(const ml_COriMatrix& rotation, const ml_CVector3& position) : m_rot(rotation), m_pos(position) {}

    ml_CFrame(const ml_CFrame&) = default;
    ml_CFrame& operator=(const ml_CFrame&) = default;

    // Multiplies on the right: this := this · other. A pure rotation on the
    // right leaves the position unchanged.
    ml_CFrame& operator*=(const ml_CFrame& other) {
        const ml_CVector3 p = m_rot * other.m_pos;
        m_pos = ml_CVector3(m_pos[0] + p[0], m_pos[1] + p[1], m_pos[2] + p[2]);
        m_rot = m_rot * other.m_rot;
        return *this;
    }
    ml_CFrame operator*(const ml_CFrame& other) const {
        ml_CFrame f(*this);
        f *= other;
        return f;
    }

    // this := [Rᵀ, −Rᵀ·p], the inverse of a rigid frame.
    ml_CFrame& invertThis() {
        m_rot = m_rot.transposed();
        const ml_CVector3 p = m_rot * m_pos;
        m_pos = ml_CVector3(-p[0], -p[1], -p[2]);
        return *this;
    }

    // Writes the 12 doubles of the 3 x 4 row-major layout.
    void toDoubleArray(double* values) const {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) values[4 * r + c] = m_rot(r, c);
            values[4 * r + 3] = m_pos[r];
        }
    }
    void toDoubleArray(double (*values)[4]) const { toDoubleArray(&values[0][0]); }

    double x() const { return m_pos[0]; }
    double y() const { return m_pos[1]; }
    double z() const { return m_pos[2]; }
    const ml_COriMatrix& getOriMatrix() const { return m_rot; }
    const ml_CVector3& getPosition() const { return m_pos; }

private:
    void fromArray(const double* values) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m_rot(r, c) = values[4 * r + c];
            m_pos[r] = values[4 * r + 3];
        }
    }

    ml_COriMatrix m_rot;
    ml_CVector3 m_pos;
};
