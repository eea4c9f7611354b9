#pragma once
// Extremum of the Step 1 residuals whose derivative has its root in closed
// form (PosTriNegTri, NegLinPosTri, NegLinPosTrap and PosTriNegTrap in apeak1,
// PosTrapNegTri in apeak2, PosTrapNegTrap in t12), and the
// root of the PosTriNegTri residual from its closed form.
#include "TrajGenProfiles.h"

namespace TrajGenMath {

// The residual P of `shape` over [lo, hi] (lo < hi within the shape's
// interval), fl = P(lo) and fh = P(hi) of one sign, dl = DP(lo) of the other
// sign than DP(hi). Does P at the root of DP that the search of DP finds
// (ABKMethodRed) have the other sign than fh, i.e. does the residual's
// extremum pass zero? 1: yes, 0: no, -1: not decided here (another shape, or
// the residual at the extremum within the roundings): the caller searches.
int Step1ExtremumPassesZero(const int& shape, const double& lo, const double& hi, const double& fl,
                            const double& fh, const double& dl, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J);

// The sign of DP of NegLinPosTri (shape 17) or NegLinPosTrap (18) at x from
// its closed form: -1 or 1 where it is clear of the roundings of the
// residual's own derivative (which then has that sign), 0 otherwise.
int Step1NegLinSlopeSign(const int& shape, const double& x, const double& p, const double& PT, const double& v,
                         const double& VT, const double& a, const double& A, const double& J);
// The same at the two ends of an interval at once (*sl at lo, *sh at hi).
void Step1NegLinSlopeSigns(const int& shape, const double& lo, const double& hi, const double& p, const double& PT,
                           const double& v, const double& VT, const double& a, const double& A, const double& J,
                           int* sl, int* sh);

// Does the residual of NegLinPosTri (shape 17) or NegLinPosTrap (18) rise
// (1) or fall (-1) over all of [lo, hi] (0 <= lo <= hi), by the closed form of
// its derivative's sign with a margin far above its roundings? 0 where that
// form cannot tell (DP may change sign there, or it comes near the roundings).
int Step1NegLinMonotone(const int& shape, const double& lo, const double& hi, const double& v, const double& VT,
                        const double& a, const double& A, const double& J);

// The root of DP of `shape` (as above) in (lo, hi) where DP turns from the
// sign of dl = DP(lo) to the other, in closed form. False where there is no
// such root (or the shape has no closed form).
bool Step1ExtremumOf(const int& shape, const double& lo, const double& hi, const double& dl, const double& v,
                     const double& VT, const double& a, const double& A, const double& J, double* x);

// The root of the PosTriNegTri residual in (lo, hi) from its closed form,
// J^2 P = C0 + x^3 - k x + s (x^2 - k - c) (k = a^2 - 2Jv, c = J(v - VT) - a^2/2,
// s = sqrt(x^2 + c), C0 = J^2 (p - PT) - a J v + a^3 / 3), by Newton steps
// kept inside the bracket. False where the closed form does not change sign
// over [lo, hi].
bool PosTriNegTriRoot(const double& lo, const double& hi, const double& a, const double& v, const double& VT,
                      const double& p, const double& PT, const double& J, double* x);

}  // namespace TrajGenMath
