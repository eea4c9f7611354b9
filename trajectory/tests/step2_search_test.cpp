// Step 2 root search: the residuals solved in closed form are polynomials of
// the degree the solvers declare with the expansion they give, the
// two-triangle residuals' slopes are their derivatives, and the closed-form
// and Newton searches find the root the bracket search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "../src/TrajGenStep2Search.h"
#include "../src/TrajGenStep2ZeroResidual.h"
#include "TrajGenStep2Solvers.h"

namespace {

using Root = double (*)(const double&, const double&, const double&, const double&, const double&, const double&,
                        const double&, const double&, const double&);

struct Shape {
    const char* name;
    Root f;
    int degree;
};

const Shape kPolynomialShapes[] = {
    {"PosTrapZeroPosTrap", TrajGenMath::P_Of_t12_Function_PosTrapZeroPosTrap, 2},
    {"PosTrapZeroNegTrap", TrajGenMath::P_Of_t12_Function_PosTrapZeroNegTrap, 2},
    {"PosTriZeroPosTrap", TrajGenMath::P_Of_apeak1_Function__PosTriZeroPosTrap, 4},
    {"PosTriZeroNegTrap", TrajGenMath::P_Of_apeak1_Function__PosTriZeroNegTrap, 4},
    {"PosTrapZeroPosTri", TrajGenMath::P_Of_apeak2_Function__PosTrapZeroPosTri, 4},
    {"PosTrapZeroNegTri", TrajGenMath::P_Of_apeak2_Function__PosTrapZeroNegTri, 4},
};

// The (degree + 1)-th forward difference of a polynomial of that degree
// vanishes; what remains are roundings of the sampled values.
TEST(Step2Search, ClosedFormResidualsArePolynomialsOfTheirDegree) {
    std::mt19937_64 rng(19);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Shape& s : kPolynomialShapes) {
        for (int k = 0; k < 2000; ++k) {
            const double J = std::exp(3.0 * u(rng)) * 50.0, A = std::exp(2.0 * u(rng)) * 3.0;
            const double a = A * u(rng), v = 3.0 * u(rng), VT = 3.0 * u(rng), p = 5.0 * u(rng), PT = 5.0 * u(rng);
            const double d = 4.0 * std::fabs(u(rng)) + 0.01;
            const double x0 = A * u(rng), h = A * (0.01 + std::fabs(u(rng))) / s.degree;
            std::vector<double> f(static_cast<std::size_t>(s.degree) + 2);
            double scale = 0.0;
            for (std::size_t i = 0; i < f.size(); ++i) {
                f[i] = s.f(x0 + h * static_cast<double>(i), d, a, v, VT, p, PT, J, A);
                scale = std::max(scale, std::fabs(f[i]));
            }
            for (std::size_t j = 1; j < f.size(); ++j)
                for (std::size_t i = f.size() - 1; i >= j; --i) f[i] -= f[i - 1];
            ASSERT_LE(std::fabs(f.back()), 1e-10 * (1.0 + scale)) << s.name << " case " << k;
        }
    }
}

// c (x - r[0]) ... (x - r[N-1]) with the expansion the closed-form search
// reads.
template <int N>
struct RootsPolynomial {
    double c;
    double r[N];
    double operator()(const double& x) const {
        double y = c;
        for (double ri : r) y *= (x - ri);
        return y;
    }
    // Coefficients in u of c (u + x0 - r[0]) ... (u + x0 - r[N-1]).
    void TaylorAt(const double& x0, double* g) const {
        double q[N + 1] = {c};
        for (int i = 0; i < N; ++i) {
            const double z = x0 - r[i];
            for (int k = i + 1; k >= 1; --k) q[k] = q[k - 1] + z * q[k];
            q[0] *= z;
        }
        for (int k = 0; k <= N; ++k) g[k] = q[k];
    }
    double Roundings() const { return 1e-12 * std::fabs(c) * std::pow(3.0, N); }
};

