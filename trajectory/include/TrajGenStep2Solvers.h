/*
 * Declares, for each Step 2 shape, a solver, a root function and a limits function that work as a
 * set. The limits function gives the interval of the shape's free variable. The root function
 * turns a candidate value into the position error at the end of the shape. The solver searches
 * that error for a zero, derives the other phases from the root and appends the segments to the
 * MotionPolynomials it is handed. Each Neg... solver flips the signs of the problem and the
 * inverted flag, then delegates, so a mirrored shape shares its arithmetic with a Pos... solver. A
 * solver's only outputs are the appended segments and the failure flag, which is only ever raised.
 */
#pragma once
// Step 2 profile solvers: each brings one DOF from its state at t0 to the
// target position and velocity, with zero acceleration, exactly at the
// synchronization time T along one fixed profile shape. The shape's one free
// variable is the root of a position residual (the Anderson-Bjoerck search of
// step2::RootSearch over the interval of the shape's limits function); every other phase follows in closed form.
//
// A solver appends its segments and a final constant-velocity segment after
// the segments already present in the DOF's motion polynomials (at most eight
// with the final one; the caller guarantees the room). It writes the profile
// in every case and reports a profile that misses its time, position or
// velocity only by setting *failure to true (never to false).
//
// With `inverted` true the caller has mirrored the problem (all positions,
// velocities and accelerations negated); the coefficients are then written
// negated so that the polynomials describe the real motion. A mirror wrapper
// (Neg... first) solves the mirrored problem with its Pos... solver.
//
// Root functions: f(x, d, a', v, VT, p, PT, J, A) = position reached minus PT.
// Limits functions: (A, d, a', v, VT, p, PT, J, lo, hi), interval narrowed by
// TrajCorrectLimits. a' = min(a, A), d = T - t0.
//
// No state, no allocation, every loop bounded.
#include "TrajGenPolynomial.h"

namespace TrajGenMath {

// Profile solvers.
void __PosTriZeroPosTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// Every solver takes its arguments in the same order: the start and synchronization times, then
// position, velocity and acceleration each next to its target, then the limits A and J, then the
// outputs. The duration handed to the root and limits functions is T - t0.
void __PosTriZeroNegTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// failure is only ever raised. A caller can therefore clear one flag, solve several DOFs in a row
// and test the flag once at the end. A later solver that succeeds leaves an earlier true in place.
void _PosTriZeroPosTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// The segments are written even when the residual cannot be driven to zero. After a raised failure
// they still take room in the chain and describe a profile that misses its time, position or
// velocity.
void _PosTriZeroNegTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// A and J stay positive magnitudes in every call, mirrored or not. Only p, PT, v, VT and a carry
// the sign of the frame.
void _PosTrapZeroPosTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// The root and limits functions receive a' rather than a. For example, a = 1.2 with A = 1.0 is
// searched as if the state started at 1.0, while a = 0.6 passes through unchanged.
void _PosTrapZeroNegTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// The first new segment starts at t0 from (p, v, a), directly after whatever the chain already
// holds.
void PosTrapZeroPosTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// Like every solver it ends with a constant-velocity segment. Because the shape reaches VT with
// zero acceleration, the DOF moves on at VT after T.
void PosTrapZeroNegTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// The state and targets arrive as const references, so the caller's values are never altered. The
// chain and the failure flag are the only things written.
void ___PosTriHldNegLinBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// With inverted true every coefficient is written negated. A caller that mirrored p, v, a and the
// targets therefore gets polynomials in the real frame without a second pass.
void __PosTrapHldNegLinBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void ___PosLinHldPosTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void __PosLinHldPosTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void __NegLinHldPosTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void ___NegLinHldPosTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);

// Mirror wrappers: call the Pos... solver with (t0, T, -p, -PT, -v, -VT, -a, A, J,
// polynomials, !inverted, failure).
void __NegTriZeroNegTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// Example: called with inverted false, p = 2, PT = 5, v = 1, VT = 0 and a = 0.5, the Pos... solver
// receives -2, -5, -1, -0 (negating zero gives negative zero) and -0.5 with inverted true. It then
// writes the coefficients negated back into the real frame.
void __NegTriZeroPosTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// Flipping inverted makes two mirrors cancel. A wrapper called on an already mirrored problem
// (inverted true) hands its solver the real values with inverted false, and the coefficients come
// out unnegated.
void _NegTriZeroNegTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// A and J are forwarded unchanged, and failure is the caller's own pointer. A failure inside the
// delegated solver is therefore raised on the caller's flag directly.
void _NegTriZeroPosTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
// Mirroring turns a positive start acceleration negative. With a = 0.8 the delegated solver starts
// at -0.8, which is below A, so a' = min(a, A) is -0.8 itself and no clipping occurs.
void _NegTrapZeroNegTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void _NegTrapZeroPosTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void NegTrapZeroNegTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void NegTrapZeroPosTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void ___NegTriHldPosLinBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void __NegTrapHldPosLinBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void ___NegLinHldNegTriBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);
void __NegLinHldNegTrapBlue(const double& t0, const double& T, const double& p, const double& PT, const double& v,
                            const double& VT, const double& a, const double& A, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted, bool* failure);

// Root functions.
double P_Of_apeak1_Function___PosTriZeroPosTri(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT, const double& J,
                                               const double& A);
