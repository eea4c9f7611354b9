// Root functions of the minimum-time shapes: residual and execution time
// against an independent integration, derivatives against finite
// differences, limits against the phase durations and peaks they promise;
// phase-synchronization predicates; the root finders' edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>

#include "TrajGenProfiles.h"
#include "TrajGenStep1Moves.h"
#include "TrajGenStep1Roots.h"
#include "TrajGenUtilities.h"
#include "step1a_rebuild.h"

using namespace TrajGenMath;
using step1test::LD;
using step1test::Problem;

namespace {

struct Family {
    int shape;
    const char* name;
    Step1RootFunction P, DP, DDP, Texe;
    Step1LimitsFunction limits;
};

const Family kFamilies[] = {
    {1, "PosTrapNegTrap t12", P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap, nullptr,
     Texe_Of_t12_Function_____PosTrapNegTrap, GetLimitsFor_t12_____PosTrapNegTrap},
    {2, "PosTrapNegTri apeak2", P_Of_apeak2_Function______PosTrapNegTri, DP_Of_apeak2_Function______PosTrapNegTri,
     nullptr, Texe_Of_apeak2_Function______PosTrapNegTri, GetLimitsFor_apeak2______PosTrapNegTri},
    {3, "PosTriNegTrap apeak1", P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap,
     nullptr, Texe_Of_apeak1_Function______PosTriNegTrap, GetLimitsFor_apeak1______PosTriNegTrap},
    {4, "PosTriNegTri apeak1", P_Of_apeak1_Function_______PosTriNegTri, DP_Of_apeak1_Function_______PosTriNegTri,
     nullptr, Texe_Of_apeak1_Function_______PosTriNegTri, GetLimitsFor_apeak1_______PosTriNegTri},
    {17, "NegLinPosTri apeak1", P_Of_apeak1_Function_______NegLinPosTri, DP_Of_apeak1_Function_______NegLinPosTri,
     DDP_Of_apeak1_Function_______NegLinPosTri, Texe_Of_apeak1_Function_______NegLinPosTri,
     GetLimitsFor_apeak1_______NegLinPosTri},
    {18, "NegLinPosTrap apeak1", P_Of_apeak1_Function______NegLinPosTrap, DP_Of_apeak1_Function______NegLinPosTrap,
     DDP_Of_apeak1_Function______NegLinPosTrap, Texe_Of_apeak1_Function______NegLinPosTrap,
     GetLimitsFor_apeak1______NegLinPosTrap},
};

// A state as the tree hands it to the root searches: 0 <= a <= A, v >= -V,
// ramping a to zero ends at or below V; |VT| <= V.
Problem RandomInside(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Problem pr{};
    pr.J = 0.3 + 10.0 * u(rng);
    pr.A = 0.2 + 4.0 * u(rng);
    pr.V = 0.2 + 4.0 * u(rng);
    pr.a = (u(rng) < 0.2) ? 0.0 : pr.A * u(rng);
    const double vMax = pr.V - pr.a * pr.a / (2.0 * pr.J);
    pr.v = -pr.V + (vMax + pr.V) * u(rng);
    pr.VT = (u(rng) < 0.2) ? 0.0 : (2.0 * u(rng) - 1.0) * pr.V;
    pr.p = -3.0 + 6.0 * u(rng);
    pr.PT = -3.0 + 6.0 * u(rng);
    return pr;
}

// The same motion in units scaled by s (every state, limit and target).
Problem Scaled(Problem pr, const double s) {
    pr.p *= s;
    pr.PT *= s;
    pr.v *= s;
    pr.VT *= s;
    pr.a *= s;
    pr.V *= s;
    pr.A *= s;
    pr.J *= s;
    return pr;
}

double Call(Step1RootFunction f, double x, const Problem& pr) {
    return f(x, pr.a, pr.v, pr.VT, pr.p, pr.PT, pr.J, pr.A);
}

bool ValidState(const Problem& pr) { return pr.v + pr.a * pr.a / (2.0 * pr.J) <= pr.V && pr.v >= -pr.V; }

}  // namespace

