// Predicates of the minimum-time decision tree and of the limit recovery.
// Exact comparisons of reached velocities and positions (move notation of
// Step1Moves); "from a = 0" tests start the moves from zero acceleration.
#include <algorithm>

#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"

namespace TrajGenMath {

namespace {
inline Step1Moves From(const double& p, const double& v, const double& a, const double& J, const double& A) {
    return Step1Moves(p, v, a, J, A);
}
// Start acceleration for the "from a = 0" predicates, which leave their incoming a parameter
// unnamed and build their move chain from this value instead.
const double kZero = 0.0;
}  // namespace

// Together with Decision_1A__002, this bounds the current acceleration to the closed range [0, A].
bool Decision_1A__001(const double& a) { return a >= 0.0; }

bool Decision_1A__002(const double& a, const double& A) { return a <= A; }

bool Decision_1A__003(const double& a, const double& v, const double& V, const double& J) {
    // v + a²/(2J) is the velocity once a is ramped to zero at jerk J. For example, a = 2, J = 1
    // and v = 1 give 1 + 4/2 = 3, which passes only when V >= 3.
    return v + a * a / (2.0 * J) <= V;
}

bool Decision_1A__004(const double& v, const double& V) { return v >= -V; }

bool Decision_1A__005(const double& a, const double& A, const double& v, const double& V, const double& J) {
    // The same ramp idea, taken from a up to A: with a = 1, A = 3, J = 2 and v = 0 the term is (9
    // − 1)/4 = 2. The test is strict, so a reached value exactly equal to −V fails.
    return v + (A * A - a * a) / (2.0 * J) > -V;
}

// V[A+ Z] <= w.
bool Decision_1A__005B(const double& a, const double& A, const double& v, const double& w, const double& J) {
    return v + A * A / J - a * a / (2.0 * J) <= w;
}

bool Decision_1A__006(const double& a, const double& v, const double& V, const double& J) {
    // The radicand is a² − 2J(v + V). With a = 3, J = 1, v = 0 and V = 2 it is 9 − 4 = 5, and
    // a1²/(2J) then adds 2.5 to −V.
    const double a1 = Step1GuardedSqrt(a * a - 2.0 * J * (v + V));
    return -V + a1 * a1 / (2.0 * J) <= V;
}

bool Decision_1A__007(const double&, const double& A, const double&, const double& V, const double& J) {
    // Only A, V and J matter here. The test is A²/J > 2V, so A = 2 and J = 1 pass for any V below
    // 2.
    return A * A / (2.0 * J) - V > V;
}

bool Decision_1A__008(const double& a, const double& A, const double& v, const double& V, const double& J) {
    // This is the same expression as Decision_1A__005B with a strict greater-than, so it is
    // exactly that predicate's negation when w equals V.
    return v + A * A / J - a * a / (2.0 * J) > V;
}

bool Decision_1A__009(const double& a, const double& v, const double& VT, const double& V, const double& J) {
    // The target velocity is compared with the smaller of the zero-acceleration velocity and the
    // limit. For example, v = 1, a = 2 and J = 1 give min(3, V).
    return VT >= std::min(v + a * a / (2.0 * J), V);
}

bool Decision_1A__011(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // Chains written as From(...).moves.P() <= PT hold when the position reached by that move
    // sequence does not exceed the target position.
    return From(p, v, a, J, A).TPlus(VT).P() <= PT;
}

bool Decision_1A__012(const double&, const double& A, const double&, const double& V, const double& VT,
                      const double& J) {
    // This is equivalent to V <= VT + A²/J, the shifted velocity target that Decision_1A__014 and
    // Decision_1A__038 pass to their first move.
    return V - A * A / J <= VT;
}

bool Decision_1A__013(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return From(p, v, a, J, A).TPlus(V).RMinus(VT).P() <= PT;
}

bool Decision_1A__014(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // The first move aims at VT + A²/J, and AMinus().Z() follow. Decision_1A__038 uses the same
    // pattern but starts with RPlus instead of TPlus.
    return From(p, v, a, J, A).TPlus(VT + A * A / J).AMinus().Z().P() <= PT;
}

bool Decision_1A__015(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return From(p, v, a, J, A).TPlus(V).TMinus(VT).P() <= PT;
}

bool Decision_1A__016(const double& a, const double& A, const double& v, const double& VT, const double& J) {
    // Decision_1A__034 and Decision_1A__036 below compare variants of this sum. The first
    // subtracts A²/J, and the second keeps only v − a²/(2J) while ignoring A.
    return v + a * a / (2.0 * J) + A * A / J <= VT;
}

bool Decision_1A__017(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return From(p, v, a, J, A).Z().TPlus(VT).P() <= PT;
}

bool Decision_1A__018(const double& a, const double& A, const double& v, const double& V, const double& J) {
    // With a = 0, A = 2, J = 1 and v = 0 the left side is −4, so the test passes only for V >= 4.
    return v + A * (a - A) / J >= -V;
}

bool Decision_1A__019(const double&, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // The comparison is reversed here, as it is in every predicate built from kZero: it holds when
    // the target position is no further than the position reached by the chain.
    return PT <= From(p, v, kZero, J, A).AMinus().Z().TPlus(VT).P();
}

bool Decision_1A__020(const double&, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return PT <= From(p, v, kZero, J, A).TMinus(-V).TPlus(VT).P();
}

bool Decision_1A__021(const double&, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return PT <= From(p, v, kZero, J, A).RMinus(-V).TPlus(VT).P();
}

bool Decision_1A__022(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J) {
    // A is passed as 0.0 in every chain that uses only Z and R moves, namely here and in
    // Decision_1A__027, 029, 032 and 035.
    return From(p, v, a, J, 0.0).Z().RPlus(VT).P() <= PT;
}

bool Decision_1A__023(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    // This predicate is not a closed-form chain. It delegates to ValidSolutionDecision, passing
    // three NegLinPosTrap callables for apeak1 together with all of a, A, v, V, VT, p, PT and J.
    return ValidSolutionDecision(P_Of_apeak1_Function______NegLinPosTrap, DP_Of_apeak1_Function______NegLinPosTrap,
                                 GetLimitsFor_apeak1______NegLinPosTrap, a, A, v, V, VT, p, PT, J);
}

bool Decision_1A__025(const double&, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // The velocity target is lowered by A²/J before APlus().Z(), mirroring the raised target in
    // Decision_1A__014. Decision_1A__047 uses the same pattern with TMinus.
    return PT <= From(p, v, kZero, J, A).RMinus(VT - A * A / J).APlus().Z().P();
}

bool Decision_1A__026(const double&, const double& A, const double&, const double& V, const double& VT,
                      const double& J) {
    // The first and third parameters are unused. With A = 2 and J = 1 this becomes VT <= 4 − V.
    return VT <= A * A / J - V;
}

bool Decision_1A__027(const double&, const double& v, const double& V, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // The chain first moves toward −V and then toward VT, both starting from zero acceleration.
    return PT <= From(p, v, kZero, J, 0.0).RMinus(-V).RPlus(VT).P();
}

bool Decision_1A__029(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J) {
    return From(p, v, a, J, 0.0).RPlus(VT).P() <= PT;
}

bool Decision_1A__031(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return From(p, v, a, J, A).APlus().Z().RMinus(VT).P() <= PT;
}

bool Decision_1A__032(const double& a, const double& v, const double& V, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return From(p, v, a, J, 0.0).RPlus(V).RMinus(VT).P() <= PT;
}

bool Decision_1A__034(const double& a, const double& A, const double& v, const double& VT, const double& J) {
    return v + a * a / (2.0 * J) - A * A / J <= VT;
}

bool Decision_1A__035(const double& a, const double& v, const double& VT, const double& p, const double& PT,
                      const double& J) {
    return From(p, v, a, J, 0.0).Z().RMinus(VT).P() <= PT;
}

bool Decision_1A__036(const double& a, const double&, const double& v, const double& VT, const double& J) {
    return v - a * a / (2.0 * J) <= VT;
}

bool Decision_1A__038(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return From(p, v, a, J, A).RPlus(VT + A * A / J).AMinus().Z().P() <= PT;
}

bool Decision_1A__039(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return From(p, v, a, J, A).APlus().TMinus(VT).P() <= PT;
}

bool Decision_1A__042(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return From(p, v, a, J, A).RPlus(V).TMinus(VT).P() <= PT;
}

bool Decision_1A__044(const double&, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return PT <= From(p, v, kZero, J, A).AMinus().Z().RPlus(VT).P();
}

bool Decision_1A__046(const double&, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return PT <= From(p, v, kZero, J, A).TMinus(-V).RPlus(VT).P();
}

bool Decision_1A__047(const double&, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return PT <= From(p, v, kZero, J, A).TMinus(VT - A * A / J).APlus().Z().P();
}

bool Decision_1A__048(const double& a, const double& A, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J) {
    // This is the simplest position test: a single TMinus toward VT from the current state.
    return From(p, v, a, J, A).TMinus(VT).P() <= PT;
}

}  // namespace TrajGenMath
