#pragma once
// Position residuals of the pulse / zero-acceleration / pulse profiles of
// Step 2, per shape, inline for the root search. Internal to the library.
#include <algorithm>
#include <cmath>

#include "TrajGenStep2SolverFrame.h"

namespace TrajGenMath {
namespace step2 {

enum class FirstPulse { Tri, Trap };
enum class SecondPulse { PosTri, NegTri, PosTrap, NegTrap };

// Changes of one constant-jerk segment of duration t that starts with
// velocity v and acceleration a: the operations of Profile::Integrate, in its
// order. The shorter forms leave out a term that is an exact zero (no jerk,
// or a start at zero acceleration); the sums then differ at most in the sign
// of a zero.
inline double Dp(const double& v, const double& a, const double& j, const double& t) {
    return v * t + a * t * t / 2.0 + j * t * t * t / 6.0;
}
inline double DpFromZeroAcc(const double& v, const double& j, const double& t) { return v * t + j * t * t * t / 6.0; }
inline double DpHold(const double& v, const double& a, const double& t) { return v * t + a * t * t / 2.0; }
inline double Dv(const double& a, const double& j, const double& t) { return a * t + j * t * t / 2.0; }
inline double DvFromZeroAcc(const double& j, const double& t) { return j * t * t / 2.0; }

// Residual of one shape without building a profile: the unclipped free
// variable, the second pulse from the velocity condition, the cruise from the
// time condition; position reached minus PT. The operations and their order
// are those of integrating the segment list phase by phase (Profile), so the
// value is the same to the bit, at a fraction of the cost: the root search
// evaluates it several times per solve. Built once per solve: the terms that
// do not depend on the free variable (the trapezoids' ramps) are computed
// here, each as the same operation on the same values as in the sum.
template <FirstPulse First, SecondPulse Second>
class ZeroResidual {
public:
    ZeroResidual(const double& d, const double& a, const double& v, const double& VT, const double& p,
                 const double& PT, const double& J, const double& A)
        : d_(d), a_(a), v_(v), VT_(VT), J_(J), A_(A), mJ_(-J), f0_(p - PT), f0P_(p - PT),
          scale_(std::fabs(p) + std::fabs(PT) +
                 (std::fabs(v) + std::fabs(VT) + A * d + (A * A + a * a) / J) * (d + 4.0 * A / J)) {
        if constexpr (First == FirstPulse::Trap) {
            t0_ = (A - a) / J;
            t2_ = A / J;
            v1_ = v + Dv(a, J, t0_);
            f0_ += Dp(v, a, J, t0_);
            dvDown_ = Dv(A, mJ_, t2_);
            // Dp(v2, A, -J, t2) = (v2 t2 + pA_) + pJ_
            pA_ = A * t2_ * t2_ / 2.0;
            pJ_ = mJ_ * t2_ * t2_ * t2_ / 6.0;
            if constexpr (kSecondTri) holdBase_ = (VT - v) - (2.0 * A * A - a * a) / (2.0 * J);
        }
        if constexpr (!kSecondTri) {
            constexpr bool pos = Second == SecondPulse::PosTrap;
            const double jUp = pos ? J : mJ_;
            const double jDown = pos ? mJ_ : J;
            ah_ = pos ? A : -A;
            AA_J_ = A * A / J;
            t3_ = A / J;
            dvUp_ = DvFromZeroAcc(jUp, t3_);
            // DpFromZeroAcc(vc, jUp, t3) = vc t3 + pUp_; Dp(v5, ah, jDown, t3)
            // = (v5 t3 + pHold_) + pDown_
            pUp_ = jUp * t3_ * t3_ * t3_ / 6.0;
            pHold_ = ah_ * t3_ * t3_ / 2.0;
            pDown_ = jDown * t3_ * t3_ * t3_ / 6.0;
        }
    }

    double operator()(const double& x) const { return Evaluate(x, nullptr); }

    // Two triangles: the value and its slope in the first peak x. With y the
    // second peak's magnitude the second pulse gives 2 vc y / J +- y^3 / J^2,
    // whose first part the cruise's -2 vc y / J cancels; y dy/dx = -+x. What
    // is left: x/J (2 (d - durations) + (x - 3 y) / J).
    void ValueAndSlope(const double& x, double* value, double* slope) const { *value = Evaluate(x, slope); }

