// The closed-form extremum test against the search it shortcuts: over random
// states, at scales 1e-3, 1 and 1e5, on the shapes' intervals and on parts of
// them, and with targets placed so that the extremum lies near zero (where
// the roundings decide), a decision is the one taken from the root of DP
// that the search finds. The closed-form roots against the functions' signs
// and the searches they replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>

#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1Extremum.h"
#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"

using namespace TrajGenMath;

namespace {

struct State {
    double p, v, a, J, A, V, PT, VT;
};

struct Family {
    int shape;
    Step1RootFunction P, DP;
    Step1LimitsFunction limits;
};

const Family kFamilies[] = {
    {PosTriNegTri, P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri,
     GetLimitsFor_apeak1_______PosTriNegTri},
    {NegLinPosTri, P_Of_apeak1_Function_______NegLinPosTri, DP_Of_apeak1_Function_______NegLinPosTri,
     GetLimitsFor_apeak1_______NegLinPosTri},
    {NegLinPosTrap, P_Of_apeak1_Function______NegLinPosTrap, DP_Of_apeak1_Function______NegLinPosTrap,
     GetLimitsFor_apeak1______NegLinPosTrap},
    {PosTrapNegTri, P_Of_apeak2_Function______PosTrapNegTri, DP_Of_apeak2_Function______PosTrapNegTri,
     GetLimitsFor_apeak2______PosTrapNegTri},
    {PosTriNegTrap, P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap,
     GetLimitsFor_apeak1______PosTriNegTrap},
    {PosTrapNegTrap, P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap,
     GetLimitsFor_t12_____PosTrapNegTrap},
};
const int kFamilyCount = sizeof(kFamilies) / sizeof(kFamilies[0]);

// A random state at scale sc: limits, an acceleration within them (at the
// limit one time in ten), a velocity from which the limits can still be kept,
// a target velocity (at rest one time in five) and positions.
State RandomState(std::mt19937_64& rng, double sc) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    State s{};
    s.J = (0.3 + 50.0 * u(rng)) * sc;
    s.A = (0.2 + 6.0 * u(rng)) * sc;
    s.V = (0.2 + 4.0 * u(rng)) * sc;
    s.a = (u(rng) < 0.1) ? s.A : s.A * u(rng);
    const double vMax = s.V - s.a * s.a / (2.0 * s.J);
    s.v = -s.V + (vMax + s.V) * u(rng);
    s.VT = (u(rng) < 0.2) ? 0.0 : (2.0 * u(rng) - 1.0) * s.V;
    s.p = (6.0 * u(rng) - 3.0) * sc;
    s.PT = (6.0 * u(rng) - 3.0) * sc;
    return s;
}

double Call(Step1RootFunction f, const double& x, const State& s) {
    return f(x, s.a, s.v, s.VT, s.p, s.PT, s.J, s.A);
}

// The decision as the search takes it.
bool BySearch(const Family& f, const double& lo, const double& hi, const State& s) {
    const double xe = ABKMethodRed(f.DP, lo, hi, s.p, s.PT, s.v, s.VT, s.a, s.A, s.J);
    return (Call(f.P, xe, s) < 0.0) != (Call(f.P, hi, s) < 0.0);
}

}  // namespace

