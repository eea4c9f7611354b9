// Library facade: construction, pass-through to the generators, override set-up.
#include "AllocCounter.h"
#include "TrajGenPosition.h"
#include "TrajGenVelocity.h"
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kCycle = 0.001;
const double kMaxOverrideTime = 2.0;

// Byte comparison, so NaN entries match only identical NaN bits; Dimension is checked first, so
// the length taken from a is also that of b.
bool SameVector(const TrajVector<double>* a, const TrajVector<double>* b) {
    return a->Dimension == b->Dimension && std::memcmp(a->Elements, b->Elements, sizeof(double) * a->Dimension) == 0;
}

void ExpectSameOutput(const TrajOutputParameters& a, const TrajOutputParameters& b, int cycle) {
    // ASSERT returns from this helper at a differing result, skipping field comparisons that would
    // only repeat the mismatch.
    ASSERT_EQ(a.Result, b.Result) << cycle;
    EXPECT_EQ(a.NewCalculation, b.NewCalculation) << cycle;
    EXPECT_EQ(a.PhaseSynchronized, b.PhaseSynchronized) << cycle;
    EXPECT_EQ(a.OverrideFilterActive, b.OverrideFilterActive) << cycle;
    EXPECT_EQ(a.SlowestDOF, b.SlowestDOF) << cycle;
    // memcmp instead of ==, so a NaN on both sides counts as equal.
    EXPECT_TRUE(std::memcmp(&a.RemainingTime, &b.RemainingTime, sizeof(double)) == 0) << cycle;
    EXPECT_TRUE(std::memcmp(&a.AppliedOverride, &b.AppliedOverride, sizeof(double)) == 0) << cycle;
    // Member pointers let one loop cover each vector of the record.
    for (auto f : {&TrajOutputParameters::NewPos, &TrajOutputParameters::NewVel, &TrajOutputParameters::NewAcc,
                   &TrajOutputParameters::ExecutionTimes, &TrajOutputParameters::MinPosExtrema,
                   &TrajOutputParameters::MaxPosExtrema})
        EXPECT_TRUE(SameVector(a.*f, b.*f)) << cycle;
    for (unsigned i = 0; i < a.DOFCount; ++i) {
        ASSERT_EQ(a.Segments->SegmentCount[i], b.Segments->SegmentCount[i]) << cycle;
        const int count = a.Segments->SegmentCount[i];
        // memcmp never reads more than 14 segments; zero, negative or larger counts are checked
        // only by the equal counts above.
        if (count > 0 && count <= 14) {
            EXPECT_TRUE(std::memcmp(a.Segments->SegmentData[i], b.Segments->SegmentData[i],
                                    sizeof(TrajSegment) * static_cast<size_t>(count)) == 0)
                << cycle;
        }
    }
}

// A random, valid problem for both input records.
template <typename In>
void FillProblem(In& in, std::mt19937_64& rng) {
    // Draws give MaxAcc in [1, 2] and MaxJerk in [2, 5], small current and target speeds, and
    // position limits at ±100, far from any start in [-1, 1].
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (unsigned i = 0; i < in.DOFCount; ++i) {
        (*in.Selection)[i] = true;
        (*in.MaxAcc)[i] = 1.0 + std::fabs(u(rng));
        (*in.MaxJerk)[i] = 2.0 + 3.0 * std::fabs(u(rng));
        (*in.CurrentPos)[i] = u(rng);
        (*in.CurrentVel)[i] = 0.3 * u(rng);
        (*in.CurrentAcc)[i] = 0.2 * u(rng);
        (*in.DestVel)[i] = 0.2 * u(rng);
        (*in.PositionMax)[i] = 100.0;
        (*in.PositionMin)[i] = -100.0;
    }
}

void FillProblem(TrajPositionInputParameters& in, std::mt19937_64& rng) {
    // This non-template overload is chosen for position records; it then adds MaxVel in [1, 2] and
    // a target in [-3, 3], and because draws come in a fixed order, one seed gives one problem.
    FillProblem<TrajPositionInputParameters>(in, rng);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (unsigned i = 0; i < in.DOFCount; ++i) {
        (*in.MaxVel)[i] = 1.0 + std::fabs(u(rng));
        (*in.DestPos)[i] = 3.0 * u(rng);
    }
}

