#pragma once
// Motions of one DOF that start at rest (velocity and acceleration zero) and
// end at rest (target velocity zero). Their profiles are symmetric pulses
// around an optional cruise, so the minimum time and the synchronized
// profiles have closed forms; the decision trees reach the same shapes
// through their predicates and root searches. Each function returns false
// when it leaves the DOF to the trees: a state on the border between two
// shapes (where the trees' own roundings pick the shape) or a move so short
// that the trees' searches are as precise as the closed form.
#include "TrajGenPolynomial.h"
#include "TrajGenProfiles.h"

namespace TrajGenMath {

// Minimum time from rest at p to rest at PT: the shape, its time and (for
// the shapes whose time tree 1A finds by a root search) the solved
// variable, as tree 1A reports them. *variable is left alone otherwise.
bool RestToRestMinimumTime(const double& p, const double& PT, const double& J, const double& A, const double& V,
                           Step1_Profile* profile, double* time, double* variable);

// The time-synchronized motion from rest at p to rest at PT ending at T,
// longer than the DOF's minimum time: the segments that tree 2 writes into
// the (empty) polynomials, and its failure flag.
bool RestToRestSynchronized(const double& p, const double& PT, const double& J, const double& A, const double& T,
                            MotionPolynomials* polynomials, bool* failure);

// The DOF's own time-optimal motion of a shape from RestToRestMinimumTime:
// the segments that the unsynchronized profile writes. exported (if given)
// receives them in powers of the absolute time divided by scale, as
// MotionPolynomials::ExportSegment gives them.
bool RestToRestOwnProfile(const double& p, const double& PT, const double& J, const double& A, const double& V,
                          const double& variable, const Step1_Profile& profile, MotionPolynomials* polynomials,
                          TrajSegment* exported = nullptr, const double& scale = 1.0);

}  // namespace TrajGenMath