TEST(Step1Extremum, DecisionAgreesWithTheSearch) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double scales[3] = {1e-3, 1.0, 1e5};
    // Offsets of the target from the residual's value at the extremum,
    // relative to the problem's positions: a miss by the roundings and more.
    const double offsets[6] = {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-2};
    long compared = 0, passing = 0, decided = 0;
    for (int k = 0; k < 400000; ++k) {
        const Family& f = kFamilies[k % kFamilyCount];
        const double sc = scales[(k / kFamilyCount) % 3];
        State s = RandomState(rng, sc);
        double lo = 0.0, hi = 0.0;
        f.limits(s.A, s.a, s.v, s.VT, s.J, s.V, &lo, &hi);
        if (!(lo < hi)) continue;
        // Parts of the interval too (the trees search parts of it).
        if (k % 5 == 4) {
            const double l = lo + (hi - lo) * u(rng), h = lo + (hi - lo) * u(rng);
            lo = std::fmin(l, h);
            hi = std::fmax(l, h);
            if (!(lo < hi)) continue;
        }
        const double dl = Call(f.DP, lo, s);
        if ((dl < 0.0) == (Call(f.DP, hi, s) < 0.0)) continue;
        // The target near the residual's value at the extremum in half of the
        // cases.
        if (k % 4 < 2) {
            State z = s;
            z.PT = 0.0;
            const double xe = ABKMethodRed(f.DP, lo, hi, z.p, z.PT, z.v, z.VT, z.a, z.A, z.J);
            const double side = (u(rng) < 0.5) ? -1.0 : 1.0;
            s.PT = Call(f.P, xe, z) + side * offsets[(k / 4) % 6] * (std::fabs(s.p) + sc);
        }
        const double fl = Call(f.P, lo, s), fh = Call(f.P, hi, s);
        if ((fl < 0.0) != (fh < 0.0)) continue;
        const bool expected = BySearch(f, lo, hi, s);
        ++compared;
        passing += expected ? 1 : 0;
        const int passes = Step1ExtremumPassesZero(f.shape, lo, hi, fl, fh, dl, s.p, s.PT, s.v, s.VT, s.a, s.A, s.J);
        if (passes < 0) continue;
        ++decided;
        ASSERT_EQ(passes == 1, expected)
            << std::setprecision(17) << "shape " << f.shape << " [" << lo << ", " << hi << "] p " << s.p << " PT "
            << s.PT << " v " << s.v << " VT " << s.VT << " a " << s.a << " J " << s.J << " A " << s.A << " V "
            << s.V;
    }
    // Both answers occur often, and most are decided without the search (the
    // test says something about each).
    EXPECT_GT(passing, compared / 20);
    EXPECT_GT(compared - passing, compared / 20);
    EXPECT_GT(decided, compared / 3);
}

// The closed-form roots (the PosTriNegTri residual's, and DP's of every
// family) lie where the library's function changes sign, to 1e-12 plus the
// band its roundings leave around the root, over random states at scales
// 1e-3, 1 and 1e5.
TEST(Step1Extremum, ClosedFormRootsAreTheFunctionsRoots) {
    std::mt19937_64 rng(20261217);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double scales[3] = {1e-3, 1.0, 1e5};
    long roots = 0;
    for (int k = 0; k < 105000; ++k) {
        const int which = k % (kFamilyCount + 1);  // 0: P of PosTriNegTri, others: DP of kFamilies[which - 1]
        const Family& f = kFamilies[which == 0 ? 0 : which - 1];
        const double sc = scales[(k / (kFamilyCount + 1)) % 3];
        const State s = RandomState(rng, sc);
        double lo = 0.0, hi = 0.0;
        f.limits(s.A, s.a, s.v, s.VT, s.J, s.V, &lo, &hi);
        const Step1RootFunction g = (which == 0) ? f.P : f.DP;
        const double gl = Call(g, lo, s);
        if (!(lo < hi) || (gl < 0.0) == (Call(g, hi, s) < 0.0)) continue;
        double x = 0.0;
        const bool found = (which == 0) ? PosTriNegTriRoot(lo, hi, s.a, s.v, s.VT, s.p, s.PT, s.J, &x)
                                        : Step1ExtremumOf(f.shape, lo, hi, gl, s.v, s.VT, s.a, s.A, s.J, &x);
        if (!found) continue;
        ++roots;
        const double big = std::fmax(std::fabs(lo), std::fabs(hi));
        const double w = 1e-12 + 4096.0 * (std::nextafter(big, 2.0 * big + 1.0) - big);
        const double gx = Call(g, x, s);
        const bool changes = gx == 0.0 || (Call(g, std::fmax(lo, x - w), s) < 0.0) != (gx < 0.0) ||
                             (Call(g, std::fmin(hi, x + w), s) < 0.0) != (gx < 0.0);
        ASSERT_TRUE(changes) << std::setprecision(17) << "function " << which << " [" << lo << ", " << hi
                             << "] root " << x << " p " << s.p << " PT " << s.PT << " v " << s.v << " VT " << s.VT
                             << " a " << s.a << " J " << s.J << " A " << s.A;
    }
    EXPECT_GT(roots, 1000);
}

