// Tree 1C: end of the inoperative time interval, the time of the fastest
// profile that reaches the target after the gap (it first moves against the
// target velocity), and the profile-time functions it uses.
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"

#include <cmath>

namespace TrajGenMath {

namespace {

// Adds the time found by ProfileRed to *t, so *t keeps the time already spent by the moves made
// before the end profile. Every 1C end profile goes through here with the same fixed root choice,
// variant, time limit and shape, and with a null pointer in place of the extra output. The failed
// and kept pointers are handed on unchanged.
void ProfileTime1C(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits, Step1RootFunction Texe,
                   double* t, const double& p, const double& PT, const double& v, const double& V,
                   const double& VT, const double& a, const double& A, const double& J, bool* failed,
                   Step1NegLinSearches* kept) {
    const bool rootChoice = true;
    const int variant = 3;
    const double timeLimit = 0.0;
    const int shape = 0;
    *t += ProfileRed(P, DP, limits, Texe, p, PT, v, V, VT, a, A, J, rootChoice, variant, timeLimit, failed, nullptr,
                     shape, kept);
}

}  // namespace

// End profile PosTriNegTri, searched over apeak1 with that shape's residual, its derivative, its
// limits and its execution-time functions.
void ______PosTriNegTriRed_1C(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              Step1NegLinSearches* kept) {
    ProfileTime1C(P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri,
                  GetLimitsFor_apeak1_______PosTriNegTri, Texe_Of_apeak1_Function_______PosTriNegTri, t, p, PT, v, V,
                  VT, a, A, J, failed, kept);
}
// End profile PosTriNegTrap, searched over apeak1.
void _____PosTriNegTrapRed_1C(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              Step1NegLinSearches* kept) {
    ProfileTime1C(P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap,
                  GetLimitsFor_apeak1______PosTriNegTrap, Texe_Of_apeak1_Function______PosTriNegTrap, t, p, PT, v, V,
                  VT, a, A, J, failed, kept);
}
// End profile PosTrapNegTri, searched over apeak2.
void _____PosTrapNegTriRed_1C(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              Step1NegLinSearches* kept) {
    ProfileTime1C(P_Of_apeak2_Function______PosTrapNegTri, DP_Of_apeak2_Function______PosTrapNegTri,
                  GetLimitsFor_apeak2______PosTrapNegTri, Texe_Of_apeak2_Function______PosTrapNegTri, t, p, PT, v, V,
                  VT, a, A, J, failed, kept);
}
// End profile PosTrapNegTrap, searched over t12.
void ____PosTrapNegTrapRed_1C(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              Step1NegLinSearches* kept) {
    ProfileTime1C(P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap,
                  GetLimitsFor_t12_____PosTrapNegTrap, Texe_Of_t12_Function_____PosTrapNegTrap, t, p, PT, v, V, VT, a,
                  A, J, failed, kept);
}

// Walks the node graph from the recovered state. The Green moves advance the local t, p, v and a,
// and exactly one end profile adds the final stretch of time. The result is the failure flag, and
// *end gets the accumulated time on every exit.
bool TrajGenDecisionTree1C(const Step1Recovered& r, const double& J, const double& A, const double& V,
                           const Step1_Profile& minTimeProfile, const Step1_Profile& intervalProfile, double* end,
                           Step1NegLinSearches* kept) {
    // These are local copies, so the moves and the NegateGreen call can change the state without
    // touching r.
    double t = r.t, p = r.p, v = r.v, a = r.a, PT = r.PT, VT = r.VT;
    bool failed = false;

    // Every exit of the walk goes through this lambda, so *end is written even on the default path
    // or when the step cap runs out.
    auto Finish = [&]() {
        *end = t;
        return failed;
    };

    // Nodes 1 to 5, 7 to 9, 14, 15 and 18 are the limit recovery; it ends at
    // node 6 for a state inside the limits, at node 13 after a triangular
    // pulse to -V and at node 12 otherwise.
    const Step1Recovery recovered = r.how;
    int node = (recovered == Step1Recovery::Inside) ? 6 : (recovered == Step1Recovery::TriangleToMinusV) ? 13 : 12;
    // The node graph is acyclic: a walk visits every node at most once.
    for (int step = 0; step < 64; ++step) {
        switch (node) {
            case 6:
            case 12:
            case 13:
                // Decision_1C__009 is VT <= 0. When it fails, NegateGreen is applied first, so
                // nodes 10 and 11 both lead to the same acceleration test.
                if (Decision_1C__009(VT)) {
                    node = 10;
                } else {
                    NegateGreen(&p, &v, &a, &PT, &VT);
                    node = 11;
                }
                break;
            case 10:
            case 11:
                // Both branches meet again at node 19, through node 16 or node 17.
                if (Decision_1C__010(a)) {
                    node = 16;
                } else {
                    _________AUpToZeroGreen(&t, &p, &v, &a, J);
                    node = 17;
                }
                break;
            case 16:
                // This predicate ignores the minimum-time profile and is true only for a
                // NegLinPosTri or NegLinPosTrap interval profile.
                if (Decision_1C__011(minTimeProfile, intervalProfile)) {
                    _______ADownToZeroGreen(&t, &p, &v, &a, J);
                    // Caps the velocity at V after the ramp of the acceleration to zero.
                    v = std::fmin(v, V);
                }
                node = 19;
                break;
            case 17:
                // Floors the velocity at -V after the ramp up of the acceleration.
                v = std::fmax(v, -V);
                node = 19;
                break;
            case 19: node = Decision_1C__012(a, A, v, V, J) ? 20 : 21; break;
            case 20: node = Decision_1C__013(a, A, v, V, VT, J) ? 22 : 23; break;
            case 21: node = Decision_1C__020(a, A, v, V, VT, J) ? 24 : 25; break;
            case 22:
                // When this holds, the move to +V with a trapezoid is followed by the 1A
                // zero-then-negative-triangle profile, and the walk ends.
                if (Decision_1C__014(a, A, v, V, VT, p, PT, J)) {
                    ___PosTrapPlusVMaxGreen(&t, &p, &v, &a, V, A, J);
                    ________ZeroNegTriRed_1A(&t, p, PT, v, VT, a, J, &failed);
                    return Finish();
                }
                node = 26;
                break;
            case 23:
                if (Decision_1C__016(a, A, v, V, VT, p, PT, J)) {
                    ___PosTrapPlusVMaxGreen(&t, &p, &v, &a, V, A, J);
                    _______ZeroNegTrapRed_1A(&t, p, PT, v, VT, a, A, J, &failed);
                    return Finish();
                }
                node = 27;
                break;
            case 24:
                // Node 24 always ends the walk. It either takes the triangle to +V followed by the
                // 1A profile, or falls back to the PosTriNegTri search.
                if (Decision_1C__021(a, v, V, VT, p, PT, J)) {
                    ____PosTriPlusVMaxGreen(&t, &p, &v, &a, V, J);
                    ________ZeroNegTriRed_1A(&t, p, PT, v, VT, a, J, &failed);
                } else {
                    ______PosTriNegTriRed_1C(&t, p, PT, v, V, VT, a, A, J, &failed, kept);
                }
                return Finish();
            case 25:
                if (Decision_1C__022(a, A, v, V, VT, p, PT, J)) {
                    ____PosTriPlusVMaxGreen(&t, &p, &v, &a, V, J);
                    _______ZeroNegTrapRed_1A(&t, p, PT, v, VT, a, A, J, &failed);
                    return Finish();
                }
                node = 28;
                break;
            case 26:
                // Decision_1C__015 checks that the PosTrapNegTri residual has a valid solution.
                // Otherwise PosTriNegTri is used.
                if (Decision_1C__015(a, A, v, V, VT, p, PT, J)) {
                    _____PosTrapNegTriRed_1C(&t, p, PT, v, V, VT, a, A, J, &failed, kept);
                } else {
                    ______PosTriNegTriRed_1C(&t, p, PT, v, V, VT, a, A, J, &failed, kept);
                }
                return Finish();
            case 27:
                // Decision_1C__017 checks the PosTrapNegTrap residual over t12. When it fails, the
                // walk goes to node 29, which picks node 26 or node 28.
                if (Decision_1C__017(a, A, v, V, VT, p, PT, J)) {
                    ____PosTrapNegTrapRed_1C(&t, p, PT, v, V, VT, a, A, J, &failed, kept);
                    return Finish();
                }
                node = 29;
                break;
            case 28:
                // Decision_1C__019 checks the PosTriNegTrap residual. Nodes 30 and 31 remember
                // which shape was tried first, so the other shape can serve as the fallback.
                if (Decision_1C__019(a, A, v, V, VT, p, PT, J)) {
                    _____PosTriNegTrapRed_1C(&t, p, PT, v, V, VT, a, A, J, &failed, kept);
                    node = 30;
                } else {
                    ______PosTriNegTriRed_1C(&t, p, PT, v, V, VT, a, A, J, &failed, kept);
                    node = 31;
                }
                break;
            case 29: node = Decision_1C__018(a, A, v, VT, J) ? 26 : 28; break;
            case 30:
                // Falls back to PosTriNegTri only when the PosTriNegTrap search set failed.
                if (failed) ______PosTriNegTriRed_1C(&t, p, PT, v, V, VT, a, A, J, &failed, kept);
                return Finish();
            case 31:
                // The mirror of node 30: PosTriNegTrap is tried when PosTriNegTri failed.
                if (failed) _____PosTriNegTrapRed_1C(&t, p, PT, v, V, VT, a, A, J, &failed, kept);
                return Finish();
            // None of the transitions above leads to another node number, so this case returns the
            // time reached so far.
            default: return Finish();
        }
    }
    // Only reached if 64 steps pass without an end profile; it returns the state reached so far.
    return Finish();
}

// Entry point from a raw state. RecoverForIntervalTrees chooses the limit recovery and the start
// node, and no kept pointer is passed on from here.
bool TrajGenDecisionTree1C(const double& p, const double& v, const double& a, const double& J, const double& A,
                           const double& V, const double& PT, const double& VT, const Step1_Profile& minTimeProfile,
                           const Step1_Profile& intervalProfile, const int& velLimitRecovery, double* end) {
    return TrajGenDecisionTree1C(RecoverForIntervalTrees(p, v, a, J, A, V, PT, VT, velLimitRecovery), J, A, V,
                                 minTimeProfile, intervalProfile, end);
}

}  // namespace TrajGenMath
