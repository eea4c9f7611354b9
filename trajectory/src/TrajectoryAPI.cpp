#include "TrajectoryAPI.h"

#include "TrajGenPosition.h"
#include "TrajGenVelocity.h"

TrajectoryAPI::TrajectoryAPI(const unsigned int& dofCount, const double& cycleTime, const unsigned int& threadCount,
                             const double& maxOverrideFilterTime)
    : DOFCount(dofCount),
      ThreadCount(threadCount),
      CycleTime(cycleTime),
      MaxOverrideFilterTime(maxOverrideFilterTime),
      PositionGenerator(nullptr),
      VelocityGenerator(nullptr) {
    PositionGenerator = new TrajGenPosition(DOFCount, CycleTime, ThreadCount, MaxOverrideFilterTime);
    // false: the velocity generator builds its own nested stop-motion generator.
    const bool noStopGenerator = false;
    VelocityGenerator = new TrajGenVelocity(DOFCount, CycleTime, noStopGenerator, MaxOverrideFilterTime);
}

TrajectoryAPI::~TrajectoryAPI() {
    delete VelocityGenerator;
    VelocityGenerator = nullptr;
    delete PositionGenerator;
    PositionGenerator = nullptr;
}

int TrajectoryAPI::TrajPosition(const TrajPositionInputParameters& input, TrajPositionOutputParameters* output,
                                const TrajPositionFlags& flags) {
    return PositionGenerator->GetNextStateOfMotion(&input, output, &flags);
}

int TrajectoryAPI::TrajVelocity(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output,
                                const TrajVelocityFlags& flags) {
    return VelocityGenerator->GetNextStateOfMotion(input, output, flags);
}

int TrajectoryAPI::TrajPositionAtAGivenSampleTime(const double& time, TrajPositionOutputParameters* output) {
    return PositionGenerator->GetNextStateOfMotionAtTime(time, output);
}

int TrajectoryAPI::TrajVelocityAtAGivenSampleTime(const double& time, TrajVelocityOutputParameters* output) {
    return VelocityGenerator->GetNextStateOfMotionAtTime(time, output);
}

int TrajectoryAPI::SetupOverrideFilter(const double& overrideValue, const double& transitionTime) {
    const int positionResult = PositionGenerator->SetupOverrideFilter(overrideValue, transitionTime);
    // The velocity side is restarted in every case.
    const int velocityResult = VelocityGenerator->SetupOverrideFilter(overrideValue, transitionTime);
    return (positionResult == 2 && velocityResult == 2) ? 2 : -109;
}
