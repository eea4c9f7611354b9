#pragma once
// Position-based online trajectory generator (jerk-limited, time- or
// phase-synchronized). One instance serves one caller thread.
#include <cstdint>

class TrajPositionInputParameters;
class TrajPositionOutputParameters;
struct TrajPositionFlags;

class TrajGenPosition {
public:
    TrajGenPosition(const unsigned int& dofCount, const double& cycleTime, const unsigned int& threadCount,
                    const double& maxOverrideFilterTime);
    ~TrajGenPosition();
    TrajGenPosition(const TrajGenPosition&) = delete;
    TrajGenPosition& operator=(const TrajGenPosition&) = delete;

    int GetNextStateOfMotion(const TrajPositionInputParameters* input, TrajPositionOutputParameters* output,
                             const TrajPositionFlags* flags);
    int GetNextStateOfMotionAtTime(const double& time, TrajPositionOutputParameters* output);
    int SetupOverrideFilter(const double& overrideValue, const double& transitionTime);

private:
    int LastResult = -1;
    uint32_t DOFCount = 0;
    double CycleTime = 0.0;
    double CurrentOverride = 1.0;
    double PreviousOverride = 1.0;
    double MaxOverrideFilterTime = 0.0;
};
