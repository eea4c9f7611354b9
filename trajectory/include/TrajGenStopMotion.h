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

// Which DOFs the output's slowest DOF and remaining time are taken from once
// a stop motion has begun: every DOF the caller selected (the position-based
// generator keeps its own trajectory's times for the others), or only the
// selected DOFs that brake.
enum class StopMotionSlowest { SelectedDOFs, BrakingDOFs };

// The braking generator with its own records (overwritten), and what its
// caller keeps of its stop motion from call to call. Set up once with the
// caller; per call only the override is passed.
struct StopMotionBrake {
    TrajGenVelocity* Generator;
    TrajVelocityInputParameters* Input;
    TrajVelocityOutputParameters* Output;
    const TrajVector<double>* ZeroVelocity;
    // The DOFs that brake; the set only grows until the caller clears it.
    TrajVector<bool>* StopDOFs;
    StopMotionSlowest SlowestAmong;
    // The time scale at which the current state was found able to stop, or
    // the largest one the stop under way has braked at (1 up to override 1):
    // a stop under way never brakes at a smaller one.
    double Override = 1.0;
    // null where every DOF's plan keeps its own limits; otherwise 2 x
    // DOFCount factors (acceleration, then jerk) on the input's limits that
    // give the limits each DOF's plan runs at (at least 1, exactly 1 for a
    // DOF whose plan keeps its own): the DOFs brake with those.
    const double* Allowance = nullptr;
    // Override 1 and no allowance: up to override 1 the DOFs brake with the
    // input's limits alone (the common case, one test per call).
    bool Plain = true;

    void SetAllowance(const double* factors) {
        Allowance = factors;
        Plain = factors == nullptr && Override == 1.0;
    }
    void SetOverride(const double& scale) {
        Override = scale;
        Plain = Allowance == nullptr && scale == 1.0;
    }
};

// Adds to *brake.StopDOFs every selected DOF of input whose resting position
// lies at or beyond a limit (by 1e-6). When the set is not empty, its DOFs
// brake from input's current state: their rows of output (state, extremes,
// execution times, segments) come from the braking generator, and the
// output's slowest DOF, remaining time and flags are set. Returns whether any
// DOF brakes. override: the one the output's states were computed at; above
// 1 the DOFs brake at its time scale (acceleration and jerk limits times
// override^2 and override^3).
bool PerformStopMotion(StopMotionBrake* brake, const TrajInputParameters& input, TrajOutputParameters* output,
                       double override);

}  // namespace TrajGenMath
