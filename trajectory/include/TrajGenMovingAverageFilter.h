#pragma once
// Override filter of the generators: a change of the requested override becomes
// a linear ramp over half the transition time, smoothed by a moving average
// whose window spans the other half. The ring is sized once, for the longest
// transition; stepping and resetting never allocate.
#include <cmath>
#include <cstdint>

namespace TrajGenMath {

class MovingAverageFilter {
public:
    // Longest ring a filter builds: a 2 s transition at a cycle time of 1 us.
    static constexpr std::uint32_t MaxRingLength = 1000000;
    // Whether a filter of this cycle time and longest transition time can be
    // built: both finite, the cycle time positive, the ring (half the longest
    // transition in cycles) at most MaxRingLength samples. A filter built
    // otherwise holds one sample, takes no transition time above 0 and
    // passes its target through.
    static bool Usable(const double& cycleTime, const double& maxTransitionTime);

    MovingAverageFilter(const double& cycleTime, const double& maxTransitionTime, const double& transitionTime,
                        const double& initialValue);
    ~MovingAverageFilter();
    MovingAverageFilter(const MovingAverageFilter& source);
    MovingAverageFilter& operator=(const MovingAverageFilter& source);

    // 0, or -3 (transition time outside [0, MaxTransitionTime]) or -2 (value
    // outside [0, 10]); a refused call changes nothing.
    int ResetFilter(const double& value, const double& transitionTime);
    double ComputeMovingAverage(const double& value);
    // 0, or -1 (null pointer) or -2 (target outside [0, 10]). Inline: the
    // generators call it every cycle, mostly settled.
    inline int ComputeFilter(const double& target, double* output, bool* active);

    std::uint32_t RingLength;
    std::uint32_t WindowLength;
    std::uint32_t OldestIndex;
    std::uint32_t NewestIndex;
    double ElapsedTime;
    double RampStartValue;
    double RampSlope;
    double MaxTransitionTime;
    double TransitionTime;
    double CycleTime;
    double TargetValue;
    double LastOutput;
    double* Ring;
};

inline int MovingAverageFilter::ComputeFilter(const double& target, double* output, bool* active) {
    if (output == nullptr || active == nullptr) {
        return -1;
    }
    // Accepting form: NaN is outside the range.
    if (!(target >= 0.0 && target <= 10.0)) {
        return -2;
    }
    if (std::fabs(TargetValue - target) > 1e-8) {
        ElapsedTime = 0.0;
        RampStartValue = LastOutput;
        TargetValue = target;
        const double h = 0.5 * TransitionTime;
        RampSlope = (h < 1e-7) ? 1e100 : (target - LastOutput) / h;
    }
    ElapsedTime += CycleTime;
    if (ElapsedTime >= MaxTransitionTime) {
        *output = TargetValue;
        *active = false;
    } else {
        double r = RampStartValue + ElapsedTime * RampSlope;
        if ((r > TargetValue && RampSlope > 0.0) || (r < TargetValue && RampSlope < 0.0)) {
            r = TargetValue;
        }
        *output = ComputeMovingAverage(r);
        *active = (ElapsedTime < TransitionTime);
    }
    LastOutput = *output;
    return 0;
}

}  // namespace TrajGenMath
