// Override filter: ramp plus moving average, reset, refusals.
#include "AllocCounter.h"
#include "TrajGenMovingAverageFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using TrajGenMath::MovingAverageFilter;

namespace {

// Used as a refused cycle time, a refused maximum transition time, a refused override and a
// refused transition time.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One ComputeFilter result: the filtered value and whether a transition is still under way.
struct Step {
    double out;
    bool active;
};

// Starts from -1.0 and true so that a call which wrote neither output would show; every call here
// must return 0.
Step StepOnce(MovingAverageFilter& f, double target) {
    Step s{-1.0, true};
    EXPECT_EQ(f.ComputeFilter(target, &s.out, &s.active), 0);
    return s;
}

// The ring pointers are not compared, so a copy with its own storage still counts as the same
// state. The ring contents are compared only after the lengths have matched, so memcmp never reads
// past the shorter ring.
bool SameState(const MovingAverageFilter& a, const MovingAverageFilter& b) {
    if (a.RingLength != b.RingLength || a.WindowLength != b.WindowLength || a.OldestIndex != b.OldestIndex ||
        a.NewestIndex != b.NewestIndex || a.ElapsedTime != b.ElapsedTime || a.RampStartValue != b.RampStartValue ||
        a.RampSlope != b.RampSlope || a.MaxTransitionTime != b.MaxTransitionTime ||
        a.TransitionTime != b.TransitionTime || a.CycleTime != b.CycleTime || a.TargetValue != b.TargetValue ||
        a.LastOutput != b.LastOutput)
        return false;
    return std::memcmp(a.Ring, b.Ring, sizeof(double) * a.RingLength) == 0;
}

// A filter that cannot be built for its cycle time holds one sample, takes
// no transition time above 0 and passes its target through: no division by
// a zero ring, no ring of gigabytes.
TEST(OverrideFilter, UnusableCycleTimeBuildsOneSampleThatPassesItsTarget) {
    // Zero, a denormal, values too small to divide by, NaN, a negative time and infinity must all
    // be refused.
    for (double cycle : {0.0, 5e-324, 1e-20, 1e-12, kNaN, -0.001, std::numeric_limits<double>::infinity()}) {
        ASSERT_FALSE(MovingAverageFilter::Usable(cycle, 2.0)) << cycle;
        MovingAverageFilter f(cycle, 2.0, 1.0, 1.0);
        EXPECT_EQ(f.RingLength, 1u) << cycle;
        EXPECT_EQ(f.MaxTransitionTime, 0.0) << cycle;
        // MaxTransitionTime is 0, so any transition above it returns -3, while 0 itself is
        // accepted.
        EXPECT_EQ(f.ResetFilter(0.5, 0.01), -3) << cycle;
        EXPECT_EQ(f.ResetFilter(0.5, 0.0), 0) << cycle;
        for (double target : {0.3, 0.0, 10.0}) {
            const Step s = StepOnce(f, target);
            EXPECT_EQ(s.out, target) << cycle;
            EXPECT_FALSE(s.active) << cycle;
        }
    }
    // A maximum-to-cycle ratio of 2e6 is accepted and one just above it is refused; a NaN maximum
    // is refused as well.
    EXPECT_TRUE(MovingAverageFilter::Usable(1e-6, 2.0));
    EXPECT_FALSE(MovingAverageFilter::Usable(1e-6, 2.000001));
    EXPECT_FALSE(MovingAverageFilter::Usable(0.001, kNaN));
}

// The ring holds max / cycle / 2 samples (2.0 / 0.001 / 2 = 1000) and the window holds transition
// / cycle / 2 (1.0 / 0.001 / 2 = 500). ElapsedTime starts at 1e100, as though any earlier
// transition were long over.
TEST(OverrideFilter, ConstructionSizesRingAndWindow) {
    const MovingAverageFilter f(0.001, 2.0, 1.0, 1.0);
    EXPECT_EQ(f.RingLength, 1000u);
    EXPECT_EQ(f.WindowLength, 500u);
    EXPECT_EQ(f.NewestIndex, 499u);
    EXPECT_EQ(f.OldestIndex, 0u);
    EXPECT_EQ(f.ElapsedTime, 1e100);
    EXPECT_EQ(f.TransitionTime, 1.0);
    // The 1.0 s transition is capped to the 0.5 s maximum, which gives a 250-sample window. Every
    // slot holds the initial value.
    const MovingAverageFilter capped(0.001, 0.5, 1.0, 0.7);
    EXPECT_EQ(capped.TransitionTime, 0.5);
    EXPECT_EQ(capped.WindowLength, 250u);
    for (unsigned k = 0; k < capped.RingLength; ++k) EXPECT_EQ(capped.Ring[k], 0.7);
    const MovingAverageFilter tiny(0.001, 2.0, 0.0, 1.0);
    EXPECT_EQ(tiny.WindowLength, 1u);
    EXPECT_EQ(tiny.NewestIndex, 0u);
}

TEST(OverrideFilter, IdleFilterPassesItsValue) {
    MovingAverageFilter f(0.001, 2.0, 1.0, 1.0);
    for (int k = 0; k < 3000; ++k) {
        const Step s = StepOnce(f, 1.0);
        ASSERT_EQ(s.out, 1.0);
        ASSERT_FALSE(s.active);
    }
}

// A step from 1.0 to 0.5 with a 0.01 s transition: ramp 0.9, 0.8, ..., 0.5
// through a 5-sample mean. After a reset the new sample enters the mean one
// step later; the window start is found by wrapping below index 0, which the
// filter made with transition time 0 (newest index 0) exercises.
TEST(OverrideFilter, StepSequences) {
    // The ramp lasts tt/2 = 5 cycles, stepping by 0.1, and the window holds 5 samples. The first
    // mean is (1+1+1+1+0.9)/5 = 0.98 and the second is (1+1+1+0.9+0.8)/5 = 0.94.
    const std::vector<double> direct = {0.98, 0.94, 0.88, 0.80, 0.70, 0.62, 0.56, 0.52, 0.50, 0.50, 0.50};
    // The same sequence one cycle late: the old value comes first and the last settled value drops
    // off.
    std::vector<double> delayed = {1.0};
    delayed.insert(delayed.end(), direct.begin(), direct.end() - 1);

    MovingAverageFilter constructed(0.001, 2.0, 0.01, 1.0);
    MovingAverageFilter reset(0.001, 2.0, 1.0, 1.0);
    ASSERT_EQ(reset.ResetFilter(1.0, 0.01), 0);
    MovingAverageFilter resetFromZeroWindow(0.001, 2.0, 0.0, 1.0);
    ASSERT_EQ(resetFromZeroWindow.ResetFilter(1.0, 0.01), 0);
    EXPECT_EQ(resetFromZeroWindow.OldestIndex, 995u);

    struct Case {
        MovingAverageFilter* filter;
        const std::vector<double>* expected;
    } cases[] = {{&constructed, &direct}, {&reset, &delayed}, {&resetFromZeroWindow, &delayed}};
    for (const Case& c : cases) {
        for (size_t k = 0; k < c.expected->size(); ++k) {
            const Step s = StepOnce(*c.filter, 0.5);
            EXPECT_NEAR(s.out, (*c.expected)[k], 1e-12) << k;
            // The active flag lasts nine calls in all three cases, the delayed ones included.
            EXPECT_EQ(s.active, k < 9) << k;
        }
        // From the maximum transition time on the output is the target exactly.
        Step s{};
        // 2010 calls at 1 ms pass the 2.0 s maximum, after which ElapsedTime must be at least 2.0.
        for (int k = static_cast<int>(c.expected->size()); k < 2010; ++k) {
            s = StepOnce(*c.filter, 0.5);
            EXPECT_NEAR(s.out, 0.5, 1e-12);
        }
        EXPECT_EQ(s.out, 0.5);
        EXPECT_FALSE(s.active);
        EXPECT_GE(c.filter->ElapsedTime, 2.0);
    }
}

// After the reset the held value is 0. A change of 1e-8 is ignored and leaves the target
// unchanged. A change of 2e-8 starts a transition, and its first call counts one cycle.
TEST(OverrideFilter, ChangeThresholdIs1e8) {
    MovingAverageFilter f(0.001, 2.0, 1.0, 1.0);
    ASSERT_EQ(f.ResetFilter(0.0, 0.01), 0);
    Step s = StepOnce(f, 1e-8);
    EXPECT_EQ(s.out, 0.0);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(f.TargetValue, 0.0);
    s = StepOnce(f, 2e-8);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(f.TargetValue, 2e-8);
    EXPECT_EQ(f.ElapsedTime, 0.001);
}

// A zero transition gives a 1-sample window and a slope of 1e100, so each ramp finishes within the
// call that starts it.
TEST(OverrideFilter, ZeroTransitionJumpsAtOnce) {
    MovingAverageFilter f(0.001, 2.0, 1.0, 1.0);
    ASSERT_EQ(f.ResetFilter(1.0, 0.0), 0);
    EXPECT_EQ(f.WindowLength, 1u);
    for (double target : {0.3, 2.5, 0.0}) {
        const Step s = StepOnce(f, target);
        EXPECT_EQ(f.RampSlope, 1e100);
        EXPECT_EQ(s.out, target);
        EXPECT_FALSE(s.active);
    }
}

// Thirty cycles into a 0.2 s transition, the filter is still mid-ramp.
TEST(OverrideFilter, RefusedCallsChangeNothing) {
    MovingAverageFilter f(0.001, 2.0, 0.2, 1.0);
    for (int k = 0; k < 30; ++k) StepOnce(f, 0.4);  // mid-transition state
    const MovingAverageFilter before(f);
    struct ResetCase {
        double value, time;
        int result;
    } resets[] = {{11.0, 0.5, -2}, {-0.1, 0.5, -2}, {kNaN, 0.5, -2}, {1.0, 3.0, -3},
                  {1.0, -0.1, -3}, {1.0, kNaN, -3}, {kNaN, kNaN, -3}, {11.0, 2.5, -3}};
    // Values outside [0, 10] return -2 and times outside [0, 2] return -3. When both are bad, -3
    // wins, so the time is checked first.
    for (const ResetCase& c : resets) {
        EXPECT_EQ(f.ResetFilter(c.value, c.time), c.result) << c.value << " " << c.time;
        EXPECT_TRUE(SameState(f, before));
    }
    double out = 7.0;
    bool active = true;
    // A null output pointer returns -1.
    EXPECT_EQ(f.ComputeFilter(1.0, nullptr, &active), -1);
    EXPECT_EQ(f.ComputeFilter(1.0, &out, nullptr), -1);
    // A target outside [0, 10], NaN or infinity returns -2, leaves out and active unwritten, and
    // leaves the state alone.
    for (double target : {10.5, -1e-9, kNaN, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(f.ComputeFilter(target, &out, &active), -2) << target;
        EXPECT_EQ(out, 7.0);
        EXPECT_TRUE(active);
    }
    EXPECT_TRUE(SameState(f, before));
    // The bounds themselves are accepted.
    EXPECT_EQ(f.ResetFilter(10.0, 2.0), 0);
    EXPECT_EQ(f.ComputeFilter(0.0, &out, &active), 0);
}

// A second change during a transition starts its ramp from the current
// output, and the output never jumps.
TEST(OverrideFilter, ChangeDuringTransitionContinuesSmoothly) {
    // With a 0.05 s ramp and a change of at most 1.0, the slope is 20 per second, or 0.02 per 1 ms
    // cycle. The moving average of the ramp moves no faster than the ramp itself.
    const double cycle = 0.001, tt = 0.1;
    MovingAverageFilter f(cycle, 2.0, tt, 1.0);
    double previous = 1.0;
    // Largest ramp step per cycle: a change of at most 1.0 over tt/2.
    const double maxStep = 1.0 / (0.5 * tt) * cycle + 1e-12;
    const double targets[] = {0.0, 1.0, 0.5};
    for (int phase = 0; phase < 3; ++phase) {
        for (int k = 0; k < 30; ++k) {
            const Step s = StepOnce(f, targets[phase]);
            if (k == 0) {
                // Each new target ramps from the output the previous call gave.
                EXPECT_EQ(f.RampStartValue, previous);
            }
            EXPECT_LE(std::fabs(s.out - previous), maxStep);
            EXPECT_TRUE(s.active);
            previous = s.out;
        }
    }
    // Thirty cycles into the third ramp, the output has not yet settled on 0.5.
    EXPECT_GT(previous, 0.0);
    EXPECT_LT(previous, 1.0);
}

// Random requests, random resets: the output stays between the smallest and
// largest value involved, is never NaN, settles on the target exactly, and no
// step allocates.
TEST(OverrideFilter, RandomSequencesStayBoundedAndSettle) {
    // A fixed seed keeps the run reproducible. Per call, 0.3 % of calls reset the filter and 1.7 %
    // change the target.
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> value(0.0, 10.0);
    std::uniform_real_distribution<double> time(0.0, 1.0);
    const double cycle = 0.004, maxTime = 1.0;
    MovingAverageFilter f(cycle, maxTime, 0.5, 1.0);
    double lo = 1.0, hi = 1.0, target = 1.0;
    int sinceChange = 0;
    alloc_counter::Scope scope;
    for (int k = 0; k < 60000; ++k) {
        const unsigned event = static_cast<unsigned>(rng() % 1000);
        if (event < 3) {
            target = value(rng);
            ASSERT_EQ(f.ResetFilter(target, time(rng)), 0);
            // After a reset, the next output must already be the reset value.
            lo = hi = target;
            sinceChange = 0;
        } else if (event < 20) {
            target = value(rng);
            lo = std::min(lo, target);
            hi = std::max(hi, target);
            sinceChange = 0;
        }
        const Step s = StepOnce(f, target);
        ASSERT_FALSE(std::isnan(s.out));
        ASSERT_GE(s.out, lo - 1e-12);
        ASSERT_LE(s.out, hi + 1e-12);
        ++sinceChange;
        // From the maximum transition time plus one cycle after the last change, the output must
        // equal the target exactly, and the bounds collapse onto it.
        if (sinceChange * cycle >= maxTime + cycle) {
            ASSERT_EQ(s.out, target);
            ASSERT_FALSE(s.active);
            lo = hi = target;
        }
        // The ring indices stay inside the ring, and the window stays between one sample and the
        // whole ring.
        ASSERT_LT(f.OldestIndex, f.RingLength);
        ASSERT_LT(f.NewestIndex, f.RingLength);
        ASSERT_GE(f.WindowLength, 1u);
        ASSERT_LE(f.WindowLength, f.RingLength);
    }
    // No ResetFilter or ComputeFilter call in the loop may allocate.
    EXPECT_EQ(scope.allocations(), 0u);
}

// The ring is 0.2 / 0.01 / 2 = 10 samples, so resetting to the 0.2 s maximum makes the window the
// whole ring. The output never rises on its way down, and it reaches 0 exactly within 30 calls.
TEST(OverrideFilter, ResetToTheLongestTransitionAveragesTheWholeRing) {
    MovingAverageFilter f(0.01, 0.2, 0.05, 1.0);
    ASSERT_EQ(f.ResetFilter(1.0, 0.2), 0);
    EXPECT_EQ(f.WindowLength, f.RingLength);
    double previous = 1.0;
    for (int k = 0; k < 30; ++k) {
        const Step s = StepOnce(f, 0.0);
        EXPECT_LE(s.out, previous);
        previous = s.out;
    }
    EXPECT_EQ(previous, 0.0);
}

// Copying gives a new ring with the same contents. Assignment, including self-assignment, keeps
// the state equal. The three copies then step identically, and a write to one ring does not reach
// another.
TEST(OverrideFilter, CopiesAreIndependent) {
    MovingAverageFilter a(0.001, 2.0, 0.05, 1.0);
    for (int k = 0; k < 10; ++k) StepOnce(a, 0.2);
    MovingAverageFilter b(a);
    EXPECT_NE(a.Ring, b.Ring);
    EXPECT_TRUE(SameState(a, b));
    MovingAverageFilter c(0.01, 0.1, 0.1, 3.0);
    c = a;
    EXPECT_TRUE(SameState(a, c));
    c = c;
    EXPECT_TRUE(SameState(a, c));
    for (int k = 0; k < 40; ++k) {
        const Step sa = StepOnce(a, 0.9), sb = StepOnce(b, 0.9), sc = StepOnce(c, 0.9);
        EXPECT_EQ(sa.out, sb.out);
        EXPECT_EQ(sa.out, sc.out);
    }
    b.Ring[0] = 42.0;
    EXPECT_NE(a.Ring[0], 42.0);
}

}  // namespace
