#pragma once
// Segment primitives of the minimum-time computation, the move notation its
// predicates are written in, and the limit recovery that first brings a state
// inside its limits.
//
// A segment of constant jerk j and duration d moves (t, p, v, a) by
//   t += d; p += v d + a d^2/2 + j d^3/6; v += a d + j d^2/2; a += j d.
// Green primitives advance t, Purple ones only (p, v, a). The end velocity and
// acceleration of a primitive are assigned exactly; t and p accumulate.
#include <cmath>

namespace TrajGenMath {

// Square root used everywhere in the profile mathematics: 1e-50 in place of
// the root of a radicand that is not positive (no primitive ever fails).
inline double Step1GuardedSqrt(const double& x) { return (x > 0.0) ? std::sqrt(x) : 1e-50; }
// A divisor that is exactly zero is replaced by 1e-50.
inline double Step1GuardedDivisor(const double& x) { return (x == 0.0) ? 1e-50 : x; }

// Generic evaluator of the move notation. Starting from (p, v, a) it applies
// moves in call order and exposes the reached position P(), velocity V(),
// acceleration Acc() and elapsed time T(). Durations are taken as they come:
// a move whose duration comes out negative is integrated backwards, never
// clamped, so the boundary formulas continue smoothly beyond their domain.
//
//   Z()        ramp the acceleration to zero (-J when a > 0, +J when a < 0)
//   APlus()    jerk +J for (A - a)/J          (acceleration ends at +A)
//   AMinus()   jerk -J for (a + A)/J          (acceleration ends at -A)
//   TPlus(w)   APlus, hold +A until v = w - A^2/(2J), Z
//   TMinus(w)  AMinus, hold -A until v = w + A^2/(2J), Z
//   RPlus(w)   +J to the peak sqrt((a^2 + 2J(w - v))/2), then Z
//   RMinus(w)  -J to the peak -sqrt((a^2 + 2J(v - w))/2), then Z
//   LPlus(w)   +J until v = w (acceleration ends at sqrt(a^2 + 2J(w - v)))
//
// Example: Step1Moves(p, v, a, J, A).TPlus(V).RMinus(VT).P() is P[T+(V) R-(VT)].
class Step1Moves {
public:
    Step1Moves(const double& p, const double& v, const double& a, const double& J, const double& A)
        : t_(0.0), p_(p), v_(v), a_(a), J_(J), A_(A) {}

    Step1Moves& Z() {
        if (a_ > 0.0) {
            Segment(-J_, a_ / J_);
        } else if (a_ < 0.0) {
            Segment(J_, -a_ / J_);
        }
        a_ = 0.0;
        return *this;
    }
    Step1Moves& APlus() {
        Segment(J_, (A_ - a_) / J_);
        a_ = A_;
        return *this;
    }
    Step1Moves& AMinus() {
        Segment(-J_, (a_ + A_) / J_);
        a_ = -A_;
        return *this;
    }
    Step1Moves& TPlus(const double& w) {
        APlus();
        Hold((w - A_ * A_ / (2.0 * J_) - v_) / A_);
        return Z();
    }
    Step1Moves& TMinus(const double& w) {
        AMinus();
        Hold((v_ - w - A_ * A_ / (2.0 * J_)) / A_);
        return Z();
    }
    Step1Moves& RPlus(const double& w) {
        const double peak = Step1GuardedSqrt((a_ * a_ + 2.0 * J_ * (w - v_)) / 2.0);
        Segment(J_, (peak - a_) / J_);
        a_ = peak;
        return Z();
    }
    Step1Moves& RMinus(const double& w) {
        const double peak = -Step1GuardedSqrt((a_ * a_ + 2.0 * J_ * (v_ - w)) / 2.0);
        Segment(-J_, (a_ - peak) / J_);
        a_ = peak;
        return Z();
    }
    Step1Moves& LPlus(const double& w) {
        const double end = Step1GuardedSqrt(a_ * a_ + 2.0 * J_ * (w - v_));
        Segment(J_, (end - a_) / J_);
        a_ = end;
        return *this;
    }
    // Constant jerk j for duration d (backwards when d is negative).
    Step1Moves& Segment(const double& j, const double& d) {
        t_ += d;
        p_ += v_ * d + a_ * d * d / 2.0 + j * d * d * d / 6.0;
        v_ += a_ * d + j * d * d / 2.0;
        a_ += j * d;
        return *this;
    }

