// Numeric utilities: interval margins, tolerance table, DOF count, sort.
#include "AllocCounter.h"
#include "TrajGenUtilities.h"
#include "TrajVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace TrajGenMath;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each row gives the input bounds and the expected bounds after correction. A row is kept
// unchanged when narrowing would make the bounds cross.
TEST(Utilities, CorrectLimitsTable) {
    struct Case {
        double l, u, expectedL, expectedU;
    } cases[] = {
        {0, 1, 1.1e-8, 1 - 1.1e-8},  // narrowed by 1e-9 of the width plus 1e-8
        {0, 1e-8, 0, 1e-8},          // would cross: kept
        {-3, -3, -3, -3},            // a single point would cross: kept
        {5, 2, 5, 2},                // already crossed: kept
    };
    for (const Case& c : cases) {
        double l = c.l, u = c.u;
        TrajCorrectLimits(&l, &u);
        // The lower bound is checked to 1e-20 because it sits near zero. The upper bound sits near
        // 1, where double rounding is about 1e-16, so it gets 1e-15.
        EXPECT_NEAR(l, c.expectedL, 1e-20) << c.l << " " << c.u;
        EXPECT_NEAR(u, c.expectedU, 1e-15) << c.l << " " << c.u;
    }
    // An interval of exactly twice the margin shrinks to one point and stays corrected.
    double l = 0, u = 2e-8 / (1 - 2e-9);
    TrajCorrectLimits(&l, &u);
    // A lower bound above zero shows the correction was applied rather than skipped as a crossing.
    EXPECT_GT(l, 0.0);
    EXPECT_LE(l, u);
    // NaN keeps the old bounds.
    double nl = kNaN, nu = 1.0;
    TrajCorrectLimits(&nl, &nu);
    EXPECT_TRUE(std::isnan(nl));
    EXPECT_EQ(nu, 1.0);
}

TEST(Utilities, UnCorrectIsTheInverseOfCorrect) {
    // The fixed seed makes the 2000 random intervals the same on every run.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    for (int k = 0; k < 2000; ++k) {
        double a = u(rng), b = u(rng);
        if (a > b) std::swap(a, b);
        // Keep clear of zero: a bound within the margin of zero is cut to zero.
        if ((a < 0) != (b < 0) || std::fabs(a) < 1e-6 || std::fabs(b) < 1e-6) continue;
        double l = a, r = b;
        TrajCorrectLimits(&l, &r);
        // These asserts confirm that the bounds really were narrowed, so the round trip below has
        // something to undo. Its tolerance is 1e-12 relative plus 1e-12 absolute.
        ASSERT_GT(l, a);
        ASSERT_LT(r, b);
        TrajUnCorrectLimits(&l, &r);
        EXPECT_NEAR(l, a, 1e-12 * (1 + std::fabs(a)));
        EXPECT_NEAR(r, b, 1e-12 * (1 + std::fabs(b)));
    }
}

TEST(Utilities, UnCorrectNeverCrossesZeroByTheMargin) {
    // The nonzero bound widens by 1e-9 of its magnitude plus 1e-8: 5 + 5e-9 + 1e-8 = 5.000000015.
    // The zero bound stays at exactly zero.
    double l = 0, u = 5;
    TrajUnCorrectLimits(&l, &u);
    EXPECT_EQ(l, 0.0);
    EXPECT_NEAR(u, 5.000000015, 1e-12);
    l = -5;
    u = 0;
    TrajUnCorrectLimits(&l, &u);
    EXPECT_NEAR(l, -5.000000015, 1e-12);
    EXPECT_EQ(u, 0.0);
    // A real interval across zero keeps the side of larger magnitude and cuts the other.
    l = -1;
    u = 3;
    TrajUnCorrectLimits(&l, &u);
    EXPECT_EQ(l, 0.0);
    EXPECT_GT(u, 3.0);
    // Crossed bounds are restored.
    l = 2;
    u = 1;
    TrajUnCorrectLimits(&l, &u);
    EXPECT_EQ(l, 2.0);
    EXPECT_EQ(u, 1.0);
}

TEST(Utilities, ToleranceTable) {
    // A time of NaN, a negative time or any time up to 50 gives 0. Above that the tolerance grows
    // by a factor of 4 per step. From 2e13 upward, infinity included, it stays at the last value.
    struct Case {
        double t, tol;
    } cases[] = {{kNaN, 0},       {-1, 0},          {50, 0},         {50.0000001, 1}, {75, 1},
                 {100, 1},        {150, 4},         {1e3, 4},        {5e3, 16},       {5e4, 64},
                 {5e5, 256},      {5e6, 1024},      {5e7, 4096},     {5e8, 16384},    {5e9, 65536},
                 {5e10, 262144},  {5e11, 1048576},  {5e12, 4194304}, {2e13, 16777216}, {1e20, 16777216},
                 {std::numeric_limits<double>::infinity(), 16777216}};
    for (const Case& c : cases)
        EXPECT_EQ(GetAnAdditionalNumericalErrorToleranceBasedOnTheExecutionTime(c.t), c.tol) << c.t;
}

TEST(Utilities, SelectedDofCount) {
    TrajVector<bool> empty(0);
    // A zero-length selection counts 0. A freshly built vector also counts 0, so new entries read
    // as unselected.
    EXPECT_EQ(GetNumberOfSelectedDOFs(empty), 0u);
    TrajVector<bool> sel(7);
    EXPECT_EQ(GetNumberOfSelectedDOFs(sel), 0u);
    sel[0] = sel[3] = sel[6] = true;
    EXPECT_EQ(GetNumberOfSelectedDOFs(sel), 3u);
}

TEST(Utilities, QuicksortTable) {
    // left and right are inclusive indices. When left equals or exceeds right, nothing moves. The
    // last row sorts only indices 1 to 3 and leaves index 0 alone.
    struct Case {
        std::vector<double> in;
        int left, right;
        std::vector<double> out;
    } cases[] = {
        {{3, 1, 2}, 0, 2, {1, 2, 3}},
        {{2, 2, 1}, 0, 2, {1, 2, 2}},
        {{3, 1, 2}, 1, 1, {3, 1, 2}},
        {{3, 1, 2}, 2, 0, {3, 1, 2}},
        {{9, 4, 1, 0}, 1, 3, {9, 0, 1, 4}},
    };
    for (auto& c : cases) {
        Quicksort(c.left, c.right, c.in.data());
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(Utilities, QuicksortSortsRandomArraysWithoutAllocating) {
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> small(0, 5);
    std::normal_distribution<double> wide(0.0, 1e3);
    std::vector<double> values(64), expected;
    for (int trial = 0; trial < 500; ++trial) {
        // n runs through 1 to 64 within the 64-entry buffer, so only the first n values are set
        // and compared. Odd trials draw from six integers to force many duplicates.
        const int n = 1 + trial % 64;
        for (int k = 0; k < n; ++k) values[k] = (trial % 2) ? small(rng) : wide(rng);
        expected.assign(values.begin(), values.begin() + n);
        std::sort(expected.begin(), expected.end());
        // The scope starts after std::sort, so only allocations made by Quicksort are counted.
        alloc_counter::Scope scope;
        Quicksort(0, n - 1, values.data());
        ASSERT_EQ(scope.allocations(), 0u);
        for (int k = 0; k < n; ++k) ASSERT_EQ(values[k], expected[k]);
    }
}

}  // namespace
