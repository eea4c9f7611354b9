#pragma once
// Test fixtures for the Step 2 profile solvers: the fourteen shapes built
// forward from chosen (or random feasible) phase parameters with the
// independent long-double integrator, and checks of a written chain.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "JerkIntegrator.h"
#include "TrajGenPolynomial.h"
#include "TrajGenStep2Solvers.h"

namespace step2shapes {

using Solver = void (*)(const double&, const double&, const double&, const double&, const double&, const double&,
                        const double&, const double&, const double&, TrajGenMath::MotionPolynomials*, const bool&,
                        bool*);

enum Shape {
    TriZeroPosTri,
    TriZeroNegTri,
    TriZeroPosTrap,
    TriZeroNegTrap,
    TrapZeroPosTri,
    TrapZeroNegTri,
    TrapZeroPosTrap,
    TrapZeroNegTrap,
    TriHldNegLin,
    TrapHldNegLin,
    LinHldPosTri,
    LinHldPosTrap,
    NegLinHldPosTrap,
    NegLinHldPosTri,
    ShapeCount
};

struct ShapeInfo {
    const char* name;
    Solver solver;
    Solver mirror;  // null for the two NegLin solvers
};

inline ShapeInfo Info(int shape) {
    using namespace TrajGenMath;
    static const ShapeInfo table[ShapeCount] = {
        {"PosTriZeroPosTri", &__PosTriZeroPosTriBlue, &__NegTriZeroNegTriBlue},
        {"PosTriZeroNegTri", &__PosTriZeroNegTriBlue, &__NegTriZeroPosTriBlue},
        {"PosTriZeroPosTrap", &_PosTriZeroPosTrapBlue, &_NegTriZeroNegTrapBlue},
        {"PosTriZeroNegTrap", &_PosTriZeroNegTrapBlue, &_NegTriZeroPosTrapBlue},
        {"PosTrapZeroPosTri", &_PosTrapZeroPosTriBlue, &_NegTrapZeroNegTriBlue},
        {"PosTrapZeroNegTri", &_PosTrapZeroNegTriBlue, &_NegTrapZeroPosTriBlue},
        {"PosTrapZeroPosTrap", &PosTrapZeroPosTrapBlue, &NegTrapZeroNegTrapBlue},
        {"PosTrapZeroNegTrap", &PosTrapZeroNegTrapBlue, &NegTrapZeroPosTrapBlue},
        {"PosTriHldNegLin", &___PosTriHldNegLinBlue, &___NegTriHldPosLinBlue},
        {"PosTrapHldNegLin", &__PosTrapHldNegLinBlue, &__NegTrapHldPosLinBlue},
        {"PosLinHldPosTri", &___PosLinHldPosTriBlue, &___NegLinHldNegTriBlue},
        {"PosLinHldPosTrap", &__PosLinHldPosTrapBlue, &__NegLinHldNegTrapBlue},
        {"NegLinHldPosTrap", &__NegLinHldPosTrapBlue, nullptr},
        {"NegLinHldPosTri", &___NegLinHldPosTriBlue, nullptr},
    };
    return table[shape];
}

// Shape parameters; which ones a shape uses is in Phases().
struct Params {
    double J = 4, A = 2, a = 0, p = 0, v = 0, t0 = 0;
    double peak1 = 0;  // first peak (Tri first pulse), or the closing peak of a Lin...Tri shape
    double hold1 = 0;  // hold at +A of a Trap first pulse
    double zero = 0;   // zero-acceleration phase
    double peak2 = 0;  // signed peak of a Tri second pulse
    double hold2 = 0;  // hold at +-A of a Trap second pulse
    double ahold = 0;  // hold acceleration
    double thold = 0;  // hold duration at ahold
    double tA = 0;     // hold at +A after the hold (Lin...Trap)
};

inline std::vector<testref::Phase> Phases(int shape, const Params& q) {
    const long double J = q.J, A = q.A, a = q.a;
    std::vector<testref::Phase> ph;
    auto add = [&](long double j, long double t) { ph.push_back({j, t}); };
    if (shape <= TrapZeroNegTrap) {
        if (shape <= TriZeroNegTrap) {
            add(J, (q.peak1 - a) / J);
            add(-J, q.peak1 / J);
        } else {
            add(J, (A - a) / J);
            add(0, q.hold1);
            add(-J, A / J);
        }
        add(0, q.zero);
        const int second = shape % 4;  // PosTri, NegTri, PosTrap, NegTrap
        const long double ap = std::fabs(q.peak2);
        if (second == 0) {
            add(J, ap / J);
            add(-J, ap / J);
        } else if (second == 1) {
            add(-J, ap / J);
            add(J, ap / J);
        } else if (second == 2) {
            add(J, A / J);
            add(0, q.hold2);
            add(-J, A / J);
        } else {
            add(-J, A / J);
            add(0, q.hold2);
            add(J, A / J);
        }
        return ph;
    }
    const long double ah = q.ahold;
    switch (shape) {
        case TriHldNegLin:
            add(J, (q.peak1 - a) / J);
            add(-J, (q.peak1 - ah) / J);
            add(0, q.thold);
            add(-J, ah / J);
            break;
        case TrapHldNegLin:
            add(J, (A - a) / J);
            add(0, q.hold1);
            add(-J, (A - ah) / J);
            add(0, q.thold);
            add(-J, ah / J);
            break;
        case LinHldPosTri:
            add(J, (ah - a) / J);
            add(0, q.thold);
            add(J, (q.peak1 - ah) / J);
            add(-J, q.peak1 / J);
            break;
        case LinHldPosTrap:
            add(J, (ah - a) / J);
            add(0, q.thold);
            add(J, (A - ah) / J);
            add(0, q.tA);
            add(-J, A / J);
            break;
        case NegLinHldPosTrap:
            add(-J, (a - ah) / J);
            add(0, q.thold);
            add(J, (A - ah) / J);
            add(0, q.tA);
            add(-J, A / J);
            break;
        case NegLinHldPosTri:
            add(-J, (a - ah) / J);
            add(0, q.thold);
            add(J, (q.peak1 - ah) / J);
            add(-J, q.peak1 / J);
            break;
        default:
            break;
    }
    return ph;
}

// A problem for a solver, built forward from a shape.
struct Problem {
    double t0, T, p, PT, v, VT, a, A, J;
    std::vector<testref::Phase> phases;
};

inline Problem Build(int shape, const Params& q) {
    Problem pr;
    pr.phases = Phases(shape, q);
    testref::State s;
    s.p = q.p;
    s.v = q.v;
    s.a = q.a;
    const testref::State e = testref::integrate(s, pr.phases);
    pr.t0 = q.t0;
    pr.T = static_cast<double>(q.t0 + testref::totalTime(pr.phases));
    pr.p = q.p;
    pr.PT = static_cast<double>(e.p);
    pr.v = q.v;
    pr.VT = static_cast<double>(e.v);
    pr.a = q.a;
    pr.A = q.A;
    pr.J = q.J;
    return pr;
}

// Random feasible parameters of a shape. Peaks keep a margin from A and from
// each other so that the shape is well defined (not at the border to a
// neighbouring shape, where the decision tree would pick the other one).
inline Params Random(int shape, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto in = [&](double lo, double hi) { return lo + (hi - lo) * u(rng); };
    Params q;
    q.J = in(1.0, 20.0);
    q.A = in(0.5, 5.0);
    q.p = in(-10.0, 10.0);
    q.v = in(-3.0, 3.0);
    q.t0 = in(0.0, 2.0);
    const double A = q.A;
    q.zero = in(0.05, 2.0);
    q.hold1 = in(0.05, 1.5);
    q.hold2 = in(0.05, 1.5);
    q.thold = in(0.05, 1.5);
    q.tA = in(0.05, 1.5);
    switch (shape) {
        case LinHldPosTri:
        case LinHldPosTrap:
            q.a = in(-0.9 * A, 0.6 * A);
            q.ahold = in(q.a + 0.1 * A, 0.8 * A);
            q.peak1 = in(std::max(q.ahold, 0.0) + 0.1 * A, 0.95 * A);  // closing triangle is positive
            break;
        case NegLinHldPosTrap:
        case NegLinHldPosTri:
            q.a = in(0.2 * A, 0.95 * A);
            q.ahold = in(0.05 * A, q.a - 0.1 * A);
            q.peak1 = in(q.ahold + 0.1 * A, 0.95 * A);
            break;
        case TriHldNegLin:
            q.a = in(0.0, 0.6 * A);
            q.peak1 = in(q.a + 0.15 * A, 0.95 * A);
            q.ahold = in(0.05 * A, q.peak1 - 0.05 * A);
            break;
        case TrapHldNegLin:
            q.a = in(0.0, 0.9 * A);
            q.ahold = in(0.05 * A, 0.9 * A);
            break;
        default:
            q.a = in(0.0, 0.8 * A);
            q.peak1 = in(q.a + 0.1 * A, 0.95 * A);
            q.peak2 = in(0.1 * A, 0.95 * A);
            if (shape == TriZeroNegTri || shape == TrapZeroNegTri) q.peak2 = -q.peak2;
            break;
    }
    return q;
}

// Random parameters of which some sit exactly on the border of the shape: a
// phase of duration zero, a peak at A or at the start acceleration, a = 0 or
// a = A. The shape is then also one of its neighbours; the solver must still
// reach the target.
inline Params RandomOnBorder(int shape, std::mt19937_64& rng) {
    Params q = Random(shape, rng);
    std::uniform_int_distribution<int> pick(0, 3);
    auto maybe = [&](double* x, double value) {
        if (pick(rng) == 0) *x = value;
    };
    const double A = q.A;
    maybe(&q.zero, 0.0);
    maybe(&q.hold1, 0.0);
    maybe(&q.hold2, 0.0);
    maybe(&q.thold, 0.0);
    maybe(&q.tA, 0.0);
    switch (shape) {
        case LinHldPosTri:
        case LinHldPosTrap:
            maybe(&q.ahold, q.a);
            maybe(&q.peak1, std::max(q.ahold, 0.0));
            break;
        case NegLinHldPosTrap:
        case NegLinHldPosTri:
            maybe(&q.a, A);
            maybe(&q.ahold, 0.0);
            maybe(&q.ahold, q.a);
            maybe(&q.peak1, A);
            q.peak1 = std::max(q.peak1, q.ahold);
            break;
        case TriHldNegLin:
            maybe(&q.a, 0.0);
            maybe(&q.peak1, A);
            maybe(&q.ahold, q.peak1);
            break;
        case TrapHldNegLin:
            maybe(&q.a, 0.0);
            maybe(&q.a, A);
            maybe(&q.ahold, A);
            break;
        default:
            maybe(&q.a, 0.0);
            maybe(&q.peak1, A);
            maybe(&q.peak1, q.a);
            maybe(&q.peak2, q.peak2 > 0 ? A : -A);
            break;
    }
    return q;
}

}  // namespace step2shapes