// Feeds the output back as the next cycle's state.
template <typename In>
void FeedBack(In& in, const TrajOutputParameters& out) {
    // A negative result leaves the previous state in place, so the next cycle gets the same input
    // again.
    if (out.Result < 0) return;
    *in.CurrentPos = *out.NewPos;
    *in.CurrentVel = *out.NewVel;
    *in.CurrentAcc = *out.NewAcc;
}

TEST(Facade, ConstructionStoresItsArguments) {
    const TrajectoryAPI api(3, kCycle, 4, kMaxOverrideTime);
    EXPECT_EQ(api.DOFCount, 3u);
    EXPECT_EQ(api.ThreadCount, 4u);
    EXPECT_EQ(api.CycleTime, kCycle);
    EXPECT_EQ(api.MaxOverrideFilterTime, kMaxOverrideTime);
    // Valid arguments build both generators.
    EXPECT_NE(api.PositionGenerator, nullptr);
    EXPECT_NE(api.VelocityGenerator, nullptr);
}

// A cycle time or longest transition time the override filter cannot be
// built for (dividing by it, or a ring beyond 1e6 samples) builds no
// generator: every call answers -109 instead of a signal, an abort or NaN.
TEST(Facade, UnusableCycleTimeIsAnsweredWithItsErrorValue) {
    const double inf = std::numeric_limits<double>::infinity();
    // Usable only on the boundaries: a cycle of exactly MaxCycleTime, a 1e-6 s cycle or a zero
    // longest transition time; just past them (0.99e-6 s, 1.0000001 s) and any zero, negative,
    // NaN, infinite or huge value are refused.
    struct Case {
        double cycle, maxTime;
        bool usable;
    } cases[] = {
        {kCycle, kMaxOverrideTime, true}, {1e-6, 2.0, true},  // a ring of exactly 1e6 samples
        {TrajectoryAPI::MaxCycleTime, 2.0, true}, {0.001, 0.0, true},
        {0.0, 2.0, false},      {-0.001, 2.0, false}, {kNaN, 2.0, false},   {5e-324, 2.0, false},
        {1e-20, 2.0, false},    {1e-12, 2.0, false},  {0.99e-6, 2.0, false}, {1.0000001, 2.0, false},
        {1e300, 2.0, false},    {inf, 2.0, false},    {0.001, -1.0, false},  {0.001, kNaN, false},
        {0.001, inf, false},    {0.001, 1e300, false},
    };
    for (const Case& c : cases) {
        TrajectoryAPI api(2, c.cycle, 0, c.maxTime);
        EXPECT_EQ(api.PositionGenerator != nullptr, c.usable) << c.cycle << " " << c.maxTime;
        EXPECT_EQ(api.VelocityGenerator != nullptr, c.usable) << c.cycle << " " << c.maxTime;
        TrajPositionInputParameters in(2);
        TrajPositionOutputParameters out(2);
        TrajVelocityInputParameters vin(2);
        TrajVelocityOutputParameters vout(2);
        // Only selection, limits and a position target are set; the current state keeps the values
        // the records were constructed with.
        for (unsigned i = 0; i < 2; ++i) {
            (*in.Selection)[i] = (*vin.Selection)[i] = true;
            (*in.MaxVel)[i] = 1.0;
            (*in.MaxAcc)[i] = (*vin.MaxAcc)[i] = 2.0;
            (*in.MaxJerk)[i] = (*vin.MaxJerk)[i] = 10.0;
            (*in.DestPos)[i] = 0.5;
            (*in.PositionMax)[i] = (*vin.PositionMax)[i] = 10.0;
            (*in.PositionMin)[i] = (*vin.PositionMin)[i] = -10.0;
        }
        // A zero transition time, which a built facade accepts according to the table test below.
        const int setUp = api.SetupOverrideFilter(1.0, 0.0);
        const int position = api.TrajPosition(in, &out, TrajPositionFlags());
        const int velocity = api.TrajVelocity(vin, &vout, TrajVelocityFlags());
        // On a built facade only a non-negative result is required, not a particular value.
        if (c.usable) {
            EXPECT_EQ(setUp, 2) << c.cycle;
            EXPECT_GE(position, 0) << c.cycle;
            EXPECT_GE(velocity, 0) << c.cycle;
            continue;
        }
        // A refused facade also writes -109 into each output record, not only into the return
        // value.
        EXPECT_EQ(setUp, -109) << c.cycle << " " << c.maxTime;
        EXPECT_EQ(position, -109) << c.cycle;
        EXPECT_EQ(out.Result, -109) << c.cycle;
        EXPECT_EQ(velocity, -109) << c.cycle;
        EXPECT_EQ(vout.Result, -109) << c.cycle;
        EXPECT_EQ(api.TrajPositionAtAGivenSampleTime(0.0, &out), -109);
        EXPECT_EQ(api.TrajVelocityAtAGivenSampleTime(0.0, &vout), -109);
    }
}