// Polynomials with roots placed at random in and around the bracket: where
// the bracket holds one root both searches end on it; where it holds several
// the closed-form search leaves the choice to the bracket search.
template <int N>
void ComparesWithTheBracketSearch(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int single = 0;
    for (int k = 0; k < 20000; ++k) {
        RootsPolynomial<N> F;
        for (double& x : F.r) x = 2.0 * u(rng);
        F.c = std::exp(6.0 * u(rng)) * (u(rng) < 0.0 ? -1.0 : 1.0);
        const double (&r)[N] = F.r;
        const double lo = -1.0 + 0.5 * u(rng), hi = 1.0 + 0.5 * u(rng);
        auto limits = [&](double* l, double* h) {
            *l = lo;
            *h = hi;
        };
        const double plain = TrajGenMath::step2::RootSearch(limits, F);
        const double fast = TrajGenMath::step2::RootSearch<N>(limits, F);
        const int inside = static_cast<int>(std::count_if(r, r + N, [&](double x) { return x > lo && x < hi; }));
        if (inside != 1) {
            if (inside > 1 && (F(lo) < 0.0) != (F(hi) < 0.0)) {
                EXPECT_TRUE(fast == plain || std::fabs(fast - plain) <= 1e-11) << "case " << k;
            }
            continue;
        }
        // One simple root away from the others: both find it.
        double gap = 1.0;
        for (double ri : r) {
            const double inner = *std::find_if(r, r + N, [&](double x) { return x > lo && x < hi; });
            if (ri != inner) gap = std::min(gap, std::fabs(ri - inner));
        }
        if (gap < 1e-3) continue;
        ++single;
        EXPECT_NEAR(fast, plain, 2e-12) << "case " << k;
    }
    EXPECT_GT(single, 1000);
}

TEST(Step2Search, QuadraticRootAgreesWithTheBracketSearch) { ComparesWithTheBracketSearch<2>(20261215); }

TEST(Step2Search, QuarticRootAgreesWithTheBracketSearch) { ComparesWithTheBracketSearch<4>(20261216); }

using TrajGenMath::step2::FirstPulse;
using TrajGenMath::step2::SecondPulse;
using TrajGenMath::step2::ZeroResidual;
using Limits = void (*)(const double&, const double&, const double&, const double&, const double&, const double&,
                        const double&, const double&, double*, double*);

struct Inputs {
    double d, a, v, VT, p, PT, J, A;
};

// units: the length unit's factor (limits scaled by 1e-3 or 1e5 scale every
// state and limit, not the times).
Inputs RandomInputs(std::mt19937_64& rng, double units = 1.0) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Inputs g;
    g.J = std::exp(3.0 * u(rng)) * 50.0 * units;
    g.A = std::exp(2.0 * u(rng)) * 3.0 * units;
    g.a = g.A * u(rng);
    g.v = 3.0 * u(rng) * units;
    g.VT = 3.0 * u(rng) * units;
    g.p = 5.0 * u(rng) * units;
    g.PT = 5.0 * u(rng) * units;
    g.d = 4.0 * std::fabs(u(rng)) + 0.01;
    return g;
}

const double kUnits[] = {1.0, 1e-3, 1e5};

// The slope of the two-triangle residuals against central differences, away
// from where the second peak vanishes (its square root's kink).
template <SecondPulse Second>
void SlopeIsTheDerivative(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int checked = 0;
    for (int k = 0; k < 20000; ++k) {
        const Inputs g = RandomInputs(rng);
        const ZeroResidual<FirstPulse::Tri, Second> F(g.d, g.a, g.v, g.VT, g.p, g.PT, g.J, g.A);
        const double x = std::max(g.a, 0.0) + 2.0 * g.A * u(rng);
        const double radicand = (Second == SecondPulse::PosTri ? 1.0 : -1.0) *
                                (g.J * (g.VT - g.v) - x * x + g.a * g.a / 2.0);
        const double h = 1e-5 * (g.A + x);
        if (!(radicand > 1e3 * h * (g.A + x))) continue;
        ++checked;
        double f = 0.0, slope = 0.0;
        F.ValueAndSlope(x, &f, &slope);
        ASSERT_EQ(f, F(x));
        const double numeric = (F(x + h) - F(x - h)) / (2.0 * h);
        const double scale = std::fabs(F(x + h)) + std::fabs(F(x - h)) + std::fabs(f) + 1.0;
        // The difference's truncation (h^2 times the third derivative) and
        // roundings (scale / h times an ulp); a wrong term would be of the
        // slope's own size.
        EXPECT_NEAR(slope, numeric, 1e-5 * std::fabs(numeric) + 1e-12 * scale / h) << "case " << k;
    }
    EXPECT_GT(checked, 1000);
}

