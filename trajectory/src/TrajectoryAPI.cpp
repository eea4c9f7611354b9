/*
 * Wraps one position and one velocity trajectory generator behind a single object that passes each
 * call straight through. The constructor first checks the cycle time and the longest override
 * transition time, and builds both generators only if they pass. The two pointers are therefore
 * either both set or both null. While no generator exists, each entry point answers Unusable, and
 * also writes it into the output record when one is given. The override set-up goes to both
 * generators and reports success only when both accept it.
 */
#include "TrajectoryAPI.h"

#include "TrajGenMovingAverageFilter.h"
#include "TrajGenPosition.h"
#include "TrajGenVelocity.h"

namespace {
// Requires a cycle time no longer than MaxCycleTime and leaves every other check of both values to
// the filter's own test; the constructor uses this as its only gate.
bool Usable(const double& cycleTime, const double& maxOverrideFilterTime) {
    return cycleTime <= TrajectoryAPI::MaxCycleTime &&
           TrajGenMath::MovingAverageFilter::Usable(cycleTime, maxOverrideFilterTime);
}

template <typename Output>
int Refused(Output* output) {
    // A null output record is allowed; the refusal is then carried by the return value alone.
    if (output != nullptr) {
        output->Result = TrajectoryAPI::Unusable;
    }
    return TrajectoryAPI::Unusable;
}
}  // namespace

TrajectoryAPI::TrajectoryAPI(const unsigned int& dofCount, const double& cycleTime, const unsigned int& threadCount,
                             const double& maxOverrideFilterTime)
    : DOFCount(dofCount),
      ThreadCount(threadCount),
      CycleTime(cycleTime),
      MaxOverrideFilterTime(maxOverrideFilterTime),
      PositionGenerator(nullptr),
      VelocityGenerator(nullptr) {
    if (!Usable(CycleTime, MaxOverrideFilterTime)) {
        // No generator: every call answers -109 instead of dividing by the
        // cycle time or sizing the override filter by it.
        return;
    }
    PositionGenerator = new TrajGenPosition(DOFCount, CycleTime, ThreadCount, MaxOverrideFilterTime);
    // false: the velocity generator builds its own nested stop-motion generator.
    const bool noStopGenerator = false;
    VelocityGenerator = new TrajGenVelocity(DOFCount, CycleTime, noStopGenerator, MaxOverrideFilterTime);
}

// Deleting a null pointer does nothing, so a facade whose generators were never built needs no
// special case here.
TrajectoryAPI::~TrajectoryAPI() {
    delete VelocityGenerator;
    VelocityGenerator = nullptr;
    delete PositionGenerator;
    PositionGenerator = nullptr;
}

int TrajectoryAPI::TrajPosition(const TrajPositionInputParameters& input, TrajPositionOutputParameters* output,
                                const TrajPositionFlags& flags) {
    if (PositionGenerator == nullptr) {
        return Refused(output);
    }
    return PositionGenerator->GetNextStateOfMotion(&input, output, &flags);
}

int TrajectoryAPI::TrajVelocity(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output,
                                const TrajVelocityFlags& flags) {
    if (VelocityGenerator == nullptr) {
        return Refused(output);
    }
    return VelocityGenerator->GetNextStateOfMotion(input, output, flags);
}

int TrajectoryAPI::TrajPositionAtAGivenSampleTime(const double& time, TrajPositionOutputParameters* output) {
    if (PositionGenerator == nullptr) {
        return Refused(output);
    }
    return PositionGenerator->GetNextStateOfMotionAtTime(time, output);
}

int TrajectoryAPI::TrajVelocityAtAGivenSampleTime(const double& time, TrajVelocityOutputParameters* output) {
    if (VelocityGenerator == nullptr) {
        return Refused(output);
    }
    return VelocityGenerator->GetNextStateOfMotionAtTime(time, output);
}

int TrajectoryAPI::SetupOverrideFilter(const double& overrideValue, const double& transitionTime) {
    // Both generators are built together or not at all, so testing this one pointer also covers
    // the velocity generator used two lines below.
    if (PositionGenerator == nullptr) {
        return Unusable;
    }
    const int positionResult = PositionGenerator->SetupOverrideFilter(overrideValue, transitionTime);
    // The velocity side is restarted in every case.
    const int velocityResult = VelocityGenerator->SetupOverrideFilter(overrideValue, transitionTime);
    // Success needs 2 from each generator; any other pair, including a single refusal, gives -109.
    return (positionResult == 2 && velocityResult == 2) ? 2 : -109;
}