    // Segment(0.0, d). With a jerk of +0 the terms are signed zeros (NaN for
    // a duration that is not finite) whose signs multiply like any signs:
    // 0 d^3/6 equals 0 d and 0 d^2/2 equals (0 d) d, bit for bit.
    Step1Moves& Hold(const double& d) {
        const double zd = 0.0 * d;
        t_ += d;
        p_ += v_ * d + a_ * d * d / 2.0 + zd;
        v_ += a_ * d + zd * d;
        a_ += zd;
        return *this;
    }

    double P() const { return p_; }
    double V() const { return v_; }
    double Acc() const { return a_; }
    double T() const { return t_; }

private:
    double t_, p_, v_, a_;
    double J_, A_;
};

// Primitives (state by pointer, limits after it). Green advances t as well.
void _______AToPlusAMaxGreen(double* t, double* p, double* v, double* a, const double& A, const double& J);
void _______ADownToZeroGreen(double* t, double* p, double* v, double* a, const double& J);
void _______ADownToZeroPurple(double* p, double* v, double* a, const double& J);
void _________AUpToZeroGreen(double* t, double* p, double* v, double* a, const double& J);
void _________AUpToZeroPurple(double* p, double* v, double* a, const double& J);
// T+(V), ends at v = V, a = 0.
void ___PosTrapPlusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                             const double& J);
// R+(V), ends at v = V, a = 0.
void ____PosTriPlusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& J);
// T+(-V), ends at v = -V, a = 0.
void __PosTrapMinusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                             const double& J);
// R+(-V), ends at v = -V, a = 0.
void ___PosTriMinusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& J);
// From a = 0: T-(-V), ends at v = -V, a = 0.
void __NegTrapMinusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                             const double& J);
// From a = 0: R-(-V), ends at v = -V, a = 0.
void ___NegTriMinusVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& J);
// L+(-V): ends at v = -V, a = sqrt(a^2 - 2J(V + v)).
void ____________PosLinGreen(double* t, double* p, double* v, double* a, const double& V, const double& J);
// +J to A, hold A until v = -V; ends at v = -V, a = A.
void _________PosLinHldGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                             const double& J);
// +J to sqrt((2J(V - v) + a^2)/2), -J down to 2 sqrt(JV); ends at v = -V,
// a = 2 sqrt(JV) (ramping that acceleration to zero ends exactly at +V).
void PosLinNegLinNegVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& J);
// +J to A, hold A until v = V - A^2/(2J), -J down to 2 sqrt(JV); ends at
// v = -V, a = 2 sqrt(JV).
void PosLinHldNegLinNegVMaxGreen(double* t, double* p, double* v, double* a, const double& V, const double& A,
                                 const double& J);

// Mirror a problem: negate p, v, a, PT and VT (t untouched).
void NegateGreen(double* p, double* v, double* a, double* PT, double* VT);
void NegatePurple(double* p, double* v, double* a, double* PT, double* VT);

// How the limit recovery left the state: already inside the limits, or
// brought from beyond -V to -V by a trapezoidal or a triangular pulse (a = 0
// after it) or by the PosLin shapes (a > 0 after them). The interval trees
// run the recovery first and go on at a node that depends on this.
enum class Step1Recovery { Inside, TrapezoidToMinusV, TriangleToMinusV, PosLinToMinusV };

// Limit recovery: brings the state inside the acceleration and velocity
// limits (advancing t) and mirrors the problem so that afterwards
// 0 <= a <= A, v >= -V and ramping a to zero ends at or below +V.
// velLimitRecovery 0 leaves a state that was beyond -V at v = -V with a
// positive acceleration; any other value at v = -V with a = 0.
// The tree's walk for a state beyond a limit (or NaN).
Step1Recovery Step1RecoveryBeyondLimits(double* t, double* p, double* v, double* a, const double& J, const double& A,
                                        const double& V, const int& velLimitRecovery, double* PT, double* VT);

// Inline: a state within the limits (after the mirroring to a >= 0), the
// common case, takes the tree's first four nodes without a call: no segment,
// only the mirroring.
inline Step1Recovery TrajGenStep1VariantBDecisionTree(double* t, double* p, double* v, double* a, const double& J,
                                                      const double& A, const double& V, const int& velLimitRecovery,
                                                      double* PT, double* VT) {
    const bool negative = !(*a >= 0.0);
    const double am = negative ? -*a : *a, vm = negative ? -*v : *v;
    if (am <= A && vm + am * am / (2.0 * J) <= V && vm >= -V) {
        if (negative) {
            *p = -*p;
            *v = vm;
            *a = am;
            *PT = -*PT;
            *VT = -*VT;
        }
        return Step1Recovery::Inside;
    }
    return Step1RecoveryBeyondLimits(t, p, v, a, J, A, V, velLimitRecovery, PT, VT);
}

}  // namespace TrajGenMath