TEST(Facade, SetupOverrideFilterTable) {
    // Accepted: overrides from 0 to 10 and transition times from 0 to kMaxOverrideTime, both ends
    // included; 10.5, negative values, a time past the maximum, NaN and infinity give -109.
    struct Case {
        double value, time;
        int result;
    } cases[] = {
        {10.0, 0.0, 2},     {10.0, 1.0, 2},   {0.0, kMaxOverrideTime, 2}, {1.0, kMaxOverrideTime, 2},
        {10.5, 0.1, -109},  {-0.01, 0.1, -109}, {1.0, kMaxOverrideTime + 0.1, -109}, {1.0, -0.1, -109},
        {kNaN, 0.1, -109},  {1.0, kNaN, -109}, {std::numeric_limits<double>::infinity(), 0.1, -109},
    };
    for (const Case& c : cases) {
        TrajectoryAPI api(2, kCycle, 0, kMaxOverrideTime);
        EXPECT_EQ(api.SetupOverrideFilter(c.value, c.time), c.result) << c.value << " " << c.time;
    }
}

// Runs both facades through the same cycles (position and velocity) and
// requires identical outputs.
void ExpectSameTrajectories(TrajectoryAPI& a, TrajectoryAPI& b, unsigned n, std::uint64_t seed, int cycles) {
    // Both input records draw from one generator in a fixed order, position first, so one seed
    // fixes the whole problem.
    std::mt19937_64 rng(seed);
    TrajPositionInputParameters pin(n);
    TrajVelocityInputParameters vin(n);
    FillProblem(pin, rng);
    FillProblem(vin, rng);
    pin.OverrideValue = vin.OverrideValue = 0.5;
    TrajPositionOutputParameters pa(n), pb(n);
    TrajVelocityOutputParameters va(n), vb(n);
    const TrajPositionFlags pflags;
    TrajVelocityFlags vflags;
    vflags.SyncBehave = 1;
    for (int k = 0; k < cycles; ++k) {
        EXPECT_EQ(a.TrajPosition(pin, &pa, pflags), b.TrajPosition(pin, &pb, pflags)) << k;
        ExpectSameOutput(pa, pb, k);
        EXPECT_EQ(a.TrajVelocity(vin, &va, vflags), b.TrajVelocity(vin, &vb, vflags)) << k;
        ExpectSameOutput(va, vb, k);
        EXPECT_TRUE(SameVector(va.PositionsAtTargetVelocity, vb.PositionsAtTargetVelocity)) << k;
        // Inputs advance from facade a's outputs; since b must match them, both facades keep
        // following one trajectory.
        FeedBack(pin, pa);
        FeedBack(vin, va);
    }
}

TEST(Facade, RefusedOverrideSetupLeavesBothFiltersAsTheyWere) {
    TrajectoryAPI refused(3, kCycle, 0, kMaxOverrideTime), plain(3, kCycle, 0, kMaxOverrideTime);
    // Both facades start from the same accepted set-up, 0.7 over 0.1 s.
    ASSERT_EQ(refused.SetupOverrideFilter(0.7, 0.1), 2);
    ASSERT_EQ(plain.SetupOverrideFilter(0.7, 0.1), 2);
    // Each refused call also reaches the velocity generator; neither filter may keep a trace of it
    // that shows in the 600 compared cycles.
    EXPECT_EQ(refused.SetupOverrideFilter(10.5, 0.1), -109);
    EXPECT_EQ(refused.SetupOverrideFilter(1.0, kMaxOverrideTime + 0.1), -109);
    EXPECT_EQ(refused.SetupOverrideFilter(kNaN, 0.1), -109);
    EXPECT_EQ(refused.SetupOverrideFilter(0.2, kNaN), -109);
    ExpectSameTrajectories(refused, plain, 3, 31, 600);
}

