// Profiles of a first pulse, a phase of zero acceleration and a second pulse.
// One engine builds the solvers' profiles of all eight shapes (clipped free
// variable, non-negative holds, cruise from the position condition); the
// root functions (unclipped, cruise from the time condition) are closed forms
// per shape that the root search evaluates inline.
#include <algorithm>
#include <cmath>

#include "TrajGenProfiles.h"
#include "TrajGenStep2Search.h"
#include "TrajGenStep2SolverFrame.h"
#include "TrajGenStep2Solvers.h"

namespace TrajGenMath {

namespace {

using step2::Profile;
using step2::RootOrFloor;

enum class FirstPulse { Tri, Trap };
enum class SecondPulse { PosTri, NegTri, PosTrap, NegTrap };

struct ZeroShape {
    FirstPulse first;
    SecondPulse second;
};

// The free variable is the first peak for a triangular first pulse, the
// second peak for a trapezoid followed by a triangle and the first hold for
// two trapezoids.
enum class FreeVariable { Peak1, Peak2, Hold1 };

constexpr FreeVariable FreeOf(const ZeroShape& shape) {
    if (shape.first == FirstPulse::Tri) return FreeVariable::Peak1;
    if (shape.second == SecondPulse::PosTri || shape.second == SecondPulse::NegTri) return FreeVariable::Peak2;
    return FreeVariable::Hold1;
}

// Builds P1, Z (duration 0 for now, at index zeroIndex) and P2 for the value x
// of the free variable, clipped into its range, with holds not below zero.
// Returns the index of Z. One instance per shape: its branches fold away.
template <FirstPulse First, SecondPulse Second>
unsigned int BuildZeroShape(const double& x, const double& a, const double& v, const double& VT, const double& J,
                            const double& A, Profile* prof) {
    constexpr ZeroShape shape{First, Second};
    constexpr FreeVariable free = FreeOf(shape);
    const double dv = VT - v;

    // Second peak first when it is the free variable: the first hold follows
    // from it through the velocity condition.
    double ap2 = 0.0;
    if (free == FreeVariable::Peak2) {
        if (shape.second == SecondPulse::PosTri)
            ap2 = std::max(x, 0.0);
        else
            ap2 = std::min(x, 0.0);
    }

    if (shape.first == FirstPulse::Tri) {
        const double x1 = std::max(x, a);
        prof->Add(J, (x1 - a) / J, a);
        prof->Add(-J, x1 / J, x1);
    } else {
        double th1;
        if (free == FreeVariable::Hold1) {
            th1 = std::max(x, 0.0);
        } else {
            const double sign2 = (shape.second == SecondPulse::PosTri) ? -1.0 : 1.0;
            double rest = dv - (2.0 * A * A - a * a) / (2.0 * J) + sign2 * ap2 * ap2 / J;
            rest = std::max(0.0, rest);
            th1 = rest / A;
        }
        prof->Add(J, (A - a) / J, a);
        prof->Add(0.0, th1, A);
        prof->Add(-J, A / J, A);
    }
    const unsigned int zeroIndex = prof->count;
    prof->Add(0.0, 0.0, 0.0);

    // Velocity at the start of the cruise: the running velocity after P1.
    prof->Integrate(zeroIndex, 0.0);
    const double vc = prof->VelocityBefore(zeroIndex);

    switch (shape.second) {
        case SecondPulse::PosTri: {
            if (free != FreeVariable::Peak2) ap2 = RootOrFloor(J * (VT - vc));
            prof->Add(J, ap2 / J, 0.0);
            prof->Add(-J, ap2 / J, ap2);
            break;
        }
        case SecondPulse::NegTri: {
            if (free != FreeVariable::Peak2) ap2 = -RootOrFloor(J * (vc - VT));
            prof->Add(-J, -ap2 / J, 0.0);
            prof->Add(J, -ap2 / J, ap2);
            break;
        }
        case SecondPulse::PosTrap: {
            double rest = VT - vc - A * A / J;
            rest = std::max(0.0, rest);
            prof->Add(J, A / J, 0.0);
            prof->Add(0.0, rest / A, A);
            prof->Add(-J, A / J, A);
            break;
        }
        case SecondPulse::NegTrap: {
            double rest = vc - VT - A * A / J;
            rest = std::max(0.0, rest);
            prof->Add(-J, A / J, 0.0);
            prof->Add(0.0, rest / A, -A);
            prof->Add(J, A / J, -A);
            break;
        }
    }
    return zeroIndex;
}

// Changes of one constant-jerk segment of duration t that starts with
// velocity v and acceleration a: the operations of Profile::Integrate, in its
// order. The shorter forms leave out a term that is an exact zero (no jerk,
// or a start at zero acceleration); the sums then differ at most in the sign
// of a zero.
inline double Dp(const double& v, const double& a, const double& j, const double& t) {
    return v * t + a * t * t / 2.0 + j * t * t * t / 6.0;
}
inline double DpFromZeroAcc(const double& v, const double& j, const double& t) { return v * t + j * t * t * t / 6.0; }
inline double DpHold(const double& v, const double& a, const double& t) { return v * t + a * t * t / 2.0; }
inline double Dv(const double& a, const double& j, const double& t) { return a * t + j * t * t / 2.0; }
inline double DvFromZeroAcc(const double& j, const double& t) { return j * t * t / 2.0; }

// Residual of one shape without building a profile: the unclipped free
// variable, the second pulse from the velocity condition, the cruise from the
// time condition; position reached minus PT. The operations and their order
// are those of integrating the segment list phase by phase (Profile), so the
// value is the same to the bit, at a fraction of the cost: the root search
// evaluates it several times per solve. Built once per solve: the terms that
// do not depend on the free variable (the trapezoids' ramps) are computed
// here, each as the same operation on the same values as in the sum.
template <FirstPulse First, SecondPulse Second>
class ZeroResidual {
public:
    ZeroResidual(const double& d, const double& a, const double& v, const double& VT, const double& p,
                 const double& PT, const double& J, const double& A)
        : d_(d), a_(a), v_(v), VT_(VT), J_(J), A_(A), mJ_(-J), f0_(p - PT) {
        if constexpr (First == FirstPulse::Trap) {
            t0_ = (A - a) / J;
            t2_ = A / J;
            v1_ = v + Dv(a, J, t0_);
            f0_ += Dp(v, a, J, t0_);
            dvDown_ = Dv(A, mJ_, t2_);
            // Dp(v2, A, -J, t2) = (v2 t2 + pA_) + pJ_
            pA_ = A * t2_ * t2_ / 2.0;
            pJ_ = mJ_ * t2_ * t2_ * t2_ / 6.0;
            if constexpr (kSecondTri) holdBase_ = (VT - v) - (2.0 * A * A - a * a) / (2.0 * J);
        }
        if constexpr (!kSecondTri) {
            constexpr bool pos = Second == SecondPulse::PosTrap;
            const double jUp = pos ? J : mJ_;
            const double jDown = pos ? mJ_ : J;
            ah_ = pos ? A : -A;
            AA_J_ = A * A / J;
            t3_ = A / J;
            dvUp_ = DvFromZeroAcc(jUp, t3_);
            // DpFromZeroAcc(vc, jUp, t3) = vc t3 + pUp_; Dp(v5, ah, jDown, t3)
            // = (v5 t3 + pHold_) + pDown_
            pUp_ = jUp * t3_ * t3_ * t3_ / 6.0;
            pHold_ = ah_ * t3_ * t3_ / 2.0;
            pDown_ = jDown * t3_ * t3_ * t3_ / 6.0;
        }
    }