// The NegLin derivatives' signs from their closed form, where given, are the
// library derivatives' signs: at the intervals' ends, inside them and next to
// the extremum (where the derivative vanishes), at scales 1e-3, 1 and 1e5.
TEST(Step1Extremum, NegLinSlopeSignIsTheDerivativesSign) {
    std::mt19937_64 rng(20261218);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double scales[3] = {1e-3, 1.0, 1e5};
    long given = 0, compared = 0;
    for (int k = 0; k < 60000; ++k) {
        const Family& f = kFamilies[1 + k % 2];
        const double sc = scales[(k / 2) % 3];
        const State s = RandomState(rng, sc);
        double lo = 0.0, hi = 0.0;
        f.limits(s.A, s.a, s.v, s.VT, s.J, s.V, &lo, &hi);
        if (!(lo < hi)) continue;
        double xs[4] = {lo, hi, lo + (hi - lo) * u(rng), -1.0};
        if (Step1ExtremumOf(f.shape, lo, hi, Call(f.DP, lo, s), s.v, s.VT, s.a, s.A, s.J, &xs[3])) {
            xs[3] *= 1.0 + ((u(rng) < 0.5) ? -1.0 : 1.0) * std::pow(10.0, -4.0 - 12.0 * u(rng));
        }
        for (const double& x : xs) {
            if (!(x >= lo && x <= hi)) continue;
            ++compared;
            const int sign = Step1NegLinSlopeSign(f.shape, x, s.p, s.PT, s.v, s.VT, s.a, s.A, s.J);
            if (sign == 0) continue;
            ++given;
            ASSERT_EQ(sign < 0, Call(f.DP, x, s) < 0.0)
                << std::setprecision(17) << "shape " << f.shape << " x " << x << " in [" << lo << ", " << hi
                << "] p " << s.p << " PT " << s.PT << " v " << s.v << " VT " << s.VT << " a " << s.a << " J " << s.J
                << " A " << s.A;
        }
    }
    EXPECT_GT(given, compared / 2);
}

