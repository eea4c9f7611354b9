#pragma once
// Inoperative time interval of one DOF: the span of times after its minimum
// execution time at which no profile of its family ends at a target with a
// nonzero target velocity, although it can end there earlier and later.
//
//   TrajGenDecisionTree1B1  is there an interval, and which tree finds it
//                           (0: tree 1B2 and then 1C, 1: tree 1B3, 2: none)
//   TrajGenDecisionTree1B2  start of the interval (and the profile there)
//   TrajGenDecisionTree1B3  start and end of the interval
//   TrajGenDecisionTree1C   end of the interval
//
// The caller sets start and end to 1e100, calls 1B1, then 1B2 or 1B3, then 1C
// when a start was found but no end. The trees fail (return true) only when a
// root search fails its residual test. All are free functions without state;
// they allocate nothing and every walk has a fixed bound.
//
// The predicates are exact comparisons written in the move notation of
// Step1Moves (TrajGenStep1Moves.h). A test that trees 1B and 1C share with
// tree 1A, or with each other, is defined once; the trees call it by their
// own names (references to that one definition).
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1Moves.h"

#include <algorithm>
#include <cmath>

#if defined(__clang__)
// The names of this family keep their underscores on purpose.
#pragma clang diagnostic ignored "-Wreserved-identifier"
#endif

