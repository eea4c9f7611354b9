#pragma once
// Profile shapes of the minimum-time computation and the one-variable root
// finders shared by the profile code.
//
// Every solver is a free function without state; it allocates nothing and
// every loop has a fixed bound (ABKMethodRed at most 200 narrowing steps or
// 100 halvings, ABKMethodBlue 100 steps in at most 12 bracket passes,
// ProfileRed 8 bracket passes).
//
// Sign convention of all solvers: a value >= 0 (and NaN) counts as positive.
#include <cmath>

namespace TrajGenMath {

// Profile shape of one DOF (stored as a 32-bit int). Value n + 8 mirrors n
// (1 <= n <= 8): the same shape with every sign reversed.
enum Step1_Profile : int {
    NoProfile = 0,
    PosTrapNegTrap = 1,
    PosTrapNegTri = 2,
    PosTriNegTrap = 3,
    PosTriNegTri = 4,
    PosTrapZeroNegTrap = 5,
    PosTrapZeroNegTri = 6,
    PosTriZeroNegTrap = 7,
    PosTriZeroNegTri = 8,
    NegTrapPosTrap = 9,
    NegTrapPosTri = 10,
    NegTriPosTrap = 11,
    NegTriPosTri = 12,
    NegTrapZeroPosTrap = 13,
    NegTrapZeroPosTri = 14,
    NegTriZeroPosTrap = 15,
    NegTriZeroPosTri = 16,
    NegLinPosTri = 17,
    NegLinPosTrap = 18
};

// Root functions of the minimum-time shapes: (x, a, v, VT, p, PT, J, A).
// Residual P, derivative DP, second derivative DDP and execution time Texe
// all share this form.
typedef double (*Step1RootFunction)(const double& x, const double& a, const double& v, const double& VT,
                                    const double& p, const double& PT, const double& J, const double& A);
// Admissible interval of the shape variable: (A, a, v, VT, J, V, lo, hi).
typedef void (*Step1LimitsFunction)(const double& A, const double& a, const double& v, const double& VT,
                                    const double& J, const double& V, double* lo, double* hi);

// Callbacks of ABKMethodBlue. Their eight values belong to the caller; the
// solver only forwards them (see ABKMethodBlue).
typedef double (*Step2RootFunction)(const double& x, const double& c1, const double& c2, const double& c3,
                                    const double& c4, const double& c5, const double& c6, const double& c7,
                                    const double& c8);
typedef void (*Step2LimitsFunction)(const double& c1, const double& c2, const double& c3, const double& c4,
                                    const double& c5, const double& c6, const double& c7, const double& c8,
                                    double* lo, double* hi);

// Allowances of the Step 1 decisions, on the problem's own scale: what the
// root searches resolve (a residual of 1e-8 of the positions and of the
// distance a velocity covers in time T). A fixed allowance in position or
// velocity units would exceed small problems (small limits, micro-moves)
// and send the trees down branches whose search has nothing to find.
// (Inline: the trees test them on every call.)
inline double Step1PositionTolerance(const double& p, const double& PT, const double& v, const double& VT,
                                     const double& V, const double& T) {
    return 1e-8 * (std::fabs(p) + std::fabs(PT) + (std::fabs(v) + std::fabs(VT) + V) * std::fabs(T));
}
inline double Step1VelocityTolerance(const double& v, const double& VT, const double& V) {
    return 1e-8 * (std::fabs(v) + std::fabs(VT) + V);
}

// A root of f in [lo, hi] to 1e-12; f is called as f(x, a, v, VT, p, PT, J, A).
// Where f changes sign over [lo, hi], Anderson-Bjoerck (with halvings where it
// stalls) narrows the bracket to 1e-12; otherwise halvings close in on an end.
// The NegLinPosTri/NegLinPosTrap functions, which can have several roots in a
// bracket, get the root of halving the bracket to 1e-12.
double ABKMethodRed(Step1RootFunction f, const double& lo, const double& hi, const double& p, const double& PT,
                    const double& v, const double& VT, const double& a, const double& A, const double& J);

// Bracket search plus Anderson-Bjoerck regula falsi. The eight values are
// forwarded unchanged: limits(c5, c7, c4, c2, c3, c0, c1, c6, lo, hi) and
// f(x, c7, c4, c2, c3, c0, c1, c6, c5).
double ABKMethodBlue(Step2LimitsFunction limits, Step2RootFunction f, const double& c0, const double& c1,
                     const double& c2, const double& c3, const double& c4, const double& c5, const double& c6,
                     const double& c7);

// Execution time of a shape whose free variable is found by a root search.
// rootChoice selects which of two roots is taken; variant 1 asks for the
// narrowing of CalculateLimitsForStep1B2 with timeLimit; shape 0 takes the
// interval from `limits`, 17 or 18 from CalculateLimitsForStep1B3. A
// solution must reach PT within 1e-8 of the problem's scale
// (|p| + |PT| + W (T + sqrt(W / J)), W = |v| + |VT| + V), or be bracketed
// between adjacent doubles; otherwise (unless the Step 1B2 narrowing
// accepted it) *failed = true, the result and *solution are 0.
// `solution` may be null.
struct Step1NegLinSearches;
// `kept` (or null): the last searches of the NegLin families for one DOF (see
// Step1NegLinSearches); a search over the same bracket of the same problem
// takes the kept root.
double ProfileRed(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits, Step1RootFunction Texe,
                  const double& p, const double& PT, const double& v, const double& V, const double& VT,
                  const double& a, const double& A, const double& J, const bool& rootChoice, const int& variant,
                  const double& timeLimit, bool* failed, double* solution, int shape,
                  Step1NegLinSearches* kept = nullptr);

// ProfileRed of the PosTrapNegTrap family (t12) on its own interval, the
// first root (rootChoice false, variant 0, shape 0): where its closed form
// gives the root, without the generic search's set-up; otherwise ProfileRed.
double PosTrapNegTrapProfileRed(const double& p, const double& PT, const double& v, const double& V, const double& VT,
                                const double& a, const double& A, const double& J, bool* failed, double* solution);

// True when the shape of (P, DP, limits) has a solution for this state.
bool ValidSolutionDecision(Step1RootFunction P, Step1RootFunction DP, Step1LimitsFunction limits, const double& a,
                           const double& A, const double& v, const double& V, const double& VT, const double& p,
                           const double& PT, const double& J);

// The same for NegLinPosTri (shape 17) or NegLinPosTrap (any other value),
// over the interval of CalculateLimitsForStep1B3.
bool ValidSolutionDecisionForStep1B3(const int& shape, const double& a, const double& A, const double& v,
                                     const double& V, const double& VT, const double& p, const double& PT,
                                     const double& J);

// May narrow [*lo, *hi]; true means the following search is accepted
// without the residual test.
bool CalculateLimitsForStep1B2(Step1RootFunction P, Step1RootFunction DP, Step1RootFunction Texe, const double& p,
                               const double& PT, const double& v, const double& VT, const double& a,
                               const double& A, const double& J, const double& timeLimit, double* lo, double* hi);

// Search interval for NegLinPosTri (shape 17) or NegLinPosTrap (any other
// value), split at an extremum of the residual according to rootChoice.
void CalculateLimitsForStep1B3(const int& shape, const double& p, const double& PT, const double& v,
                               const double& V, const double& VT, const double& a, const double& A,
                               const double& J, const bool& rootChoice, double* lo, double* hi);
// The split of CalculateLimitsForStep1B3 for both root choices from one set
// of searches (index 0: rootChoice false, 1: rootChoice true).
struct Step1B3Limits {
    double lo[2];
    double hi[2];
};
void CalculateLimitsForStep1B3(const int& shape, const double& p, const double& PT, const double& v,
                               const double& V, const double& VT, const double& a, const double& A,
                               const double& J, Step1B3Limits* split);
// ValidSolutionDecisionForStep1B3 over a split computed before.
bool ValidSolutionDecisionForStep1B3(const int& shape, const Step1B3Limits& split, const double& a,
                                     const double& A, const double& v, const double& V, const double& VT,
                                     const double& p, const double& PT, const double& J);
// The last root search of a NegLin residual: a second search of the same
// problem (key: a, v, VT, p, PT, J, A) over the same bracket takes its root.
struct Step1SearchMemo {
    bool valid;
    double key[7];
    double lo, hi, fl, fh;
    double x, f;
    bool known;
};
// One DOF's last search of each NegLin family. The minimum-time tree and
// the interval trees of a DOF often solve the same NegLin problem over the
// same bracket; the generator keeps one per DOF for all its trees (zeroed:
// nothing kept).
// The last search for an extremum of a residual (the root of its derivative
// where the derivative changes sign over [lo, hi]): a search of the same
// family (its table of functions) and problem over the same bracket takes it.
struct Step1ExtremumMemo {
    bool valid;
    const void* family;
    double lo, hi;
    double key[7];  // a, v, VT, p, PT, J, A
    bool signChange;
    double x;
};
struct Step1NegLinSearches {
    Step1SearchMemo tri;   // NegLinPosTri
    Step1SearchMemo trap;  // NegLinPosTrap
    // The Step 1B2 narrowing and tree 1C often look for the same extremum of
    // the same problem over the same interval (any family).
    Step1ExtremumMemo extremum;
};
// ProfileRed of NegLinPosTri (shape 17) or NegLinPosTrap (any other value)
// over a split computed before; `memo` (null, or one per shape and problem,
// valid false at first) keeps the last search.
double ProfileRedForStep1B3(const int& shape, const Step1B3Limits& split, const double& p, const double& PT,
                            const double& v, const double& V, const double& VT, const double& a, const double& A,
                            const double& J, const bool& rootChoice, bool* failed, double* solution,
                            Step1SearchMemo* memo);

}  // namespace TrajGenMath
