// Root functions of the Step 2 profile solvers against an independent
// long-double phase integration of their definitions, and the closed forms of
// the hold shapes where the hold acceleration grows without bound.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "JerkIntegrator.h"
#include "TrajGenStep2Solvers.h"

namespace {

using LD = long double;
using Root = double (*)(const double&, const double&, const double&, const double&, const double&, const double&,
                        const double&, const double&, const double&);

struct Args {
    double x, d, a, v, VT, p, PT, J, A;
};

LD SqrtFloor(LD r) { return r > 0 ? std::sqrt(r) : 1e-50L; }

// Position reached minus PT, and the sum of |phase displacement| as scale.
struct Ref {
    LD f;
    LD scale;
};

Ref Integrate(const Args& g, const std::vector<testref::Phase>& ph) {
    testref::State s;
    s.p = g.p;
    s.v = g.v;
    s.a = g.a;
    LD scale = 1 + std::fabs((LD)g.p) + std::fabs((LD)g.PT);
    for (const auto& q : ph) {
        const testref::State e = testref::integrate(s, q.j, q.t);
        scale += std::fabs(e.p - s.p) + std::fabs(e.v * q.t) + std::fabs(s.v * q.t);
        s = e;
    }
    return {s.p - (LD)g.PT, scale};
}

// Definitions of the pulse / zero / pulse residuals: free variable unclipped,
// the other pulse parameter from the velocity condition, the cruise from the
// time condition.
Ref ZeroShapeReference(int shape, const Args& g) {
    const LD J = g.J, A = g.A, a = g.a, x = g.x, dv = (LD)g.VT - g.v;
    std::vector<testref::Phase> ph;
    LD dur1 = 0, dvP1 = 0;
    const bool triFirst = shape < 4;
    const int second = shape % 4;  // PosTri, NegTri, PosTrap, NegTrap
    LD ap2 = 0;
    if (triFirst) {
        ph.push_back({J, (x - a) / J});
        ph.push_back({-J, x / J});
        dur1 = (2 * x - a) / J;
        dvP1 = (2 * x * x - a * a) / (2 * J);
    } else {
        LD th1;
        if (second <= 1) {
            ap2 = x;
            th1 = (dv - (2 * A * A - a * a) / (2 * J) + (second == 0 ? -1 : 1) * ap2 * ap2 / J) / A;
        } else {
            th1 = x;
        }
        ph.push_back({J, (A - a) / J});
        ph.push_back({0, th1});
        ph.push_back({-J, A / J});
        dur1 = (2 * A - a) / J + th1;
        dvP1 = (2 * A * A - a * a) / (2 * J) + A * th1;
    }
    const LD vc = (LD)g.v + dvP1;
    std::vector<testref::Phase> p2;
    if (second == 0) {
        if (triFirst) ap2 = SqrtFloor(J * ((LD)g.VT - vc));
        p2 = {{J, ap2 / J}, {-J, ap2 / J}};
    } else if (second == 1) {
        if (triFirst) ap2 = -SqrtFloor(J * (vc - (LD)g.VT));
        p2 = {{-J, -ap2 / J}, {J, -ap2 / J}};
    } else if (second == 2) {
        p2 = {{J, A / J}, {0, ((LD)g.VT - vc - A * A / J) / A}, {-J, A / J}};
    } else {
        p2 = {{-J, A / J}, {0, (vc - (LD)g.VT - A * A / J) / A}, {J, A / J}};
    }
    LD dur2 = 0;
    for (const auto& q : p2) dur2 += q.t;
    ph.push_back({0, (LD)g.d - dur1 - dur2});
    for (const auto& q : p2) ph.push_back(q);
    return Integrate(g, ph);
}

// Definitions of the hold residuals (the segment lists with the dependent
// values of their table).
Ref HoldShapeReference(int k, const Args& g) {
    const LD J = g.J, A = g.A, a = g.a, x = g.x, d = g.d, dv = (LD)g.VT - g.v;
    std::vector<testref::Phase> ph;
    switch (k) {
        case 0: {  // PosTriHldNegLin
            const LD th = d - (2 * x - a) / J;
            const LD ah = (dv - (2 * x * x - a * a) / (2 * J)) / th;
            ph = {{J, (x - a) / J}, {-J, (x - ah) / J}, {0, th}, {-J, ah / J}};
            break;
        }
        case 1: {  // PosTrapHldNegLin
            const LD th = d - x - (2 * A - a) / J;
            const LD ah = (dv - (2 * A * A - a * a) / (2 * J) - A * x) / th;
            ph = {{J, (A - a) / J}, {0, x}, {-J, (A - ah) / J}, {0, th}, {-J, ah / J}};
            break;
        }
        case 2: {  // PosLinHldPosTri
            const LD th = d - (2 * x - a) / J;
            const LD ah = (dv - (2 * x * x - a * a) / (2 * J)) / th;
            ph = {{J, (ah - a) / J}, {0, th}, {J, (x - ah) / J}, {-J, x / J}};
            break;
        }
        case 3: {  // PosLinHldPosTrap
            const LD th = (dv - A * d + (A * A - a * A + a * a / 2) / J) / (x - A);
            const LD tA = d - (2 * A - a) / J - th;
            ph = {{J, (x - a) / J}, {0, th}, {J, (A - x) / J}, {0, tA}, {-J, A / J}};
            break;
        }
        case 4: {  // NegLinHldPosTrap
            const LD th = (dv - (a * a + 2 * A * A - 2 * x * x) / (2 * J) - A * (d - (a + 2 * A - 2 * x) / J)) / (x - A);
            const LD tA = d - (a + 2 * A - 2 * x) / J - th;
            ph = {{-J, (a - x) / J}, {0, th}, {J, (A - x) / J}, {0, tA}, {-J, A / J}};
            break;
        }
        default: {  // NegLinHldPosTri, positive radicand
            const LD r = std::sqrt(J * dv - J * x * d + a * x - a * a / 2);
            const LD ap = x + r;
            ph = {{-J, (a - x) / J}, {0, d - (a + 2 * r) / J}, {J, (ap - x) / J}, {-J, ap / J}};
            break;
        }
    }
    return Integrate(g, ph);
}

const Root kZeroRoots[8] = {
    &TrajGenMath::P_Of_apeak1_Function___PosTriZeroPosTri, &TrajGenMath::P_Of_apeak1_Function___PosTriZeroNegTri,
    &TrajGenMath::P_Of_apeak1_Function__PosTriZeroPosTrap, &TrajGenMath::P_Of_apeak1_Function__PosTriZeroNegTrap,
    &TrajGenMath::P_Of_apeak2_Function__PosTrapZeroPosTri, &TrajGenMath::P_Of_apeak2_Function__PosTrapZeroNegTri,
    &TrajGenMath::P_Of_t12_Function_PosTrapZeroPosTrap,    &TrajGenMath::P_Of_t12_Function_PosTrapZeroNegTrap,
};

const Root kHoldRoots[6] = {
    &TrajGenMath::P_Of_apeak1_Function____PosTriHldNegLin, &TrajGenMath::P_Of_t12_Function___PosTrapHldNegLin,
    &TrajGenMath::P_Of_apeak1_Function____PosLinHldPosTri, &TrajGenMath::P_Of_ahold_Function___PosLinHldPosTrap,
    &TrajGenMath::P_Of_ahold_Function___NegLinHldPosTrap,  &TrajGenMath::P_Of_ahold_Function____NegLinHldPosTri,
};

double Eval(Root f, const Args& g) { return f(g.x, g.d, g.a, g.v, g.VT, g.p, g.PT, g.J, g.A); }

Args RandomArgs(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
    Args g;
    g.J = in(1, 20);
    g.A = in(0.5, 5);
    g.a = in(-g.A, g.A);
    g.v = in(-3, 3);
    g.VT = in(-3, 3);
    g.p = in(-10, 10);
    g.PT = in(-10, 10);
    g.d = in(0.1, 4);
    g.x = in(-g.A, 2 * g.A);
    return g;
}

TEST(Step2SolverRoots, ZeroShapeResidualsMatchPhaseIntegration) {
    std::mt19937_64 rng(11);
    for (int shape = 0; shape < 8; ++shape) {
        for (int n = 0; n < 2000; ++n) {
            Args g = RandomArgs(rng);
            if (shape >= 6) g.x = std::fabs(g.x);  // a hold
            const Ref r = ZeroShapeReference(shape, g);
            EXPECT_NEAR(Eval(kZeroRoots[shape], g), (double)r.f, 1e-12 * (double)r.scale)
                << "shape " << shape << " case " << n;
        }
    }
}

// Away from their poles the closed forms equal the residual of their phases.
TEST(Step2SolverRoots, HoldShapeClosedFormsMatchPhaseIntegration) {
    std::mt19937_64 rng(12);
    for (int k = 0; k < 6; ++k) {
        int checked = 0;
        for (int n = 0; n < 20000 && checked < 2000; ++n) {
            const Args g = RandomArgs(rng);
            const double jth = k == 1 ? g.J * (g.d - g.x) - 2 * g.A + g.a : g.J * g.d + g.a - 2 * g.x;
            if ((k <= 2 && std::fabs(jth) < 0.2) || ((k == 3 || k == 4) && std::fabs(g.x - g.A) < 0.05)) continue;
            if (k == 5 && g.J * (g.VT - g.v) - g.J * g.x * g.d + g.a * g.x - g.a * g.a / 2 <= 0) continue;
            ++checked;
            const Ref r = HoldShapeReference(k, g);
            EXPECT_NEAR(Eval(kHoldRoots[k], g), (double)r.f, 1e-12 * (double)r.scale) << "function " << k << " case " << n;
        }
        EXPECT_EQ(checked, 2000);
    }
}

// Near the pole the residual is (leading numerator)^2 over twice the small
// divisor; the closed form keeps that value, with the sign of the side the
// divisor is on, down to divisors far below the rounding of the phases.
TEST(Step2SolverRoots, HoldResidualsKeepTheirPoleValue) {
    std::mt19937_64 rng(13);
    for (int k = 0; k < 5; ++k) {
        for (int n = 0; n < 200; ++n) {
            Args g = RandomArgs(rng);
            // Pole: x0 where the divisor vanishes; c = numerator^2/2 at x0 and
            // the sign with which it enters for a positive divisor.
            double x0, sign;
            if (k == 0 || k == 2) x0 = (g.J * g.d + g.a) / 2, sign = (k == 0) ? 1 : -1;
            else if (k == 1) x0 = g.d - (2 * g.A - g.a) / g.J, sign = 1;
            else x0 = g.A, sign = -1;
            const LD J = g.J, A = g.A, a = g.a, dv = (LD)g.VT - g.v, d = g.d;
            auto numerator = [&](LD X) -> LD {
                if (k == 0 || k == 2) return dv - (2 * X * X - a * a) / (2 * J);
                if (k == 1) return dv - (2 * A * A - a * a) / (2 * J) - A * X;
                if (k == 3) return dv - A * d + (A * A - a * A + a * a / 2) / J;
                return dv - (a * a + 2 * A * A - 2 * X * X) / (2 * J) - A * (d - (a + 2 * A - 2 * X) / J);
            };
            if (std::fabs(numerator(x0)) < 0.1) continue;
            for (double rel : {1e-10, 1e-12, 1e-14}) {
                for (double side : {-1.0, 1.0}) {
                    g.x = x0 + side * rel * std::max(1.0, std::fabs(x0));
                    // Divisor as the function forms it.
                    const double div = (k == 0 || k == 2) ? g.J * g.d + g.a - 2 * g.x
                                       : (k == 1)         ? g.J * (g.d - g.x) - 2 * g.A + g.a
                                                          : g.x - g.A;
                    if (div == 0) continue;
                    const LD num = numerator(g.x);
                    const double expected = (double)(sign * num * num / 2) / div;
                    EXPECT_NEAR(Eval(kHoldRoots[k], g) / expected, 1.0, 1e-5)
                        << "function " << k << " rel " << rel << " side " << side;
                }
            }
        }
    }
}

// An exactly zero divisor gives a value of order 1e50 with the sign of the
// residual just beside the pole, on the side the replacement selects.
TEST(Step2SolverRoots, ExactPoleTakesTheSideOfItsReplacement) {
    // J = 4, d = 1.5, a = 0.5: J*d + a = 6.5 exactly.
    Args g{0, 1.5, 0.5, 0.2, 1.9, 0.1, 2.5, 4.0, 2.0};
    struct Case {
        int k;
        double x0;
        double side;  // where the replacement puts the divisor
    } cases[] = {
        {0, 3.25, -1},                 // J*th = +1e-50: x just below x0
        {1, 1.5 - (4.0 - 0.5) / 4.0, -1},  // J*(d - x) - 2A + a = 0 at x0 = 0.625
        {2, 3.25, -1},
        {3, 2.0, -1},  // x - A = -1e-50
        {4, 2.0, 1},   // x - A = +1e-50
    };
    for (const Case& c : cases) {
        g.x = c.x0;
        const double atPole = Eval(kHoldRoots[c.k], g);
        g.x = c.x0 + c.side * 1e-9;
        const double beside = Eval(kHoldRoots[c.k], g);
        EXPECT_GT(std::fabs(atPole), 1e45) << "function " << c.k;
        EXPECT_EQ(atPole > 0, beside > 0) << "function " << c.k;
    }
}

// With a radicand that is not positive the NegLin-triangle residual keeps its
// closed form with r = 1e-50.
TEST(Step2SolverRoots, NegLinTriangleWithoutRadicandUsesTheFloor) {
    std::mt19937_64 rng(14);
    int checked = 0;
    for (int n = 0; n < 20000 && checked < 500; ++n) {
        const Args g = RandomArgs(rng);
        const LD J = g.J, a = g.a, x = g.x, d = g.d, dv = (LD)g.VT - g.v;
        if (J * dv - J * x * d + a * x - a * a / 2 > 0) continue;
        ++checked;
        const LD poly = (LD)g.p - g.PT + (LD)g.v * d + a * a * d / (2 * J) - a * a * a / (6 * J * J) +
                        (a / (2 * J * J) - d / (2 * J)) * x * x + x * (d * d / 2 + dv / J - a * d / J);
        EXPECT_NEAR(Eval(kHoldRoots[5], g), (double)poly, 1e-12 * (1 + std::fabs((double)poly) + std::fabs(g.p)));
    }
    EXPECT_EQ(checked, 500);
}

// Two trapezoids (J = 4, A = 2, a = 0.3, v = 0.2, t12 = 0.4, cruise 0.7,
// second hold 0.3): the residual is zero at 0.4, negative below, positive
// above.
TEST(Step2SolverRoots, TwoTrapezoidResidualChangesSignAtItsHold) {
    const LD J = 4, A = 2, a = 0.3;
    std::vector<testref::Phase> ph = {{J, (A - a) / J}, {0, 0.4L}, {-J, A / J}, {0, 0.7L},
                                      {J, A / J},       {0, 0.3L}, {-J, A / J}};
    testref::State s;
    s.p = 0.1;
    s.v = 0.2;
    s.a = a;
    const testref::State e = testref::integrate(s, ph);
    const double d = (double)testref::totalTime(ph), VT = (double)e.v, PT = (double)e.p;
    auto f = [&](double x) {
        return TrajGenMath::P_Of_t12_Function_PosTrapZeroPosTrap(x, d, 0.3, 0.2, VT, 0.1, PT, 4.0, 2.0);
    };
    EXPECT_NEAR(f(0.4), 0.0, 1e-13);
    for (double x : {0.0, 0.2, 0.39}) EXPECT_LT(f(x), 0.0) << x;
    for (double x : {0.41, 0.5, 0.6}) EXPECT_GT(f(x), 0.0) << x;
}

}  // namespace
