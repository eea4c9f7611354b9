#pragma once
// Stop motion at the position limits, shared by the position- and the
// velocity-based generator: a DOF that would come to rest beyond a position
// limit if it braked from the state planned for the end of this cycle is
// taken over by a velocity-based generator that brings it to rest from the
// current state instead.
#include "TrajInputParameters.h"
#include "TrajOutputParameters.h"
#include "TrajVector.h"

class TrajGenVelocity;

namespace TrajGenMath {

// The braking generator with its own records; its records are overwritten.
struct StopMotionBrake {
    TrajGenVelocity* Generator;
    TrajVelocityInputParameters* Input;
    TrajVelocityOutputParameters* Output;
    const TrajVector<double>* ZeroVelocity;
};

// Which DOFs the output's slowest DOF and remaining time are taken from once
// a stop motion has begun: every DOF the caller selected (the position-based
// generator keeps its own trajectory's times for the others), or only the
// selected DOFs that brake.
enum class StopMotionSlowest { SelectedDOFs, BrakingDOFs };

// Adds to *stopDOFs every selected DOF of input whose resting position lies
// at or beyond a limit (by 1e-6); the set only grows until the caller clears
// it. When the set is not empty, its DOFs brake from input's current state:
// their rows of output (state, extremes, execution times, segments) come from
// the braking generator, and the output's slowest DOF, remaining time and
// flags are set. Returns whether any DOF brakes. override: the one the
// output's states were computed at; above 1 the DOFs brake at its time scale
// (acceleration and jerk limits times override^2 and override^3).
// *stopOverride: the caller's record of the time scale its stop motion brakes
// at; a stop under way never brakes at a smaller one than it has had.
// allowance: null where every DOF's plan keeps its own limits; otherwise
// 2 x DOFCount factors (acceleration, then jerk) on the input's limits that
// give the limits each DOF's plan runs at (at least 1, exactly 1 for a DOF
// whose plan keeps its own): the DOFs brake with those.
bool PerformStopMotion(const StopMotionBrake& brake, const TrajInputParameters& input, TrajOutputParameters* output,
                       TrajVector<bool>* stopDOFs, const StopMotionSlowest& slowestAmong, const double& override,
                       double* stopOverride, const double* allowance);

}  // namespace TrajGenMath