namespace {
// The NegLin between-roots test evaluated in full: both ends, the slope signs,
// the extremum.
bool NegLinRootBetweenInFull(const Family& f, const State& s) {
    double lo = 0.0, hi = 0.0;
    f.limits(s.A, s.a, s.v, s.VT, s.J, s.V, &lo, &hi);
    if (!(hi > lo)) return false;
    const double fh = Call(f.P, hi, s), fl = Call(f.P, lo, s);
    if ((fl < 0.0) != (fh < 0.0)) return true;
    int sl = 0, sh = 0;
    Step1NegLinSlopeSigns(f.shape, lo, hi, s.p, s.PT, s.v, s.VT, s.a, s.A, s.J, &sl, &sh);
    const double dl = (sl != 0) ? sl : Call(f.DP, lo, s);
    const double dh = (sh != 0) ? sh : Call(f.DP, hi, s);
    if ((dl < 0.0) == (dh < 0.0)) {
        if (f.shape != NegLinPosTrap) {
            // NegLinPosTri rising at both ends can fall in between too: the
            // slope's sign changes found on a fine grid, the minimum searched
            // between the last two.
            if (!(dl > 0.0)) return false;
            const int n = 256;
            double down = -1.0, up = -1.0;
            double prev = lo, dprev = dl;
            for (int i = 1; i <= n && up < 0.0; ++i) {
                const double x = (i == n) ? hi : lo + (hi - lo) * i / n;
                const double d = (i == n) ? dh : Call(f.DP, x, s);
                if (down < 0.0 && dprev > 0.0 && d < 0.0) down = x;
                if (down >= 0.0 && dprev < 0.0 && d > 0.0) {
                    up = x;
                    down = prev;
                }
                prev = x;
                dprev = d;
            }
            if (up < 0.0) return false;
            const double xe = ABKMethodRed(f.DP, down, up, s.p, s.PT, s.v, s.VT, s.a, s.A, s.J);
            return (Call(f.P, xe, s) < 0.0) != (fh < 0.0);
        }
        // NegLinPosTrap rising at both ends below A can fall in between (its
        // slope has the sign of a convex quadratic, least at A/4): a maximum,
        // then a minimum past that point.
        if (!(dl > 0.0) || !(hi < s.A)) return false;
        const double m = std::fmin(std::fmax(0.25 * s.A, lo), hi);
        if (!(Call(f.DP, m, s) < 0.0)) return false;
        const double xe = ABKMethodRed(f.DP, m, hi, s.p, s.PT, s.v, s.VT, s.a, s.A, s.J);
        return (Call(f.P, xe, s) < 0.0) != (fh < 0.0);
    }
    const int passes = Step1ExtremumPassesZero(f.shape, lo, hi, fl, fh, dl, s.p, s.PT, s.v, s.VT, s.a, s.A, s.J);
    if (passes >= 0) return passes == 1;
    const double xe = ABKMethodRed(f.DP, lo, hi, s.p, s.PT, s.v, s.VT, s.a, s.A, s.J);
    return (Call(f.P, xe, s) < 0.0) != (fh < 0.0);
}
}  // namespace

// Where the closed form calls a NegLin residual rising or falling over an
// interval, the residual sampled across it moves that way (to its roundings)
// and its derivative, where clear of zero, has that sign; on the shapes'
// intervals and parts of them, at scales 1e-3, 1 and 1e5.
TEST(Step1Extremum, NegLinMonotoneIsTheResidualsDirection) {
    std::mt19937_64 rng(20261220);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double scales[3] = {1e-3, 1.0, 1e5};
    long told = 0;
    for (int k = 0; k < 60000; ++k) {
        const Family& f = kFamilies[1 + k % 2];
        const double sc = scales[(k / 2) % 3];
        const State s = RandomState(rng, sc);
        double lo = 0.0, hi = 0.0;
        f.limits(s.A, s.a, s.v, s.VT, s.J, s.V, &lo, &hi);
        if (!(lo < hi)) continue;
        if (k % 3 == 2) {
            const double l = lo + (hi - lo) * u(rng), h = lo + (hi - lo) * u(rng);
            lo = std::fmin(l, h);
            hi = std::fmax(l, h);
        }
        const int dir = Step1NegLinMonotone(f.shape, lo, hi, s.v, s.VT, s.a, s.A, s.J);
        if (dir == 0) continue;
        ++told;
        const double W = std::fabs(s.v) + std::fabs(s.VT) + (s.A * s.A + s.a * s.a) / s.J;
        const double T = (4.0 * s.A + 2.0 * std::fabs(s.a)) / s.J + 2.0 * W / s.A;
        const double tol = 1e-12 * (std::fabs(s.p) + std::fabs(s.PT) + W * T);
        double xs[34];
        xs[0] = lo;
        xs[33] = hi;
        for (int i = 1; i < 33; ++i) xs[i] = lo + (hi - lo) * u(rng);
        std::sort(xs, xs + 34);
        for (int i = 0; i < 34; ++i) {
            const auto trace = [&] {
                std::ostringstream o;
                o << std::setprecision(17) << "shape " << f.shape << " dir " << dir << " x " << xs[i] << " in [" << lo
                  << ", " << hi << "] p " << s.p << " PT " << s.PT << " v " << s.v << " VT " << s.VT << " a " << s.a
                  << " J " << s.J << " A " << s.A;
                return o.str();
            };
            if (i > 0) {
                ASSERT_GE(dir * (Call(f.P, xs[i], s) - Call(f.P, xs[i - 1], s)), -tol) << trace();
            }
            const double d = Call(f.DP, xs[i], s);
            if (std::fabs(d) * (hi - lo) > tol) {
                ASSERT_EQ(d > 0.0, dir > 0) << trace();
            }
        }
    }
    EXPECT_GT(told, 10000);
}