namespace TrajGenMath {

// ---- Trees -----------------------------------------------------------------

// The state every interval tree starts from: the limit recovery's result
// (TrajGenStep1VariantBDecisionTree from t = 0). The position generator
// computes it once per DOF and hands it to each tree it calls; the trees'
// other forms compute it themselves.
struct Step1Recovered {
    double t, p, v, a, PT, VT;
    Step1Recovery how;
};
Step1Recovered RecoverForIntervalTrees(const double& p, const double& v, const double& a, const double& J,
                                       const double& A, const double& V, const double& PT, const double& VT,
                                       const int& velLimitRecovery);

int TrajGenDecisionTree1B1(const Step1Recovered& start, const double& J, const double& A, const double& V);

// Duration of a pulse from zero to zero acceleration that changes the
// velocity by dv: a triangle while its peak stays within A, else a
// trapezoid.
inline double Step1PulseTime(const double& dv, const double& J, const double& A) {
    const double m = std::fabs(dv);
    return (m <= A * A / J) ? 2.0 * std::sqrt(m / J) : m / A + A / J;
}

// At least the time of a move from rest to rest over the distance D: up to
// a peak velocity vp and down again (covering vp Step1PulseTime(vp)), and
// where vp would pass V, up to V, a cruise at V, and down. Below the trapezoids the
// time is 4 cbrt(D / (2J)); Newton steps for that cube root from above stay
// above it (each step is the mean of y, y and c / y^2).
inline double Step1RestToRestTimeBound(const double& D, const double& J, const double& A, const double& V) {
    double vp = 0.0;
    double t = 0.0;
    if (D <= 2.0 * A * A * A / (J * J)) {
        const double c = D / (2.0 * J);
        double y = A / J;
        for (int k = 0; k < 3; ++k) {
            y = (2.0 * y + c / (y * y)) / 3.0;
        }
        vp = J * y * y;
        t = 4.0 * y;
    } else {
        vp = A / 2.0 * (std::sqrt(A * A / (J * J) + 4.0 * D / A) - A / J);
        t = 2.0 * Step1PulseTime(vp, J, A);
    }
    if (vp > V) {
        // Slower than the profile up to the peak it would reach below V.
        t = 2.0 * Step1PulseTime(V, J, A) + std::max((D - V * Step1PulseTime(V, J, A)) / V, 0.0);
    }
    return t;
}

// The duration of one motion to the target that can wait on its way: ramp
// the acceleration to zero, brake to rest, move from rest to rest to where
// the run-up to the target velocity starts, run up (each part in at most its
// minimum time). Waiting at rest lengthens it to any later time, so the
// DOF's interval, if any, ends before it. 1e100 for a state or a target
// velocity beyond the limits (the motion would leave them). Inline: the
// interval pass bounds every DOF it could leave out.
inline double Step1WaitingMotionTime(const double& p, const double& v, const double& a, const double& J,
                                     const double& A, const double& V, const double& PT, const double& VT) {
    const double t1 = std::fabs(a) / J;
    const double v1 = v + a * t1 / 2.0;
    if (!(std::fabs(a) <= A && std::fabs(v1) <= V && std::fabs(v) <= V && std::fabs(VT) <= V)) {
        return 1e100;
    }
    const double p1 = p + v * t1 + a * t1 * t1 / 3.0;
    const double t2 = Step1PulseTime(v1, J, A);
    const double rest = p1 + v1 * t2 / 2.0;
    const double t4 = Step1PulseTime(VT, J, A);
    const double runUp = PT - VT * t4 / 2.0;
    const double t3 = Step1RestToRestTimeBound(std::fabs(runUp - rest), J, A, V);
    return t1 + t2 + t3 + t4;
}

// kept (or null): the DOF's NegLin searches, shared with its tree 1A (see
// Step1NegLinSearches).
bool TrajGenDecisionTree1B2(const Step1Recovered& state, const double& J, const double& A, const double& V,
                            const double& minimumTime, Step1_Profile* profile, double* start,
                            Step1NegLinSearches* kept = nullptr);
bool TrajGenDecisionTree1B3(const Step1Recovered& state, const double& J, const double& A, const double& V,
                            const int& minTimeProfile, Step1_Profile* profile, double* start, double* end,
                            Step1NegLinSearches* kept = nullptr);
// kept (or null): as for tree 1B2 (its searches of the residual's extremum
// are shared with tree 1B2's).
bool TrajGenDecisionTree1C(const Step1Recovered& state, const double& J, const double& A, const double& V,
                           const Step1_Profile& minTimeProfile, const Step1_Profile& intervalProfile, double* end,
                           Step1NegLinSearches* kept = nullptr);

int TrajGenDecisionTree1B1(const double& p, const double& v, const double& a, const double& J, const double& A,
                           const double& V, const double& PT, const double& VT, const int& velLimitRecovery);

// minimumTime: the DOF's minimum execution time (tree 1A); the searches stop
// at the time still available. Writes *start on every exit, *profile where a
// profile is chosen (NoProfile on the exits that choose none).
bool TrajGenDecisionTree1B2(const double& p, const double& v, const double& a, const double& J, const double& A,
                            const double& V, const double& PT, const double& VT, const double& minimumTime,
                            const int& velLimitRecovery, Step1_Profile* profile, double* start);

// minTimeProfile: the DOF's Step 1A profile. Writes *start and *end on every
// exit (1e100 where there is none).
bool TrajGenDecisionTree1B3(const double& p, const double& v, const double& a, const double& J, const double& A,
                            const double& V, const double& PT, const double& VT, const int& minTimeProfile,
                            const int& velLimitRecovery, Step1_Profile* profile, double* start, double* end);

// Writes *end on every exit.
bool TrajGenDecisionTree1C(const double& p, const double& v, const double& a, const double& J, const double& A,
                           const double& V, const double& PT, const double& VT, const Step1_Profile& minTimeProfile,
                           const Step1_Profile& intervalProfile, const int& velLimitRecovery, double* end);

// ---- Profile-time functions (add their time to *t) ----------------------------

// 1B family: ProfileRed with variant 1 and the time limit timeBase - *t.
// NegXPosY solve the mirrored PosXNegY shape (root choice false); NegLin
// solve NegLinPosTri/Trap (root choice true); PosLin the same mirrored.
void ______NegTriPosTriRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
void _____NegTriPosTrapRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
void _____NegTrapPosTriRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
void ____NegTrapPosTrapRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
void ______NegLinPosTriRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
// The other root of a NegLinPosTri residual that passes the target twice
// (the later of the two times, after its extremum), cut at the time still
// available.
void NegLinPosTriLaterRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                             const double& VT, const double& a, const double& A, const double& J,
                             const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
void _____NegLinPosTrapRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
// The same for a NegLinPosTrap residual.
void NegLinPosTrapLaterRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
void ______PosLinNegTriRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);
void _____PosLinNegTrapRed_1B(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J,
                              const double& timeBase, bool* failed, Step1NegLinSearches* kept = nullptr);

