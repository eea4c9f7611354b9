#include "TrajGenPosition.h"

TrajGenPosition::TrajGenPosition(const unsigned int& dofCount, const double& cycleTime, const unsigned int&,
                                 const double& maxOverrideFilterTime)
    : DOFCount(dofCount), CycleTime(cycleTime), MaxOverrideFilterTime(maxOverrideFilterTime) {}

TrajGenPosition::~TrajGenPosition() = default;

int TrajGenPosition::SetupOverrideFilter(const double& overrideValue, const double& transitionTime) {
    if (!(overrideValue >= 0.0 && overrideValue <= 10.0 && transitionTime >= 0.0 &&
          transitionTime <= MaxOverrideFilterTime))
        return -109;
    CurrentOverride = overrideValue;
    PreviousOverride = overrideValue;
    return 2;
}

int TrajGenPosition::GetNextStateOfMotion(const TrajPositionInputParameters*, TrajPositionOutputParameters*,
                                          const TrajPositionFlags*) {
    return -1;
}

int TrajGenPosition::GetNextStateOfMotionAtTime(const double&, TrajPositionOutputParameters*) { return -1; }
