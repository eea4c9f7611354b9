#pragma once
// Minimum execution time of one DOF: the decision tree that picks the
// time-optimal profile shape from the current state to the target state
// (target acceleration zero), its predicates and its profile-time functions.
//
// The predicates are exact comparisons of reached positions and velocities,
// written in the move notation of Step1Moves (TrajGenStep1Moves.h); "from
// a = 0" predicates start the moves from zero acceleration. The w of
// Decision_1A__005B/010/030/037/049 is the velocity the caller compares with.
#include "TrajGenProfiles.h"

#if defined(__clang__)
// The names of this family keep their underscores on purpose.
#pragma clang diagnostic ignored "-Wreserved-identifier"
#endif

namespace TrajGenMath {

// Minimum time of one DOF. velLimitRecovery is the flags' VelLimitRecovery.
// Writes *profile and *minimumTime always, *solvedVariable only when the
// chosen shape's time comes from a root search (shapes 1-4, 9-12, 17, 18);
// for mirrored shapes (9-12) it is the variable of the mirrored problem.
// The profile refers to the problem as left by the limit recovery (which may
// have mirrored it). Returns true on failure.
// True when the target is reached, to the precision of the root searches, by
// the state's last pulse: the ramp of the acceleration to zero, or the
// fastest change of the velocity to VT (a triangle, or a trapezoid at the
// acceleration limit). That pulse is then the minimum-time profile: *shape
// (PosTriNegTri, PosTrapNegTri or the mirrored NegTriPosTri, NegTrapPosTri),
// its solved variable and its time. For a state after the limit recovery.
bool Step1LastPulseReachesTarget(const double& p, const double& v, const double& a, const double& J, const double& A,
                                 const double& V, const double& PT, const double& VT, Step1_Profile* shape,
                                 double* variable, double* time);

// Does the NegLin family of `shape` (NegLinPosTri or NegLinPosTrap) reach
// the target between two roots on its interval, where both of the family's
// ends pass beyond it (the tree's nodes 11, 18 and 19)? A sign change of the
// residual over the interval, or across its extremum. atZero and atA, where
// not null, are the positions the shape's formula reaches at x = 0 and x = a
// (computed by the caller with the moves of the tree's predicates). part
// (where not null, two doubles): where the NegLinPosTrap residual rises at
// both ends and passes the target over a maximum and then a minimum, the
// part of the interval from that minimum to its end (which holds the root
// nearer to a), else {0, 0}.
bool Step1NegLinRootBetween(const int& shape, const double& p, const double& PT, const double& v, const double& V,
                            const double& VT, const double& a, const double& A, const double& J,
                            const double* atZero = nullptr, const double* atA = nullptr, double* part = nullptr);

// kept (or null): the DOF's NegLin searches, shared with its interval trees
// (see Step1NegLinSearches).
bool TrajGenDecisionTree1A(const double& p, const double& v, const double& a, const double& J, const double& A,
                           const double& V, const double& PT, const double& VT, const int& velLimitRecovery,
                           Step1_Profile* profile, double* minimumTime, double* solvedVariable,
                           Step1NegLinSearches* kept = nullptr);

// Closed-form profile times: the state cruises at v (a = 0) and ends with a
// pulse to VT; the time is added to *t.
void _______ZeroPosTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed);
void ________ZeroPosTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& VT,
                              const double& a, const double& J, bool* failed);
void _______ZeroNegTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed);
void ________ZeroNegTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& VT,
                              const double& a, const double& J, bool* failed);

// Root-search profile times (ProfileRed); the time is added to *t. `solved`
// may be null.
void ____PosTrapNegTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void _____PosTrapNegTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void _____PosTriNegTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void ______PosTriNegTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void ______NegLinPosTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void _____NegLinPosTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void ____NegTrapPosTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void _____NegTrapPosTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void _____NegTriPosTrapRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);
void ______NegTriPosTriRed_1A(double* t, const double& p, const double& PT, const double& v, const double& V, const double& VT,
                              const double& a, const double& A, const double& J, bool* failed, double* solved);

// Predicates (exact comparisons).
bool Decision_1A__001(const double& a);
bool Decision_1A__002(const double& a, const double& A);
bool Decision_1A__003(const double& a, const double& v, const double& V, const double& J);
bool Decision_1A__004(const double& v, const double& V);
bool Decision_1A__005B(const double& a, const double& A, const double& v, const double& w, const double& J);
bool Decision_1A__005(const double& a, const double& A, const double& v, const double& V, const double& J);
bool Decision_1A__006(const double& a, const double& v, const double& V, const double& J);
bool Decision_1A__007(const double& a, const double& A, const double& v, const double& V, const double& J);
bool Decision_1A__008(const double& a, const double& A, const double& v, const double& V, const double& J);
bool Decision_1A__009(const double& a, const double& v, const double& VT, const double& V, const double& J);
bool Decision_1A__011(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__012(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& J);
bool Decision_1A__013(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__014(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__015(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__016(const double& a, const double& A, const double& v, const double& VT, const double& J);
bool Decision_1A__017(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__018(const double& a, const double& A, const double& v, const double& V, const double& J);
bool Decision_1A__019(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__020(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__021(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__022(const double& a, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__023(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__025(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__026(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& J);
bool Decision_1A__027(const double& a, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__029(const double& a, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__031(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__032(const double& a, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__034(const double& a, const double& A, const double& v, const double& VT, const double& J);
bool Decision_1A__035(const double& a, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__036(const double& a, const double& A, const double& v, const double& VT, const double& J);
bool Decision_1A__038(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__039(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__042(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__044(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__046(const double& a, const double& A, const double& v, const double& V, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__047(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1A__048(const double& a, const double& A, const double& v, const double& VT, const double& p, const double& PT, const double& J);

// Tests the tree asks again at other nodes, under the names it calls them by
// there (references to the one definition).
inline constexpr auto& Decision_1A__010 = Decision_1A__005B;
inline constexpr auto& Decision_1A__024 = Decision_1A__018;
inline constexpr auto& Decision_1A__028 = Decision_1A__025;
inline constexpr auto& Decision_1A__030 = Decision_1A__005B;
inline constexpr auto& Decision_1A__033 = Decision_1A__022;
inline constexpr auto& Decision_1A__037 = Decision_1A__005B;
inline constexpr auto& Decision_1A__040 = Decision_1A__012;
inline constexpr auto& Decision_1A__041 = Decision_1A__038;
inline constexpr auto& Decision_1A__043 = Decision_1A__018;
inline constexpr auto& Decision_1A__045 = Decision_1A__026;
inline constexpr auto& Decision_1A__049 = Decision_1A__005B;

}  // namespace TrajGenMath