    // Two triangles: J^2 times the residual is a term free of x plus
    // (J d + a) x^2 - x^3 +- y^3, with y^2 = c0 - x^2 after a positive second
    // peak and x^2 - c0 after a negative one (c0 = J (VT - v) + a^2 / 2). That
    // variation over J^2 and its slope x (2 (J d + a) - 3 (x + y)) / J^2.
    void Variation(const double& x, double* value, double* slope) const {
        const double c0 = J_ * (VT_ - v_) + a_ * a_ / 2.0;
        const double k = J_ * d_ + a_;
        const double y = RootOrFloor((Second == SecondPulse::PosTri) ? c0 - x * x : x * x - c0);
        const double y3 = (Second == SecondPulse::PosTri) ? y * y * y : -(y * y * y);
        const double JJ = J_ * J_;
        *value = (x * x * (k - x) + y3) / JJ;
        *slope = x * (2.0 * k - 3.0 * (x + y)) / JJ;
    }

    // Two triangles: the residual is Base() + the variation.
    double Base() const {
        return f0P_ + d_ * (v_ - a_ * a_ / (2.0 * J_)) - a_ * a_ * a_ / 6.0 / (J_ * J_);
    }

    // A value of the residual below this may have either sign.
    double Roundings() const { return 1e-9 * scale_ + 1e-14; }

    // Two triangles: whether the residual rises on all of [lo, hi], so that
    // a root there is the only one. Its slope is x/J times
    // 2 J d + 2 a - 3 (x + y) over J; with x^2 +- y^2 fixed by the velocity
    // condition, x + y is largest at the upper end after a negative second
    // peak, and at x = y (or the end nearer to it) after a positive one.
    bool RisesOn(const double& lo, const double& hi) const {
        if (!(lo >= 0.0 && hi >= lo)) return false;
        // y^2 = c0 - x^2 (positive peak) or x^2 - c0 (negative peak).
        const double c0 = J_ * (VT_ - v_) + a_ * a_ / 2.0;
        double most;
        if constexpr (Second == SecondPulse::PosTri) {
            const double top = std::sqrt(std::max(c0, 0.0) / 2.0);
            const double x = std::min(std::max(top, lo), hi);
            most = x + std::sqrt(std::max(c0 - x * x, 0.0));
        } else {
            most = hi + std::sqrt(std::max(hi * hi - c0, 0.0));
        }
        // A margin for the roundings of the residual's own square root.
        return 2.0 * (J_ * d_ + a_) - 3.0 * most > 1e-9 * (J_ * d_ + std::fabs(a_) + most);
    }

    // All shapes but the two triangles: the residual is a polynomial in the
    // free variable, of degree 2 after trapezoids on both sides (1 for two
    // positive ones) and 4 otherwise. g[0..degree] are the coefficients of
    // its expansion around x0, from its coefficients in powers of x: for the
    // quartics c1 = 0, c3 = +-1/J^2, c4 = +-1/(2 A J^2), c0 and c2 below, for
    // the quadratics c2 = 0 or -A, c0 and c1 below. In them
    // k = 2 A (J d + a) - A^2, D = J (VT - v) and W = D + a^2 / 2.
    void TaylorAt(const double& x0, double* g) const {
        static_assert(!(First == FirstPulse::Tri && kSecondTri), "the two triangles are no polynomial");
        const double& J = J_;
        const double& A = A_;
        const double& a = a_;
        const double& d = d_;
        const double k = 2.0 * A * (J * d + a) - A * A;
        const double D = J * (VT_ - v_);
        const double W = D + a * a / 2.0;
        const double JJ = J * J;
        const double a3 = a * a * a / 6.0;
        if constexpr (First == FirstPulse::Trap && !kSecondTri) {
            double c0, c1, c2;
            const double cruise = f0P_ + d * (v_ + (A * A - a * a / 2.0) / J);
            if constexpr (Second == SecondPulse::PosTrap) {
                c0 = cruise + (A * A * (a - A) + W * (W / A - A) / 2.0 - a3) / JJ;
                c1 = (k - A * A - a * a - 2.0 * D) / (2.0 * J);
                c2 = 0.0;
            } else {
                c0 = cruise + (A * A * (a - 2.0 * A) + W * (3.0 * A - W / A) / 2.0 - a3) / JJ;
                c1 = (k - 5.0 * A * A + a * a + 2.0 * D) / (2.0 * J);
                c2 = -A;
            }
            g[0] = c0 + x0 * (c1 + c2 * x0);
            g[1] = c1 + 2.0 * c2 * x0;
            g[2] = c2;
        } else {
            const double AJJ2 = 2.0 * A * JJ;
            double c0, c2, c3, c4;
            if constexpr (First == FirstPulse::Tri) {
                const double start = f0P_ + d * (v_ - a * a / (2.0 * J)) - a3 / JJ;
                c3 = -1.0 / JJ;
                if constexpr (Second == SecondPulse::PosTrap) {
                    c0 = start + W * (A * A + W) / AJJ2;
                    c2 = (k - a * a - 2.0 * D) / AJJ2;
                    c4 = 1.0 / AJJ2;
                } else {
                    c0 = start + W * (A * A - W) / AJJ2;
                    c2 = (k + a * a + 2.0 * D) / AJJ2;
                    c4 = -1.0 / AJJ2;
                }
            } else {
                c0 = f0P_ + d * VT_ + (W * a - a3) / JJ - W * (A * A + W) / AJJ2;
                c3 = 1.0 / JJ;
                c4 = -1.0 / AJJ2;
                c2 = (k - a * a - 2.0 * D) / AJJ2;
                if constexpr (Second == SecondPulse::PosTri) c2 = -c2;
            }
            g[0] = c0 + x0 * x0 * (c2 + x0 * (c3 + c4 * x0));
            g[1] = x0 * (2.0 * c2 + x0 * (3.0 * c3 + 4.0 * c4 * x0));
            g[2] = c2 + x0 * (3.0 * c3 + 6.0 * c4 * x0);
            g[3] = c3 + 4.0 * c4 * x0;
            g[4] = c4;
        }
    }

private:
    static constexpr bool kSecondTri = Second == SecondPulse::PosTri || Second == SecondPulse::NegTri;

