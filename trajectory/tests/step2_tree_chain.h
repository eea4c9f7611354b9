#pragma once
// Test helpers for Step 2 chains: structural checks of a written chain and an
// independent replay of its jerk sequence with the long-double integrator.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "JerkIntegrator.h"
#include "TrajGenPolynomial.h"

namespace step2test {

using TrajGenMath::MotionPolynomials;

struct Limits {
    double J, A, V;
};

// What a chain does from its first segment to the start of its last one.
struct ChainReport {
    bool ok = true;            // structural checks passed
    std::string why;           // first structural failure
    testref::State end;        // replayed state at the start of the last segment
    double endTime = 0;        // start time of the last segment
    double maxAbsAcc = 0;      // over the finite segments (from the polynomials)
    double maxJointJump = 0;   // largest p/v/a jump at a joint (relative to scale)
};

// Replays the chain's jerk sequence from `start` at time `t0` in long double
// and checks: contiguous segments, jerks of exactly +J, -J or 0, polynomials
// agreeing with the replay at every segment start, a last segment that lasts
// 1e100 s. `scale` sets the tolerance of the comparisons (1e-9 * scale).
inline ChainReport CheckChain(const MotionPolynomials& m, unsigned first, const testref::State& start,
                              double t0, double J, double scale, bool requireClosing = true) {
    ChainReport r;
    auto fail = [&r](const std::string& s) {
        if (r.ok) r.why = s;
        r.ok = false;
    };
    if (m.ValidSegments > 14 || m.ValidSegments <= first) {
        fail("segment count");
        return r;
    }
    testref::State s = start;
    long double t = t0;
    const double tol = 1e-9 * scale;
    const unsigned last = m.ValidSegments - 1;
    for (unsigned k = first; k <= last; ++k) {
        const double d0 = m.Position[k].DeltaT;
        if (m.Velocity[k].DeltaT != d0 || m.Acceleration[k].DeltaT != d0) fail("DeltaT differs");
        if (k > first && d0 != m.SegmentEnd[k - 1]) fail("not contiguous at " + std::to_string(k));
        if (k == first && std::fabs(d0 - t0) > 1e-12) fail("start time");
        const double dur = m.SegmentEnd[k] - d0;
        if (!(dur >= 0)) fail("negative duration at " + std::to_string(k));
        const double jerk = m.Acceleration[k].A1;
        // The polynomial at the segment's start agrees with the replay.
        const double pp = m.Position[k].CalculateValue(d0);
        const double vv = m.Velocity[k].CalculateValue(d0);
        const double aa = m.Acceleration[k].CalculateValue(d0);
        const double jump = std::max({std::fabs(pp - (double)s.p), std::fabs(vv - (double)s.v),
                                      std::fabs(aa - (double)s.a)});
        r.maxJointJump = std::max(r.maxJointJump, jump / scale);
        if (jump > tol) fail("state differs at start of segment " + std::to_string(k));
        // Within a segment the three polynomials are one constant-jerk motion.
        if (std::fabs(m.Position[k].A3 * 6.0 - jerk) > 1e-15 * std::fabs(jerk) || m.Velocity[k].A2 * 2.0 != jerk ||
            m.Position[k].A2 * 2.0 != m.Acceleration[k].A0 || m.Position[k].A1 != m.Velocity[k].A0 ||
            m.Velocity[k].A1 != m.Acceleration[k].A0)
            fail("inconsistent polynomials in segment " + std::to_string(k));
        if (k == last) {
            if (requireClosing) {
                if (jerk != 0.0 || m.Acceleration[k].A0 != 0.0) fail("closing segment not constant velocity");
                if (m.SegmentEnd[k] != d0 + 1e100) fail("closing segment end");
            }
            r.end = s;
            r.endTime = d0;
            break;
        }
        if (jerk != J && jerk != -J && jerk != 0.0) fail("jerk not +-J or 0 in segment " + std::to_string(k));
        r.maxAbsAcc = std::max({r.maxAbsAcc, std::fabs(aa), std::fabs(m.Acceleration[k].CalculateValue(m.SegmentEnd[k]))});
        // Replay from the polynomial's own start state (so that one jump is
        // not carried along), using only the jerk and the duration.
        s = testref::integrate(testref::State{pp, vv, aa}, jerk, dur);
        t += dur;
    }
    return r;
}

}  // namespace step2test
