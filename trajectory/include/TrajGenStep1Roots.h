#pragma once
// Root functions of the minimum-time shapes without a closed-form time and
// the phase-synchronization predicates.
//
// For a value x of the shape's variable the profile follows from the state
// (p, v, a), the target velocity VT (reached with zero acceleration) and the
// limits; the residual is the position it reaches minus PT, DP and DDP are its
// exact derivatives in x, Texe the sum of its phase durations. Phases with a
// negative duration are evaluated backwards, not clamped, so every function is smooth
// across the ends of its interval. Limits functions give the interval of x in
// which all durations are non-negative and the peaks within +-A, narrowed by
// TrajCorrectLimits.
//
// Root functions: (x, a, v, VT, p, PT, J, A); limits: (A, a, v, VT, J, V, lo, hi).
#include "TrajGenProfiles.h"

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreserved-identifier"
#endif

namespace TrajGenMath {

// PosTrapNegTrap, x = t12: duration of the hold at +A.
double P_Of_t12_Function_____PosTrapNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double DP_Of_t12_Function_____PosTrapNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double Texe_Of_t12_Function_____PosTrapNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
void GetLimitsFor_t12_____PosTrapNegTrap(const double& A, const double& a, const double& v, const double& VT, const double& J,
    const double& V, double* lo, double* hi);

// PosTrapNegTri, x = apeak2: peak of the negative triangle.
double P_Of_apeak2_Function______PosTrapNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double DP_Of_apeak2_Function______PosTrapNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double Texe_Of_apeak2_Function______PosTrapNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
void GetLimitsFor_apeak2______PosTrapNegTri(const double& A, const double& a, const double& v, const double& VT, const double& J,
    const double& V, double* lo, double* hi);

// PosTriNegTrap, x = apeak1: peak of the positive triangle.
double P_Of_apeak1_Function______PosTriNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double DP_Of_apeak1_Function______PosTriNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double Texe_Of_apeak1_Function______PosTriNegTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
void GetLimitsFor_apeak1______PosTriNegTrap(const double& A, const double& a, const double& v, const double& VT, const double& J,
    const double& V, double* lo, double* hi);

// PosTriNegTri, x = apeak1: peak of the positive triangle.
double P_Of_apeak1_Function_______PosTriNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double DP_Of_apeak1_Function_______PosTriNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double Texe_Of_apeak1_Function_______PosTriNegTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
void GetLimitsFor_apeak1_______PosTriNegTri(const double& A, const double& a, const double& v, const double& VT, const double& J,
    const double& V, double* lo, double* hi);

// NegLinPosTri, x = apeak1: acceleration at the end of the initial ramp down.
double P_Of_apeak1_Function_______NegLinPosTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double DP_Of_apeak1_Function_______NegLinPosTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double DDP_Of_apeak1_Function_______NegLinPosTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double Texe_Of_apeak1_Function_______NegLinPosTri(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
void GetLimitsFor_apeak1_______NegLinPosTri(const double& A, const double& a, const double& v, const double& VT, const double& J,
    const double& V, double* lo, double* hi);

// NegLinPosTrap, x = apeak1: acceleration at the end of the initial ramp down.
double P_Of_apeak1_Function______NegLinPosTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double DP_Of_apeak1_Function______NegLinPosTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double DDP_Of_apeak1_Function______NegLinPosTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
double Texe_Of_apeak1_Function______NegLinPosTrap(const double& x, const double& a, const double& v, const double& VT, const double& p,
    const double& PT, const double& J, const double& A);
void GetLimitsFor_apeak1______NegLinPosTrap(const double& A, const double& a, const double& v, const double& VT, const double& J,
    const double& V, double* lo, double* hi);

// Phase-synchronization predicates: with x the reached quantity and s = +1
// for flag true, -1 for false, true when x + s (1e-6 + 1e-8 |x|) <= bound.
// 001/006: x = V - A^2/J, bound VT. 004: x = v + A^2/J - a^2/(2J), bound V.
// 002: P[T+(V) R-(VT)], 003: P[T+(V) T-(VT)], 005: P[R+(V) R-(VT)],
// 007: P[R+(V) T-(VT)], each with bound PT.
bool Decision_PS__001(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& J, const bool& flag);
bool Decision_PS__004(const double& a, const double& A, const double& v, const double& V, const double& J,
                      const bool& flag);
bool Decision_PS__002(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag);
bool Decision_PS__003(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag);
bool Decision_PS__005(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag);
bool Decision_PS__007(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J, const bool& flag);
// 006 is 001 asked at another node (one definition).
inline constexpr auto& Decision_PS__006 = Decision_PS__001;

}  // namespace TrajGenMath
