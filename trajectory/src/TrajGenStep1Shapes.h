#pragma once
// The minimum-time shapes whose free variable is found by a root search,
// written once as a sequence of phases and templated on the number type: with
// double they give the residual and the execution time, with Jet1/Jet (value
// and derivatives in x, propagated exactly by the chain rule) the analytic
// derivatives. Header-only so that the searches evaluate them inline.
// Internal to the library.
#include <cmath>

#include "TrajGenStep1Moves.h"

namespace TrajGenMath {
namespace step1 {

// The searches call the residuals in their loops: inlined there, the work
// that does not depend on x is done once per search.
#define TRAJGEN_STEP1_INLINE inline __attribute__((always_inline))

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

// Value with its first derivative only (the same value and first
// derivative as Jet, without the work of the second).
struct Jet1 {
    double f, d;
};
inline Jet1 operator+(const Jet1& x, const Jet1& y) { return Jet1{x.f + y.f, x.d + y.d}; }
inline Jet1 operator-(const Jet1& x, const Jet1& y) { return Jet1{x.f - y.f, x.d - y.d}; }
inline Jet1 operator-(const Jet1& x) { return Jet1{-x.f, -x.d}; }
inline Jet1 operator*(const Jet1& x, const Jet1& y) { return Jet1{x.f * y.f, x.d * y.f + x.f * y.d}; }
inline Jet1 operator*(const double& c, const Jet1& x) { return Jet1{c * x.f, c * x.d}; }
inline Jet1 operator*(const Jet1& x, const double& c) { return Jet1{c * x.f, c * x.d}; }
inline Jet1 operator/(const Jet1& x, const double& c) { return Jet1{x.f / c, x.d / c}; }
inline Jet1 operator+(const Jet1& x, const double& c) { return Jet1{x.f + c, x.d}; }
inline Jet1 operator-(const Jet1& x, const double& c) { return Jet1{x.f - c, x.d}; }
inline Jet1 operator-(const double& c, const Jet1& x) { return Jet1{c - x.f, -x.d}; }

// Guarded square root: 1e-50 (a constant) for a radicand that is not positive.
inline double Root(const double& x) { return Step1GuardedSqrt(x); }
inline Jet Root(const Jet& x) {
    if (!(x.f > 0.0)) return MakeJet(1e-50);
    const double s = std::sqrt(x.f);
    const double d = x.d / (2.0 * s);
    return Jet{s, d, x.dd / (2.0 * s) - d * d / s};
}
inline Jet1 Root(const Jet1& x) {
    if (!(x.f > 0.0)) return Jet1{1e-50, 0.0};
    const double s = std::sqrt(x.f);
    return Jet1{s, x.d / (2.0 * s)};
}

inline double Lift(const double& x, double) { return x; }
inline Jet Lift(const double& x, Jet) { return MakeJet(x); }
inline Jet1 Lift(const double& x, Jet1) { return Jet1{x, 0.0}; }
inline double Variable(const double& x, double) { return x; }
inline Jet Variable(const double& x, Jet) { return Jet{x, 1.0, 0.0}; }
inline Jet1 Variable(const double& x, Jet1) { return Jet1{x, 1.0}; }

// A state moved by constant-jerk phases; a negative duration runs backwards.
template <class T>
struct Profile {
    T p, v, a, t;
    double J;

    Profile(const double& p0, const double& v0, const double& a0, const double& jerk)
        : p(Lift(p0, T())), v(Lift(v0, T())), a(Lift(a0, T())), t(Lift(0.0, T())), J(jerk) {}
    // A state reached without x (its derivatives in x are zero).
    static Profile Lifted(const Profile<double>& s) {
        Profile r(s.p, s.v, s.a, s.J);
        r.t = Lift(s.t, T());
        return r;
    }

