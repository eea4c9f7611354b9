#include "TrajGenStep2SolverFrame.h"

#include <cmath>

#include "TrajGenSegmentWriter.h"

namespace TrajGenMath {
namespace step2 {

namespace {

bool IsNegative(const double& x) { return x < 0.0; }

// Instant inside [0, tau] at which v + a*s + j*s^2/2 passes zero, clipped
// into the segment.
double ZeroVelocityInstant(const double& v, const double& a, const double& j, const double& tau) {
    double s = 0.0;
    if (j == 0.0) {
        s = (a != 0.0) ? -v / a : 0.5 * tau;
    } else {
        const double disc = a * a - 2.0 * j * v;
        if (disc <= 0.0) {
            s = -a / j;
        } else {
            const double r = std::sqrt(disc);
            const double s1 = (-a - r) / j;
            const double s2 = (-a + r) / j;
            const double lo = s1 < s2 ? s1 : s2;
            const double hi = s1 < s2 ? s2 : s1;
            s = (lo >= 0.0) ? lo : hi;
        }
    }
    if (!(s >= 0.0)) s = 0.0;
    if (s > tau) s = tau;
    return s;
}

}  // namespace

double Profile::Distance() const {
    double distance = 0.0;
    double vr = v;
    for (unsigned int k = 0; k < count; ++k) {
        const Segment& s = seg[k];
        const double vEnd = vr + s.dv;
        if (IsNegative(vr) != IsNegative(vEnd)) {
            const double z = ZeroVelocityInstant(vr, s.acc, s.jerk, s.duration);
            const double before = vr * z + s.acc * z * z / 2.0 + s.jerk * z * z * z / 6.0;
            distance += std::fabs(before) + std::fabs(s.dp - before);
        } else {
            distance += std::fabs(s.dp);
        }
        vr = vEnd;
    }
    return distance;
}

namespace {

// The segments in the real sign: Negate flips every coefficient (the stored
// values are those of a multiplication by -1 or 1, without it).
template <bool Negate>
inline double Signed(const double& x) {
    return Negate ? -x : x;
}

template <bool Negate>
void WriteSegments(const Profile& prof, MotionPolynomials* polynomials) {
    const double zero = 0.0;
    double ts = prof.t0, pr = prof.p, vr = prof.v;
    unsigned int n = polynomials->ValidSegments;
    for (unsigned int k = 0; k < prof.count; ++k, ++n) {
        const Segment& g = prof.seg[k];
        const double jerk = Signed<Negate>(g.jerk), acc = Signed<Negate>(g.acc), vel = Signed<Negate>(vr);
        // As SetCoefficients would write them; a segment with a jerk has
        // full degrees without tests of the lower coefficients.
        PutPolynomials(polynomials, n, jerk / 6.0, acc / 2.0, vel, Signed<Negate>(pr), jerk / 2.0, acc, jerk, ts);
        ts += g.duration;
        polynomials->SegmentEnd[n] = ts;
        pr += g.dp;
        vr += g.dv;
    }
    const double pe = Signed<Negate>(pr), ve = Signed<Negate>(vr);
    polynomials->Position[n].SetCoefficients(zero, zero, ve, pe, ts);
    polynomials->Velocity[n].SetCoefficients(zero, zero, zero, ve, ts);
    polynomials->Acceleration[n].SetCoefficients(zero, zero, zero, zero, ts);
    polynomials->SegmentEnd[n] = ts + 1e100;
    polynomials->ValidSegments = n + 1;
}

}  // namespace

void Profile::Write(MotionPolynomials* polynomials, const bool& inverted) const {
    if (inverted)
        WriteSegments<true>(*this, polynomials);
    else
        WriteSegments<false>(*this, polynomials);
}

}  // namespace step2
}  // namespace TrajGenMath