// Residual, end velocity and execution time of every family against the
// independent long-double integration of the same shape; inside the limits
// every phase duration is non-negative and every peak within the limits.
TEST(Step1Roots, FamiliesMatchIndependentIntegrationAndKeepTheirLimits) {
    std::mt19937_64 rng(77);
    int inside = 0;
    for (int i = 0; i < 4000; ++i) {
        const Problem pr = RandomInside(rng);
        if (!ValidState(pr)) continue;
        for (const Family& f : kFamilies) {
            double lo = 0, hi = 0;
            f.limits(pr.A, pr.a, pr.v, pr.VT, pr.J, pr.V, &lo, &hi);
            // The NegLin shapes exist only where ramping a down to zero ends
            // at or below VT (the tree uses them only there).
            const bool negLin = (f.shape == 17 || f.shape == 18);
            const bool domain = !negLin || pr.v + pr.a * pr.a / (2 * pr.J) <= pr.VT;
            // A guarded root (1e-50) marks an interval without any admissible x.
            const bool empty = !(hi - lo > 1e-12) || !domain;
            for (int k = 0; k <= 4; ++k) {
                const double x = empty ? lo : lo + (hi - lo) * k / 4.0;
                step1test::Builder b(pr);
                ASSERT_TRUE(b.Shape(f.shape, x));
                const LD scale = std::max({1.0, std::fabs(pr.p), std::fabs(pr.PT), pr.V * (double)b.out.duration});
                SCOPED_TRACE(f.name);
                if (empty) continue;
                // At the ends a phase may vanish under a square root, where
                // double and long double legitimately differ by sqrt(eps).
                if (k > 0 && k < 4) {
                    EXPECT_NEAR((double)(b.out.end.p - pr.PT) / scale, Call(f.P, x, pr) / scale, 1e-11);
                    EXPECT_NEAR((double)b.out.duration, Call(f.Texe, x, pr),
                                1e-11 * std::max(1.0, (double)b.out.duration));
                }
                // Inside a non-empty interval the profile is executable.
                // The interval is narrowed by TrajCorrectLimits; the shape's
                // algebra must hold at every point of it.
                LD maxAcc = 0, maxVel = 0;
                step1test::Extremes(pr, b.out, 0, &maxAcc, &maxVel);
                EXPECT_GE((double)b.out.minDuration, -1e-12) << "x=" << x << " in [" << lo << ", " << hi << "]";
                EXPECT_LE((double)maxAcc, std::max(pr.A, pr.a) * (1 + 1e-12)) << "x=" << x;
                EXPECT_LE((double)maxVel, std::max({(double)pr.V, std::fabs(pr.v)}) * (1 + 1e-12)) << "x=" << x;
                EXPECT_NEAR((double)b.out.end.v, pr.VT, 1e-12 * std::max(1.0, pr.V));
                EXPECT_NEAR((double)b.out.end.a, 0.0, 1e-12);
                ++inside;
            }
        }
    }
    EXPECT_GT(inside, 1000);
}

