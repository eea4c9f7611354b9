// Limit recovery of Step 2: brings a state whose acceleration lies beyond +-A,
// or whose velocity will pass +-V, back inside the limits, mirroring the
// problem where that leaves only the positive case.
#include "TrajGenStep2Segments.h"
#include "TrajGenStep2Tree.h"

namespace TrajGenMath {

void Step2RecoveryBeyondLimits(double* t, double* p, double* v, double* a, const double& J, const double& A,
                               const double& V, const int& VelLimitRecovery, double* pT, double* vT,
                               MotionPolynomials* Polynomials, bool* inverted) {
    if (!Decision_2___001(*a)) NegatePink(p, v, a, pT, vT, inverted);
    if (!Decision_2___002(*a, A)) _______AToPlusAMaxPink(t, p, v, a, A, J, Polynomials, *inverted);
    if (Decision_2___003(*a, *v, V, J)) {
        if (Decision_2___004(*v, V)) return;
    } else {
        _______ADownToZeroPink(t, p, v, a, J, Polynomials, *inverted);
        NegatePink(p, v, a, pT, vT, inverted);
    }
    // Now v < -V and 0 <= a <= A: raise the velocity to -V.
    if (VelLimitRecovery == 0) {
        if (Decision_2___005(*a, A, *v, V, J)) {
            if (Decision_2___006(*a, *v, V, J)) {
                ____________PosLinPink(t, p, v, a, V, J, Polynomials, *inverted);
            } else {
                PosLinNegLinNegVMaxPink(t, p, v, a, V, J, Polynomials, *inverted);
            }
        } else if (!Decision_2___007(*a, A, *v, V, J)) {
            _________PosLinHldPink(t, p, v, a, V, A, J, Polynomials, *inverted);
        } else if (Decision_2___008(*a, A, *v, V, J)) {
            PosLinNegLinNegVMaxPink(t, p, v, a, V, J, Polynomials, *inverted);
        } else {
            PosLinHldNegLinNegVMaxPink(t, p, v, a, V, A, J, Polynomials, *inverted);
        }
    } else {
        const double minusV = -V;
        if (Decision_2___005B(*a, A, *v, minusV, J)) {
            __PosTrapMinusVMaxPink(t, p, v, a, V, A, J, Polynomials, *inverted);
        } else {
            ___PosTriMinusVMaxPink(t, p, v, a, V, J, Polynomials, *inverted);
        }
    }
}

}  // namespace TrajGenMath
