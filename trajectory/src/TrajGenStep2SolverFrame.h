#pragma once
// What the Step 2 profile solvers share: a profile of at most seven
// constant-jerk segments with their position and velocity changes, the
// solution checks and the writing into the DOF's motion polynomials.
// Internal to the library.
#include <cmath>

#include "TrajGenPolynomial.h"

namespace TrajGenMath {
namespace step2 {

// Square root with the library's floor for a radicand that is not positive.
// Inline: the residuals of the triangle shapes take it at every evaluation.
inline double RootOrFloor(const double& radicand) { return radicand > 0.0 ? std::sqrt(radicand) : 1e-50; }

// A divisor that is exactly zero replaced by the given tiny value.
inline double NonZero(const double& divisor, const double& replacement) {
    return divisor == 0.0 ? replacement : divisor;
}

// Acceptance of the solution checks: relative to the size of the checked
// quantity plus an absolute part. An allowance of a percent plus 0.1 (seconds,
// or scaled position and velocity units) would let a profile end visibly off
// its target, or a tenth of a second off the synchronization time, and still
// report success. What the closed forms lose, also on the border between two
// shapes where the root is a double zero found to about 1e-8, stays below
// 1e-6 of the scale.
constexpr double kRelativeTolerance = 1e-5;
constexpr double kAbsoluteTolerance = 1e-6;

struct Segment {
    double jerk;
    double duration;
    double acc;  // nominal acceleration at the segment's start
    double dp;
    double dv;
};

class Profile {
public:
    static constexpr unsigned int MaxSegments = 7;

    // Start state (p, v) at time t0; segments are added in their order.
    Profile(const double& t0, const double& p, const double& v);

    void Add(const double& jerk, const double& duration, const double& acc);

    // Changes of every segment from the running velocity and the nominal
    // start accelerations. The free segment `freeIndex` changes the velocity
    // by `freeDv` (its condition), not by what its duration yields; its
    // position change is taken from its duration.
    void Integrate(unsigned int freeIndex, const double& freeDv);
    // The same for the segments from `first` on, where those before it hold
    // the changes Integrate gave them (and stay as they are).
    void IntegrateFrom(unsigned int first, unsigned int freeIndex, const double& freeDv);

    // Sum of the position changes of all segments except `index`.
    double PositionChangeWithout(unsigned int index) const;
    double DurationWithout(unsigned int index) const;
    // Running velocity at the start of segment `index`.
    double VelocityBefore(unsigned int index) const;

    // Duration, position and velocity checks: sets *failure when the profile
    // misses d, PT - p or VT - v by more than the acceptance, or when a
    // segment's changes differ from what its duration gives by more (the
    // profile would jump where it joins the next one).
    void Check(const double& d, const double& PT, const double& VT, bool* failure) const;
    // Distance travelled: the sum of |dp| over the segments, split where the
    // velocity changes sign inside one.
    double Distance() const;

    // Appends the segments and the final constant-velocity segment.
    void Write(MotionPolynomials* polynomials, const bool& inverted) const;

    unsigned int count;
    // The segment last integrated as the free one (MaxSegments: none).
    unsigned int freeSegment;
    Segment seg[MaxSegments];
    double t0;
    double p;
    double v;
};

// Built once per solve; inline, so that the fixed segment lists of the
// solvers unroll. Segments are read only up to count, so only Add fills them.
inline Profile::Profile(const double& startTime, const double& startPos, const double& startVel)
    : count(0), freeSegment(MaxSegments), t0(startTime), p(startPos), v(startVel) {}

inline void Profile::Add(const double& jerk, const double& duration, const double& acc) {
    if (count >= MaxSegments) return;
    Segment& s = seg[count++];
    s.jerk = jerk;
    s.duration = duration;
    s.acc = acc;
    s.dp = 0.0;
    s.dv = 0.0;
}

inline void Profile::Integrate(unsigned int freeIndex, const double& freeDv) {
    IntegrateFrom(0, freeIndex, freeDv);
}

inline void Profile::IntegrateFrom(unsigned int first, unsigned int freeIndex, const double& freeDv) {
    freeSegment = freeIndex;
    // The running velocity summed in the order Integrate sums it.
    double vr = VelocityBefore(first);
    for (unsigned int k = first; k < count; ++k) {
        Segment& s = seg[k];
        const double t = s.duration;
        s.dp = vr * t + s.acc * t * t / 2.0 + s.jerk * t * t * t / 6.0;
        s.dv = (k == freeIndex) ? freeDv : s.acc * t + s.jerk * t * t / 2.0;
        vr += s.dv;
    }
}

inline double Profile::PositionChangeWithout(unsigned int index) const {
    double sum = 0.0;
    for (unsigned int k = 0; k < count; ++k)
        if (k != index) sum += seg[k].dp;
    return sum;
}

inline double Profile::DurationWithout(unsigned int index) const {
    double sum = 0.0;
    for (unsigned int k = 0; k < count; ++k)
        if (k != index) sum += seg[k].duration;
    return sum;
}

inline double Profile::VelocityBefore(unsigned int index) const {
    double vr = v;
    for (unsigned int k = 0; k < index && k < count; ++k) vr += seg[k].dv;
    return vr;
}

// Inline: the solvers' fixed segment lists unroll the sums.
inline void Profile::Check(const double& d, const double& PT, const double& VT, bool* failure) const {
    double sumT = 0.0, sumP = 0.0, sumV = 0.0, sumAbsV = 0.0;
    // The free segment takes a change from its condition, not from its
    // duration (the others are integrated from theirs): a cruise that the
    // position condition gives a negative duration, clipped to zero, keeps
    // its position change, so the sums meet the target while the profile
    // jumps where the cruise ends. Its steps (each change minus what its
    // duration gives) show that.
    double stepP = 0.0, stepV = 0.0, vr = v;
    for (unsigned int k = 0; k < count; ++k) {
        const Segment& s = seg[k];
        sumT += s.duration;
        sumP += s.dp;
        sumV += s.dv;
        sumAbsV += std::fabs(s.dv);
        if (k == freeSegment) {
            const double t = s.duration;
            stepP = std::fabs(s.dp - (vr * t + s.acc * t * t / 2.0 + s.jerk * t * t * t / 6.0));
            stepV = std::fabs(s.dv - (s.acc * t + s.jerk * t * t / 2.0));
        }
        vr += s.dv;
    }
    if (sumT != 0.0 && std::fabs(d - sumT) > kRelativeTolerance * d + kAbsoluteTolerance) *failure = true;
    // The distance travelled only widens the acceptance beyond its absolute
    // part: a miss within that part passes whatever the distance, and the
    // solvers meet the position by construction, so it is rarely needed.
    const double miss = (sumP != 0.0) ? std::fabs((PT - p) - sumP) : 0.0;
    const double worst = std::fmax(miss, stepP);
    if (worst > kAbsoluteTolerance && worst > std::fabs(kRelativeTolerance * Distance()) + kAbsoluteTolerance)
        *failure = true;
    const double velScale = sumAbsV > std::fabs(VT) ? sumAbsV : std::fabs(VT);
    const double velMiss = (sumV != 0.0) ? std::fabs((VT - v) - sumV) : 0.0;
    if (std::fmax(velMiss, stepV) > kRelativeTolerance * velScale + kAbsoluteTolerance) *failure = true;
}

}  // namespace step2
}  // namespace TrajGenMath
