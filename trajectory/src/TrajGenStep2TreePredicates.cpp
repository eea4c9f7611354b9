// Closed-form kinematic predicates of the Step 2 trees. Every predicate is one
// comparison; durations are used exactly as their formulas give them.
#include <cmath>

#include "TrajGenStep2Tree.h"

namespace TrajGenMath {

namespace {

// Lets sqrt(2x) and sqrt(x/2) be written as kSqrt2*Sq(x) and Sq(x)/kSqrt2, so Sq's guard against a
// non-positive radicand still applies.
constexpr double kSqrt2 = 1.4142135623730951;

// Square root that never fails: a non-positive radicand gives the tiny 1e-50.
inline double Sq(const double x) { return (x > 0.0) ? std::sqrt(x) : 1e-50; }

// An exactly zero divisor is replaced by the library's tiny constant.
inline double NonZero(const double x, const double replacement) {
    // The caller chooses the sign of the replacement: Decision_2___025 passes -1e-50 and the
    // others pass 1e-50, so the quotient's sign is fixed in advance.
    return (x == 0.0) ? replacement : x;
}

// Applies phases of constant jerk to a private copy of the state.
struct PhaseChain {
    // The state after the phases applied so far. Each call mutates it and returns the chain, so
    // reading .p at the end gives the position reached.
    double p, v, a;
    PhaseChain(const double p0, const double v0, const double a0) : p(p0), v(v0), a(a0) {}
    // A negative d is not rejected; the formulas then run the state backward in time.
    PhaseChain& operator()(const double j, const double d) {
        // p must be updated first, from the old v and a, then v from the old a, then a. Example: j
        // = 1, d = 2 from p = v = a = 0 gives p = 8/6, about 1.333, v = 2 and a = 2.
        p = p + v * d + a * d * d / 2.0 + j * d * d * d / 6.0;
        v = v + a * d + j * d * d / 2.0;
        a = a + j * d;
        return *this;
    }
    // A phase without jerk: the jerk's terms are zeros, which change no sum
    // but the sign of a zero (invisible to the comparisons).
    PhaseChain& Hold(const double d) {
        // The same order applies: p is updated from the old v before v changes.
        p = p + v * d + a * d * d / 2.0;
        v = v + a * d;
        return *this;
    }
};

// Velocity once the acceleration is ramped from a up to A.
inline double VelA(const double a, const double A, const double v, const double J) {
    // Example: a = 0, A = 2, J = 1, v = 0 gives 2.
    return v + (A * A - a * a) / (2.0 * J);
}

// Velocity once the acceleration is ramped from a down to zero.
inline double Vel0(const double a, const double v, const double J) {
    // Example: a = 2, v = 1, J = 1 gives 3. A negative a gives the same rise because a enters
    // squared.
    return v + a * a / (2.0 * J);
}

// Shared by Decision_2___016/030 and Decision_2___031.
inline double X016(const double a, const double A, const double v, const double vT,
                   const double J, const double tau) {
    // This is the radicand under Sq in P016 and Decision_2___031; a negative value there yields
    // the tiny root.
    return J * J * (4.0 * A * A + a * a - 2.0 * a * A) - 2.0 * J * J * J * (A * tau + v - vT);
}

// Peaks of the hold-free ramp shapes of Decision_2___018/056.
inline double X018(const double a, const double v, const double vT, const double J,
                   const double tau) {
    return (a * a + 2.0 * J * (v - vT)) / NonZero(2.0 * (a - J * tau), 1e-50);
}

// Peak of Decision_2___019 and Decision_2___026 (D replaced when exactly zero).
inline double Y019(const double a, const double A, const double v, const double vT,
                   const double J, const double tau) {
    // A divisor of exactly zero is replaced by 1e-50.
    return (a * a - 2.0 * A * A + 2.0 * J * (vT - v)) /
           NonZero(2.0 * (a - 2.0 * A + J * tau), 1e-50);
}

// Decision_2___080/081/089.
inline double Z080(const double A, const double v, const double vT, const double J,
                   const double tau) {
    // Equals sqrt(2X) - A, where X is the argument of Sq. When X is not positive the result is
    // about -A.
    return kSqrt2 * Sq(A * A - A * J * tau / 2.0 + J * (v - vT) / 2.0) - A;
}

// Decision_2___083/084.
inline double X083(const double A, const double v, const double vT, const double J,
                   const double tau) {
    return (J * (v - vT) - A * A) / NonZero(2.0 * A - J * tau, 1e-50);
}

// Two-triangle test: does the target need a hold shape rather than two
// acceleration triangles around a cruise? Q(m, n) is the closed form of the
// position reached by two triangles without cruise, the one with peak n first
// and then the one with peak m. With the total duration fixed, the two
// solutions z1 < z2 bound the positions that triangles plus a cruise can reach:
// the cruise shape serves targets beyond the bound with the larger peak first,
// and below the bound with the smaller peak first while that peak can be
// reached from a (z1 >= a). Between the two bounds a hold shape is needed.
bool TwoTriangles(const double a, const double v, const double vT, const double p,
                  const double pT, const double J, const double t, const double T) {
    // tau is the time left before the synchronization time.
    const double tau = T - t;
    // Equals half of sqrt(a^2 + 2J(vT - v)), formed from two guarded roots, so a negative radicand
    // gives a tiny y instead of NaN.
    const double y = 0.5 * Sq(a * a / J + 2.0 * (vT - v)) * Sq(J);
    // When the remaining time exceeds (4y - a)/J, the test is false without evaluating any
    // position.
    if (T > t + (4.0 * y - a) / J) return false;
    // z1 and z2 = (a + J*tau)/4 minus and plus sqrt(R)/4 are the roots of the quadratic whose
    // discriminant is R. A non-positive R makes them nearly coincide.
    const double R = 3.0 * a * a - 2.0 * a * J * tau + 8.0 * J * (vT - v) - J * J * tau * tau;
    const double c = (a + J * tau) / 4.0;
    const double r = (R > 0.0) ? std::sqrt(R) / 4.0 : 2.5e-51;
    const double z1 = c - r, z2 = c + r;
    // m1 and m2 are those roots raised to at least a.
    const double m1 = (a > z1) ? a : z1;
    const double m2 = (a > z2) ? a : z2;
    // The term 2*m*n*n is asymmetric, so the order of the two peaks in a call changes the result.
    const auto Q = [&](const double m, const double n) {
        return p + (a * a * a / 3.0 - a * a * (m + n) - a * J * v + m * m * m + n * n * n +
                    2.0 * m * n * n + 2.0 * J * v * (m + n)) /
                       (J * J);
    };
    // The larger peak m2 comes first; the second triangle starts at zero
    // acceleration, so its peak z1 is not raised to a.
    if (!(pT < Q(z1, m2))) return false;
    // Reaching this point means pT < Q(z1, m2). The result is true if z1 is below a, or if pT also
    // lies above Q(m2, m1).
    return (a > z1) || (pT > Q(m2, m1));
}

}  // namespace

// ---- limit recovery -------------------------------------------------------

bool Decision_2___001(const double& a) { return a >= 0.0; }

bool Decision_2___002(const double& a, const double& A) { return A >= a; }

// True when ramping a down to zero keeps the velocity at or below V.
bool Decision_2___003(const double& a, const double& v, const double& V, const double& J) {
    return V >= Vel0(a, v, J);
}

bool Decision_2___004(const double& v, const double& V) { return v >= -V; }

// True when the velocity after ramping to A stays above -V.
bool Decision_2___005(const double& a, const double& A, const double& v, const double& V,
                      const double& J) {
    return VelA(a, A, v, J) > -V;
}

// True when ramping to A and then back to zero ends at or below V.
bool Decision_2___005B(const double& a, const double& A, const double& v, const double& V,
                       const double& J) {
    return V >= VelA(a, A, v, J) + A * A / (2.0 * J);
}

// When the radicand a^2 - 2J(v + V) is positive, s*s restores it. Otherwise s*s is about 1e-100,
// and the test reduces to V >= -V.
bool Decision_2___006(const double& a, const double& v, const double& V, const double& J) {
    const double s = Sq(a * a - 2.0 * J * (v + V));
    return V >= s * s / (2.0 * J) - V;
}

// The acceleration and velocity arguments are unnamed; only A, J and V decide.
bool Decision_2___007(const double&, const double& A, const double&, const double& V,
                      const double& J) {
    return A * A / (2.0 * J) - V > V;
}

bool Decision_2___008(const double& a, const double& A, const double& v, const double& V,
                      const double& J) {
    return VelA(a, A, v, J) + A * A / (2.0 * J) > V;
}

// ---- velocity tests -------------------------------------------------------

bool Decision_2___009(const double& a, const double& v, const double& vT, const double& V,
                      const double& J) {
    const double v0 = Vel0(a, v, J);
    // Vel0 is computed once and compared with the lower of itself and V.
    return vT >= ((v0 < V) ? v0 : V);
}

bool Decision_2___010(const double& a, const double& A, const double& v, const double& vT,
                      const double& J) {
    // Example: a = 0, A = 1, J = 1, v = 0 gives a threshold of 0.5 + 0.5 = 1.
    return vT >= VelA(a, A, v, J) + A * A / (2.0 * J);
}

bool Decision_2___014(const double& a, const double& A, const double& v, const double& vT,
                      const double& J) {
    return vT >= Vel0(a, v, J) + A * A / J;
}

bool Decision_2___028(const double& a, const double& A, const double& v, const double& vT,
                      const double& J) {
    return vT >= VelA(a, A, v, J) + 3.0 * A * A / (2.0 * J);
}

bool Decision_2___062(const double& a, const double& A, const double& v, const double& vT,
                      const double& J) {
    return vT >= Vel0(a, v, J) - A * A / J;
}

bool Decision_2___071(const double& a, const double& A, const double& v, const double& vT,
                      const double& J) {
    return vT >= VelA(a, A, v, J) - A * A / (2.0 * J);
}

bool Decision_2___078(const double& a, const double& A, const double& v, const double& vT,
                      const double& J) {
    // Unlike its neighbours, this test puts the current-state side on the left, so true means vT
    // is at or below v + aA/J - 2A^2/J.
    return v + a * A / J - 2.0 * A * A / J >= vT;
}

namespace {
inline bool V017(const double a, const double v, const double vT, const double J,
                 const double t, const double T) {
    const double tau = T - t;
    // Velocity after holding a for tau - a/J and then ramping it to zero. Example: a = 2, J = 1,
    // tau = 3, v = 0 gives 2*1 + 2 = 4, so vT = 3 is true.
    return v + a * (tau - a / J) + a * a / (2.0 * J) > vT;
}
inline bool V020(const double a, const double A, const double v, const double vT,
                 const double J, const double t, const double T) {
    const double tau = T - t;
    // tA ramps a up to A and dA ramps A down to zero; a is held for the rest of tau.
    const double tA = (A - a) / J, dA = A / J;
    return v + a * (tau - tA - dA) + (A * A - a * a) / (2.0 * J) + A * A / (2.0 * J) > vT;
}
inline bool V046(const double a, const double v, const double vT, const double J) {
    // Compares a with sqrt(J*(vT - Vel0)). When vT is at or below Vel0 the root is the tiny 1e-50,
    // so any a of at least that passes.
    return a >= Sq(J * (vT - Vel0(a, v, J)));
}
}  // namespace

// Several Decision_2 names share one helper, and the tree calls each from a different node.
bool Decision_2___017(const double& a, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    return V017(a, v, vT, J, t, T);
}
bool Decision_2___055(const double& a, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    return V017(a, v, vT, J, t, T);
}
bool Decision_2___020(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    return V020(a, A, v, vT, J, t, T);
}
bool Decision_2___023(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    return V020(a, A, v, vT, J, t, T);
}
bool Decision_2___046(const double& a, const double& v, const double& vT, const double& J) {
    return V046(a, v, vT, J);
}
bool Decision_2___054(const double& a, const double& v, const double& vT, const double& J) {
    return V046(a, v, vT, J);
}
bool Decision_2___061(const double& a, const double& v, const double& vT, const double& J) {
    return V046(a, v, vT, J);
}

// ---- duration tests -------------------------------------------------------

bool Decision_2___012(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    // h is the time at A for the rest of the velocity change. The test is true when t plus the
    // ramp up, h and three ramps of A/J reaches T. Example: a = 0, A = 1, J = 1, v = 0, vT = 3
    // gives h = 3 and a total of 1 + 3 + 3 = 7.
    const double h = (vT - VelA(a, A, v, J) + A * A / (2.0 * J)) / A;
    return t + (A - a) / J + h + 3.0 * A / J >= T;
}

bool Decision_2___015(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    // h is the time at A after ramping a out and spending A^2/J on the two ramps of a trapezoid.
    const double h = (vT - Vel0(a, v, J) - A * A / J) / A;
    return t + a / J + 2.0 * A / J + h >= T;
}

bool Decision_2___029(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    const double h = (vT - VelA(a, A, v, J) - 3.0 * A * A / (2.0 * J)) / A;
    return t + (A - a) / J + 3.0 * A / J + h >= T;
}

bool Decision_2___074(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    const double h = (VelA(a, A, v, J) - vT - A * A / (2.0 * J)) / A;
    return t + (A - a) / J + 3.0 * A / J + h >= T;
}

namespace {
inline bool D034(const double a, const double A, const double v, const double vT,
                 const double J, const double t, const double T) {
    // s is the peak of a triangle covering the velocity left after ramping to A and back, so the
    // shape lasts tA + A/J + 2s/J.
    const double s = Sq(J * (vT - VelA(a, A, v, J)) - A * A / 2.0);
    return t + (A - a) / J + A / J + 2.0 * s / J >= T;
}
inline bool D041(const double a, const double v, const double vT, const double J,
                 const double t, const double T) {
    const double s = Sq(J * (vT - v) - a * a / 2.0);
    return t + (a + 2.0 * s) / J >= T;
}
inline bool D087(const double A, const double v, const double vT, const double J,
                 const double t, const double T) {
    // The radicand J(v - vT) - A^2 is guarded by Sq, so a small velocity drop leaves only the 2A/J
    // term.
    const double s = Sq(J * (v - vT) - A * A);
    return t + 2.0 * A / J + 2.0 * s / J >= T;
}
}  // namespace

bool Decision_2___034(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    return D034(a, A, v, vT, J, t, T);
}
bool Decision_2___042(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    return D034(a, A, v, vT, J, t, T);
}
bool Decision_2___045(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    return D034(a, A, v, vT, J, t, T);
}

bool Decision_2___035(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    // Example: a = 0, J = 1, vT - v = 5, A = 1 gives s = sqrt((10 - 2)/2) = 2 and a duration of 4
    // + 2 = 6.
    const double s = Sq((a * a + 2.0 * J * (vT - v) - 2.0 * A * A) / 2.0);
    return t + (2.0 * s - a) / J + 2.0 * A / J >= T;
}

bool Decision_2___072(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    const double s = Sq((a * a + 2.0 * J * (vT - v) + 2.0 * A * A) / 2.0);
    return t + (2.0 * s - a) / J + 2.0 * A / J >= T;
}

bool Decision_2___041(const double& a, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    return D041(a, v, vT, J, t, T);
}
bool Decision_2___053(const double& a, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    return D041(a, v, vT, J, t, T);
}

bool Decision_2___051(const double& a, const double& A, const double& v, const double& vT,
                      const double& J, const double& t, const double& T) {
    const double s = Sq(J * (VelA(a, A, v, J) - vT) + A * A / 2.0);
    return t + (A - a) / J + A / J + 2.0 * s / J >= T;
}

bool Decision_2___039(const double& A, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    // The duration is four ramps of A/J plus the hold (vT - v)/A at A. This test and the next two
    // differ only in the sign and offset of the velocity term.
    return t + 4.0 * A / J + (vT - v) / A >= T;
}

bool Decision_2___066(const double& A, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    return t + 4.0 * A / J + (v - vT) / A >= T;
}

bool Decision_2___079(const double& A, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    return t + 4.0 * A / J + (v - vT - 2.0 * A * A / J) / A >= T;
}

bool Decision_2___048(const double& A, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    const double s = Sq(J * (v - vT) + A * A);
    // Same form as the velocity tests above, but with the sign of the velocity step reversed.
    return t + 2.0 * A / J + 2.0 * s / J >= T;
}

bool Decision_2___064(const double& A, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    const double s = Sq(J * (vT - v) + A * A);
    return t + 2.0 * A / J + 2.0 * s / J >= T;
}

bool Decision_2___087(const double& A, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    return D087(A, v, vT, J, t, T);
}
bool Decision_2___088(const double& A, const double& v, const double& vT, const double& J,
                      const double& t, const double& T) {
    return D087(A, v, vT, J, t, T);
}

// ---- position tests -------------------------------------------------------

bool Decision_2___011(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& V,
                      const double& t, const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    // h is the hold at A that makes the ramp back to zero end exactly at vT.
    const double h = (vT - VelA(a, A, v, J) - A * A / (2.0 * J)) / A;
    // Position after the ramp up, hold and ramp down, plus a cruise at vT for whatever time
    // remains.
    const double reached = PhaseChain(p, v, a)(J, tA).Hold(h)(-J, dA).p + vT * (tau - tA - h - dA);
    // For positive vT and non-zero V this equals 1e-9*vT (V = 2, vT = 1 gives 1e-9) and tilts the
    // test toward true. Otherwise it is zero.
    const double eps = (vT > 0.0) ? 1e-9 * V * (1.0 - (V - vT) / V) : 0.0;
    return pT + eps >= reached;
}

bool Decision_2___013(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    const double h = (vT - VelA(a, A, v, J) + A * A / (2.0 * J)) / A;
    // z is the cruise left after the hold and three ramps; a negative z is not clipped.
    const double z = tau - tA - h - 3.0 * dA;
    return pT >= PhaseChain(p, v, a)(J, tA).Hold(h)(-J, dA).Hold(z)(-J, dA)(J, dA).p;
}

namespace {
inline bool P016(const double a, const double A, const double v, const double vT,
                 const double p, const double pT, const double J, const double t,
                 const double T) {
    const double tau = T - t;
    const double s = Sq(X016(a, A, v, vT, J, tau));
    // This is the same kind of position bound as the chains below, but written in closed form; s
    // multiplies a velocity term.
    const double rhs = p + v * tau + A * tau * tau / 2.0 - 3.0 * A * A * tau / (2.0 * J) -
                       a * a * tau / (2.0 * J) + a * A * tau / J -
                       3.0 * a * A * A / (2.0 * J * J) + a * a * A / (J * J) -
                       a * a * a / (6.0 * J * J) + A * (vT - v) / J +
                       s / (kSqrt2 * J * J) *
                           (A * tau + a * A / J - a * a / (2.0 * J) + v - vT);
    return pT >= rhs;
}
inline bool P018(const double a, const double v, const double vT, const double p,
                 const double pT, const double J, const double t, const double T) {
    const double tau = T - t;
    const double x = X018(a, v, vT, J, tau);
    // x can take either sign. The chain ramps a to x, holds for tau - a/J, then ramps x to zero.
    return pT >= PhaseChain(p, v, a)(-J, (a - x) / J).Hold(tau - a / J)(-J, x / J).p;
}
inline bool P022(const double a, const double v, const double vT, const double p,
                 const double pT, const double J, const double t, const double T) {
    const double tau = T - t;
    // y is the peak whose rise, hold and fall take exactly tau; Sq guards the discriminant.
    const double y = a / 2.0 + J * tau / 2.0 -
                     (J / 4.0) * Sq(4.0 * tau * tau + 8.0 * a * tau / J - 4.0 * a * a / (J * J) +
                                    16.0 * (v - vT) / J);
    return pT >= PhaseChain(p, v, a)(J, (y - a) / J).Hold(tau - (2.0 * y - a) / J)(-J, y / J).p;
}
inline bool P024(const double a, const double v, const double vT, const double p,
                 const double pT, const double J, const double t, const double T) {
    const double tau = T - t;
    const double y = a + Sq(a * a - 2.0 * a * J * tau + 2.0 * J * (vT - v)) / kSqrt2;
    const double h = tau - (2.0 * y - a) / J;
    return pT >= PhaseChain(p, v, a).Hold(h)(J, (y - a) / J)(-J, y / J).p;
}
inline bool P038(const double a, const double A, const double v, const double vT,
                 const double p, const double pT, const double J, const double t,
                 const double T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    const double s = Sq(J * (vT - VelA(a, A, v, J)) - A * A / 2.0);
    const double z = tau - tA - dA - 2.0 * s / J;
    return pT >= PhaseChain(p, v, a)(J, tA)(-J, dA).Hold(z)(J, s / J)(-J, s / J).p;
}
inline bool P044(const double a, const double v, const double vT, const double p,
                 const double pT, const double J, const double t, const double T) {
    const double tau = T - t;
    const double s = Sq(J * (vT - v) - a * a / 2.0);
    const double z = tau - a / J - 2.0 * s / J;
    return pT >= PhaseChain(p, v, a)(-J, a / J).Hold(z)(J, s / J)(-J, s / J).p;
}
inline bool P070(const double a, const double v, const double vT, const double p,
                 const double pT, const double J, const double t, const double T) {
    const double tau = T - t;
    const double y = a / 2.0 - J * tau / 2.0 +
                     (J / 4.0) * Sq(4.0 * tau * tau - 8.0 * a * tau / J - 4.0 * a * a / (J * J) +
                                    16.0 * (vT - v) / J);
    // The comparison is reversed: true when the chain reaches at least pT.
    return PhaseChain(p, v, a)(-J, (a - y) / J).Hold(tau - (a - 2.0 * y) / J)(J, -y / J).p >= pT;
}
inline bool P080(const double a, const double A, const double v, const double vT,
                 const double p, const double pT, const double J, const double t,
                 const double T) {
    const double tau = T - t, dA = A / J;
    const double z = Z080(A, v, vT, J, tau);
    const double h = tau - 2.0 * dA + 2.0 * z / J;
    // z from Z080 is about -A or above; -z/J is the length of each ramp of the closing triangle.
    return PhaseChain(p, v, a)(-J, dA).Hold(h)(J, dA)(-J, -z / J)(J, -z / J).p >= pT;
}
}  // namespace

bool Decision_2___016(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    return P016(a, A, v, vT, p, pT, J, t, T);
}
bool Decision_2___030(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    return P016(a, A, v, vT, p, pT, J, t, T);
}

bool Decision_2___018(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P018(a, v, vT, p, pT, J, t, T);
}
bool Decision_2___056(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P018(a, v, vT, p, pT, J, t, T);
}

bool Decision_2___019(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    double x = Y019(a, A, v, vT, J, tau);
    // The peak is clipped to [0, A] here, while Decision_2___026 uses the unclipped Y019.
    if (x > A) x = A;
    if (x < 0.0) x = 0.0;
    return pT >= PhaseChain(p, v, a)(J, tA)(-J, (A - x) / J).Hold(tau - tA - dA)(-J, x / J).p;
}

bool Decision_2___021(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t;
    // Closed form with no PhaseChain. J*tau*(v + vT)/2 is the mean-velocity part of the distance.
    const double rhs =
        p +
        (a * a * a / 12.0 + (J * tau / 4.0 - A / 2.0) * a * a + (A * A / 2.0 + J * (v - vT) / 2.0) * a) /
            (J * J) +
        (J * tau * (v + vT) / 2.0 - A * A * tau / 2.0 + A * (vT - v)) / J;
    return pT >= rhs;
}

bool Decision_2___022(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P022(a, v, vT, p, pT, J, t, T);
}
bool Decision_2___057(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P022(a, v, vT, p, pT, J, t, T);
}

bool Decision_2___024(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P024(a, v, vT, p, pT, J, t, T);
}
bool Decision_2___058(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P024(a, v, vT, p, pT, J, t, T);
}

bool Decision_2___025(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    // The divisor 2(a - A) is replaced by -1e-50 when zero, a negative tiny value unlike the other
    // replacements.
    const double D = NonZero(2.0 * (a - A), -1e-50);
    const double h1 = (2.0 * a * tau + (a * a - 4.0 * a * A + 2.0 * A * A) / J + 2.0 * (v - vT)) / D;
    // h0 takes whatever time the ramps and h1 leave, and is not clipped.
    const double h0 = tau - tA - h1 - dA;
    return pT >= PhaseChain(p, v, a).Hold(h0)(J, tA).Hold(h1)(-J, dA).p;
}

bool Decision_2___026(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    const double y = Y019(a, A, v, vT, J, tau);
    // Uses Y019 unclipped, so the first ramp (y - a)/J can be negative.
    return pT >= PhaseChain(p, v, a)(J, (y - a) / J).Hold(tau - tA - dA)(J, (A - y) / J)(-J, dA).p;
}

bool Decision_2___027(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double h = (vT - Vel0(a, v, J) - A * A / J) / A;
    const double z = tau - a / J - 2.0 * dA - h;
    return pT >= PhaseChain(p, v, a)(-J, a / J).Hold(z)(J, dA).Hold(h)(-J, dA).p;
}

bool Decision_2___031(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    // y is A less sqrt(X016/2)/J; the result is used as the first triangle's peak.
    const double y = A - Sq(X016(a, A, v, vT, J, tau)) / (kSqrt2 * J);
    const double h = tau - (2.0 * y - a + 2.0 * A) / J;
    return pT >= PhaseChain(p, v, a)(J, (y - a) / J)(-J, y / J)(J, dA).Hold(h)(-J, dA).p;
}

bool Decision_2___032(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    const double h = (vT - VelA(a, A, v, J) - 3.0 * A * A / (2.0 * J)) / A;
    const double z = tau - tA - h - 3.0 * dA;
    return pT >= PhaseChain(p, v, a)(J, tA)(-J, dA).Hold(z)(J, dA).Hold(h)(-J, dA).p;
}

bool Decision_2___033(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    const double h = (vT - VelA(a, A, v, J) - 3.0 * A * A / (2.0 * J)) / A;
    const double z = tau - tA - h - 3.0 * dA;
    return pT >= PhaseChain(p, v, a)(J, tA).Hold(h)(-J, dA).Hold(z)(J, dA)(-J, dA).p;
}

bool Decision_2___036(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double s = Sq((a * a + 2.0 * J * (vT - v) - 2.0 * A * A) / 2.0);
    const double z = tau - (2.0 * s - a) / J - 2.0 * dA;
    return pT >= PhaseChain(p, v, a)(J, (s - a) / J)(-J, s / J).Hold(z)(J, dA)(-J, dA).p;
}

bool Decision_2___037(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return TwoTriangles(a, v, vT, p, pT, J, t, T);
}
bool Decision_2___059(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return TwoTriangles(a, v, vT, p, pT, J, t, T);
}
bool Decision_2___069(const double& v, const double& vT, const double& p, const double& pT,
                      const double& J, const double& t, const double& T) {
    // Mirrors Decision_2___037 for the negative direction: velocities and positions are negated
    // and 0 is passed for a.
    return TwoTriangles(0.0, -v, -vT, -p, -pT, J, t, T);
}
bool Decision_2___091(const double& v, const double& vT, const double& p, const double& pT,
                      const double& J, const double& t, const double& T) {
    return TwoTriangles(0.0, -v, -vT, -p, -pT, J, t, T);
}

bool Decision_2___038(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    return P038(a, A, v, vT, p, pT, J, t, T);
}
bool Decision_2___043(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    return P038(a, A, v, vT, p, pT, J, t, T);
}
bool Decision_2___047(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    return P038(a, A, v, vT, p, pT, J, t, T);
}

bool Decision_2___040(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double h = (vT - v) / A;
    const double z = tau - 4.0 * dA - h;
    // A negative z or h is not clipped; true when the reached position is at least pT.
    return PhaseChain(p, v, a)(-J, dA)(J, dA).Hold(z)(J, dA).Hold(h)(-J, dA).p >= pT;
}

bool Decision_2___044(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P044(a, v, vT, p, pT, J, t, T);
}
bool Decision_2___060(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P044(a, v, vT, p, pT, J, t, T);
}

bool Decision_2___049(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double s = Sq(J * (v - vT) + A * A);
    const double z = tau - 2.0 * s / J - 2.0 * dA;
    return PhaseChain(p, v, a)(-J, s / J)(J, s / J).Hold(z)(J, dA)(-J, dA).p >= pT;
}

bool Decision_2___050(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& V, const double& t,
                      const double& T) {
    (void)V;
    const double tau = T - t;
    const double s = Sq((a * a + 2.0 * J * (vT - v)) / 2.0);
    const double reached = PhaseChain(p, v, a)(J, (s - a) / J)(-J, s / J).p + vT * (tau - (2.0 * s - a) / J);
    // The tolerance applies only to positive vT and is added to pT.
    const double eps = (vT > 0.0) ? 1e-9 * vT : 0.0;
    return pT + eps >= reached;
}

bool Decision_2___052(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    const double s = Sq(J * (VelA(a, A, v, J) - vT) + A * A / 2.0);
    const double z = tau - tA - dA - 2.0 * s / J;
    return pT >= PhaseChain(p, v, a)(J, tA)(-J, dA).Hold(z)(-J, s / J)(J, s / J).p;
}

bool Decision_2___063(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& V, const double& t,
                      const double& T) {
    (void)V;
    const double tau = T - t;
    const double s = Sq(J * (v - vT) + a * a / 2.0);
    const double reached =
        PhaseChain(p, v, a)(-J, a / J)(-J, s / J)(J, s / J).p + vT * (tau - a / J - 2.0 * s / J);
    // For negative vT eps is negative, which lowers the right side and tilts the test toward true,
    // mirroring Decision_2___050.
    const double eps = (vT < 0.0) ? 1e-9 * vT : 0.0;
    return reached >= pT + eps;
}

bool Decision_2___065(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double s = Sq(J * (vT - v) + A * A);
    const double z = tau - 2.0 * dA - 2.0 * s / J;
    return PhaseChain(p, v, a)(-J, dA)(J, dA).Hold(z)(J, s / J)(-J, s / J).p >= pT;
}

bool Decision_2___067(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double h = (v - vT) / A;
    const double z = tau - 4.0 * dA - h;
    // Same pieces as Decision_2___040 with the signs of the trapezoid ramps swapped and h placed
    // before the cruise.
    return PhaseChain(p, v, a)(-J, dA).Hold(h)(J, dA).Hold(z)(J, dA)(-J, dA).p >= pT;
}

bool Decision_2___068(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    const double tau = T - t;
    const double s = Sq(J * (v - vT) + a * a / 2.0);
    const double z = tau - a / J - 2.0 * s / J;
    return PhaseChain(p, v, a)(-J, a / J).Hold(z)(-J, s / J)(J, s / J).p >= pT;
}

bool Decision_2___070(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P070(a, v, vT, p, pT, J, t, T);
}
bool Decision_2___082(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& t, const double& T) {
    return P070(a, v, vT, p, pT, J, t, T);
}

bool Decision_2___073(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double s = Sq((a * a + 2.0 * J * (vT - v) + 2.0 * A * A) / 2.0);
    const double z = tau - (2.0 * s - a) / J - 2.0 * dA;
    return pT >= PhaseChain(p, v, a)(J, (s - a) / J)(-J, s / J).Hold(z)(-J, dA)(J, dA).p;
}

bool Decision_2___075(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, tA = (A - a) / J, dA = A / J;
    const double h = (VelA(a, A, v, J) - vT - A * A / (2.0 * J)) / A;
    const double z = tau - tA - 3.0 * dA - h;
    return pT >= PhaseChain(p, v, a)(J, tA)(-J, dA).Hold(z)(-J, dA).Hold(h)(J, dA).p;
}

bool Decision_2___076(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& V,
                      const double& t, const double& T) {
    (void)V;
    const double tau = T - t, dA = A / J;
    // h is the time at -A after ramping a out and spending A^2/J on the two ramps.
    const double h = (Vel0(a, v, J) - vT - A * A / J) / A;
    const double reached = PhaseChain(p, v, a)(-J, a / J)(-J, dA).Hold(h)(J, dA).p +
                           vT * (tau - a / J - 2.0 * dA - h);
    const double eps = (vT < 0.0) ? 1e-9 * vT : 0.0;
    return reached >= pT + eps;
}

bool Decision_2___077(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double h = (Vel0(a, v, J) - vT - A * A / J) / A;
    const double z = tau - a / J - 2.0 * dA - h;
    return PhaseChain(p, v, a)(-J, a / J).Hold(z)(-J, dA).Hold(h)(J, dA).p >= pT;
}

bool Decision_2___080(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    return P080(a, A, v, vT, p, pT, J, t, T);
}
bool Decision_2___089(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    return P080(a, A, v, vT, p, pT, J, t, T);
}

bool Decision_2___081(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double z = Z080(A, v, vT, J, tau);
    const double h = tau - 2.0 * dA + 2.0 * z / J;
    // Uses the same z and h as Decision_2___080, but the triangle comes first and the trapezoid
    // second.
    return PhaseChain(p, v, a)(-J, -z / J)(J, -z / J)(-J, dA).Hold(h)(J, dA).p >= pT;
}

bool Decision_2___083(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double x = X083(A, v, vT, J, tau);
    // The chain goes to -A, ramps up to x, holds for tau - 2dA, then ramps x back to zero.
    return PhaseChain(p, v, a)(-J, dA)(J, (A + x) / J).Hold(tau - 2.0 * dA)(J, -x / J).p >= pT;
}

bool Decision_2___084(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double x = X083(A, v, vT, J, tau);
    return PhaseChain(p, v, a)(-J, -x / J).Hold(tau - 2.0 * dA)(-J, (A + x) / J)(J, dA).p >= pT;
}

bool Decision_2___085(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double h = (v - vT - 2.0 * A * A / J) / A;
    const double z = tau - 4.0 * dA - h;
    // This test and Decision_2___086 differ only in whether the hold h comes after or before the
    // cruise z.
    return PhaseChain(p, v, a)(-J, dA)(J, dA).Hold(z)(-J, dA).Hold(h)(J, dA).p >= pT;
}

bool Decision_2___086(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double h = (v - vT - 2.0 * A * A / J) / A;
    const double z = tau - 4.0 * dA - h;
    return PhaseChain(p, v, a)(-J, dA).Hold(h)(J, dA).Hold(z)(-J, dA)(J, dA).p >= pT;
}

bool Decision_2___090(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double s = Sq(J * (v - vT) - A * A);
    const double z = tau - 2.0 * s / J - 2.0 * dA;
    // This test and Decision_2___092 differ only in whether the triangle of peak s comes before or
    // after the cruise.
    return PhaseChain(p, v, a)(-J, s / J)(J, s / J).Hold(z)(-J, dA)(J, dA).p >= pT;
}

bool Decision_2___092(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& t,
                      const double& T) {
    const double tau = T - t, dA = A / J;
    const double s = Sq(J * (v - vT) - A * A);
    const double z = tau - 2.0 * s / J - 2.0 * dA;
    return PhaseChain(p, v, a)(-J, dA)(J, dA).Hold(z)(-J, s / J)(J, s / J).p >= pT;
}

}  // namespace TrajGenMath
