// Root functions of the minimum-time shapes and the phase-synchronization
// predicates.
//
// The shapes themselves are in TrajGenStep1Shapes.h.
#include "TrajGenStep1Roots.h"

#include <cmath>

#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Shapes.h"
#include "TrajGenUtilities.h"

namespace TrajGenMath {

namespace {

// Takes lo and hi by value, so TrajCorrectLimits works on local copies and the caller gets only
// the corrected pair, through outLo and outHi.
inline void Corrected(double lo, double hi, double* outLo, double* outHi) {
    TrajCorrectLimits(&lo, &hi);
    *outLo = lo;
    *outHi = hi;
}

// Compares x with bound after shifting x by a tolerance of 1e-6 plus 1e-8 of |x|. With flag set, x
// must lie that far below bound; without it, x may exceed bound by as much. Example: x = 100 gives
// a shift of 2e-6, so with flag true 100.000002 <= bound is tested.
inline bool PsTest(const double& x, const double& bound, const bool& flag) {
    const double s = flag ? 1.0 : -1.0;
    return x + s * (1e-6 + 1e-8 * std::fabs(x)) <= bound;
}

}  // namespace

// For shape S, generates the residual P (position reached minus PT), its derivative DP and the
// execution time Texe as free functions with the root searches' common signature. Each call builds
// a fresh Residuals, so the x-independent start (the ramp to A of the PosTrap shapes) is redone on
// every call.
#define TRAJGEN_ROOT_FAMILY(S, Var, Suffix)                                                                  \
    double P_Of_##Var##_Function##Suffix(const double& x, const double& a, const double& v, const double& VT,  \
                                         const double& p, const double& PT, const double& J, const double& A) { \
        return step1::Residuals<step1::S>{a, v, VT, p, PT, J, A}.P(x);                                          \
    }                                                                                                          \
    double DP_Of_##Var##_Function##Suffix(const double& x, const double& a, const double& v, const double& VT, \
                                          const double& p, const double& PT, const double& J, const double& A) { \
        return step1::Residuals<step1::S>{a, v, VT, p, PT, J, A}.DP(x);                                         \
    }                                                                                                          \
    double Texe_Of_##Var##_Function##Suffix(const double& x, const double& a, const double& v,                 \
                                            const double& VT, const double& p, const double& PT, const double& J, \
                                            const double& A) {                                                 \
        return step1::Residuals<step1::S>{a, v, VT, p, PT, J, A}.Texe(x);                                       \
    }

TRAJGEN_ROOT_FAMILY(PosTrapNegTrap, t12, _____PosTrapNegTrap)
TRAJGEN_ROOT_FAMILY(PosTrapNegTri, apeak2, ______PosTrapNegTri)
TRAJGEN_ROOT_FAMILY(PosTriNegTrap, apeak1, ______PosTriNegTrap)
TRAJGEN_ROOT_FAMILY(PosTriNegTri, apeak1, _______PosTriNegTri)
TRAJGEN_ROOT_FAMILY(NegLinPosTri, apeak1, _______NegLinPosTri)
TRAJGEN_ROOT_FAMILY(NegLinPosTrap, apeak1, ______NegLinPosTrap)

#undef TRAJGEN_ROOT_FAMILY

double DDP_Of_apeak1_Function_______NegLinPosTri(const double& x, const double& a, const double& v,
                                                 const double& VT, const double& p, const double& PT, const double& J,
                                                 const double& A) {
    // The second derivative exists for the two NegLin shapes only; a Jet carries value, first and
    // second derivative in one run.
    return step1::Residuals<step1::NegLinPosTri>{a, v, VT, p, PT, J, A}.DDP(x);
}

double DDP_Of_apeak1_Function______NegLinPosTrap(const double& x, const double& a, const double& v,
                                                 const double& VT, const double& p, const double& PT, const double& J,
                                                 const double& A) {
    return step1::Residuals<step1::NegLinPosTrap>{a, v, VT, p, PT, J, A}.DDP(x);
}

void GetLimitsFor_t12_____PosTrapNegTrap(const double& A, const double& a, const double& v, const double& VT,
                                         const double& J, const double& V, double* lo, double* hi) {
    // The second hold is non-negative from lo on; the velocity peak stays
    // within V up to hi.
    double l = (v - a * a / (2.0 * J) <= VT) ? (2.0 * J * (VT - v) + a * a) / (2.0 * A * J) : 0.0;
    // h makes the trapezoid's velocity peak equal V. Example: J = A = 1, a = 0, v = 0, VT = 1, V =
    // 3 gives lo = 1 and h = (6 - 2) / 2 = 2, so t12 lies in [1, 2].
    double h = (2.0 * J * (V - v) - 2.0 * A * A + a * a) / (2.0 * A * J);
    if (l < 0.0) l = 0.0;
    if (h < 0.0) h = 0.0;
    Corrected(l, h, lo, hi);
}