// Derivatives (and second derivatives of the NegLin families) against
// central finite differences, inside and slightly outside the interval.
TEST(Step1Roots, DerivativesMatchFiniteDifferences) {
    std::mt19937_64 rng(78);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        const Problem pr = RandomInside(rng);
        if (!ValidState(pr)) continue;
        for (const Family& f : kFamilies) {
            double lo = 0, hi = 0;
            f.limits(pr.A, pr.a, pr.v, pr.VT, pr.J, pr.V, &lo, &hi);
            if (!(hi - lo > 1e-3)) continue;
            if ((f.shape == 17 || f.shape == 18) && pr.v + pr.a * pr.a / (2 * pr.J) > pr.VT) continue;
            // Stay clear of the square-root ends where the residual is not smooth.
            const double x = lo + (hi - lo) * (0.1 + 0.8 * u(rng));
            // Step well inside the interval; Richardson-extrapolated central
            // differences (error of order h^4).
            const double h = 1e-3 * std::min(x - lo, hi - x);
            auto central = [&](Step1RootFunction g, double step) {
                return (Call(g, x + step, pr) - Call(g, x - step, pr)) / (2 * step);
            };
            auto richardson = [&](Step1RootFunction g) { return (4 * central(g, h / 2) - central(g, h)) / 3; };
            const double fd = richardson(f.P);
            const double d = Call(f.DP, x, pr);
            SCOPED_TRACE(f.name);
            EXPECT_NEAR(d, fd, 1e-6 * std::max(1.0, std::fabs(fd))) << "x=" << x;
            if (f.DDP != nullptr) {
                const double fdd = richardson(f.DP);
                EXPECT_NEAR(Call(f.DDP, x, pr), fdd, 1e-6 * std::max(1.0, std::fabs(fdd))) << "x=" << x;
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 2000);
}

// The upper end s1 of PosTriNegTri must keep the negative peak within -A.
// With (VT - v)J^3 (instead of 2(VT - v)J^3) under the root the state
// a = 0, v = 1, VT = 0, A = J = 1 got hi = 0.707 and a negative peak of 1.22.
TEST(Step1Roots, PosTriNegTriUpperLimitKeepsSecondPeakWithinA) {
    const struct {
        double a, v, VT, A, J, V;
    } cases[] = {{0.0, 1.0, 0.0, 1.0, 1.0, 3.0}, {0.0, 0.5, 0.0, 1.0, 1.0, 3.0}, {0.3, 0.0, -0.2, 1.0, 1.5, 1.0}};
    for (const auto& c : cases) {
        double lo = 0, hi = 0;
        GetLimitsFor_apeak1_______PosTriNegTri(c.A, c.a, c.v, c.VT, c.J, c.V, &lo, &hi);
        // Second peak at the upper end: -sqrt(x^2 - a^2/2 - J(VT - v)).
        const double rad = hi * hi - c.a * c.a / 2 - c.J * (c.VT - c.v);
        const double peak2 = rad > 0 ? std::sqrt(rad) : 0.0;
        EXPECT_LE(peak2, c.A * (1 + 1e-9)) << "a=" << c.a << " v=" << c.v << " VT=" << c.VT << " hi=" << hi;
        EXPECT_LE(hi, c.A);
    }
}

TEST(Step1Roots, LimitsEdgeCases) {
    // NegLinPosTrap with a < 0: hi = 0 before the narrowing; lo = 0 (VT far
    // above) -> the crossing narrowing leaves [0, 0].
    double lo = -1, hi = -1;
    GetLimitsFor_apeak1______NegLinPosTrap(1.0, -0.5, 0.0, 5.0, 1.0, 10.0, &lo, &hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);
    // A wide interval is narrowed by 1e-9 of its width plus 1e-8 at each end.
    GetLimitsFor_apeak1______NegLinPosTrap(1.0, 0.5, 0.0, 5.0, 1.0, 10.0, &lo, &hi);
    const double d = 0.5 * 1e-9 + 1e-8;
    EXPECT_DOUBLE_EQ(lo, d);
    EXPECT_DOUBLE_EQ(hi, 0.5 - d);
    // NegLinPosTri: hi is a, or the root when the trapezoid's rise would exceed A.
    GetLimitsFor_apeak1_______NegLinPosTri(1.0, 0.5, 0.0, 0.1, 1.0, 10.0, &lo, &hi);
    EXPECT_DOUBLE_EQ(hi, 0.5 - d);
    GetLimitsFor_apeak1_______NegLinPosTri(1.0, 0.8, 0.0, 0.9, 1.0, 10.0, &lo, &hi);
    const double h = std::sqrt((2.0 * (0.0 - 0.9) + 2.0 + 0.64) / 2.0);
    EXPECT_NEAR(hi, h - (h * 1e-9 + 1e-8), 1e-15);
}

// Execution time of NegLinPosTri: (a - 2x + 2y)/J with (2y)^2 = 4J(VT - v) - 2a^2 + 4x^2.
TEST(Step1Roots, NegLinPosTriTimeClosedForm) {
    const double a = 0.9, v = 0.1, VT = 0.6, J = 2.0, x = 0.3;
    const double y = std::sqrt(4 * J * (VT - v) - 2 * a * a + 4 * x * x) / 2;
    EXPECT_NEAR(Texe_Of_apeak1_Function_______NegLinPosTri(x, a, v, VT, 0.0, 1.0, J, 1.0), (a - 2 * x + 2 * y) / J,
                1e-15);
}

TEST(Step1Roots, PhaseSyncPredicatesUseFlagSignedMargin) {
    // 001/006: x = V - A^2/J against VT.
    const double a = 0.0, A = 1.0, v = 0.0, V = 2.0, J = 1.0;  // x = 1
    const double margin = 1e-6 + 1e-8;
    const struct {
        double VT;
        bool flag, expected;
    } rows[] = {
        {1.0 + margin * 1.01, true, true}, {1.0 + margin * 0.99, true, false}, {1.0, false, true},
        {1.0 - margin * 0.99, false, true}, {1.0 - margin * 1.01, false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Decision_PS__001(a, A, v, V, r.VT, J, r.flag), r.expected) << r.VT << " " << r.flag;
        EXPECT_EQ(Decision_PS__006(a, A, v, V, r.VT, J, r.flag), r.expected) << r.VT << " " << r.flag;
    }
    // 004: v + A^2/J - a^2/(2J) against V.
    EXPECT_TRUE(Decision_PS__004(0.0, 1.0, 0.5, 1.5 + 2e-6, 1.0, true));
    EXPECT_FALSE(Decision_PS__004(0.0, 1.0, 0.5, 1.5, 1.0, true));
    EXPECT_TRUE(Decision_PS__004(0.0, 1.0, 0.5, 1.5 - 0.9e-6, 1.0, false));
    // Position predicates: the reached position is that of the boundary profile.
    const double p = 0.3, VT = 0.2;
    const double P2 = Step1Moves(p, v, a, J, A).TPlus(V).RMinus(VT).P();
    const double P3 = Step1Moves(p, v, a, J, A).TPlus(V).TMinus(VT).P();
    const double P5 = Step1Moves(p, v, a, J, A).RPlus(V).RMinus(VT).P();
    const double P7 = Step1Moves(p, v, a, J, A).RPlus(V).TMinus(VT).P();
    const double m2 = 1e-6 + 1e-8 * std::fabs(P2);
    EXPECT_TRUE(Decision_PS__002(a, A, v, V, VT, p, P2 + 1.01 * m2, J, true));
    EXPECT_FALSE(Decision_PS__002(a, A, v, V, VT, p, P2 + 0.99 * m2, J, true));
    EXPECT_TRUE(Decision_PS__003(a, A, v, V, VT, p, P3, J, false));
    EXPECT_FALSE(Decision_PS__003(a, A, v, V, VT, p, P3, J, true));
    EXPECT_TRUE(Decision_PS__005(a, A, v, V, VT, p, P5, J, false));
    EXPECT_FALSE(Decision_PS__005(a, A, v, V, VT, p, P5, J, true));
    EXPECT_TRUE(Decision_PS__007(a, A, v, V, VT, p, P7, J, false));
    EXPECT_FALSE(Decision_PS__007(a, A, v, V, VT, p, P7, J, true));
}

// ---------------------------------------------------------------- solvers

namespace {
// f(x) = x - c with c passed as p (other arguments unused).
double Linear(const double& x, const double&, const double&, const double&, const double& p, const double&,
              const double&, const double&) {
    return x - p;
}
double Square(const double& x, const double&, const double&, const double&, const double& p, const double&,
              const double&, const double&) {
    return (x - p) * (x - p) + 1.0;
}
int g_calls = 0;
double CountingLinear(const double& x, const double& a, const double& v, const double& VT, const double& p,
                      const double& PT, const double& J, const double& A) {
    ++g_calls;
    return Linear(x, a, v, VT, p, PT, J, A);
}
}  // namespace

TEST(Step1Solvers, AbkMethodRedEdgeCases) {
    const double z = 0;
    // Exact zero at an end is returned at once.
    EXPECT_EQ(ABKMethodRed(Linear, 0.25, 1.0, 0.25, z, z, z, z, z, z), 0.25);
    EXPECT_EQ(ABKMethodRed(Linear, 0.0, 0.75, 0.75, z, z, z, z, z, z), 0.75);
    // Root inside: converges to 1e-12.
    EXPECT_NEAR(ABKMethodRed(Linear, 0.0, 1.0, 0.3, z, z, z, z, z, z), 0.3, 1e-12);
    // An interval narrower than 1e-12: the end with the smaller |f|, two calls only.
    g_calls = 0;
    EXPECT_EQ(ABKMethodRed(CountingLinear, 1.0, 1.0 + 5e-13, 0.0, z, z, z, z, z, z), 1.0);
    EXPECT_EQ(g_calls, 2);
    // No sign change: the bracket collapses onto one end; after the width
    // falls below 1e-12 the end with the smaller |f| is returned.
    const double x = ABKMethodRed(Square, 0.0, 1.0, 2.0, z, z, z, z, z, z);
    EXPECT_LT(x, 1e-12);
}

namespace {
// The search as a plain bisection (halve until 1e-12 wide), for comparison.
double ReferenceBisection(Step1RootFunction f, double lo, double hi, const Problem& pr) {
    double fl = Call(f, lo, pr);
    if (fl == 0.0) return lo;
    double fh = Call(f, hi, pr);
    if (fh == 0.0) return hi;
    double prevLo = 0.0, prevHi = 0.0;
    for (int pass = 0; pass < 100; ++pass) {
        if (lo == prevLo && hi == prevHi) return (lo + hi) * 0.5;
        prevLo = lo;
        prevHi = hi;
        if (std::fabs(hi - lo) <= 1e-12) break;
        const double m = (lo + hi) * 0.5;
        const double fm = Call(f, m, pr);
        if (fm == 0.0) return m;
        if ((fm < 0.0) == (fh < 0.0)) {
            hi = m;
            fh = fm;
        } else {
            lo = m;
            fl = fm;
        }
    }
    return (std::fabs(fl) <= std::fabs(fh)) ? lo : hi;
}

Step1RootFunction g_counted = nullptr;
int g_evaluations = 0;
double Counted(const double& x, const double& a, const double& v, const double& VT, const double& p,
               const double& PT, const double& J, const double& A) {
    ++g_evaluations;
    return g_counted(x, a, v, VT, p, PT, J, A);
}
}  // namespace

// On the residuals of every family, over their intervals wherever the ends
// differ in sign (at scales 1e-3, 1 and 1e5, where roundings leave bands of
// zeros around the root), the search returns a root to 1e-12 (the residual
// changes sign within that width, plus the band of roundings around the
// root; where several roots lie in the interval it may be another one than
// halving finds), with at most half the evaluations of halving to 1e-12.
TEST(Step1Solvers, AbkMethodRedFindsARootWithFewerEvaluationsThanBisection) {
    std::mt19937_64 rng(20261215);
    const double scales[3] = {1e-3, 1.0, 1e5};
    long searches = 0, evaluations = 0, bisectionEvaluations = 0;
    for (const Family& fam : kFamilies) {
        for (int k = 0; k < 3000; ++k) {
            const double s = scales[k % 3];
            const Problem pr = Scaled(RandomInside(rng), s);
            double lo = 0.0, hi = 0.0;
            fam.limits(pr.A, pr.a, pr.v, pr.VT, pr.J, pr.V, &lo, &hi);
            if (!(lo < hi) || (Call(fam.P, lo, pr) < 0.0) == (Call(fam.P, hi, pr) < 0.0)) continue;
            g_counted = fam.P;
            g_evaluations = 0;
            ReferenceBisection(Counted, lo, hi, pr);
            bisectionEvaluations += g_evaluations;
            g_evaluations = 0;
            const double x = ABKMethodRed(Counted, lo, hi, pr.p, pr.PT, pr.v, pr.VT, pr.a, pr.A, pr.J);
            evaluations += g_evaluations;
            ++searches;
            const double big = std::fmax(std::fabs(lo), std::fabs(hi));
            const double w = 1e-12 + 4096.0 * (std::nextafter(big, 2.0 * big + 1.0) - big);
            const double fx = Call(fam.P, x, pr);
            const bool changes = fx == 0.0 || (Call(fam.P, std::fmax(lo, x - w), pr) < 0.0) != (fx < 0.0) ||
                                 (Call(fam.P, std::fmin(hi, x + w), pr) < 0.0) != (fx < 0.0);
            ASSERT_TRUE(changes) << std::setprecision(17) << fam.name << " scale " << s << " interval [" << lo
                                 << ", " << hi << "] root " << x;
        }
    }
    ASSERT_GT(searches, 1000);
    EXPECT_LT(2 * evaluations, bisectionEvaluations);
}

// The NegLin families' residuals and their derivatives can change sign
// several times over an interval, and the interval trees choose between
// those roots: their search returns exactly the root that halving the
// interval to 1e-12 returns (at scales 1e-3, 1 and 1e5), whatever narrows the
// bracket first.
TEST(Step1Solvers, AbkMethodRedKeepsTheHalvingsRootOfTheNegLinFamilies) {
    std::mt19937_64 rng(20261216);
    const double scales[3] = {1e-3, 1.0, 1e5};
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int searches = 0;
    for (const Family& fam : kFamilies) {
        if (fam.DDP == nullptr) continue;
        for (int k = 0; k < 3000; ++k) {
            const double s = scales[k % 3];
            const Problem pr = Scaled(RandomInside(rng), s);
            double lo = 0.0, hi = 0.0;
            fam.limits(pr.A, pr.a, pr.v, pr.VT, pr.J, pr.V, &lo, &hi);
            // The whole interval, and a part of it from a random point (a
            // bracket whose ends are not the interval's).
            const double cut = lo + (hi - lo) * u(rng);
            for (const Step1RootFunction f : {fam.P, fam.DP, fam.DDP}) {
                for (const double from : {lo, cut}) {
                    if (!(from < hi) || (Call(f, from, pr) < 0.0) == (Call(f, hi, pr) < 0.0)) continue;
                    const double x = ABKMethodRed(f, from, hi, pr.p, pr.PT, pr.v, pr.VT, pr.a, pr.A, pr.J);
                    ASSERT_EQ(x, ReferenceBisection(f, from, hi, pr))
                        << std::setprecision(17) << fam.name << " scale " << s << " draw " << k << " interval ["
                        << from << ", " << hi << "] function " << ((f == fam.P) ? "P" : (f == fam.DP) ? "DP" : "DDP");
                    ++searches;
                }
            }
        }
    }
    EXPECT_GT(searches, 1000);
}

namespace {
// ABKMethodBlue callbacks: interval [c5, c7] = [lo, hi] given through the
// forwarded values; root at c4.
void BlueLimits(const double& c5, const double& c7, const double&, const double&, const double&, const double&,
                const double&, const double&, double* lo, double* hi) {
    *lo = c5;
    *hi = c7;
    TrajCorrectLimits(lo, hi);
}
double BlueLinear(const double& x, const double&, const double& c4, const double&, const double&, const double&,
                  const double&, const double&, const double&) {
    return x - c4;
}
double BlueSquare(const double& x, const double&, const double& c4, const double&, const double&, const double&,
                  const double&, const double&, const double&) {
    return (x - c4) * (x - c4) + 0.5;
}
// Zero for x <= c4, growing above: a root that extends beyond the low end.
double BlueFlatLow(const double& x, const double&, const double& c4, const double&, const double&, const double&,
                   const double&, const double&, const double&) {
    return x <= c4 ? 0.0 : x - c4;
}
}  // namespace

TEST(Step1Solvers, AbkMethodBlueEdgeCases) {
    const double z = 0;
    // Root inside: Anderson-Bjoerck converges.
    // Argument order (c0..c7): limits(c5, c7, ...) and f(x, c7, c4, ...).
    EXPECT_NEAR(ABKMethodBlue(BlueLimits, BlueLinear, z, z, z, z, 0.37, 0.0, z, 1.0), 0.37, 1e-12);
    // No sign change anywhere: the smallest |f| among the initial and expanded ends.
    const double x = ABKMethodBlue(BlueLimits, BlueSquare, z, z, z, z, 2.0, 0.0, z, 1.0);
    double lo = 0.0, hi = 1.0;
    TrajCorrectLimits(&lo, &hi);
    EXPECT_GE(x, hi);
    EXPECT_LT(x, 1.0 + 1e-5);
    // Root region reaching beyond the corrected low end: the outermost point
    // (corrected end, uncorrected end, one 1e-8 further) where f stays zero.
    const double r = ABKMethodBlue(BlueLimits, BlueFlatLow, z, z, z, z, 0.5, 0.2, z, 1.0);
    double l2 = 0.2, h2 = 1.0;
    TrajCorrectLimits(&l2, &h2);
    double l3 = l2, h3 = h2;
    TrajUnCorrectLimits(&l3, &h3);
    EXPECT_DOUBLE_EQ(r, l3 - 1e-8);
}

namespace {
// A residual family with a chosen shape: P(x) = x^2 - c (p carries c).
double PSq(const double& x, const double&, const double&, const double&, const double& p, const double&,
           const double&, const double&) {
    return x * x - p;
}
double DPSq(const double& x, const double&, const double&, const double&, const double&, const double&,
            const double&, const double&) {
    return 2 * x;
}
double TSq(const double& x, const double&, const double&, const double&, const double&, const double&, const double&,
           const double&) {
    return 1.0 + x;
}
void LimSq(const double&, const double&, const double&, const double&, const double&, const double&, double* lo,
           double* hi) {
    *lo = -1.0;
    *hi = 2.0;
    TrajCorrectLimits(lo, hi);
}
}  // namespace

TEST(Step1Solvers, ProfileRedRootChoiceAndResidualTest) {
    bool failed = true;
    double sol = -1;
    const double z = 0;
    // Two roots +-0.5 in [-1, 2]: the double-root split picks one of them.
    const double c = 0.25;
    double T = ProfileRed(PSq, DPSq, LimSq, TSq, c, z, z, z, z, z, z, 1.0, false, 0, 0.0, &failed, &sol, 0);
    EXPECT_FALSE(failed);
    EXPECT_NEAR(std::fabs(sol), 0.5, 1e-12);
    EXPECT_NEAR(T, 1.0 + sol, 1e-15);
    const double first = sol;
    ProfileRed(PSq, DPSq, LimSq, TSq, c, z, z, z, z, z, z, 1.0, true, 0, 0.0, &failed, &sol, 0);
    EXPECT_FALSE(failed);
    EXPECT_NEAR(sol, -first, 1e-12);
    // No root (minimum above zero by 1e-3): a residual of 1e-3 is a miss, not a solution.
    T = ProfileRed(PSq, DPSq, LimSq, TSq, -1e-3, z, z, z, z, z, z, 1.0, false, 0, 0.0, &failed, &sol, 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(T, 0.0);
    EXPECT_EQ(sol, 0.0);
    // A null solution pointer is allowed.
    ProfileRed(PSq, DPSq, LimSq, TSq, c, z, z, z, z, z, z, 1.0, false, 0, 0.0, &failed, nullptr, 0);
    EXPECT_FALSE(failed);
}

// The NegLin families' interval split for both root choices at once, and
// their solves over it (the second solve of a bracket taking the first's
// root), give exactly what the per-choice calls give, in either order.
TEST(Step1Solvers, NegLinSplitAndKeptSearchMatchTheSingleChoiceCalls) {
    std::mt19937_64 rng(1903);
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 3000; ++k) {
        const Problem drawn = RandomInside(rng);
        for (const Family& f : kFamilies) {
            if (f.shape != NegLinPosTri && f.shape != NegLinPosTrap) continue;
            // Every other draw moves the target onto the family (a root at a
            // random point of its interval), so that most solves succeed.
            Problem pr = drawn;
            if (k % 2 == 1) {
                double l = 0.0, h = 0.0;
                f.limits(pr.A, pr.a, pr.v, pr.VT, pr.J, pr.V, &l, &h);
                pr.PT += Call(f.P, l + (h - l) * u(rng), pr);
            }
            Step1B3Limits split{};
            CalculateLimitsForStep1B3(f.shape, pr.p, pr.PT, pr.v, pr.V, pr.VT, pr.a, pr.A, pr.J, &split);
            for (int choice = 0; choice < 2; ++choice) {
                double lo = 0.0, hi = 0.0;
                CalculateLimitsForStep1B3(f.shape, pr.p, pr.PT, pr.v, pr.V, pr.VT, pr.a, pr.A, pr.J, choice == 1,
                                          &lo, &hi);
                ASSERT_TRUE(same(split.lo[choice], lo) && same(split.hi[choice], hi)) << f.name << " draw " << k;
            }
            EXPECT_EQ(ValidSolutionDecisionForStep1B3(f.shape, split, pr.a, pr.A, pr.v, pr.V, pr.VT, pr.p, pr.PT,
                                                      pr.J),
                      ValidSolutionDecisionForStep1B3(f.shape, pr.a, pr.A, pr.v, pr.V, pr.VT, pr.p, pr.PT, pr.J))
                << f.name << " draw " << k;
            for (const bool firstChoice : {true, false}) {
                Step1SearchMemo memo{};
                for (const bool choice : {firstChoice, !firstChoice}) {
                    bool failedKept = false, failed = false;
                    double xKept = -1.0, x = -1.0;
                    const double TKept = ProfileRedForStep1B3(f.shape, split, pr.p, pr.PT, pr.v, pr.V, pr.VT, pr.a,
                                                              pr.A, pr.J, choice, &failedKept, &xKept, &memo);
                    const double T = ProfileRed(f.P, f.DP, f.limits, f.Texe, pr.p, pr.PT, pr.v, pr.V, pr.VT, pr.a,
                                                pr.A, pr.J, choice, 2, 0.0, &failed, &x, f.shape);
                    ASSERT_TRUE(same(TKept, T) && failedKept == failed && same(xKept, x))
                        << f.name << " draw " << k << " rootChoice " << choice << ": " << TKept << " vs " << T;
                }
            }
        }
    }
}

// Where the NegLin residual's slope has one sign at both ends of the
// interval, the split (whose searches may end early, or not run, where only
// a sign is read) equals the one built from the halvings' roots: an
// inflection point (where the second derivative changes sign over the
// interval, or on either side of its vertex), and where the slope has the
// other sign there, the extrema on both sides of it and the residual at them
// (at scales 1e-3, 1 and 1e5).
TEST(Step1Solvers, NegLinSplitAroundAnInflectionPointIsTheOneOfTheHalvingsRoots) {
    std::mt19937_64 rng(1915);
    const double scales[3] = {1e-3, 1.0, 1e5};
    const double tolerance = 1e-4;  // the split's, on the residual at an extremum
    auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    auto differ = [](double x, double y) { return (x < 0.0) != (y < 0.0); };
    for (int k = 0; k < 6000; ++k) {
        const Problem pr = Scaled(RandomInside(rng), scales[k % 3]);
        for (const Family& f : kFamilies) {
            if (f.DDP == nullptr) continue;
            double l = 0.0, h = 0.0;
            f.limits(pr.A, pr.a, pr.v, pr.VT, pr.J, pr.V, &l, &h);
            const double dl = Call(f.DP, l, pr);
            if (differ(dl, Call(f.DP, h, pr))) continue;
            auto root = [&](Step1RootFunction g, double lo, double hi) {
                return ABKMethodRed(g, lo, hi, pr.p, pr.PT, pr.v, pr.VT, pr.a, pr.A, pr.J);
            };
            const double ddl = Call(f.DDP, l, pr), ddh = Call(f.DDP, h, pr);
            double xi = 0.0;
            bool twoExtrema = false;
            if (differ(ddl, ddh)) {
                xi = root(f.DDP, l, h);
                twoExtrema = differ(Call(f.DP, xi, pr), dl);
            } else {
                const double m = 0.5 * (l + h);
                const double curvature = ddl - 2.0 * Call(f.DDP, m, pr) + ddh;
                const double s = (curvature != 0.0) ? -(ddh - ddl) / (2.0 * curvature) : 2.0;
                const double xv = m + s * 0.5 * (h - l);
                if (s > -1.0 && s < 1.0 && differ(Call(f.DDP, xv, pr), ddl)) {
                    for (const double r : {root(f.DDP, l, xv), root(f.DDP, xv, h)}) {
                        if (!twoExtrema && differ(Call(f.DP, r, pr), dl)) {
                            xi = r;
                            twoExtrema = true;
                        }
                    }
                }
            }
            double want[2][2] = {{l, h}, {l, h}};  // [choice][lo, hi]
            if (twoExtrema) {
                const double x1 = root(f.DP, l, xi);
                const double x2 = root(f.DP, xi, h);
                const double g1 = Call(f.P, x1, pr), g2 = Call(f.P, x2, pr), gh = Call(f.P, h, pr);
                if (differ(g1, g2) || std::fabs(g1) <= tolerance) want[0][1] = x1;
                if (differ(g1, g2) && differ(g2, gh)) {
                    want[1][0] = x1;
                    want[1][1] = x2;
                } else if (differ(g1, g2) || std::fabs(g2) <= tolerance) {
                    want[1][0] = x1;
                }
            }
            Step1B3Limits split{};
            CalculateLimitsForStep1B3(f.shape, pr.p, pr.PT, pr.v, pr.V, pr.VT, pr.a, pr.A, pr.J, &split);
            for (int choice = 0; choice < 2; ++choice) {
                ASSERT_TRUE(same(split.lo[choice], want[choice][0]) && same(split.hi[choice], want[choice][1]))
                    << f.name << " draw " << k << " choice " << choice << ": [" << split.lo[choice] << ", "
                    << split.hi[choice] << "] vs [" << want[choice][0] << ", " << want[choice][1] << "]";
            }
        }
    }
}

TEST(Step1Solvers, ValidSolutionDecisionTouchAndPole) {
    const double z = 0;
    // Sign change inside.
    EXPECT_TRUE(ValidSolutionDecision(PSq, DPSq, LimSq, z, z, z, z, z, 1.0, z, z));
    // Minimum above zero: no solution.
    EXPECT_FALSE(ValidSolutionDecision(PSq, DPSq, LimSq, z, z, z, z, z, -0.1, z, z));
}

// ------------------------------------------------------ primitives, recovery

TEST(Step1Recovery, EdgeCases) {
    const double J = 2.0, A = 1.0, V = 1.0;
    const int variants[] = {0, 1};
    for (int variant : variants) {
        // Inside the limits: unchanged, t stays 0.
        double t = 0, p = 0.5, v = 0.3, a = 0.0, PT = 2.0, VT = 0.1;
        TrajGenStep1VariantBDecisionTree(&t, &p, &v, &a, J, A, V, variant, &PT, &VT);
        EXPECT_EQ(t, 0.0);
        EXPECT_EQ(p, 0.5);
        EXPECT_EQ(v, 0.3);
        EXPECT_EQ(PT, 2.0);
        // Above the acceleration limit: (a - A)/J first.
        t = 0, p = 0, v = -0.9, a = 1.5, PT = 1, VT = 0;
        TrajGenStep1VariantBDecisionTree(&t, &p, &v, &a, J, A, V, variant, &PT, &VT);
        EXPECT_DOUBLE_EQ(t, 0.25);
        EXPECT_EQ(a, A);
        // Above +V: mirrored, ends at -V; variant 0 with a > 0, others with a = 0.
        t = 0, p = 0, v = 1.5, a = 0.2, PT = 1, VT = 0;
        TrajGenStep1VariantBDecisionTree(&t, &p, &v, &a, J, A, V, variant, &PT, &VT);
        EXPECT_EQ(v, -V);
        EXPECT_EQ(PT, -1.0);
        if (variant == 0) {
            EXPECT_GT(a, 0.0);
        } else {
            EXPECT_EQ(a, 0.0);
        }
        EXPECT_GT(t, 0.0);
    }
}

// Recovery variant 1 below -V with an acceleration above the triangle's
// peak: ramping the acceleration to zero already ends above -V, so no pulse
// can arrive at -V with a = 0. The triangle of the table would need a ramp of
// negative duration (and a negative recovery time); the state is only ramped
// to a = 0.
TEST(Step1Recovery, TriangleThatCannotReachMinusVRampsDownOnly) {
    const double J = 2.0, A = 3.0, V = 1.0;
    double t = 0, p = 0, v = -1.2, a = 1.5, PT = 1, VT = 0;  // v + a^2/(2J) = -0.6375 > -V
    TrajGenStep1VariantBDecisionTree(&t, &p, &v, &a, J, A, V, 1, &PT, &VT);
    EXPECT_DOUBLE_EQ(t, 1.5 / J);
    EXPECT_EQ(a, 0.0);
    EXPECT_DOUBLE_EQ(v, -1.2 + 1.5 * 1.5 / (2 * J));
    EXPECT_GE(v, -V);
    // Below that boundary the triangle arrives at -V with a = 0 after a positive time.
    t = 0, p = 0, v = -1.8, a = 0.5, PT = 1, VT = 0;
    TrajGenStep1VariantBDecisionTree(&t, &p, &v, &a, J, A, V, 1, &PT, &VT);
    EXPECT_EQ(v, -V);
    EXPECT_EQ(a, 0.0);
    const double peak = std::sqrt((0.25 + 2 * J * 0.8) / 2);
    EXPECT_NEAR(t, (peak - 0.5) / J + peak / J, 1e-15);
}

TEST(Step1Moves, GuardedRootAndNegativeDurationsAsWritten) {
    EXPECT_EQ(Step1GuardedSqrt(-1.0), 1e-50);
    EXPECT_EQ(Step1GuardedSqrt(0.0), 1e-50);
    EXPECT_EQ(Step1GuardedSqrt(4.0), 2.0);
    // R+(w) below the reachable velocity: peak 1e-50, no failure.
    Step1Moves m(0.0, 1.0, 0.0, 1.0, 1.0);
    m.RPlus(0.0);
    EXPECT_TRUE(std::isfinite(m.P()));
    // A+ from above A has a negative duration and runs backwards: V[A+ Z] = v + A^2/J - a^2/(2J).
    Step1Moves n(0.0, 0.0, 2.0, 1.0, 1.0);
    n.APlus().Z();
    EXPECT_NEAR(n.V(), 1.0 - 2.0, 1e-15);
    EXPECT_NEAR(n.T(), -1.0 + 1.0, 1e-15);
}