    double operator()(const double& x) const {
        const double& J = J_;
        const double& mJ = mJ_;
        // First pulse up to the cruise: its durations (summed in order), the
        // distance to go after it and the cruise velocity.
        double f = f0_;
        double durations;
        double vc;
        double ap2 = 0.0;
        if constexpr (First == FirstPulse::Tri) {
            const double& a = a_;
            const double t0 = (x - a) / J;
            const double t1 = x / J;
            const double v1 = v_ + Dv(a, J, t0);
            vc = v1 + Dv(x, mJ, t1);
            f += Dp(v_, a, J, t0);
            f += Dp(v1, x, mJ, t1);
            durations = t0 + t1;
        } else {
            double th1;
            if constexpr (kSecondTri) {
                ap2 = x;
                const double sign2 = (Second == SecondPulse::PosTri) ? -1.0 : 1.0;
                th1 = (holdBase_ + sign2 * ap2 * ap2 / J) / A_;
            } else {
                th1 = x;
            }
            const double v2 = v1_ + A_ * th1;
            vc = v2 + dvDown_;
            f += DpHold(v1_, A_, th1);
            f += (v2 * t2_ + pA_) + pJ_;
            durations = (t0_ + th1) + t2_;
        }

        if constexpr (kSecondTri) {
            // Two ramps of equal length to the peak ap2 and back.
            double jUp, jDown, t3;
            if constexpr (Second == SecondPulse::PosTri) {
                if constexpr (First == FirstPulse::Tri) ap2 = RootOrFloor(J * (VT_ - vc));
                jUp = J;
                jDown = mJ;
                t3 = ap2 / J;
            } else {
                if constexpr (First == FirstPulse::Tri) ap2 = -RootOrFloor(J * (vc - VT_));
                jUp = mJ;
                jDown = J;
                t3 = -ap2 / J;
            }
            const double tz = d_ - ((durations + t3) + t3);
            f += vc * tz;
            const double v4 = vc + DvFromZeroAcc(jUp, t3);
            f += DpFromZeroAcc(vc, jUp, t3);
            f += Dp(v4, ap2, jDown, t3);
        } else {
            // Ramp to +-A, hold, ramp back to zero.
            const double rest = (Second == SecondPulse::PosTrap) ? VT_ - vc - AA_J_ : vc - VT_ - AA_J_;
            const double t4 = rest / A_;
            const double tz = d_ - (((durations + t3_) + t4) + t3_);
            f += vc * tz;
            const double v4 = vc + dvUp_;
            const double v5 = v4 + ah_ * t4;
            f += vc * t3_ + pUp_;
            f += DpHold(v4, ah_, t4);
            f += (v5 * t3_ + pHold_) + pDown_;
        }
        return f;
    }

private:
    static constexpr bool kSecondTri = Second == SecondPulse::PosTri || Second == SecondPulse::NegTri;
    double d_, a_, v_, VT_, J_, A_, mJ_, f0_;
    // Trapezoid first: its ramps, the velocity and position changes they give.
    double t0_ = 0.0, t2_ = 0.0, v1_ = 0.0, dvDown_ = 0.0, pA_ = 0.0, pJ_ = 0.0, holdBase_ = 0.0;
    // Trapezoid second: its ramps and their changes.
    double ah_ = 0.0, AA_J_ = 0.0, t3_ = 0.0, dvUp_ = 0.0, pUp_ = 0.0, pHold_ = 0.0, pDown_ = 0.0;
};

template <FirstPulse First, SecondPulse Second>
void SolveZeroShape(Step2LimitsFunction limits, const double& t0In, const double& T, const double& pIn,
                    const double& PTIn, const double& vIn, const double& VTIn, const double& aIn, const double& A,
                    const double& J, MotionPolynomials* polynomials, const bool& inverted, bool* failure) {
    const double p = pIn, PT = PTIn, v = vIn, VT = VTIn, a = aIn, t0 = t0In;
    const double ac = std::min(a, A);
    const double d = T - t0;
    // Degree of the residual in the free variable: two ramps and a hold on
    // both sides give a quadratic, a triangle on one side a quartic; the
    // second triangle after a first one has a square root in its peak.
    constexpr bool firstTri = First == FirstPulse::Tri;
    constexpr bool secondTri = Second == SecondPulse::PosTri || Second == SecondPulse::NegTri;
    constexpr int degree = (firstTri && secondTri) ? 0 : (!firstTri && !secondTri) ? 2 : 4;
    const ZeroResidual<First, Second> residual(d, ac, v, VT, p, PT, J, A);
    const double x = step2::RootSearch<degree>(
        [&](double* lo, double* hi) { limits(A, d, ac, v, VT, p, PT, J, lo, hi); }, residual);

    Profile prof(t0, p, v);
    const unsigned int z = BuildZeroShape<First, Second>(x, ac, v, VT, J, A, &prof);
    prof.Integrate(z, 0.0);

    // Cruise from the position condition; from the time condition when the
    // cruise velocity or the distance left is too small to divide by.
    const double vc = prof.VelocityBefore(z);
    const double rest = (PT - p) - prof.PositionChangeWithout(z);
    double tz;
    if (std::fabs(vc) < 1e-5 || std::fabs(rest) < 1e-5)
        tz = d - prof.DurationWithout(z);
    else
        tz = rest / vc;
    tz = std::max(tz, 0.0);
    prof.seg[z].duration = tz;
    prof.seg[z].dp = rest;

    prof.Check(d, PT, VT, failure);
    prof.Write(polynomials, inverted);
}

}  // namespace

#define STEP2_ZERO_SHAPE(SOLVER, ROOT, LIMITS, FIRST, SECOND)                                                  \
    double ROOT(const double& x, const double& d, const double& a, const double& v, const double& VT,         \
                const double& p, const double& PT, const double& J, const double& A) {                        \
        return ZeroResidual<FirstPulse::FIRST, SecondPulse::SECOND>(d, a, v, VT, p, PT, J, A)(x);          \
    }                                                                                                          \
    void SOLVER(const double& t0, const double& T, const double& p, const double& PT, const double& v,        \
                const double& VT, const double& a, const double& A, const double& J,                          \
                MotionPolynomials* polynomials, const bool& inverted, bool* failure) {                        \
        SolveZeroShape<FirstPulse::FIRST, SecondPulse::SECOND>(&LIMITS, t0, T, p, PT, v, VT, a, A, J,          \
                                                               polynomials, inverted, failure);               \
    }

STEP2_ZERO_SHAPE(__PosTriZeroPosTriBlue, P_Of_apeak1_Function___PosTriZeroPosTri,
                 GetLimitsFor_apeak1___PosTriZeroPosTri, Tri, PosTri)
STEP2_ZERO_SHAPE(__PosTriZeroNegTriBlue, P_Of_apeak1_Function___PosTriZeroNegTri,
                 GetLimitsFor_apeak1___PosTriZeroNegTri, Tri, NegTri)
STEP2_ZERO_SHAPE(_PosTriZeroPosTrapBlue, P_Of_apeak1_Function__PosTriZeroPosTrap,
                 GetLimitsFor_apeak1__PosTriZeroPosTrap, Tri, PosTrap)
STEP2_ZERO_SHAPE(_PosTriZeroNegTrapBlue, P_Of_apeak1_Function__PosTriZeroNegTrap,
                 GetLimitsFor_apeak1__PosTriZeroNegTrap, Tri, NegTrap)
STEP2_ZERO_SHAPE(_PosTrapZeroPosTriBlue, P_Of_apeak2_Function__PosTrapZeroPosTri,
                 GetLimitsFor_apeak2__PosTrapZeroPosTri, Trap, PosTri)
STEP2_ZERO_SHAPE(_PosTrapZeroNegTriBlue, P_Of_apeak2_Function__PosTrapZeroNegTri,
                 GetLimitsFor_apeak2__PosTrapZeroNegTri, Trap, NegTri)
STEP2_ZERO_SHAPE(PosTrapZeroPosTrapBlue, P_Of_t12_Function_PosTrapZeroPosTrap,
                 GetLimitsFor_t12_PosTrapZeroPosTrap, Trap, PosTrap)
STEP2_ZERO_SHAPE(PosTrapZeroNegTrapBlue, P_Of_t12_Function_PosTrapZeroNegTrap,
                 GetLimitsFor_t12_PosTrapZeroNegTrap, Trap, NegTrap)

#undef STEP2_ZERO_SHAPE

}  // namespace TrajGenMath
