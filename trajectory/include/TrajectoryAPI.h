#pragma once
// Facade of the trajectory library: one position-based and one velocity-based
// generator behind the calls that the trajectory modules make every cycle.
// Including this header gives a user every public record as well.
#include "TrajFlags.h"
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"
#include "TrajVector.h"

#include <cstdint>

class TrajGenPosition;
class TrajGenVelocity;

// The library is built with hidden visibility; the facade is its interface.
#define TRAJ_EXPORT __attribute__((visibility("default")))

class TRAJ_EXPORT TrajectoryAPI {
public:
    // (number of DOFs, cycle time in s, thread count, longest override-filter
    // transition time in s). The thread count is kept but not used. A cycle
    // time above MaxCycleTime, or one that with the longest transition time
    // no override filter can be built for (not positive, not finite, a ring
    // of more than 1e6 samples), builds no generator: every call then returns
    // Unusable (and both generator pointers stay null).
    TrajectoryAPI(const unsigned int& dofCount, const double& cycleTime, const unsigned int& threadCount,
                  const double& maxOverrideFilterTime);
    ~TrajectoryAPI();

    // Longest cycle time in s; the result of every call of a facade built
    // with a cycle time or transition time it cannot use.
    static constexpr double MaxCycleTime = 1.0;
    static constexpr int Unusable = -109;

    TrajectoryAPI(const TrajectoryAPI&) = delete;
    TrajectoryAPI& operator=(const TrajectoryAPI&) = delete;

    int TrajPosition(const TrajPositionInputParameters& input, TrajPositionOutputParameters* output,
                     const TrajPositionFlags& flags);
    int TrajVelocity(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output,
                     const TrajVelocityFlags& flags);
    // time: seconds after the start of the current cycle.
    int TrajPositionAtAGivenSampleTime(const double& time, TrajPositionOutputParameters* output);
    int TrajVelocityAtAGivenSampleTime(const double& time, TrajVelocityOutputParameters* output);
    // 2 when both generators accepted, else -109 (a side that accepted stays
    // restarted).
    int SetupOverrideFilter(const double& overrideValue, const double& transitionTime);

    std::uint32_t DOFCount;
    std::uint32_t ThreadCount;
    double CycleTime;
    double MaxOverrideFilterTime;
    TrajGenPosition* PositionGenerator;
    TrajGenVelocity* VelocityGenerator;
};
