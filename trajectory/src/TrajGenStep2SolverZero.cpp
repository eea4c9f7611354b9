// Profiles of a first pulse, a phase of zero acceleration and a second pulse.
// One engine builds the solvers' profiles of all eight shapes (clipped free
// variable, non-negative holds, cruise from the position condition); the
// root functions (unclipped, cruise from the time condition, see
// TrajGenStep2ZeroResidual.h) are closed forms per shape that the root search
// evaluates inline.
#include <algorithm>
#include <cmath>

#include "TrajGenProfiles.h"
#include "TrajGenStep2Search.h"
#include "TrajGenStep2SolverFrame.h"
#include "TrajGenStep2Solvers.h"
#include "TrajGenStep2ZeroResidual.h"

namespace TrajGenMath {

namespace {

using step2::FirstPulse;
using step2::Profile;
using step2::RootOrFloor;
using step2::SecondPulse;
using step2::ZeroResidual;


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

template <FirstPulse First, SecondPulse Second>
void SolveZeroShape(Step2LimitsFunction limits, const double& t0In, const double& T, const double& pIn,
                    const double& PTIn, const double& vIn, const double& VTIn, const double& aIn, const double& A,
                    const double& J, MotionPolynomials* polynomials, const bool& inverted, bool* failure) {
    const double p = pIn, PT = PTIn, v = vIn, VT = VTIn, a = aIn, t0 = t0In;
    const double ac = std::min(a, A);
    const double d = T - t0;
    // Degree of the residual in the free variable: two ramps and a hold on
    // both sides give a quadratic, a triangle on one side a quartic; the
    // second triangle after a first one has a square root in its peak, but a
    // slope in closed form.
    constexpr bool firstTri = First == FirstPulse::Tri;
    constexpr bool secondTri = Second == SecondPulse::PosTri || Second == SecondPulse::NegTri;
    constexpr int degree = (firstTri && secondTri) ? step2::kExactSlope : (!firstTri && !secondTri) ? 2 : 4;
    const ZeroResidual<First, Second> residual(d, ac, v, VT, p, PT, J, A);
    const double x = step2::RootSearch<degree>(
        [&](double* lo, double* hi) { limits(A, d, ac, v, VT, p, PT, J, lo, hi); }, residual);

    Profile prof(t0, p, v);
    const unsigned int z = BuildZeroShape<First, Second>(x, ac, v, VT, J, A, &prof);
    // The first pulse and Z were integrated while building, Z with no
    // duration yet: only the second pulse is left.
    prof.IntegrateFrom(z + 1, z, 0.0);

    // Cruise from the position condition; from the time condition when the
    // cruise velocity or the distance left is too small to divide by, both
    // measured against the problem's own scale (the roundings of the
    // distance left, divided by a small velocity, would move the arrival
    // time; in fixed units that held at one scale and not at another).
    const double vc = prof.VelocityBefore(z);
    const double rest = (PT - p) - prof.PositionChangeWithout(z);
    const double velocityScale = std::fabs(v) + std::fabs(VT) + A * A / J;
    const double positionScale = std::fabs(p) + std::fabs(PT);
    double tz;
    if (std::fabs(vc) < 1e-5 * velocityScale || std::fabs(rest) < 1e-5 * positionScale)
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