void GetLimitsFor_apeak2______PosTrapNegTri(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double& V, double* lo, double* hi) {
    // The velocity reached by ramping a to A and straight back to 0: a to A adds (A^2 - a^2)/(2J),
    // and A to 0 adds A^2/(2J).
    const double x = v + (A * A - a * a / 2.0) / J;
    // If that velocity does not exceed VT, the upper end is 0. Otherwise the negative peak must be
    // deep enough to shed the surplus x - VT.
    double h = (x <= VT) ? 0.0 : -Step1GuardedSqrt((x - VT) * J);
    double l = -Step1GuardedSqrt((V - VT) * J);
    if (l < -A) l = -A;
    if (h > 0.0) h = 0.0;
    Corrected(l, h, lo, hi);
}

void GetLimitsFor_apeak1______PosTriNegTrap(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double& V, double* lo, double* hi) {
    // lo is the peak at which the hold at -A shrinks to zero. The condition is exactly that this
    // peak is at least a; below a, the first ramp would run backwards, so lo is a instead.
    double l = (v + (a * a - 2.0 * A * A) / (2.0 * J) <= VT)
                   ? Step1GuardedSqrt((2.0 * A * A + a * a + 2.0 * J * (VT - v)) / 2.0)
                   : a;
    // h is the peak whose rise and fall to zero acceleration ends exactly at V, capped at A.
    double h = Step1GuardedSqrt((2.0 * J * (V - v) + a * a) / 2.0);
    if (h > A) h = A;
    if (l < 0.0) l = 0.0;
    Corrected(l, h, lo, hi);
}

void GetLimitsFor_apeak1_______PosTriNegTri(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double& V, double* lo, double* hi) {
    // lo is the peak whose rise and fall alone end at VT, leaving the negative triangle no depth.
    // Where that would lie below a, lo is a.
    double l = (v + a * a / (2.0 * J) <= VT) ? Step1GuardedSqrt((a * a + 2.0 * J * (VT - v)) / 2.0) : a;
    // The negative peak -sqrt(x^2 - a^2/2 - J(VT - v)) stays within -A up to
    // s1 (the velocity balance has 2(VT - v)J^3 under the root).
    double s1 = Step1GuardedSqrt((2.0 * (VT - v) * J * J * J + (2.0 * A * A + a * a) * J * J) / 2.0) / J;
    if (s1 > A) s1 = A;
    double s2 = Step1GuardedSqrt((2.0 * J * (V - v) + a * a) / 2.0);
    if (s2 > A) s2 = A;
    // The tighter of the two caps: the negative peak within -A, and the velocity peak within V.
    const double h = (s1 < s2) ? s1 : s2;
    if (l < 0.0) l = 0.0;
    Corrected(l, h, lo, hi);
}

void GetLimitsFor_apeak1_______NegLinPosTri(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double&, double* lo, double* hi) {
    // lo is 0 here and V is unused. By default h is a, since the first ramp descends from a.
    double h = a;
    // This caps x where the triangle's peak sqrt(x^2 + c) reaches A. The condition holds exactly
    // when that cap is at most a.
    if ((A * A - a * a / 2.0) / J + v <= VT) h = Step1GuardedSqrt((2.0 * J * (v - VT) + 2.0 * A * A + a * a) / 2.0);
    Corrected(0.0, h, lo, hi);
}

void GetLimitsFor_apeak1______NegLinPosTrap(const double& A, const double& a, const double& v, const double& VT,
                                            const double& J, const double&, double* lo, double* hi) {
    const double h = (a < 0.0) ? 0.0 : a;
    double l = 0.0;
    // lo is the x at which the hold at A shrinks to zero, and this branch is taken exactly when
    // its radicand is non-negative. Otherwise every x >= 0 leaves a non-negative hold.
    if (VT <= (A * A + a * a / 2.0) / J + v) {
        l = Step1GuardedSqrt((2.0 * A * A + a * a + 2.0 * J * (v - VT)) / 2.0);
        if (l < 0.0) l = 0.0;
    }
    Corrected(l, h, lo, hi);
}

bool Decision_PS__001(const double&, const double& A, const double&, const double& V, const double& VT,
                      const double& J, const bool& flag) {
    // A^2/J is the velocity change of a full triangle to -A and back, so V - A^2/J is compared
    // with VT.
    return PsTest(V - A * A / J, VT, flag);
}
bool Decision_PS__004(const double& a, const double& A, const double& v, const double& V, const double& J,
                      const bool& flag) {
    // The velocity reached by ramping a up to A and back to 0, compared with V.
    return PsTest(v + A * A / J - a * a / (2.0 * J), V, flag);
}
bool Decision_PS__002(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag) {
    // The position after the chained moves from (p, v, a), a trapezoid to V and then a triangle to
    // VT, is tested against PT. The next three predicates swap trapezoid and triangle in either
    // stage.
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
