#pragma once
// The part of the host math library every module source file builds at load:
// the vector base, the 3-vector, the quaternion and the file-static constant
// IdentityQuaternion (1, 0, 0, 0).
template <int N>
class ml_CVectorBase {
public:
    ml_CVectorBase() {
        for (int i = 0; i < N; ++i) m_v[i] = 0.0;
    }
    ~ml_CVectorBase() {}
    double& operator[](int i) { return m_v[i]; }
    double operator[](int i) const { return m_v[i]; }

protected:
    double m_v[N];
};

class ml_CVector3 : public ml_CVectorBase<3> {
public:
    ml_CVector3() {}
    ml_CVector3(double x, double y, double z) {
        m_v[0] = x;
        m_v[1] = y;
        m_v[2] = z;
    }
};

// Scalar part and vector part.
class ml_CQuaternion {
public:
    ml_CQuaternion(double s, double x, double y, double z) : m_s(s), m_v(x, y, z) {}
    double getScalar() const { return m_s; }
    const ml_CVector3& getVector() const { return m_v; }

private:
    double m_s;
    ml_CVector3 m_v;
};

// One per source file that includes this header, as the host header defines it.
static const ml_CQuaternion IdentityQuaternion(1.0, 0.0, 0.0, 0.0);
