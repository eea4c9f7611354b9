#pragma once
// Motion of a DOF that is not time-synchronized: the time-optimal profile that
// the minimum-time decision chose for it, written as a chain of constant-jerk
// segments that ends in a segment of constant velocity.
#include "TrajGenPolynomial.h"
#include "TrajGenProfiles.h"

namespace TrajGenMath {

// ProfileVariable is the variable the minimum-time search solved for the
// profile (t12, or a pulse peak); the profiles with a cruise do not use it.
// Profile 0 writes only the limit recovery, without a closing segment.
// Exported (if given) receives every segment written in powers of the
// absolute time divided by ScaleFactor, as MotionPolynomials::ExportSegment
// gives them.
void Step2WithoutSynchronization(const double& CurrentPosition, const double& CurrentVelocity,
                                 const double& CurrentAcceleration, const double& MaxJerk,
                                 const double& MaxAcceleration, const double& MaxVelocity,
                                 const double& TargetPosition, const double& TargetVelocity,
                                 const double& ProfileVariable, const Step1_Profile& Profile,
                                 const int& VelLimitRecovery, MotionPolynomials* Polynomials,
                                 TrajSegment* Exported = nullptr, const double& ScaleFactor = 1.0);

}  // namespace TrajGenMath
