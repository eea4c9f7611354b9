#pragma once
// Segment primitives of the synchronized and unsynchronized Step 2 profiles.
// Each primitive appends one to three constant-jerk segments to a DOF's motion
// polynomials and advances the working state (t, p, v, a) to their end. The
// working state may be mirrored; `inverted` tells the primitives to write the
// coefficients with the real sign restored. No primitive checks the capacity
// of the chain: the callers guarantee it.
#include "TrajGenPolynomial.h"

namespace TrajGenMath {

// Mirrors the working state and the targets (sign bit flipped, so 0 becomes
// -0) and toggles the inverted flag.
void NegatePink(double* p, double* v, double* a, double* pT, double* vT, bool* inverted);

// <-J, a/J>: acceleration exactly 0 afterwards.
void _______ADownToZeroPink(double* t, double* p, double* v, double* a, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted);

// <-J, (a - A)/J>: acceleration exactly A afterwards.
void _______AToPlusAMaxPink(double* t, double* p, double* v, double* a, const double& A,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted);

// Recovery from v < -V (mirrored frame, 0 <= a <= A): every one ends at v = -V exactly.
void ____________PosLinPink(double* t, double* p, double* v, double* a, const double& V,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted);

void _________PosLinHldPink(double* t, double* p, double* v, double* a, const double& V,
                            const double& A, const double& J, MotionPolynomials* polynomials,
                            const bool& inverted);

void PosLinNegLinNegVMaxPink(double* t, double* p, double* v, double* a, const double& V,
                             const double& J, MotionPolynomials* polynomials,
                             const bool& inverted);

void PosLinHldNegLinNegVMaxPink(double* t, double* p, double* v, double* a, const double& V,
                                const double& A, const double& J,
                                MotionPolynomials* polynomials, const bool& inverted);

void ___PosTriMinusVMaxPink(double* t, double* p, double* v, double* a, const double& V,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted);

void __PosTrapMinusVMaxPink(double* t, double* p, double* v, double* a, const double& V,
                            const double& A, const double& J, MotionPolynomials* polynomials,
                            const bool& inverted);

// Shared by the primitives, the decision tree and the unsynchronized profiles:
// appends the segment <j, d> that starts in the working state and advances the
// state by exact constant-jerk integration.
void AppendPinkSegment(double* t, double* p, double* v, double* a, const double& j,
                       const double& d, MotionPolynomials* polynomials, const bool& inverted);

}  // namespace TrajGenMath