// 1C family: ProfileRed with the shape's own functions, root choice true,
// no narrowing.
void ______PosTriNegTriRed_1C(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              Step1NegLinSearches* kept = nullptr);
void _____PosTriNegTrapRed_1C(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              Step1NegLinSearches* kept = nullptr);
void _____PosTrapNegTriRed_1C(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              Step1NegLinSearches* kept = nullptr);
void ____PosTrapNegTrapRed_1C(double* t, const double& p, const double& PT, const double& v, const double& V,
                              const double& VT, const double& a, const double& A, const double& J, bool* failed,
                              Step1NegLinSearches* kept = nullptr);

// ---- Predicates of tree 1B1 ----------------------------------------------------

bool Decision_1B1_009(const double& a, const double& v, const double& VT, const double& J);
bool Decision_1B1_010(const double& a, const double& v, const double& J);
bool Decision_1B1_014(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
// Does the residual of the NegLinPosTri (shape 17) or NegLinPosTrap (any
// other value) profiles (the acceleration turned down before the pulse to
// VT) pass zero twice over its interval, over one extremum: the profiles
// that turn later arrive beyond PT, earlier ones before it, the earliest
// beyond it again? Then the target is reached at the minimum time and again
// at the second root, with no time between: an interval from that root.
bool NegLinPassesTargetTwice(const int& shape, const double& a, const double& A, const double& v, const double& V,
                             const double& VT, const double& p, const double& PT, const double& J);
// The same where each family passes the target once: the NegLinPosTri
// residual from one side of the target to the other, the NegLinPosTrap
// residual (which continues it towards x = a) back again.
bool NegLinFamiliesPassTargetTwice(const double& a, const double& A, const double& v, const double& V,
                                   const double& VT, const double& p, const double& PT, const double& J);
bool Decision_1B1_015(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J);
bool Decision_1B1_017(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J);
bool Decision_1B1_018(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B1_019(const double& a, const double& v, const double& VT, const double& J);

// Tests that are those of tree 1A, or of another name in this family, under
// the names the trees call them by (one definition each).
inline constexpr auto& Decision_1B1_011 = Decision_1A__001;
inline constexpr auto& Decision_1B1_012 = Decision_1A__009;
inline constexpr auto& Decision_1B1_013 = Decision_1A__010;
inline constexpr auto& Decision_1B1_016 = Decision_1A__034;

// ---- Predicates of tree 1B2 ----------------------------------------------------

bool Decision_1B2_014(const double& a, const double& A, const double& v, const double& J);
bool Decision_1B2_016(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_017(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B2_018(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_019(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B2_020(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_025(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_026(const double& A, const double& VT, const double& J);
bool Decision_1B2_028(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_029(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_030(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J);
bool Decision_1B2_031(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_032(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_033(const double& a, const double& A, const double& v, const double& VT, const double& J);
bool Decision_1B2_034(const double& A, const double& VT, const double& J);
bool Decision_1B2_035(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B2_036(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_037(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B2_038(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_040(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B2_041(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_043(const double& a, const double& A, const double& v, const double& VT, const double& J);
bool Decision_1B2_044(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B2_045(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J);
bool Decision_1B2_046(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_047(const double& a, const double& A, const double& v, const double& VT, const double& J);
bool Decision_1B2_048(const double& a, const double& A, const double& v, const double& VT, const double& J);
bool Decision_1B2_050(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B2_051(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1B2_053(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B2_054(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);

// Other names of tests defined once (above or in tree 1A).
inline constexpr auto& Decision_1B2_009 = Decision_1B1_010;
inline constexpr auto& Decision_1B2_010 = Decision_1A__001;
inline constexpr auto& Decision_1B2_011 = Decision_1A__009;
inline constexpr auto& Decision_1B2_012 = Decision_1A__016;
inline constexpr auto& Decision_1B2_013 = Decision_1A__017;
inline constexpr auto& Decision_1B2_015 = Decision_1A__019;
inline constexpr auto& Decision_1B2_021 = Decision_1A__022;
inline constexpr auto& Decision_1B2_022 = Decision_1B2_014;
inline constexpr auto& Decision_1B2_023 = Decision_1A__019;
inline constexpr auto& Decision_1B2_024 = Decision_1A__025;
inline constexpr auto& Decision_1B2_027 = Decision_1B2_019;
inline constexpr auto& Decision_1B2_039 = Decision_1B2_014;
inline constexpr auto& Decision_1B2_042 = Decision_1B1_019;
inline constexpr auto& Decision_1B2_049 = Decision_1B2_026;
inline constexpr auto& Decision_1B2_052 = Decision_1B2_014;

// ---- Predicates of tree 1B3 ----------------------------------------------------

bool Decision_1B3_009(const double& a, const double& v, const double& VT, const double& J);
bool Decision_1B3_010(const int& minTimeProfile);
bool Decision_1B3_013(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J);
bool Decision_1B3_015(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J);
bool Decision_1B3_017(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);

// Other names of tests defined once (above or in tree 1A).
inline constexpr auto& Decision_1B3_011 = Decision_1A__010;
inline constexpr auto& Decision_1B3_012 = Decision_1A__016;
inline constexpr auto& Decision_1B3_018 = Decision_1B3_015;

// End-time decisions: true when the NegLin family (014: NegLinPosTrap, 019:
// NegLinPosTri, 016: both, split at the acceleration s where the triangle's
// peak reaches A) reaches the target at two times around a gap: the first
// time out is that of the root taken with root choice true, the second that
// of the other root (1e100 when it lies beyond). Both outputs are 1e100 when
// false; they are written only when both pointers are given.
bool Decision_1B3_014(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime);
bool Decision_1B3_016(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime);
bool Decision_1B3_019(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime);
// The same with the DOF's kept NegLin searches (or null).
bool Decision_1B3_014(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime,
                      Step1NegLinSearches* kept);
bool Decision_1B3_016(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime,
                      Step1NegLinSearches* kept);
bool Decision_1B3_019(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, double* firstTime, double* secondTime,
                      Step1NegLinSearches* kept);
// Position check of the boundary profile between NegLinPosTri and
// NegLinPosTrap; writes that boundary's apeak1 to *s.
bool ProfileCheckForDecision_1B3_016(const double& a, const double& A, const double& v, const double& VT,
                                     const double& p, const double& PT, const double& J, double* s);

// ---- Predicates of tree 1C ------------------------------------------------------

bool Decision_1C__009(const double& VT);
bool Decision_1C__011(const Step1_Profile& minTimeProfile, const Step1_Profile& intervalProfile);
bool Decision_1C__015(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1C__017(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);
bool Decision_1C__019(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J);

// Other names of tests defined once (above or in tree 1A).
inline constexpr auto& Decision_1C__010 = Decision_1A__001;
inline constexpr auto& Decision_1C__012 = Decision_1A__010;
inline constexpr auto& Decision_1C__013 = Decision_1A__012;
inline constexpr auto& Decision_1C__014 = Decision_1A__013;
inline constexpr auto& Decision_1C__016 = Decision_1A__015;
inline constexpr auto& Decision_1C__018 = Decision_1A__036;
inline constexpr auto& Decision_1C__020 = Decision_1A__012;
inline constexpr auto& Decision_1C__021 = Decision_1A__032;
inline constexpr auto& Decision_1C__022 = Decision_1A__042;

}  // namespace TrajGenMath