// Returns the position reached minus PT for the candidate x. A positive result means the candidate
// overshoots PT and a negative one falls short. The search looks for the x where it is zero.
double P_Of_apeak1_Function___PosTriZeroNegTri(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT, const double& J,
                                               const double& A);
// The arguments follow the solver's order, except that d replaces the pair t0, T and a is the
// clipped a'. x comes first, and everything after it is held fixed during one search.
double P_Of_apeak1_Function__PosTriZeroPosTrap(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT, const double& J,
                                               const double& A);
// Anderson-Bjoerck is a bracketing search. The residuals at lo and at hi must differ in sign for a
// root to be found inside the interval.
double P_Of_apeak1_Function__PosTriZeroNegTrap(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT, const double& J,
                                               const double& A);
// This shape and its NegTri partner below search the variable named apeak2 rather than apeak1. The
// limits function with the same name supplies its interval.
double P_Of_apeak2_Function__PosTrapZeroPosTri(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT, const double& J,
                                               const double& A);
double P_Of_apeak2_Function__PosTrapZeroNegTri(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT, const double& J,
                                               const double& A);
// The t12 shapes take their interval from the GetLimitsFor_t12_ function of the same shape. A
// change to either formula must be matched in the other, or the interval no longer fits the
// residual.
double P_Of_t12_Function_PosTrapZeroPosTrap(const double& x, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            const double& A);
double P_Of_t12_Function_PosTrapZeroNegTrap(const double& x, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            const double& A);
double P_Of_apeak1_Function____PosTriHldNegLin(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT, const double& J,
                                               const double& A);
// This shape shares the name t12 with the trapezoid pairs above but not their formula. Each root
// function pairs only with the limits function of its own shape.
double P_Of_t12_Function___PosTrapHldNegLin(const double& x, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            const double& A);
double P_Of_apeak1_Function____PosLinHldPosTri(const double& x, const double& d, const double& a, const double& v,
                                               const double& VT, const double& p, const double& PT, const double& J,
                                               const double& A);
// The ahold shapes take the same argument list as every other root function; only the variable's
// name differs. This is what lets the one RootSearch routine serve all of them.
double P_Of_ahold_Function___PosLinHldPosTrap(const double& x, const double& d, const double& a, const double& v,
                                              const double& VT, const double& p, const double& PT, const double& J,
                                              const double& A);
double P_Of_ahold_Function___NegLinHldPosTrap(const double& x, const double& d, const double& a, const double& v,
                                              const double& VT, const double& p, const double& PT, const double& J,
                                              const double& A);
double P_Of_ahold_Function____NegLinHldPosTri(const double& x, const double& d, const double& a, const double& v,
                                              const double& VT, const double& p, const double& PT, const double& J,
                                              const double& A);

// Limits functions.
void GetLimitsFor_apeak1___PosTriZeroPosTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi);
// Writes the interval for x through lo and hi. The parameters match the root function's after x,
// except that A moves to the front.
void GetLimitsFor_apeak1___PosTriZeroNegTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi);
// TrajCorrectLimits narrows the interval before it reaches the search. lo and hi can therefore be
// tighter than the bounds that come from the phase durations and the peaks alone.
void GetLimitsFor_apeak1__PosTriZeroPosTrap(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi);
void GetLimitsFor_apeak1__PosTriZeroNegTrap(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi);
void GetLimitsFor_apeak2__PosTrapZeroPosTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi);
void GetLimitsFor_apeak2__PosTrapZeroNegTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi);
void GetLimitsFor_t12_PosTrapZeroPosTrap(const double& A, const double& d, const double& a, const double& v,
                                         const double& VT, const double& p, const double& PT, const double& J,
                                         double* lo, double* hi);
void GetLimitsFor_t12_PosTrapZeroNegTrap(const double& A, const double& d, const double& a, const double& v,
                                         const double& VT, const double& p, const double& PT, const double& J,
                                         double* lo, double* hi);
void GetLimitsFor_apeak1____PosTriHldNegLin(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi);
void GetLimitsFor_t12___PosTrapHldNegLin(const double& A, const double& d, const double& a, const double& v,
                                         const double& VT, const double& p, const double& PT, const double& J,
                                         double* lo, double* hi);
void GetLimitsFor_apeak1____PosLinHldPosTri(const double& A, const double& d, const double& a, const double& v,
                                            const double& VT, const double& p, const double& PT, const double& J,
                                            double* lo, double* hi);
// For the ahold shapes the interval is of ahold, the same quantity the matching root function
// takes as x.
void GetLimitsFor_ahold___PosLinHldPosTrap(const double& A, const double& d, const double& a, const double& v,
                                           const double& VT, const double& p, const double& PT, const double& J,
                                           double* lo, double* hi);
void GetLimitsFor_ahold___NegLinHldPosTrap(const double& A, const double& d, const double& a, const double& v,
                                           const double& VT, const double& p, const double& PT, const double& J,
                                           double* lo, double* hi);
void GetLimitsFor_ahold____NegLinHldPosTri(const double& A, const double& d, const double& a, const double& v,
                                           const double& VT, const double& p, const double& PT, const double& J,
                                           double* lo, double* hi);

}  // namespace TrajGenMath
