#pragma once
// Override filter of the generators: a change of the requested override becomes
// a linear ramp over half the transition time, smoothed by a moving average
// whose window spans the other half. The ring is sized once, for the longest
// transition; stepping and resetting never allocate.
#include <cstdint>

namespace TrajGenMath {

class MovingAverageFilter {
public:
    MovingAverageFilter(const double& cycleTime, const double& maxTransitionTime, const double& transitionTime,
                        const double& initialValue);
    ~MovingAverageFilter();
    MovingAverageFilter(const MovingAverageFilter& source);
    MovingAverageFilter& operator=(const MovingAverageFilter& source);

    // 0, or -3 (transition time outside [0, MaxTransitionTime]) or -2 (value
    // outside [0, 10]); a refused call changes nothing.
    int ResetFilter(const double& value, const double& transitionTime);
    double ComputeMovingAverage(const double& value);
    // 0, or -1 (null pointer) or -2 (target outside [0, 10]).
    int ComputeFilter(const double& target, double* output, bool* active);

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

}  // namespace TrajGenMath
