#include "TrajGenVelocity.h"

TrajGenVelocity::TrajGenVelocity(const unsigned int& dofCount, const double& cycleTime, const bool& noStopGenerator,
                                 const double& maxOverrideFilterTime)
    : PhaseSyncActive(false),
      NoSynchronization(false),
      ExtremaWanted(false),
      OwnsStopGenerator(false),
      LastResult(-1),
      DOFCount(dofCount),
      SlowestDOFIndex(0),
      CycleTime(cycleTime),
      SyncTime(0.0),
      TrajectoryTime(0.0),
      CurrentOverride(1.0),
      PreviousOverride(1.0),
      MaxOverrideFilterTime(maxOverrideFilterTime),
      PreviousFlags(),
      Mirrored(nullptr),
      PhaseSyncSelection(nullptr),
      StopMotionDOFs(nullptr),
      ProfileType(nullptr),
      ExecTimes(nullptr),
      ReferenceDirection(nullptr),
      AccelerationDirection(nullptr),
      VelocityDirection(nullptr),
      TargetVelocityDirection(nullptr),
      PhaseSyncMaxJerk(nullptr),
      PhaseSyncMaxAcc(nullptr),
      SegmentTime(nullptr),
      ZeroVelocity(nullptr),
      PreviousInput(nullptr),
      WorkInput(nullptr),
      StopInput(nullptr),
      WorkOutput(nullptr),
      StopOutput(nullptr),
      StopGenerator(nullptr),
      Polynomials(nullptr),
      OverrideFilter(nullptr) {
    (void)noStopGenerator;
}

TrajGenVelocity::~TrajGenVelocity() {}

int TrajGenVelocity::GetNextStateOfMotion(const TrajVelocityInputParameters&, TrajVelocityOutputParameters*,
                                          const TrajVelocityFlags&) {
    return -1;
}

int TrajGenVelocity::GetNextStateOfMotionAtTime(const double&, TrajVelocityOutputParameters*) const { return -1; }

int TrajGenVelocity::SetupOverrideFilter(const double& value, const double& transitionTime) {
    if (!(value >= 0.0 && value <= 10.0 && transitionTime >= 0.0 && transitionTime <= MaxOverrideFilterTime)) {
        return -109;
    }
    return 2;
}
