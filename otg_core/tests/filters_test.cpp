// The module core's filters: 31-tap FIR, moving average, blending polynomial.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "BesselFIR2.h"
#include "BlendingPolynomFilter.h"
#include "MovingAverageFilter.h"

TEST(BesselFIRTest, CoefficientsSymmetricSummingToOne) {
    double sum = 0.0;
    for (int i = 0; i < filters::besselFIR::kTaps; ++i) {
        EXPECT_EQ(filters::besselFIR::FIRCoef[i], filters::besselFIR::FIRCoef[30 - i]);
        sum += filters::besselFIR::FIRCoef[i];
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
}

TEST(BesselFIRTest, ConstantPassesUnchanged) {
    for (double v : {0.0, 1.0, -3.25, 1234.5678, 1e-9}) {
        filters::besselFIR f;
        f.init(v);
        for (int k = 0; k < 100; ++k) EXPECT_NEAR(f.filter(v), v, 1e-14 * (1.0 + std::fabs(v))) << v;
    }
}

TEST(BesselFIRTest, StepReachesFullValueAfter31Samples) {
    filters::besselFIR f;
    double step[32] = {0.0};  // step[k]: output after k samples of 1
    for (int k = 1; k <= 31; ++k) {
        step[k] = f.filter(1.0);
        EXPECT_GT(step[k], step[k - 1]) << k;
        if (k < 31) {
            EXPECT_LT(step[k], 1.0 - 1e-3) << k;
        }
    }
    // Symmetric taps: the response rises point-symmetric about its middle.
    for (int k = 1; k <= 30; ++k) EXPECT_NEAR(step[k] + step[31 - k], 1.0, 1e-15) << k;
    for (int k = 0; k < 10; ++k) EXPECT_NEAR(f.filter(1.0), 1.0, 1e-15);
}

TEST(BesselFIRTest, RampIsDelayedByFifteenSamples) {
    // Symmetric taps summing to 1 delay a ramp by half the filter length.
    filters::besselFIR f;
    for (int k = 0; k < 31; ++k) f.filter(0.25 * k);
    for (int k = 31; k < 100; ++k) EXPECT_NEAR(f.filter(0.25 * k), 0.25 * (k - 15), 1e-12) << k;
}

TEST(MovingAverageFilterTest, WindowFifteenRampsToTheStep) {
    filters::MovingAverageFilter f(15);
    f.init(0.0);
    for (int k = 1; k <= 30; ++k) {
        const double y = f.filter(1.0);
        EXPECT_NEAR(y, k < 15 ? k / 15.0 : 1.0, 1e-15) << k;
        EXPECT_EQ(f.getLastOutput(), y);
    }
}

TEST(MovingAverageFilterTest, InitSetsEverySample) {
    filters::MovingAverageFilter f(4);
    f.init(2.0);
    EXPECT_EQ(f.getLastOutput(), 2.0);
    EXPECT_DOUBLE_EQ(f.filter(6.0), 3.0);  // (6 + 2 + 2 + 2) / 4
    filters::MovingAverageFilter one(1);
    one.init(0.0);
    EXPECT_EQ(one.filter(5.0), 5.0);
}

namespace {
// Runs a blend against a static input x and returns the cycle in which
// execute first reported the end (0 when not within limit cycles).
int blendEnd(BlendingPolynomFilter& f, double x, int limit, double* lastY = nullptr) {
    double y = 0, v = 0, a = 0;
    for (int k = 1; k <= limit; ++k) {
        const bool done = f.execute(x, 0.0, y, v, a);
        if (lastY) *lastY = y;
        if (done) return k;
    }
    return 0;
}
}  // namespace

TEST(BlendingPolynomFilterTest, EndsExactlyAtItsLastCycle) {
    struct Case {
        double stepSize;  // constructor step size (min 20)
        double d;         // target - current position
        double e;         // excess step per cycle
        int cycles;       // expected blend length
    };
    // Plain smooth step (m = 0), a steep start cut to 25 cycles (m = 40), a
    // steeper one held at the minimum of 20 cycles, the default minimum.
    const Case cases[] = {{100.0, 0.5, 0.0, 100}, {100.0, 1.0, 0.4, 25}, {100.0, 1.0, 0.8, 20},
                          {20.0, 0.5, 0.0, 20},   {5.0, 0.5, 0.0, 20}};
    for (const Case& c : cases) {
        BlendingPolynomFilter f(0.001, c.stepSize, 20.0);
        const double xc = 0.0, xp = -c.e;  // target velocity 0: e = xc - xp
        f.init(c.d, 0.0, xc, 0.0, xp);
        EXPECT_EQ(f.getStepCount(), c.cycles);
        double y = 0.0;
        EXPECT_EQ(blendEnd(f, c.d, 1000, &y), c.cycles) << c.stepSize << " " << c.e;
        EXPECT_EQ(y, c.d);
        // After the end: the input, and true again.
        double v = 1, a = 1;
        EXPECT_TRUE(f.execute(c.d + 0.25, 0.0, y, v, a));
        EXPECT_EQ(y, c.d + 0.25);
    }
}

TEST(BlendingPolynomFilterTest, SmoothStepRemovesTheDifference) {
    BlendingPolynomFilter f(0.001, 100.0, 20.0);
    f.init(0.5, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(f.getInitialSlope(), 0.0);
    double y = 0, v = 0, a = 0;
    // Along the smooth step 3 s^2 - 2 s^3 over the 100 cycles, s = k / 100.
    for (int k = 1; k <= 100; ++k) {
        f.execute(1.0, 0.0, y, v, a);
        const double s = k / 100.0;
        EXPECT_NEAR(y, 0.5 + 0.5 * s * s * (3.0 - 2.0 * s), 1e-15) << k;
    }
}

TEST(BlendingPolynomFilterTest, SteepStartIsCroppedForEitherSign) {
    struct Case {
        double d, e;  // target - current position, excess step per cycle
        double uncropped, cropped, steps;
    };
    // Moving towards the target too fast (positive slope) or away from it
    // (negative slope), in either direction; the steepest held at the
    // minimum of 20 cycles.
    const Case cases[] = {{1.0, 0.4, 40.0, 10.0, 25.0},    {1.0, -0.4, -40.0, -10.0, 25.0},
                          {-1.0, 0.4, -40.0, -10.0, 25.0}, {-1.0, -0.4, 40.0, 10.0, 25.0},
                          {1.0, -0.8, -80.0, -16.0, 20.0}, {0.5, 0.04, 8.0, 8.0, 100.0},
                          {0.5, -0.04, -8.0, -8.0, 100.0}};
    for (const Case& c : cases) {
        BlendingPolynomFilter f(0.001, 100.0, 20.0);
        f.init(c.d, 0.0, 0.0, 0.0, -c.e);
        EXPECT_DOUBLE_EQ(f.getUncroppedSlope(), c.uncropped) << c.d << " " << c.e;
        EXPECT_DOUBLE_EQ(f.getInitialSlope(), c.cropped) << c.d << " " << c.e;
        EXPECT_EQ(f.getStepCount(), c.steps) << c.d << " " << c.e;
        double y = 0.0;
        EXPECT_EQ(blendEnd(f, c.d, 1000, &y), static_cast<int>(c.steps));
        EXPECT_EQ(y, c.d);
    }
}

// With bounds, every output step keeps the velocity and acceleration bounds
// and the position limits, whatever the blend starts from and whatever the
// input does (jumps, runs too fast, leaves the limits); where the input stays
// within reach the output comes onto it and then reproduces it exactly.
TEST(BlendingPolynomFilterTest, BoundedOutputKeepsTheBoundsAndComesOntoTheInput) {
    const double dt = 0.001, V = 2.0, A = 10.0, J = 200.0, lo = -1.0, hi = 1.0;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int run = 0; run < 300; ++run) {
        BlendingPolynomFilter f(dt, 20.0 + 200.0 * std::fabs(u(rng)), 20.0);
        f.setBounds(V, A, A, J, lo, hi);
        // Start inside the limits at a velocity the limits can still brake.
        const double x0 = 0.5 * u(rng), v0 = 0.5 * u(rng);
        const int kind = run % 4;  // steps, too fast, beyond the limits, smooth
        double x = 0.8 * u(rng);
        f.init(x, 0.0, x0, v0, x0 - v0 * dt);
        double prevY = x0, prevV = v0, y = 0, v = 0, a = 0;
        bool onInput = false;
        for (int k = 1; k <= 3000; ++k) {
            const bool moving = k < 1500;  // the input rests for the second half
            if (moving) {
                if (kind == 0 && k % 100 == 0) x = 0.9 * u(rng);
                if (kind == 1) x = 0.7 * std::sin(k * dt * 6.0);  // 4.2 rad/s
                if (kind == 2) x = 1.5 * std::sin(k * dt * 1.0 + run);
                if (kind == 3) x = 0.3 * std::sin(k * dt * 2.0 + run);
            }
            f.execute(x, 0.0, y, v, a);
            ASSERT_LE(std::fabs(v), V * (1.0 + 1e-9)) << run << " " << k;
            ASSERT_LE(std::fabs(a), A * (1.0 + 1e-9) + 1e-6) << run << " " << k;
            ASSERT_NEAR(v, (y - prevY) / dt, 1e-9);
            ASSERT_NEAR(a, (v - prevV) / dt, 1e-5);
            ASSERT_GE(y, lo);
            ASSERT_LE(y, hi);
            prevY = y;
            prevV = v;
            // (the blend polynomial ends on 1 to its rounding)
            if (k > 1000 && kind == 3 && std::fabs(y - x) <= 1e-12) onInput = true;
        }
        // At rest on the resting input (inside the limits).
        EXPECT_NEAR(y, std::min(std::max(x, lo), hi), 1e-12) << run;
        EXPECT_NEAR(v, 0.0, 1e-9) << run;
        if (kind == 3) { EXPECT_TRUE(onInput) << run; }
    }
}

// Near a limit the output leaves room for a jerk-limited braking from its
// state at acceleration 0: v * (dt + A / J) + v^2 / 2A stays within the way
// to the limit.
TEST(BlendingPolynomFilterTest, BoundedOutputLeavesRoomToBrakeBeforeALimit) {
    const double dt = 0.001, V = 2.0, A = 10.0, J = 200.0, hi = 1.0;
    BlendingPolynomFilter f(dt, 20.0, 20.0);
    f.setBounds(V, A, A, J, -hi, hi);
    f.init(0.0, 0.0, 0.0, 0.0, 0.0);
    double y = 0, v = 0, a = 0, x = 0.0;
    for (int k = 1; k <= 3000; ++k) {
        x += 3.0 * dt;  // running on beyond the limit, faster than the bound
        f.execute(x, 0.0, y, v, a);
        if (v > 0.0) { ASSERT_LE(y + v * (A / J) + v * v / (2.0 * A), hi + 1e-12) << k; }
    }
    // (closing in on the limit ever more slowly)
    EXPECT_NEAR(y, hi, 1e-6);
}

// A blend takes over only a state from which it keeps its bounds: from
// every state it accepts, a blend onto an input beyond the limit it runs
// towards keeps the acceleration bound and stops on the limit; a state too
// fast for the way left to the limit is refused.
TEST(BlendingPolynomFilterTest, TakesOverOnlyWhereItKeepsItsBounds) {
    const double dt = 0.001, V = 2.0, A = 10.0, J = 200.0, hi = 1.0;
    {
        BlendingPolynomFilter f(dt, 100.0, 20.0);
        EXPECT_TRUE(f.canTakeOver(0.999, 0.999 - 1.9 * dt));  // unbounded
        f.setBounds(V, A, A, J, -hi, hi);
        EXPECT_FALSE(f.canTakeOver(0.99, 0.99 - 1.5 * dt));
        EXPECT_FALSE(f.canTakeOver(-0.99, -0.99 + 1.5 * dt));
        EXPECT_TRUE(f.canTakeOver(0.99, 0.99 + 1.5 * dt));  // moving away from the limit
        EXPECT_TRUE(f.canTakeOver(hi, hi));                  // at rest on it
        EXPECT_TRUE(f.canTakeOver(0.0, -1.9 * dt));
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int accepted = 0, refused = 0;
    for (int run = 0; run < 2000; ++run) {
        const double x0 = hi * (1.0 - 0.3 * std::fabs(u(rng))) * (run % 2 ? 1.0 : -1.0);
        const double v0 = V * std::fabs(u(rng)) * (x0 > 0.0 ? 1.0 : -1.0);
        // (without the take-over's jerk ramps the way left is the braking's own)
        BlendingPolynomFilter f(dt, 100.0, 20.0);
        f.setBounds(V, A, A, std::numeric_limits<double>::infinity(), -hi, hi);
        if (!f.canTakeOver(x0, x0 - v0 * dt)) {
            ++refused;
            continue;
        }
        ++accepted;
        const double x = x0 > 0.0 ? 1.5 : -1.5;
        f.init(x, 0.0, x0, v0, x0 - v0 * dt);
        double y = 0, v = 0, a = 0;
        for (int k = 1; k <= 2000; ++k) {
            f.execute(x, 0.0, y, v, a);
            ASSERT_LE(std::fabs(a), A * (1.0 + 1e-9) + 1e-6) << run << " " << k << " " << x0 << " " << v0;
        }
        EXPECT_NEAR(y, x > 0.0 ? hi : -hi, 1e-12) << run;
    }
    EXPECT_GT(accepted, 300);
    EXPECT_GT(refused, 200);
}

TEST(BlendingPolynomFilterTest, VelocityMismatchOnTargetMakesABump) {
    const double e = 0.001;
    BlendingPolynomFilter f(0.001, 100.0, 20.0);
    f.init(2.0, 0.0, 2.0, 0.0, 2.0 - e);  // d = 0, still moving by e per cycle
    EXPECT_EQ(f.getStepCount(), 20.0);
    EXPECT_NEAR(f.getPositionDifference(), e, 1e-15);
    double y = 0, v = 0, a = 0, peak = 0;
    int end = 0;
    for (int k = 1; k <= 40 && end == 0; ++k) {
        if (f.execute(2.0, 0.0, y, v, a)) end = k;
        peak = std::max(peak, y - 2.0);
    }
    EXPECT_EQ(end, 20);
    EXPECT_EQ(y, 2.0);
    EXPECT_NEAR(peak, 20.0 * e * 4.0 / 27.0, 0.1 * 20.0 * e * 4.0 / 27.0);
    // The first step continues the motion: about e beyond the start.
    BlendingPolynomFilter g(0.001, 100.0, 20.0);
    g.init(2.0, 0.0, 2.0, 0.0, 2.0 - e);
    g.execute(2.0, 0.0, y, v, a);
    EXPECT_NEAR(y - 2.0, e, 0.15 * e);
}

TEST(BlendingPolynomFilterTest, FiniteDifferencesFromTheStart) {
    BlendingPolynomFilter f(0.01, 20.0, 20.0);
    f.init(0.0, 0.0, 0.0, 0.0, 0.0);  // d = e = 0: nothing to blend
    double y = 1, v = 1, a = 1;
    f.execute(0.3, 0.0, y, v, a);
    EXPECT_EQ(y, 0.3);
    EXPECT_DOUBLE_EQ(v, 0.3 / 0.01);
    EXPECT_DOUBLE_EQ(a, 0.3 / (0.01 * 0.01));
}

TEST(BlendingPolynomFilterTest, EveryStepCountEndsAfterExactlyThatManyCycles) {
    // Summing 1/N would end the blend one cycle late for N = 23, 30, 37, ...
    for (int n = 20; n <= 300; ++n) {
        BlendingPolynomFilter f(0.001, n, 20.0);
        f.init(1.0, 0.0, 0.0, 0.0, 0.0);
        ASSERT_EQ(f.getStepCount(), n);
        double y = 0.0;
        EXPECT_EQ(blendEnd(f, 1.0, 2 * n, &y), n) << n;
        EXPECT_EQ(y, 1.0) << n;
    }
}
