/*
 * Averages each new sample with the samples before it, using a ring buffer of past samples. The
 * ring is sized once from the longest transition time (half of it in cycles, rounded up). The
 * averaged window is sized from the current transition time, and ResetFilter can change it without
 * reallocating. ComputeMovingAverage advances both window indices, stores the sample and returns
 * the window's mean. Usable decides whether these sizes can be built; a filter constructed with
 * values it refuses becomes a one-sample pass-through.
 */
#include "TrajGenMovingAverageFilter.h"

#include <cmath>

namespace TrajGenMath {

namespace {
// Rounds up and truncates to unsigned. Callers pass values that Usable has bounded: 0.5 * 0.1 /
// 0.004 = 12.5 gives 13.
std::uint32_t CeilToCount(const double& x) { return static_cast<std::uint32_t>(std::ceil(x)); }

// Accepting forms: NaN is outside every range.
bool ValueAccepted(const double& v) { return v >= 0.0 && v <= 10.0; }
}  // namespace

// The ring needs 0.5 * maxTransitionTime / cycleTime samples: a 1 s transition at a 0.001 s cycle
// needs 500. A zero transition time is accepted and gives the one-slot ring.
bool MovingAverageFilter::Usable(const double& cycleTime, const double& maxTransitionTime) {
    // Accepting forms: NaN fails every comparison.
    return cycleTime > 0.0 && std::isfinite(cycleTime) && maxTransitionTime >= 0.0 && std::isfinite(maxTransitionTime) &&
           0.5 * maxTransitionTime / cycleTime <= static_cast<double>(MaxRingLength);
}

MovingAverageFilter::MovingAverageFilter(const double& cycleTime, const double& maxTransitionTime,
                                         const double& transitionTime, const double& initialValue)
    : RingLength(0),
      WindowLength(0),
      OldestIndex(0),
      NewestIndex(0),
      ElapsedTime(1e100),
      RampStartValue(initialValue),
      RampSlope(0.0),
      MaxTransitionTime(maxTransitionTime),
      TransitionTime((maxTransitionTime < transitionTime) ? maxTransitionTime : transitionTime),
      CycleTime(cycleTime),
      TargetValue(initialValue),
      LastOutput(initialValue),
      Ring(nullptr) {
    if (!Usable(cycleTime, maxTransitionTime)) {
        // The counts below would not fit the ring's index (or the memory):
        // one sample, no transition and no time step keep every later call
        // in bounds and pass the target through.
        MaxTransitionTime = 0.0;
        TransitionTime = 0.0;
        CycleTime = 0.0;
    }
    // Both lengths count half the transition time in cycles: 0.02 s at 0.001 s gives 10.
    // TransitionTime was clamped to MaxTransitionTime, so the window never outgrows the ring.
    WindowLength = TransitionTime > 0.0 ? CeilToCount(0.5 * TransitionTime / cycleTime) : 0u;
    RingLength = MaxTransitionTime > 0.0 ? CeilToCount(0.5 * MaxTransitionTime / cycleTime) : 1u;
    if (RingLength < 1u) {
        RingLength = 1u;
    }
    // The window ends at NewestIndex with OldestIndex 0, covering slots 0 to w-1. A window of 0 or
    // 1 becomes a single sample, so the output equals the latest input.
    if (WindowLength <= 1) {
        NewestIndex = 0;
        WindowLength = 1;
    } else {
        NewestIndex = WindowLength - 1;
    }
    // Every slot starts at the initial value, so early averages return it until new samples
    // displace it.
    Ring = new double[RingLength];
    for (std::uint32_t k = 0; k < RingLength; ++k) {
        Ring[k] = initialValue;
    }
}

MovingAverageFilter::~MovingAverageFilter() {
    delete[] Ring;
    Ring = nullptr;
}

MovingAverageFilter::MovingAverageFilter(const MovingAverageFilter& source)
    : RingLength(source.RingLength),
      WindowLength(source.WindowLength),
      OldestIndex(source.OldestIndex),
      NewestIndex(source.NewestIndex),
      ElapsedTime(source.ElapsedTime),
      RampStartValue(source.RampStartValue),
      RampSlope(source.RampSlope),
      MaxTransitionTime(source.MaxTransitionTime),
      TransitionTime(source.TransitionTime),
      CycleTime(source.CycleTime),
      TargetValue(source.TargetValue),
      LastOutput(source.LastOutput),
      Ring(new double[source.RingLength]) {
    for (std::uint32_t k = 0; k < RingLength; ++k) {
        Ring[k] = source.Ring[k];
    }
}

MovingAverageFilter& MovingAverageFilter::operator=(const MovingAverageFilter& source) {
    if (this == &source) {
        return *this;
    }
    // The new ring is allocated before the old one is freed, so a failed allocation leaves this
    // filter unchanged; equal lengths reuse the array.
    if (RingLength != source.RingLength) {
        double* ring = new double[source.RingLength];
        delete[] Ring;
        Ring = ring;
    }
    RingLength = source.RingLength;
    WindowLength = source.WindowLength;
    OldestIndex = source.OldestIndex;
    NewestIndex = source.NewestIndex;
    ElapsedTime = source.ElapsedTime;
    RampStartValue = source.RampStartValue;
    RampSlope = source.RampSlope;
    MaxTransitionTime = source.MaxTransitionTime;
    TransitionTime = source.TransitionTime;
    CycleTime = source.CycleTime;
    TargetValue = source.TargetValue;
    LastOutput = source.LastOutput;
    for (std::uint32_t k = 0; k < RingLength; ++k) {
        Ring[k] = source.Ring[k];
    }
    return *this;
}

int MovingAverageFilter::ResetFilter(const double& value, const double& transitionTime) {
    // Accepting form, so a NaN time returns -3. Both tests run before any state changes, so a
    // refused call leaves the filter as it was.
    if (!(transitionTime >= 0.0 && transitionTime <= MaxTransitionTime)) {
        return -3;
    }
    if (!ValueAccepted(value)) {
        return -2;
    }
    // Filling the whole ring sets the output to the value at once; later samples then move the
    // average.
    for (std::uint32_t k = 0; k < RingLength; ++k) {
        Ring[k] = value;
    }
    ElapsedTime = 1e100;
    TargetValue = value;
    LastOutput = value;
    RampStartValue = value;
    RampSlope = 0.0;
    TransitionTime = transitionTime;

    // Same sizing as the constructor, but with the stored CycleTime: 0.01 s at 0.001 s gives 5.
    const std::uint32_t w = transitionTime > 0.0 ? CeilToCount(0.5 * transitionTime / CycleTime) : 0u;
    WindowLength = w;
    // The window start lies w samples before the newest one, wrapping around
    // the ring; computed signed since it may fall below index 0.
    std::int64_t oldest = static_cast<std::int64_t>(NewestIndex) - static_cast<std::int64_t>(w);
    // For example, NewestIndex 2, w 5, ring 10: 2 - 5 = -3 wraps to 7.
    if (oldest < 0) {
        oldest += RingLength;
    }
    OldestIndex = static_cast<std::uint32_t>(oldest);
    // With w = 0, OldestIndex equals NewestIndex, so the one-sample window averages only the
    // newest sample.
    if (WindowLength <= 1) {
        WindowLength = 1;
    }
    return 0;
}

double MovingAverageFilter::ComputeMovingAverage(const double& value) {
    OldestIndex = (OldestIndex + 1) % RingLength;
    NewestIndex = (NewestIndex + 1) % RingLength;
    Ring[NewestIndex] = value;
    double sum = 0.0;
    std::uint32_t index = OldestIndex;
    // Sums WindowLength slots forward from OldestIndex, wrapping at RingLength: ring 10, oldest 8,
    // window 4 sums slots 8, 9, 0 and 1.
    for (std::uint32_t k = 0; k < WindowLength; ++k) {
        sum += Ring[index];
        ++index;
        if (index == RingLength) {
            index = 0;
        }
    }
    // WindowLength is at least 1 after construction and after every reset, so the division is
    // defined.
    return sum / static_cast<double>(WindowLength);
}

}  // namespace TrajGenMath
