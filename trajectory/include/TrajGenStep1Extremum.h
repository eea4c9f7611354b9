#pragma once
// Extremum of the Step 1 residuals whose derivative has its root in closed
// form: PosTriNegTri, NegLinPosTri and NegLinPosTrap in apeak1.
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

}  // namespace TrajGenMath