// The closed form of the two-triangle residuals (a term free of the first
// peak and the variation) is the residual, up to roundings.
template <SecondPulse Second>
void VariationIsTheResidualsVariation(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 5000; ++k) {
        const Inputs g = RandomInputs(rng);
        const ZeroResidual<FirstPulse::Tri, Second> F(g.d, g.a, g.v, g.VT, g.p, g.PT, g.J, g.A);
        const double x = std::max(g.a, 0.0) + 2.0 * g.A * u(rng), y = std::max(g.a, 0.0) + 2.0 * g.A * u(rng);
        double mx = 0.0, my = 0.0, slope = 0.0;
        F.Variation(x, &mx, &slope);
        F.Variation(y, &my, &slope);
        const double scale = std::fabs(F(x)) + std::fabs(F(y)) + std::fabs(mx) + std::fabs(my) + std::fabs(g.p) +
                             std::fabs(g.PT) + 1.0;
        ASSERT_NEAR(F(x) - F(y), mx - my, 1e-12 * scale) << "case " << k;
        ASSERT_NEAR(F(x), F.Base() + mx, 1e-12 * scale) << "case " << k;
        ASSERT_LT(std::fabs(F(x) - (F.Base() + mx)), 1e-3 * F.Roundings()) << "case " << k;
    }
}

TEST(Step2Search, TwoTriangleVariationsAreTheResiduals) {
    VariationIsTheResidualsVariation<SecondPulse::PosTri>(33);
    VariationIsTheResidualsVariation<SecondPulse::NegTri>(34);
}

TEST(Step2Search, TwoTriangleSlopesAreTheirDerivatives) {
    SlopeIsTheDerivative<SecondPulse::PosTri>(31);
    SlopeIsTheDerivative<SecondPulse::NegTri>(32);
}

// On the solvers' own intervals the Newton search ends where the bracket
// search ends: both within the bracket's 1e-12 of the one root there, or
// (without a sign change) at the same candidate; also in scaled units.
template <SecondPulse Second>
void NewtonAgreesWithTheBracketSearch(Limits limitsOf, std::uint64_t seed, double units) {
    std::mt19937_64 rng(seed);
    int bracketed = 0;
    for (int k = 0; k < 20000; ++k) {
        const Inputs g = RandomInputs(rng, units);
        const double ac = std::min(g.a, g.A);
        const ZeroResidual<FirstPulse::Tri, Second> F(g.d, ac, g.v, g.VT, g.p, g.PT, g.J, g.A);
        auto limits = [&](double* lo, double* hi) { limitsOf(g.A, g.d, ac, g.v, g.VT, g.p, g.PT, g.J, lo, hi); };
        const double plain = TrajGenMath::step2::RootSearch(limits, F);
        const double fast = TrajGenMath::step2::RootSearch<TrajGenMath::step2::kExactSlope>(limits, F);
        double lo = 0.0, hi = 0.0;
        limits(&lo, &hi);
        if ((F(lo) < 0.0) != (F(hi) < 0.0)) ++bracketed;
        // Farther apart only where the residual is flat to its roundings
        // over more than the bracket search's width (large units).
        if (std::fabs(fast - plain) > 2e-12 + 4e-15 * std::fabs(plain)) {
            const double roundings = 1e-14 * (std::fabs(g.p) + std::fabs(g.PT) + std::fabs(F(lo)) + std::fabs(F(hi)));
            EXPECT_LT(std::fabs(F(fast)), roundings)
                << "case " << k << " units " << units << " root " << fast << " search " << plain;
        }
    }
    EXPECT_GT(bracketed, 1000);
}

