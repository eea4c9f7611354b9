#pragma once
// One DOF through the position generator for the tests of reachable times:
// the Step 1 trees as the generator runs them, and the plan that one call
// with a minimum synchronization time gives.
#include "PositionRig.h"
#include "ReachableTimes.h"
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"

#include <algorithm>
#include <cmath>

namespace testref {

const double Never = 1e100;

struct Interval {
    int which = 2;  // tree 1B1's answer
    double minTime = 0.0, begin = Never, end = Never;
};

// The trees as the generator's Step 1 runs them for one DOF (without the
// margins): minimum time and inoperative interval.
inline Interval Trees(const Dof& d) {
    using namespace TrajGenMath;
    Interval r;
    Step1_Profile minProfile = NoProfile, intervalProfile = NoProfile;
    double variable = 0.0;
    if (TrajGenDecisionTree1A(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, 0, &minProfile, &r.minTime, &variable)) {
        return r;
    }
    const int which = r.which = TrajGenDecisionTree1B1(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, 0);
    if (which == 0) {
        TrajGenDecisionTree1B2(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, r.minTime, 0, &intervalProfile, &r.begin);
    } else if (which == 1) {
        const int m = minProfile;
        TrajGenDecisionTree1B3(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, m, 0, &intervalProfile, &r.begin, &r.end);
    }
    if (r.begin != Never && r.end == Never) {
        TrajGenDecisionTree1C(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, minProfile, intervalProfile, 0, &r.end);
    }
    if (r.begin == Never || r.end <= std::max(r.begin, r.minTime)) r.begin = r.end = Never;
    return r;
}

struct Plan {
    int result = 0;
    double syncTime = 0.0;
    double endTime = 0.0;       // end of the last finite segment
    double missP = 0, missV = 0;  // state at the synchronization time minus the target
    double jump = 0;              // the largest position step where two segments join
};

// One cycle of the single DOF with MinimumSynchronizationTime = t and
// SyncBehave 1; the plan's state at its synchronization time.
inline Plan PlanFor(const Dof& d, double t) {
    testrig::Rig rig({{d.p, d.v, d.a, d.V, d.A, d.J, d.PT, d.VT}});
    rig.flags.SyncBehave = 1;
    rig.in.MinimumSynchronizationTime = t;
    Plan plan;
    plan.result = rig.Step();
    if (plan.result < 0) return plan;
    plan.syncTime = rig.out.RemainingTime;
    const TrajSegments& s = *rig.out.Segments;
    const int n = s.SegmentCount[0];
    const TrajSegment& last = s.SegmentData[0][n >= 2 ? n - 2 : 0];
    plan.endTime = last.EndTime;
    const long double x = plan.syncTime;
    const long double P = last.Position[0] + x * (last.Position[1] + x * (last.Position[2] + x * last.Position[3]));
    const long double V = last.Velocity[0] + x * (last.Velocity[1] + x * last.Velocity[2]);
    plan.missP = static_cast<double>(P - d.PT);
    plan.missV = static_cast<double>(V - d.VT);
    for (int k = 0; k + 1 < n; ++k) {
        const TrajSegment& g = s.SegmentData[0][k];
        const TrajSegment& h = s.SegmentData[0][k + 1];
        const long double t = g.EndTime;
        const long double end = g.Position[0] + t * (g.Position[1] + t * (g.Position[2] + t * g.Position[3]));
        const long double next = h.Position[0] + t * (h.Position[1] + t * (h.Position[2] + t * h.Position[3]));
        plan.jump = std::max(plan.jump, static_cast<double>(std::fabs(next - end)));
    }
    return plan;
}

// The problem's scale of positions (in its own units).
inline double Scale(const Dof& d, double T) {
    return std::fabs(d.p) + std::fabs(d.PT) + (std::fabs(d.v) + std::fabs(d.VT) + d.V) * T;
}

}  // namespace testref