// The between-roots test with its shortcuts (a residual shown monotone whose
// lower end is clear above zero has no root between; that end also as the
// position the tree's predicates reach at x = 0 or x = a) against the full
// test, with targets at random and at or near the family's lowest sampled
// value (inside the interval too), at scales 1e-3, 1 and 1e5.
TEST(Step1Extremum, NegLinRootBetweenIsTheFullTest) {
    std::mt19937_64 rng(20261221);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double scales[3] = {1e-3, 1.0, 1e5};
    const double offsets[7] = {0.0, 1e-15, 1e-12, 1e-10, 1e-9, 1e-6, 1e-2};
    long between = 0;
    for (int k = 0; k < 200000; ++k) {
        const Family& f = kFamilies[1 + k % 2];
        const double sc = scales[(k / 2) % 3];
        State s = RandomState(rng, sc);
        if (k % 4 != 3) {
            double lo = 0.0, hi = 0.0;
            f.limits(s.A, s.a, s.v, s.VT, s.J, s.V, &lo, &hi);
            if (!(lo < hi)) continue;
            State z = s;
            z.PT = 0.0;
            double lowest = std::fmin(Call(f.P, lo, z), Call(f.P, hi, z));
            for (int i = 0; i < 8; ++i) lowest = std::fmin(lowest, Call(f.P, lo + (hi - lo) * u(rng), z));
            const double side = (u(rng) < 0.5) ? -1.0 : 1.0;
            s.PT = lowest + side * offsets[(k / 8) % 7] * (std::fabs(s.p) + sc);
        }
        const bool expected = NegLinRootBetweenInFull(f, s);
        between += expected ? 1 : 0;
        // The shape's formula at x = 0 (Z T+(VT), Z R+(VT)) and x = a (T+(VT),
        // R+(VT)) by the predicates' moves: both, one or none given.
        const bool trap = f.shape == NegLinPosTrap;
        const double atZero = trap ? Step1Moves(s.p, s.v, s.a, s.J, s.A).Z().TPlus(s.VT).P()
                                   : Step1Moves(s.p, s.v, s.a, s.J, 0.0).Z().RPlus(s.VT).P();
        const double atA = trap ? Step1Moves(s.p, s.v, s.a, s.J, s.A).TPlus(s.VT).P()
                                : Step1Moves(s.p, s.v, s.a, s.J, 0.0).RPlus(s.VT).P();
        const int given = (k / 2) % 4;
        ASSERT_EQ(Step1NegLinRootBetween(f.shape, s.p, s.PT, s.v, s.V, s.VT, s.a, s.A, s.J,
                                         (given & 1) ? &atZero : nullptr, (given & 2) ? &atA : nullptr),
                  expected)
            << std::setprecision(17) << "shape " << f.shape << " p " << s.p << " PT " << s.PT << " v " << s.v
            << " VT " << s.VT << " a " << s.a << " J " << s.J << " A " << s.A << " V " << s.V;
    }
    EXPECT_GT(between, 1000);
}

namespace {
// The PosTrapNegTrap functions behind pointers of their own: ProfileRed then
// searches them as any residual (no closed form).
double PlainP(const double& x, const double& a, const double& v, const double& VT, const double& p, const double& PT,
              const double& J, const double& A) {
    return P_Of_t12_Function_____PosTrapNegTrap(x, a, v, VT, p, PT, J, A);
}
double PlainDP(const double& x, const double& a, const double& v, const double& VT, const double& p, const double& PT,
               const double& J, const double& A) {
    return DP_Of_t12_Function_____PosTrapNegTrap(x, a, v, VT, p, PT, J, A);
}
double PlainTexe(const double& x, const double& a, const double& v, const double& VT, const double& p,
                 const double& PT, const double& J, const double& A) {
    return Texe_Of_t12_Function_____PosTrapNegTrap(x, a, v, VT, p, PT, J, A);
}
}  // namespace