    TRAJGEN_STEP1_INLINE void Phase(const double& j, const T& d) {
        const T d2 = d * d;
        p = p + v * d + a * d2 * 0.5 + d2 * d * (j / 6.0);
        v = v + a * d + d2 * (j * 0.5);
        t = t + d;
    }
    // Ramp the acceleration to `target` with jerk j (+J or -J).
    TRAJGEN_STEP1_INLINE void RampTo(const T& target, const double& j) {
        Phase(j, (target - a) / j);
        a = target;
    }
    TRAJGEN_STEP1_INLINE void Hold(const T& d) { Phase(0.0, d); }
};

// The first ramp of PosTrapNegTrap and PosTrapNegTri: +J to A (x enters
// later, so a search computes it once).
TRAJGEN_STEP1_INLINE Profile<double> RampToA(const double& a, const double& v, const double& p, const double& J,
                                             const double& A) {
    Profile<double> s(p, v, a, J);
    s.RampTo(A, J);
    return s;
}

// PosTrapNegTrap, x = t12: +J to A, hold x, -J to -A, hold, +J to 0; from
// the state after the first ramp.
template <class T>
TRAJGEN_STEP1_INLINE Profile<T> PosTrapNegTrapFrom(const Profile<double>& start, const double& x, const double& VT,
                                                   const double& J, const double& A) {
    Profile<T> s = Profile<T>::Lifted(start);
    s.Hold(Variable(x, T()));
    s.RampTo(Lift(-A, T()), -J);
    s.Hold((s.v - A * A / (2.0 * J) - VT) / A);
    s.RampTo(Lift(0.0, T()), J);
    return s;
}

// PosTrapNegTri, x = apeak2: +J to A, hold, -J to x, +J to 0; from the
// state after the first ramp.
template <class T>
TRAJGEN_STEP1_INLINE Profile<T> PosTrapNegTriFrom(const Profile<double>& start, const double& x, const double& VT,
                                                  const double& J, const double& A) {
    const T peak = Variable(x, T());
    Profile<T> s = Profile<T>::Lifted(start);
    s.Hold((VT - s.v - (A * A - 2.0 * peak * peak) / (2.0 * J)) / A);
    s.RampTo(peak, -J);
    s.RampTo(Lift(0.0, T()), J);
    return s;
}

// PosTriNegTrap, x = apeak1: +J to x, -J to -A, hold, +J to 0.
template <class T>
TRAJGEN_STEP1_INLINE Profile<T> ShapePosTriNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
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
TRAJGEN_STEP1_INLINE Profile<T> ShapePosTriNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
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
TRAJGEN_STEP1_INLINE Profile<T> ShapeNegLinPosTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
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
TRAJGEN_STEP1_INLINE Profile<T> ShapeNegLinPosTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
                         const double& J, const double& A) {
    Profile<T> s(p, v, a, J);
    s.RampTo(Variable(x, T()), -J);
    s.RampTo(Lift(A, T()), J);
    s.Hold((VT - s.v - A * A / (2.0 * J)) / A);
    s.RampTo(Lift(0.0, T()), -J);
    return s;
}

// The shapes as types, for the searches' templates: Begin computes what
// does not depend on x, Run the shape from there.
struct NoStart {};
#define TRAJGEN_STEP1_SHAPE_TYPE(Name)                                                                        \
    struct Name {                                                                                             \
        using Start = NoStart;                                                                                \
        static Start Begin(const double&, const double&, const double&, const double&, const double&) {      \
            return {};                                                                                        \
        }                                                                                                     \
        template <class T>                                                                                    \
        TRAJGEN_STEP1_INLINE static Profile<T> Run(const Start&, const double& x, const double& a,           \
                                                   const double& v, const double& VT, const double& p,       \
                                                   const double& J, const double& A) {                       \
            return Shape##Name<T>(x, a, v, VT, p, J, A);                                                      \
        }                                                                                                     \
    };
TRAJGEN_STEP1_SHAPE_TYPE(PosTriNegTrap)
TRAJGEN_STEP1_SHAPE_TYPE(PosTriNegTri)
TRAJGEN_STEP1_SHAPE_TYPE(NegLinPosTri)
TRAJGEN_STEP1_SHAPE_TYPE(NegLinPosTrap)
#undef TRAJGEN_STEP1_SHAPE_TYPE
#define TRAJGEN_STEP1_SHAPE_TYPE(Name)                                                                        \
    struct Name {                                                                                             \
        using Start = Profile<double>;                                                                        \
        static Start Begin(const double& a, const double& v, const double& p, const double& J,               \
                           const double& A) {                                                                 \
            return RampToA(a, v, p, J, A);                                                                    \
        }                                                                                                     \
        template <class T>                                                                                    \
        TRAJGEN_STEP1_INLINE static Profile<T> Run(const Start& start, const double& x, const double&,       \
                                                   const double&, const double& VT, const double&,           \
                                                   const double& J, const double& A) {                       \
            return Name##From<T>(start, x, VT, J, A);                                                         \
        }                                                                                                     \
    };
TRAJGEN_STEP1_SHAPE_TYPE(PosTrapNegTrap)
TRAJGEN_STEP1_SHAPE_TYPE(PosTrapNegTri)
#undef TRAJGEN_STEP1_SHAPE_TYPE

// The residual P (position reached minus PT), its derivatives DP and DDP and
// the execution time Texe of shape S for one problem.
template <class S>
struct Residuals {
    const double &a, &v, &VT, &p, &PT, &J, &A;
    const typename S::Start start;

    Residuals(const double& a_, const double& v_, const double& VT_, const double& p_, const double& PT_,
              const double& J_, const double& A_)
        : a(a_), v(v_), VT(VT_), p(p_), PT(PT_), J(J_), A(A_), start(S::Begin(a_, v_, p_, J_, A_)) {}

    template <class T>
    TRAJGEN_STEP1_INLINE Profile<T> Run(const double& x) const {
        return S::template Run<T>(start, x, a, v, VT, p, J, A);
    }
    TRAJGEN_STEP1_INLINE double P(const double& x) const { return Run<double>(x).p - PT; }
    TRAJGEN_STEP1_INLINE double DP(const double& x) const { return Run<Jet1>(x).p.d; }
    TRAJGEN_STEP1_INLINE double DDP(const double& x) const { return Run<Jet>(x).p.dd; }
    TRAJGEN_STEP1_INLINE double Texe(const double& x) const { return Run<double>(x).t; }
    // P and DP from one evaluation (a jet's value is the residual's).
    TRAJGEN_STEP1_INLINE double PDP(const double& x, double* dp) const {
        const Profile<Jet1> s = Run<Jet1>(x);
        *dp = s.p.d;
        return s.p.f - PT;
    }
    // P and Texe from one evaluation.
    TRAJGEN_STEP1_INLINE double PTexe(const double& x, double* T) const {
        const Profile<double> s = Run<double>(x);
        *T = s.t;
        return s.p - PT;
    }
};

}  // namespace step1
}  // namespace TrajGenMath
