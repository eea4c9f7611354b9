// Root functions of the minimum-time shapes and the phase-synchronization
// predicates.
//
// Each shape is written once as a sequence of phases, templated on the
// number type: with double it yields the residual and the execution time,
// with Jet (value and first and second derivative in x, propagated exactly by
// the chain rule) the analytic derivatives. The remaining phase durations
// follow from the velocity balance of the shape, computed from the state
// reached so far.
#include "TrajGenStep1Roots.h"

#include <cmath>

#include "TrajGenStep1Moves.h"
#include "TrajGenUtilities.h"

namespace TrajGenMath {

namespace {

// Value with its first and second derivative in the shape variable.
struct Jet {
    double f, d, dd;
};
inline Jet MakeJet(const double& f) { return Jet{f, 0.0, 0.0}; }
inline Jet operator+(const Jet& x, const Jet& y) { return Jet{x.f + y.f, x.d + y.d, x.dd + y.dd}; }
inline Jet operator-(const Jet& x, const Jet& y) { return Jet{x.f - y.f, x.d - y.d, x.dd - y.dd}; }
inline Jet operator-(const Jet& x) { return Jet{-x.f, -x.d, -x.dd}; }
inline Jet operator*(const Jet& x, const Jet& y) {
    return Jet{x.f * y.f, x.d * y.f + x.f * y.d, x.dd * y.f + 2.0 * x.d * y.d + x.f * y.dd};
}
inline Jet operator*(const double& c, const Jet& x) { return Jet{c * x.f, c * x.d, c * x.dd}; }
inline Jet operator*(const Jet& x, const double& c) { return Jet{c * x.f, c * x.d, c * x.dd}; }
inline Jet operator/(const Jet& x, const double& c) { return Jet{x.f / c, x.d / c, x.dd / c}; }
inline Jet operator+(const Jet& x, const double& c) { return Jet{x.f + c, x.d, x.dd}; }
inline Jet operator-(const Jet& x, const double& c) { return Jet{x.f - c, x.d, x.dd}; }
inline Jet operator-(const double& c, const Jet& x) { return Jet{c - x.f, -x.d, -x.dd}; }

// Guarded square root: 1e-50 (a constant) for a radicand that is not positive.
inline double Root(const double& x) { return Step1GuardedSqrt(x); }
inline Jet Root(const Jet& x) {
    if (!(x.f > 0.0)) return MakeJet(1e-50);
    const double s = std::sqrt(x.f);
    const double d = x.d / (2.0 * s);
    return Jet{s, d, x.dd / (2.0 * s) - d * d / s};
}

inline double Lift(const double& x, double) { return x; }
inline Jet Lift(const double& x, Jet) { return MakeJet(x); }
inline double Variable(const double& x, double) { return x; }
inline Jet Variable(const double& x, Jet) { return Jet{x, 1.0, 0.0}; }

// A state moved by constant-jerk phases; a negative duration runs backwards.
template <class T>
struct Profile {
    T p, v, a, t;
    double J;

    Profile(const double& p0, const double& v0, const double& a0, const double& jerk)
        : p(Lift(p0, T())), v(Lift(v0, T())), a(Lift(a0, T())), t(Lift(0.0, T())), J(jerk) {}

    void Phase(const double& j, const T& d) {
        const T d2 = d * d;
        p = p + v * d + a * d2 * 0.5 + d2 * d * (j / 6.0);
        v = v + a * d + d2 * (j * 0.5);
        t = t + d;
    }
    // Ramp the acceleration to `target` with jerk j (+J or -J).
    void RampTo(const T& target, const double& j) {
        Phase(j, (target - a) / j);
        a = target;
    }
    void Hold(const T& d) { Phase(0.0, d); }
};

// PosTrapNegTrap, x = t12: +J to A, hold x, -J to -A, hold, +J to 0.
template <class T>
Profile<T> ShapePosTrapNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
                          const double& J, const double& A) {
    Profile<T> s(p, v, a, J);
    s.RampTo(Lift(A, T()), J);
    s.Hold(Variable(x, T()));
    s.RampTo(Lift(-A, T()), -J);
    s.Hold((s.v - A * A / (2.0 * J) - VT) / A);
    s.RampTo(Lift(0.0, T()), J);
    return s;
}

// PosTrapNegTri, x = apeak2: +J to A, hold, -J to x, +J to 0.
template <class T>
Profile<T> ShapePosTrapNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
                         const double& J, const double& A) {
    const T peak = Variable(x, T());
    Profile<T> s(p, v, a, J);
    s.RampTo(Lift(A, T()), J);
    s.Hold((VT - s.v - (A * A - 2.0 * peak * peak) / (2.0 * J)) / A);
    s.RampTo(peak, -J);
    s.RampTo(Lift(0.0, T()), J);
    return s;
}

