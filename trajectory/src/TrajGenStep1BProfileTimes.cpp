// Profile-time functions of the interval-start trees 1B2 and 1B3: the time of
// the slowest profile of a shape that still reaches the target, found by a
// root search that is cut at the time still available.
#include "TrajGenProfiles.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Roots.h"

namespace TrajGenMath {

namespace {

// Holds the residual P, derivative DP, time Texe and limits functions of one shape; it has no
// shape code, and ProfileTime1B hands ProfileRed a fixed shape 0.
struct RootFamily {
    Step1RootFunction P, DP, Texe;
    Step1LimitsFunction limits;
};

// PosTriNegTri, PosTriNegTrap, PosTrapNegTri and PosTrapNegTrap are used only on the mirrored
// problem below; the two NegLin families are used both mirrored and unmirrored.
const RootFamily PosTriNegTriFamily = {P_Of_apeak1_Function_______PosTriNegTri,
                                       DP_Of_apeak1_Function_______PosTriNegTri,
                                       Texe_Of_apeak1_Function_______PosTriNegTri,
                                       GetLimitsFor_apeak1_______PosTriNegTri};
const RootFamily PosTriNegTrapFamily = {P_Of_apeak1_Function______PosTriNegTrap,
                                        DP_Of_apeak1_Function______PosTriNegTrap,
                                        Texe_Of_apeak1_Function______PosTriNegTrap,
                                        GetLimitsFor_apeak1______PosTriNegTrap};
const RootFamily PosTrapNegTriFamily = {P_Of_apeak2_Function______PosTrapNegTri,
                                        DP_Of_apeak2_Function______PosTrapNegTri,
                                        Texe_Of_apeak2_Function______PosTrapNegTri,
                                        GetLimitsFor_apeak2______PosTrapNegTri};
const RootFamily PosTrapNegTrapFamily = {P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap,
                                         Texe_Of_t12_Function_____PosTrapNegTrap,
                                         GetLimitsFor_t12_____PosTrapNegTrap};
const RootFamily NegLinPosTriFamily = {P_Of_apeak1_Function_______NegLinPosTri,
                                       DP_Of_apeak1_Function_______NegLinPosTri,
                                       Texe_Of_apeak1_Function_______NegLinPosTri,
                                       GetLimitsFor_apeak1_______NegLinPosTri};
const RootFamily NegLinPosTrapFamily = {P_Of_apeak1_Function______NegLinPosTrap,
                                        DP_Of_apeak1_Function______NegLinPosTrap,
                                        Texe_Of_apeak1_Function______NegLinPosTrap,
                                        GetLimitsFor_apeak1______NegLinPosTrap};

// ProfileRed with the step-1B narrowing: the search is cut at the time still
// available (timeBase - *t); the problem is mirrored when asked.
void ProfileTime1B(const RootFamily& f, const bool& mirrored, const bool& rootChoice, double* t, const double& p,
                   const double& PT, const double& v, const double& V, const double& VT, const double& a,
                   const double& A, const double& J, const double& timeBase, bool* failed,
                   Step1NegLinSearches* kept = nullptr) {
    // Mirroring negates position, target, velocity, target velocity and acceleration, while V, A
    // and J pass unchanged. Example: p = 1, PT = 4, v = 2 become -1, -4, -2.
    const double s = mirrored ? -1.0 : 1.0;
    const double mp = s * p, mPT = s * PT, mv = s * v, mVT = s * VT, ma = s * a;
    // Every call from this file passes variant 1, shape 0 and nullptr for the extra output,
    // whatever the family.
    const int variant = 1;
    const int shape = 0;
    // *t is read and written: the limit is what remains of timeBase after the time already in *t,
    // and the profile's time is added to it. Example: timeBase = 5 and *t = 2 give a limit of 3; a
    // returned 1.2 leaves *t = 3.2. kept defaults to nullptr, but each wrapper below passes its
    // own argument through.
    const double timeLimit = timeBase - *t;
    *t += ProfileRed(f.P, f.DP, f.limits, f.Texe, mp, mPT, mv, V, mVT, ma, A, J, rootChoice, variant, timeLimit,
                     failed, nullptr, shape, kept);
}

}  // namespace

// This and the next three wrappers run the matching PosTriNegTri, PosTriNegTrap, PosTrapNegTri or
// PosTrapNegTrap family on the mirrored problem, always with root choice false.
void ______NegTriPosTriRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    ProfileTime1B(PosTriNegTriFamily, true, false, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void _____NegTriPosTrapRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    ProfileTime1B(PosTriNegTrapFamily, true, false, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void _____NegTrapPosTriRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    ProfileTime1B(PosTrapNegTriFamily, true, false, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void ____NegTrapPosTrapRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    ProfileTime1B(PosTrapNegTrapFamily, true, false, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void ______NegLinPosTriRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    // NegLinPosTri family unmirrored with root choice true; NegLinPosTriLaterRed_1B below differs
    // only in using root choice false.
    ProfileTime1B(NegLinPosTriFamily, false, true, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void NegLinPosTriLaterRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                             const double& VT, const double& a, const double& A, const double& J,
                             const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    ProfileTime1B(NegLinPosTriFamily, false, false, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void _____NegLinPosTrapRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    // Same pairing for NegLinPosTrap: root choice true here, false in NegLinPosTrapLaterRed_1B.
    ProfileTime1B(NegLinPosTrapFamily, false, true, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void NegLinPosTrapLaterRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    ProfileTime1B(NegLinPosTrapFamily, false, false, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void ______PosLinNegTriRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    // The NegLinPosTri family on the mirrored problem with root choice true;
    // _____PosLinNegTrapRed_1B does the same with NegLinPosTrap.
    ProfileTime1B(NegLinPosTriFamily, true, true, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}
void _____PosLinNegTrapRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept) {
    ProfileTime1B(NegLinPosTrapFamily, true, true, t, p, PT, v, V, VT, a, A, J, timeBase, failed, kept);
}

}  // namespace TrajGenMath