// The facade adds nothing: its results and outputs are those of generators
// built with the same arguments.
TEST(Facade, PassesCallsThroughUnchanged) {
    const unsigned n = 4;
    TrajectoryAPI api(n, kCycle, 0, kMaxOverrideTime);
    TrajGenPosition position(n, kCycle, 0, kMaxOverrideTime);
    // Built with false, like the facade's own velocity generator.
    TrajGenVelocity velocity(n, kCycle, false, kMaxOverrideTime);
    EXPECT_EQ(api.SetupOverrideFilter(0.8, 0.05), 2);
    EXPECT_EQ(position.SetupOverrideFilter(0.8, 0.05), 2);
    EXPECT_EQ(velocity.SetupOverrideFilter(0.8, 0.05), 2);

    std::mt19937_64 rng(77);
    TrajPositionInputParameters pin(n);
    TrajVelocityInputParameters vin(n);
    FillProblem(pin, rng);
    FillProblem(vin, rng);
    pin.OverrideValue = vin.OverrideValue = 0.8;
    TrajPositionOutputParameters pa(n), pb(n);
    TrajVelocityOutputParameters va(n), vb(n);
    const TrajPositionFlags pflags;
    const TrajVelocityFlags vflags;
    for (int k = 0; k < 300; ++k) {
        EXPECT_EQ(api.TrajPosition(pin, &pa, pflags), position.GetNextStateOfMotion(&pin, &pb, &pflags)) << k;
        ExpectSameOutput(pa, pb, k);
        EXPECT_EQ(api.TrajVelocity(vin, &va, vflags), velocity.GetNextStateOfMotion(vin, &vb, vflags)) << k;
        ExpectSameOutput(va, vb, k);
        if (k % 50 == 0) {
            // Integer division gives 0.01 s per 50 cycles: k = 0 gives 0, and k = 250 gives 0.05.
            const double t = 0.01 * (k / 50);
            // These evaluations overwrite pa and va, so on these cycles the feedback below takes
            // the state at time t; both sides share pin and vin, so they stay comparable.
            EXPECT_EQ(api.TrajPositionAtAGivenSampleTime(t, &pa), position.GetNextStateOfMotionAtTime(t, &pb));
            ExpectSameOutput(pa, pb, k);
            EXPECT_EQ(api.TrajVelocityAtAGivenSampleTime(t, &va), velocity.GetNextStateOfMotionAtTime(t, &vb));
            ExpectSameOutput(va, vb, k);
        }
        FeedBack(pin, pa);
        FeedBack(vin, va);
    }
}

TEST(Facade, CyclicCallsAllocateNothing) {
    const unsigned n = 3;
    // The facade and the records are made on the heap before the counting scope opens, so their
    // set-up is not counted.
    std::unique_ptr<TrajectoryAPI> api(new TrajectoryAPI(n, kCycle, 0, kMaxOverrideTime));
    std::mt19937_64 rng(5);
    std::unique_ptr<TrajPositionInputParameters> pin(new TrajPositionInputParameters(n));
    std::unique_ptr<TrajVelocityInputParameters> vin(new TrajVelocityInputParameters(n));
    std::unique_ptr<TrajPositionOutputParameters> pout(new TrajPositionOutputParameters(n));
    std::unique_ptr<TrajVelocityOutputParameters> vout(new TrajVelocityOutputParameters(n));
    FillProblem(*pin, rng);
    FillProblem(*vin, rng);
    const TrajPositionFlags pflags;
    const TrajVelocityFlags vflags;
    // Only calls made while this scope exists are meant to be counted.
    alloc_counter::Scope scope;
    for (int k = 0; k < 2000; ++k) {
        // Every 500 cycles the override is set up again with a new value (0.5, 0.55, 0.6, 0.65),
        // so a filter restart is also required to allocate nothing.
        if (k % 500 == 0) api->SetupOverrideFilter(0.5 + 0.0001 * k, 0.2);
        api->TrajPosition(*pin, pout.get(), pflags);
        api->TrajVelocity(*vin, vout.get(), vflags);
        FeedBack(*pin, *pout);
        FeedBack(*vin, *vout);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

}  // namespace
