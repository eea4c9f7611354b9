// Mirror wrappers: a profile that starts in the negative direction is the
// mirrored problem of its Pos... shape, solved there and written back in the
// real sign.
#include "TrajGenStep2Solvers.h"

namespace TrajGenMath {

// Each wrapper negates the positions, velocities and start acceleration and keeps t0, T, A and J.
// It then calls the Pos solver with inverted flipped, so the written polynomials get back the real
// sign.
#define STEP2_MIRROR(WRAPPER, SOLVER)                                                                     \
    void WRAPPER(const double& t0, const double& T, const double& p, const double& PT, const double& v,  \
                 const double& VT, const double& a, const double& A, const double& J,                    \
                 MotionPolynomials* polynomials, const bool& inverted, bool* failure) {                  \
        const double mp = -p, mPT = -PT, mv = -v, mVT = -VT, ma = -a;                                    \
        const bool mirrored = !inverted;                                                                 \
        SOLVER(t0, T, mp, mPT, mv, mVT, ma, A, J, polynomials, mirrored, failure);                       \
    }

// Mirroring flips both pulses, so a Neg…Pos… shape becomes Pos…Neg…, for example
// __NegTriZeroPosTriBlue to __PosTriZeroNegTriBlue.
STEP2_MIRROR(__NegTriZeroNegTriBlue, __PosTriZeroPosTriBlue)
STEP2_MIRROR(__NegTriZeroPosTriBlue, __PosTriZeroNegTriBlue)
STEP2_MIRROR(_NegTriZeroNegTrapBlue, _PosTriZeroPosTrapBlue)
STEP2_MIRROR(_NegTriZeroPosTrapBlue, _PosTriZeroNegTrapBlue)
STEP2_MIRROR(_NegTrapZeroNegTriBlue, _PosTrapZeroPosTriBlue)
STEP2_MIRROR(_NegTrapZeroPosTriBlue, _PosTrapZeroNegTriBlue)
STEP2_MIRROR(NegTrapZeroNegTrapBlue, PosTrapZeroPosTrapBlue)
STEP2_MIRROR(NegTrapZeroPosTrapBlue, PosTrapZeroNegTrapBlue)
STEP2_MIRROR(___NegTriHldPosLinBlue, ___PosTriHldNegLinBlue)
STEP2_MIRROR(__NegTrapHldPosLinBlue, __PosTrapHldNegLinBlue)
STEP2_MIRROR(___NegLinHldNegTriBlue, ___PosLinHldPosTriBlue)
STEP2_MIRROR(__NegLinHldNegTrapBlue, __PosLinHldPosTrapBlue)

#undef STEP2_MIRROR

}  // namespace TrajGenMath
