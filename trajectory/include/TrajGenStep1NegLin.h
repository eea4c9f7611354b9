#pragma once
// Extremum of the NegLinPosTri and NegLinPosTrap residuals in their variable
// apeak1, in closed form.
#include "TrajGenProfiles.h"

namespace TrajGenMath {

// The NegLinPosTri (shape 17) or NegLinPosTrap (shape 18) residual P over
// [lo, hi] (lo < hi within the shape's interval), fl = P(lo) and fh = P(hi)
// of one sign, dl = DP(lo) of the other sign than DP(hi): true when P at the
// root of DP that halving [lo, hi] to 1e-12 finds has the other sign than fh
// (the residual's extremum passes zero). The closed-form extremum decides
// where its residual is clear of the roundings; the search decides
// otherwise.
bool NegLinExtremumPassesZero(const int& shape, const double& lo, const double& hi, const double& fl,
                              const double& fh, const double& dl, const double& p, const double& PT,
                              const double& v, const double& V, const double& VT, const double& a, const double& A,
                              const double& J);

}  // namespace TrajGenMath
