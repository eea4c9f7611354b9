/*
 * Builds pieces of a motion that bring velocity or acceleration to a target with constant-jerk
 * segments, each stored through AppendPinkSegment into the DOF's MotionPolynomials. Each builder
 * works out its durations in closed form from the current (t, p, v, a), appends one to three
 * segments, and then sets v or a to the exact target, so roundings of the integration do not carry
 * over into the next piece. The state stays in the working frame, and inverted gives the stored
 * polynomials the opposite sign.
 */
#include "TrajGenStep2Segments.h"

#include <cmath>

namespace TrajGenMath {

namespace {

// Square root that never fails: a non-positive radicand gives the tiny 1e-50.
inline double Sq(const double x) { return (x > 0.0) ? std::sqrt(x) : 1e-50; }

}  // namespace

// Writes one segment of duration d starting at *t, then advances the state. When inverted, the
// stored coefficients are multiplied by -1 so that the polynomials carry the real sign, while (p,
// v, a) stay in the working frame. Each polynomial is expanded around *t.
void AppendPinkSegment(double* t, double* p, double* v, double* a, const double& j,
                       const double& d, MotionPolynomials* polynomials, const bool& inverted) {
    const double s = inverted ? -1.0 : 1.0;
    const unsigned int k = polynomials->ValidSegments;
    // The callers stay within the 14 segments by construction; a full chain is
    // never written past its end.
    if (k < MotionPolynomials::MaxSegments) {
        const double zero = 0.0;
        const double p3 = s * j / 6.0, p2 = s * (*a) / 2.0, p1 = s * (*v), p0 = s * (*p);
        const double v2 = s * j / 2.0, aj = s * j, a0 = s * (*a);
        polynomials->Position[k].SetCoefficients(p3, p2, p1, p0, *t);
        polynomials->Velocity[k].SetCoefficients(zero, v2, a0, p1, *t);
        polynomials->Acceleration[k].SetCoefficients(zero, zero, aj, a0, *t);
        polynomials->SegmentEnd[k] = *t + d;
        polynomials->ValidSegments = k + 1;
    }

    // The start values are copied first because *p, *v and *a are overwritten in turn. The state
    // advances even when no segment was stored.
    const double p0s = *p, v0s = *v, a0s = *a;
    *t = *t + d;
    *p = p0s + v0s * d + a0s * d * d / 2.0 + j * d * d * d / 6.0;
    *v = v0s + a0s * d + j * d * d / 2.0;
    *a = a0s + j * d;
}

// Switches frames: it flips the state and the targets together and toggles inverted, so later
// appends still write the real sign.
void NegatePink(double* p, double* v, double* a, double* pT, double* vT, bool* inverted) {
    *p = -*p;
    *v = -*v;
    *a = -*a;
    *pT = -*pT;
    *vT = -*vT;
    *inverted = !*inverted;
}

void _______ADownToZeroPink(double* t, double* p, double* v, double* a, const double& J,
                            MotionPolynomials* polynomials, const bool& inverted) {
    const double d = *a / J;
    const double j = -J;
    // Jerk -J held for a/J brings a to zero. Afterwards a is set to exactly zero, so the rounding
    // of a - J*d is dropped.
    AppendPinkSegment(t, p, v, a, j, d, polynomials, inverted);
    *a = 0.0;
}

void _______AToPlusAMaxPink(double* t, double* p, double* v, double* a, const double& A,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted) {
    const double d = (*a - A) / J;
    const double j = -J;
    AppendPinkSegment(t, p, v, a, j, d, polynomials, inverted);
    *a = A;
}

void ____________PosLinPink(double* t, double* p, double* v, double* a, const double& V,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted) {
    // With s^2 = a^2 - 2J(v + V), the ramp's velocity change (s^2 - a^2)/(2J) equals -(v + V). For
    // J = 1, a = 0, v = -4, V = 2: s = 2, d = 2, and v ends at -2.
    const double s = Sq(*a * *a - 2.0 * J * (*v + V));
    const double d = (s - *a) / J;
    AppendPinkSegment(t, p, v, a, J, d, polynomials, inverted);
    *v = -V;
    *a = s;
}

void _________PosLinHldPink(double* t, double* p, double* v, double* a, const double& V,
                            const double& A, const double& J, MotionPolynomials* polynomials,
                            const bool& inverted) {
    const double tA = (A - *a) / J;
    const double vA = *v + (A * A - *a * *a) / (2.0 * J);
    // The hold at constant A covers the velocity still missing after the ramp to A, so its
    // duration is that gap divided by A.
    const double h = (-V - vA) / A;
    const double zero = 0.0;
    AppendPinkSegment(t, p, v, a, J, tA, polynomials, inverted);
    AppendPinkSegment(t, p, v, a, zero, h, polynomials, inverted);
    *v = -V;
    *a = A;
}

void PosLinNegLinNegVMaxPink(double* t, double* p, double* v, double* a, const double& V,
                             const double& J, MotionPolynomials* polynomials,
                             const bool& inverted) {
    const double af = 2.0 * std::sqrt(J * V);
    // With 2x^2 = a^2 + 2JV - 2Jv and af^2 = 4JV, the two ramps' changes (x^2 - a^2)/(2J) + (x^2 -
    // af^2)/(2J) add up to -(v + V).
    const double x = Sq((*a * *a + 2.0 * J * V - 2.0 * J * *v) / 2.0);
    const double d1 = (x - *a) / J;
    const double d2 = (x - af) / J;
    const double mJ = -J;
    AppendPinkSegment(t, p, v, a, J, d1, polynomials, inverted);
    AppendPinkSegment(t, p, v, a, mJ, d2, polynomials, inverted);
    *v = -V;
    *a = af;
}

void PosLinHldNegLinNegVMaxPink(double* t, double* p, double* v, double* a, const double& V,
                                const double& A, const double& J,
                                MotionPolynomials* polynomials, const bool& inverted) {
    const double af = 2.0 * std::sqrt(J * V);
    const double tA = (A - *a) / J;
    const double vA = *v + (A * A - *a * *a) / (2.0 * J);
    // The hold also leaves room for the ramp from A down to af, which adds (A^2 - af^2)/(2J).
    const double h = (-V - vA - (A * A - af * af) / (2.0 * J)) / A;
    const double d3 = (A - af) / J;
    const double zero = 0.0, mJ = -J;
    AppendPinkSegment(t, p, v, a, J, tA, polynomials, inverted);
    AppendPinkSegment(t, p, v, a, zero, h, polynomials, inverted);
    AppendPinkSegment(t, p, v, a, mJ, d3, polynomials, inverted);
    *v = -V;
    *a = af;
}

void ___PosTriMinusVMaxPink(double* t, double* p, double* v, double* a, const double& V,
                            const double& J, MotionPolynomials* polynomials, const bool& inverted) {
    // When ramping the acceleration to zero already ends above -V, no triangle
    // arrives at -V (its first ramp would have negative duration): only the
    // ramp to zero is written, as the minimum-time recovery does.
    if (*v + *a * *a / (2.0 * J) > -V) {
        _______ADownToZeroPink(t, p, v, a, J, polynomials, inverted);
        return;
    }
    // Going up to x and back to zero changes the velocity by (2x^2 - a^2)/(2J) = -(V + v). For J =
    // 1, a = 0, v = -3, V = 1: x = sqrt 2, both ramps last sqrt 2, and v ends at -1.
    const double x = Sq(*a * *a - 2.0 * J * (V + *v)) / std::sqrt(2.0);
    const double d1 = (x - *a) / J;
    const double d2 = x / J;
    const double mJ = -J;
    AppendPinkSegment(t, p, v, a, J, d1, polynomials, inverted);
    AppendPinkSegment(t, p, v, a, mJ, d2, polynomials, inverted);
    *v = -V;
    *a = 0.0;
}

void __PosTrapMinusVMaxPink(double* t, double* p, double* v, double* a, const double& V,
                            const double& A, const double& J, MotionPolynomials* polynomials,
                            const bool& inverted) {
    const double tA = (A - *a) / J;
    const double vA = *v + (A * A - *a * *a) / (2.0 * J);
    // The hold leaves out the final ramp from A to zero over A/J, which adds A^2/(2J).
    const double h = (-V - vA - A * A / (2.0 * J)) / A;
    const double dA = A / J;
    const double zero = 0.0, mJ = -J;
    AppendPinkSegment(t, p, v, a, J, tA, polynomials, inverted);
    AppendPinkSegment(t, p, v, a, zero, h, polynomials, inverted);
    AppendPinkSegment(t, p, v, a, mJ, dA, polynomials, inverted);
    *v = -V;
    *a = 0.0;
}

}  // namespace TrajGenMath