// PosTriNegTrap, x = apeak1: +J to x, -J to -A, hold, +J to 0.
template <class T>
Profile<T> ShapePosTriNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
                         const double& J, const double& A) {
    Profile<T> s(p, v, a, J);
    s.RampTo(Variable(x, T()), J);
    s.RampTo(Lift(-A, T()), -J);
    s.Hold((s.v - A * A / (2.0 * J) - VT) / A);
    s.RampTo(Lift(0.0, T()), J);
    return s;
}

// PosTriNegTri, x = apeak1: +J to x, then R-(VT).
template <class T>
Profile<T> ShapePosTriNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
                        const double& J, const double&) {
    Profile<T> s(p, v, a, J);
    s.RampTo(Variable(x, T()), J);
    const T peak = -Root((s.a * s.a + 2.0 * J * (s.v - VT)) * 0.5);
    s.RampTo(peak, -J);
    s.RampTo(Lift(0.0, T()), J);
    return s;
}

// NegLinPosTri, x = apeak1: -J to x, then R+(VT).
template <class T>
Profile<T> ShapeNegLinPosTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
                        const double& J, const double&) {
    Profile<T> s(p, v, a, J);
    s.RampTo(Variable(x, T()), -J);
    const T peak = Root((s.a * s.a + 2.0 * J * (VT - s.v)) * 0.5);
    s.RampTo(peak, J);
    s.RampTo(Lift(0.0, T()), -J);
    return s;
}

// NegLinPosTrap, x = apeak1: -J to x, +J to A, hold, -J to 0.
template <class T>
Profile<T> ShapeNegLinPosTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
                         const double& J, const double& A) {
    Profile<T> s(p, v, a, J);
    s.RampTo(Variable(x, T()), -J);
    s.RampTo(Lift(A, T()), J);
    s.Hold((VT - s.v - A * A / (2.0 * J)) / A);
    s.RampTo(Lift(0.0, T()), -J);
    return s;
}

inline void Corrected(double lo, double hi, double* outLo, double* outHi) {
    TrajCorrectLimits(&lo, &hi);
    *outLo = lo;
    *outHi = hi;
}

inline bool PsTest(const double& x, const double& bound, const bool& flag) {
    const double s = flag ? 1.0 : -1.0;
    return x + s * (1e-6 + 1e-8 * std::fabs(x)) <= bound;
}

}  // namespace

#define TRAJGEN_ROOT_FAMILY(Shape, Var, Suffix)                                                                  \
    double P_Of_##Var##_Function##Suffix(const double& x, const double& a, const double& v, const double& VT,  \
                                         const double& p, const double& PT, const double& J, const double& A) { \
        return Shape<double>(x, a, v, VT, p, J, A).p - PT;                                                     \
    }                                                                                                          \
    double DP_Of_##Var##_Function##Suffix(const double& x, const double& a, const double& v, const double& VT, \
                                          const double& p, const double&, const double& J, const double& A) {   \
        return Shape<Jet>(x, a, v, VT, p, J, A).p.d;                                                           \
    }                                                                                                          \
    double Texe_Of_##Var##_Function##Suffix(const double& x, const double& a, const double& v,                 \
                                            const double& VT, const double& p, const double&, const double& J, \
                                            const double& A) {                                                 \
        return Shape<double>(x, a, v, VT, p, J, A).t;                                                          \
    }

TRAJGEN_ROOT_FAMILY(ShapePosTrapNegTrap, t12, _____PosTrapNegTrap)
TRAJGEN_ROOT_FAMILY(ShapePosTrapNegTri, apeak2, ______PosTrapNegTri)
TRAJGEN_ROOT_FAMILY(ShapePosTriNegTrap, apeak1, ______PosTriNegTrap)
TRAJGEN_ROOT_FAMILY(ShapePosTriNegTri, apeak1, _______PosTriNegTri)
TRAJGEN_ROOT_FAMILY(ShapeNegLinPosTri, apeak1, _______NegLinPosTri)
TRAJGEN_ROOT_FAMILY(ShapeNegLinPosTrap, apeak1, ______NegLinPosTrap)

#undef TRAJGEN_ROOT_FAMILY

double DDP_Of_apeak1_Function_______NegLinPosTri(const double& x, const double& a, const double& v,
                                                 const double& VT, const double& p, const double&, const double& J,
                                                 const double& A) {
    return ShapeNegLinPosTri<Jet>(x, a, v, VT, p, J, A).p.dd;
}

double DDP_Of_apeak1_Function______NegLinPosTrap(const double& x, const double& a, const double& v,
                                                 const double& VT, const double& p, const double&, const double& J,
                                                 const double& A) {
    return ShapeNegLinPosTrap<Jet>(x, a, v, VT, p, J, A).p.dd;
}