TEST(Step2Search, TwoTriangleNewtonRootAgreesWithTheBracketSearch) {
    for (const double units : kUnits) {
        NewtonAgreesWithTheBracketSearch<SecondPulse::PosTri>(&TrajGenMath::GetLimitsFor_apeak1___PosTriZeroPosTri, 41,
                                                              units);
        NewtonAgreesWithTheBracketSearch<SecondPulse::NegTri>(&TrajGenMath::GetLimitsFor_apeak1___PosTriZeroNegTri, 42,
                                                              units);
    }
}

// The expansion a polynomial shape gives is its residual: around random x0
// the residual and its Taylor polynomial agree to their roundings.
template <FirstPulse First, SecondPulse Second, int N>
void ExpansionIsTheResidual(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 5000; ++k) {
        const Inputs g = RandomInputs(rng);
        const ZeroResidual<First, Second> F(g.d, g.a, g.v, g.VT, g.p, g.PT, g.J, g.A);
        const double x0 = g.A * u(rng), du = 2.0 * g.A * u(rng);
        double c[N + 1];
        F.TaylorAt(x0, c);
        double q = 0.0, scale = std::fabs(g.p) + std::fabs(g.PT) + 1.0;
        for (int i = N; i >= 0; --i) {
            q = q * du + c[i];
            scale += std::fabs(c[i] * std::pow(du, i));
        }
        ASSERT_NEAR(c[0], F(x0), 1e-12 * scale) << "case " << k;
        ASSERT_NEAR(q, F(x0 + du), 1e-12 * scale) << "case " << k;
        // What the closed form and the residual differ by stays far below
        // the bound of the roundings the search trusts the closed form's
        // signs beyond.
        ASSERT_LT(std::fabs(c[0] - F(x0)), 1e-3 * F.Roundings()) << "case " << k;
    }
}

TEST(Step2Search, PolynomialShapesExpandTheirResiduals) {
    ExpansionIsTheResidual<FirstPulse::Trap, SecondPulse::PosTrap, 2>(51);
    ExpansionIsTheResidual<FirstPulse::Trap, SecondPulse::NegTrap, 2>(52);
    ExpansionIsTheResidual<FirstPulse::Tri, SecondPulse::PosTrap, 4>(53);
    ExpansionIsTheResidual<FirstPulse::Tri, SecondPulse::NegTrap, 4>(54);
    ExpansionIsTheResidual<FirstPulse::Trap, SecondPulse::PosTri, 4>(55);
    ExpansionIsTheResidual<FirstPulse::Trap, SecondPulse::NegTri, 4>(56);
}