// The PosTrapNegTrap search (its residual a parabola in t12, the root from
// its closed form) against the plain search of the same residual, over random
// states at scales 1e-3, 1 and 1e5 with targets placed inside the interval,
// next to its ends (where the parabola's other root or the roundings decide)
// and beyond them: both succeed or fail alike, with the same time, and a root
// that is not the plain search's is where the library's residual changes
// sign, next to the plain search's root.
TEST(Step1Extremum, PosTrapNegTrapRootIsTheSearchsRoot) {
    std::mt19937_64 rng(20261219);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double scales[3] = {1e-3, 1.0, 1e5};
    long found = 0;
    for (int k = 0; k < 30000; ++k) {
        const double sc = scales[k % 3];
        State s = RandomState(rng, sc);
        double lo = 0.0, hi = 0.0;
        GetLimitsFor_t12_____PosTrapNegTrap(s.A, s.a, s.v, s.VT, s.J, s.V, &lo, &hi);
        if (!(lo < hi)) continue;
        // The root at x: inside, at an end (moved by up to 1e-6 of the
        // interval either way), or the target anywhere.
        const int where = (k / 3) % 4;
        if (where < 3) {
            double x = lo + (hi - lo) * u(rng);
            if (where > 0) {
                const double end = (where == 1) ? lo : hi;
                x = end + (2.0 * u(rng) - 1.0) * std::pow(10.0, -6.0 - 10.0 * u(rng)) * (hi - lo);
            }
            State z = s;
            z.PT = 0.0;
            s.PT = Call(P_Of_t12_Function_____PosTrapNegTrap, x, z);
        }
        bool failed = true, plainFailed = true;
        double x = -1.0, plainX = -1.0;
        const double T = ProfileRed(P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap,
                                    GetLimitsFor_t12_____PosTrapNegTrap, Texe_Of_t12_Function_____PosTrapNegTrap,
                                    s.p, s.PT, s.v, s.V, s.VT, s.a, s.A, s.J, false, 0, 0.0, &failed, &x, NoProfile);
        const double plainT = ProfileRed(PlainP, PlainDP, GetLimitsFor_t12_____PosTrapNegTrap, PlainTexe, s.p, s.PT,
                                         s.v, s.V, s.VT, s.a, s.A, s.J, false, 0, 0.0, &plainFailed, &plainX,
                                         NoProfile);
        const auto trace = [&] {
            std::ostringstream o;
            o << std::setprecision(17) << "[" << lo << ", " << hi << "] root " << x << " plain " << plainX << " p "
              << s.p << " PT " << s.PT << " v " << s.v << " VT " << s.VT << " a " << s.a << " J " << s.J << " A "
              << s.A << " V " << s.V;
            return o.str();
        };
        ASSERT_EQ(failed, plainFailed) << trace();
        if (failed) continue;
        ++found;
        EXPECT_NEAR(T, plainT, 1e-9 * std::fmax(1.0, std::fabs(plainT))) << trace();
        // A solution taken where the residual is within the tolerance (at or
        // beyond an end) is the same one in both.
        if (x == plainX) continue;
        const double big = std::fmax(std::fabs(lo), std::fabs(hi));
        const double w = 1e-12 + 4096.0 * (std::nextafter(big, 2.0 * big + 1.0) - big);
        const Step1RootFunction P = P_Of_t12_Function_____PosTrapNegTrap;
        const double fx = Call(P, x, s);
        const bool changes = fx == 0.0 || (Call(P, x - w, s) < 0.0) != (fx < 0.0) ||
                             (Call(P, x + w, s) < 0.0) != (fx < 0.0);
        ASSERT_TRUE(changes) << trace();
        ASSERT_NEAR(x, plainX, 2.0 * w) << trace();
    }
    EXPECT_GT(found, 10000);
}