void GetLimitsFor_t12_____PosTrapNegTrap(const double& A, const double& a, const double& v, const double& VT,
                                         const double& J, const double& V, double* lo, double* hi) {
    // The second hold is non-negative from lo on; the velocity peak stays
    // within V up to hi.
    double l = (v - a * a / (2.0 * J) <= VT) ? (2.0 * J * (VT - v) + a * a) / (2.0 * A * J) : 0.0;
    double h = (2.0 * J * (V - v) - 2.0 * A * A + a * a) / (2.0 * A * J);
    if (l < 0.0) l = 0.0;
    if (h < 0.0) h = 0.0;
    Corrected(l, h, lo, hi);
}

void GetLimitsFor_apeak2______PosTrapNegTri(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double& V, double* lo, double* hi) {
    const double x = v + (A * A - a * a / 2.0) / J;
    double h = (x <= VT) ? 0.0 : -Step1GuardedSqrt((x - VT) * J);
    double l = -Step1GuardedSqrt((V - VT) * J);
    if (l < -A) l = -A;
    if (h > 0.0) h = 0.0;
    Corrected(l, h, lo, hi);
}

void GetLimitsFor_apeak1______PosTriNegTrap(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double& V, double* lo, double* hi) {
    double l = (v + (a * a - 2.0 * A * A) / (2.0 * J) <= VT)
                   ? Step1GuardedSqrt((2.0 * A * A + a * a + 2.0 * J * (VT - v)) / 2.0)
                   : a;
    double h = Step1GuardedSqrt((2.0 * J * (V - v) + a * a) / 2.0);
    if (h > A) h = A;
    if (l < 0.0) l = 0.0;
    Corrected(l, h, lo, hi);
}

void GetLimitsFor_apeak1_______PosTriNegTri(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double& V, double* lo, double* hi) {
    double l = (v + a * a / (2.0 * J) <= VT) ? Step1GuardedSqrt((a * a + 2.0 * J * (VT - v)) / 2.0) : a;
    // The negative peak -sqrt(x^2 - a^2/2 - J(VT - v)) stays within -A up to
    // s1 (the velocity balance has 2(VT - v)J^3 under the root).
    double s1 = Step1GuardedSqrt((2.0 * (VT - v) * J * J * J + (2.0 * A * A + a * a) * J * J) / 2.0) / J;
    if (s1 > A) s1 = A;
    double s2 = Step1GuardedSqrt((2.0 * J * (V - v) + a * a) / 2.0);
    if (s2 > A) s2 = A;
    const double h = (s1 < s2) ? s1 : s2;
    if (l < 0.0) l = 0.0;
    Corrected(l, h, lo, hi);
}

void GetLimitsFor_apeak1_______NegLinPosTri(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double&, double* lo, double* hi) {
    double h = a;
    if ((A * A - a * a / 2.0) / J + v <= VT) h = Step1GuardedSqrt((2.0 * J * (v - VT) + 2.0 * A * A + a * a) / 2.0);
    Corrected(0.0, h, lo, hi);
}

void GetLimitsFor_apeak1______NegLinPosTrap(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double&, double* lo, double* hi) {
    const double h = (a < 0.0) ? 0.0 : a;
    double l = 0.0;
    if (VT <= (A * A + a * a / 2.0) / J + v) {
        l = Step1GuardedSqrt((2.0 * A * A + a * a + 2.0 * J * (v - VT)) / 2.0);
        if (l < 0.0) l = 0.0;
    }
    Corrected(l, h, lo, hi);
}

bool Decision_PS__001(const double&, const double& A, const double&, const double& V, const double& VT,
                      const double& J, const bool& flag) {
    return PsTest(V - A * A / J, VT, flag);
}
bool Decision_PS__004(const double& a, const double& A, const double& v, const double& V, const double& J,
                      const bool& flag) {
    return PsTest(v + A * A / J - a * a / (2.0 * J), V, flag);
}
bool Decision_PS__002(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag) {
    return PsTest(Step1Moves(p, v, a, J, A).TPlus(V).RMinus(VT).P(), PT, flag);
}
bool Decision_PS__003(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag) {
    return PsTest(Step1Moves(p, v, a, J, A).TPlus(V).TMinus(VT).P(), PT, flag);
}
bool Decision_PS__005(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag) {
    return PsTest(Step1Moves(p, v, a, J, A).RPlus(V).RMinus(VT).P(), PT, flag);
}
bool Decision_PS__007(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag) {
    return PsTest(Step1Moves(p, v, a, J, A).RPlus(V).TMinus(VT).P(), PT, flag);
}

}  // namespace TrajGenMath