// On the solvers' own intervals the closed-form search ends on the
// residual's root: where the residual changes sign over the interval, the
// root is the bracket search's within its 1e-12 and the residual changes
// sign across it; without a sign change both searches take the same
// candidate. Also in scaled units.
template <FirstPulse First, SecondPulse Second, int N>
void ClosedFormRootIsTheResidualsRoot(Limits limitsOf, std::uint64_t seed, double units) {
    std::mt19937_64 rng(seed);
    int bracketed = 0;
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 20000; ++k) {
        Inputs g = RandomInputs(rng, units);
        const double ac = std::min(g.a, g.A);
        auto limits = [&](double* lo, double* hi) { limitsOf(g.A, g.d, ac, g.v, g.VT, g.p, g.PT, g.J, lo, hi); };
        // Mostly a target the shape reaches in its interval (the residual is
        // p - PT plus what the shape travels).
        double lo0 = 0.0, hi0 = 0.0;
        limits(&lo0, &hi0);
        if (k % 4 != 0 && hi0 > lo0) {
            const ZeroResidual<First, Second> G(g.d, ac, g.v, g.VT, g.p, g.PT, g.J, g.A);
            g.PT += G(lo0 + (hi0 - lo0) * u(rng));
        }
        const ZeroResidual<First, Second> F(g.d, ac, g.v, g.VT, g.p, g.PT, g.J, g.A);
        const double plain = TrajGenMath::step2::RootSearch(limits, F);
        const double fast = TrajGenMath::step2::RootSearch<N>(limits, F);
        double lo = 0.0, hi = 0.0;
        limits(&lo, &hi);
        const bool changes = hi - lo > 1e-9 && (F(lo) < 0.0) != (F(hi) < 0.0);
        if (!changes) {
            ASSERT_EQ(fast, plain) << "case " << k << " units " << units;
            continue;
        }
        ++bracketed;
        // Within the bracket search's width of its root, or where the
        // residual is flat to its roundings over more than that width, on a
        // point where it vanishes to its roundings.
        const double roundings = 1e-14 * (std::fabs(g.p) + std::fabs(g.PT) + std::fabs(F(lo)) + std::fabs(F(hi)) + 1.0);
        if (std::fabs(fast - plain) > 2e-12 + 4e-15 * std::fabs(plain)) {
            EXPECT_LT(std::fabs(F(fast)), roundings)
                << "case " << k << " units " << units << " root " << fast << " search " << plain;
        }
        // The residual changes sign across the root (or vanishes to its
        // roundings next to it).
        const double delta = 1e-9 * (1.0 + std::fabs(fast));
        const double below = F(fast - delta), above = F(fast + delta);
        EXPECT_TRUE((below < 0.0) != (above < 0.0) || std::fabs(below) < roundings || std::fabs(above) < roundings)
            << "case " << k << " units " << units << " root " << fast << " F " << below << " " << above;
    }
    EXPECT_GT(bracketed, 1000);
}

TEST(Step2Search, ClosedFormRootIsTheResidualsRoot) {
    using TrajGenMath::GetLimitsFor_apeak1__PosTriZeroNegTrap;
    using TrajGenMath::GetLimitsFor_apeak1__PosTriZeroPosTrap;
    using TrajGenMath::GetLimitsFor_apeak2__PosTrapZeroNegTri;
    using TrajGenMath::GetLimitsFor_apeak2__PosTrapZeroPosTri;
    using TrajGenMath::GetLimitsFor_t12_PosTrapZeroNegTrap;
    using TrajGenMath::GetLimitsFor_t12_PosTrapZeroPosTrap;
    for (const double units : kUnits) {
        ClosedFormRootIsTheResidualsRoot<FirstPulse::Trap, SecondPulse::PosTrap, 2>(
            &GetLimitsFor_t12_PosTrapZeroPosTrap, 61, units);
        ClosedFormRootIsTheResidualsRoot<FirstPulse::Trap, SecondPulse::NegTrap, 2>(
            &GetLimitsFor_t12_PosTrapZeroNegTrap, 62, units);
        ClosedFormRootIsTheResidualsRoot<FirstPulse::Tri, SecondPulse::PosTrap, 4>(
            &GetLimitsFor_apeak1__PosTriZeroPosTrap, 63, units);
        ClosedFormRootIsTheResidualsRoot<FirstPulse::Tri, SecondPulse::NegTrap, 4>(
            &GetLimitsFor_apeak1__PosTriZeroNegTrap, 64, units);
        ClosedFormRootIsTheResidualsRoot<FirstPulse::Trap, SecondPulse::PosTri, 4>(
            &GetLimitsFor_apeak2__PosTrapZeroPosTri, 65, units);
        ClosedFormRootIsTheResidualsRoot<FirstPulse::Trap, SecondPulse::NegTri, 4>(
            &GetLimitsFor_apeak2__PosTrapZeroNegTri, 66, units);
    }
}

}  // namespace