    double Evaluate(const double& x, double* slope) const {
        const double& J = J_;
        const double& mJ = mJ_;
        // First pulse up to the cruise: its durations (summed in order), the
        // distance to go after it and the cruise velocity.
        double f = f0_;
        double durations;
        double vc;
        double ap2 = 0.0;
        if constexpr (First == FirstPulse::Tri) {
            const double& a = a_;
            const double t0 = (x - a) / J;
            const double t1 = x / J;
            const double v1 = v_ + Dv(a, J, t0);
            vc = v1 + Dv(x, mJ, t1);
            f += Dp(v_, a, J, t0);
            f += Dp(v1, x, mJ, t1);
            durations = t0 + t1;
        } else {
            double th1;
            if constexpr (kSecondTri) {
                ap2 = x;
                const double sign2 = (Second == SecondPulse::PosTri) ? -1.0 : 1.0;
                th1 = (holdBase_ + sign2 * ap2 * ap2 / J) / A_;
            } else {
                th1 = x;
            }
            const double v2 = v1_ + A_ * th1;
            vc = v2 + dvDown_;
            f += DpHold(v1_, A_, th1);
            f += (v2 * t2_ + pA_) + pJ_;
            durations = (t0_ + th1) + t2_;
        }

        if constexpr (kSecondTri) {
            // Two ramps of equal length to the peak ap2 and back.
            double jUp, jDown, t3;
            if constexpr (Second == SecondPulse::PosTri) {
                if constexpr (First == FirstPulse::Tri) ap2 = RootOrFloor(J * (VT_ - vc));
                jUp = J;
                jDown = mJ;
                t3 = ap2 / J;
            } else {
                if constexpr (First == FirstPulse::Tri) ap2 = -RootOrFloor(J * (vc - VT_));
                jUp = mJ;
                jDown = J;
                t3 = -ap2 / J;
            }
            const double tz = d_ - ((durations + t3) + t3);
            if constexpr (First == FirstPulse::Tri) {
                if (slope != nullptr) *slope = x / J * (2.0 * (d_ - durations) + (x - 3.0 * std::fabs(ap2)) / J);
            }
            f += vc * tz;
            const double v4 = vc + DvFromZeroAcc(jUp, t3);
            f += DpFromZeroAcc(vc, jUp, t3);
            f += Dp(v4, ap2, jDown, t3);
        } else {
            // Ramp to +-A, hold, ramp back to zero.
            const double rest = (Second == SecondPulse::PosTrap) ? VT_ - vc - AA_J_ : vc - VT_ - AA_J_;
            const double t4 = rest / A_;
            const double tz = d_ - (((durations + t3_) + t4) + t3_);
            f += vc * tz;
            const double v4 = vc + dvUp_;
            const double v5 = v4 + ah_ * t4;
            f += vc * t3_ + pUp_;
            f += DpHold(v4, ah_, t4);
            f += (v5 * t3_ + pHold_) + pDown_;
        }
        return f;
    }

    double d_, a_, v_, VT_, J_, A_, mJ_, f0_;
    // p - PT, and a bound of the terms the residual sums (positions and the
    // distances the shape can travel): its roundings stay far below 1e-9 of it.
    double f0P_, scale_;
    // Trapezoid first: its ramps, the velocity and position changes they give.
    double t0_ = 0.0, t2_ = 0.0, v1_ = 0.0, dvDown_ = 0.0, pA_ = 0.0, pJ_ = 0.0, holdBase_ = 0.0;
    // Trapezoid second: its ramps and their changes.
    double ah_ = 0.0, AA_J_ = 0.0, t3_ = 0.0, dvUp_ = 0.0, pUp_ = 0.0, pHold_ = 0.0, pDown_ = 0.0;
};

}  // namespace step2
}  // namespace TrajGenMath
