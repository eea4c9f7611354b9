// Position-based generator, edge cases with inputs built by hand: the
// synchronization time stepping over inoperative intervals that chain, and
// the 1e-6 threshold of the target-overshoot report.
//
// The reference motions are integrated exactly (long double) by the test's
// own jerk integrator; the library's trees are only asked to confirm that
// each constructed case is the one intended.
#include "JerkIntegrator.h"
#include "PositionRig.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajectoryAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

typedef long double Real;
using testref::Phase;
using testref::State;

const double Cycle = 0.001;
const double Widening = 1e-10;  // an interval end is pushed out by this much

using testrig::Dof;
using testrig::Rig;

// Root of f between lo and hi (f changes sign there), to full long double
// precision.
Real Bisect(const std::function<Real(Real)>& f, Real lo, Real hi) {
    const bool lowNegative = f(lo) < 0;
    for (int k = 0; k < 200; ++k) {
        const Real mid = 0.5L * (lo + hi);
        if ((f(mid) < 0) == lowNegative) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return 0.5L * (lo + hi);
}

// ---------------------------------------------------------------------------
// Inoperative intervals of a cruising DOF.
//
// State (0, w, 0), target (d, w) with 0 < d < 2 w sqrt(w/J), acceleration and
// velocity limits out of reach. The target moves on at the DOF's own speed, so
// the DOF arrives earlier by a bump of the velocity (+J, -J, +J, phases
// tau, 2 tau, tau) and later by a dip (-J, +J, -J). The deepest dip that does
// not reverse is the latest arrival moving forward only; the distance
// 2 w sqrt(w/J) needed to touch v = 0 and come back is not available, so the
// next arrivals need a dip below zero: between the two lies the DOF's
// inoperative interval.
// ---------------------------------------------------------------------------

std::vector<Phase> Bump(Real J, Real tau) { return {{J, tau}, {-J, 2 * tau}, {J, tau}}; }
std::vector<Phase> Dip(Real J, Real tau) { return {{-J, tau}, {J, 2 * tau}, {-J, tau}}; }

struct CruiseReference {
    Real minTime;   // fastest arrival (bump)
    Real begin;     // latest arrival without reversing (shallow dip)
    Real end;       // earliest arrival with reversing (deep dip)
    Real tauEnd;    // half-phase of the deep dip
    Real lowestForward, lowestReversing;  // least velocity of the two dips
};

CruiseReference Cruise(const Dof& d) {
    const Real w = d.v, J = d.J, D = d.PT - d.p;
    const State start{static_cast<Real>(d.p), w, 0};
    auto travelled = [&](const std::vector<Phase>& ph) { return testref::integrate(start, ph).p - start.p - D; };
    // Travel of a dip is 4 w tau - 2 J tau^3: greatest at sqrt(2w/3J), back
    // at w tau where v touches zero (tau = sqrt(w/J)).
    const Real peak = std::sqrt(2 * w / (3 * J));
    const Real touch = std::sqrt(w / J);
    CruiseReference r;
    const Real tauMin = Bisect([&](Real t) { return travelled(Bump(J, t)); }, 0, 10 * touch);
    const Real tauBegin = Bisect([&](Real t) { return travelled(Dip(J, t)); }, 0, peak);
    const Real tauEnd = Bisect([&](Real t) { return travelled(Dip(J, t)); }, touch, 10 * touch);
    r.minTime = 4 * tauMin;
    r.begin = 4 * tauBegin;
    r.end = 4 * tauEnd;
    r.tauEnd = tauEnd;
    r.lowestForward = w - J * tauBegin * tauBegin;
    r.lowestReversing = w - J * tauEnd * tauEnd;
    // All three profiles end in the target state exactly.
    for (Real tau : {tauBegin, tauEnd}) {
        const State e = testref::integrate(start, Dip(J, tau));
        EXPECT_NEAR(static_cast<double>(e.p), d.PT, 1e-15);
        EXPECT_NEAR(static_cast<double>(e.v), d.VT, 1e-15);
        EXPECT_NEAR(static_cast<double>(e.a), 0.0, 1e-15);
    }
    // The limits stay out of reach, so the shapes above are the whole story.
    EXPECT_LT(J * tauEnd, d.A);
    EXPECT_LT(w + J * tauMin * tauMin, d.V);
    EXPECT_LT(J * tauEnd * tauEnd - w, d.V);
    return r;
}

// Minimum time and interval as the library's trees see them.
void LibraryInterval(const Dof& d, double* minTime, double* begin, double* end) {
    using namespace TrajGenMath;
    const int flag = 0;
    Step1_Profile profile = NoProfile, intervalProfile = NoProfile;
    double variable = 0.0;
    *begin = 1e100;
    *end = 1e100;
    ASSERT_FALSE(TrajGenDecisionTree1A(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, flag, &profile, minTime, &variable));
    const int which = TrajGenDecisionTree1B1(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, flag);
    if (which == 0) {
        ASSERT_FALSE(TrajGenDecisionTree1B2(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, *minTime, flag,
                                            &intervalProfile, begin));
    } else if (which == 1) {
        ASSERT_FALSE(TrajGenDecisionTree1B3(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, profile, flag,
                                            &intervalProfile, begin, end));
    }
    if (*begin != 1e100 && *end == 1e100) {
        ASSERT_FALSE(TrajGenDecisionTree1C(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT, profile, intervalProfile, flag,
                                           end));
    }
}

// R: rest to rest in 1.75 s (J tau^3 * 2 with tau = 7/16). B and C cruise
// with their moving targets; their intervals chain: B's end lies in C's.
const Dof R = {0.0, 0.0, 0.0, 2.0, 2.0, 1.0, 343.0 / 2048.0, 0.0};
const Dof B = {0.0, 1.0, 0.0, 2.0, 2.0, 1.0, 1.5, 1.0};
const Dof C = {0.0, 1.5, 0.0, 2.0, 2.0, 1.25, 2.5, 1.5};

TEST(PositionEdges, CruiseIntervalsOfTheTreesAgreeWithTheReference) {
    for (const Dof& d : {B, C}) {
        const CruiseReference ref = Cruise(d);
        EXPECT_GT(ref.lowestForward, 0.0L);
        EXPECT_LT(ref.lowestReversing, 0.0L);
        double minTime = 0.0, begin = 0.0, end = 0.0;
        LibraryInterval(d, &minTime, &begin, &end);
        EXPECT_NEAR(minTime, static_cast<double>(ref.minTime), 1e-9) << "w " << d.v;
        EXPECT_NEAR(begin, static_cast<double>(ref.begin), 1e-8) << "w " << d.v;
        EXPECT_NEAR(end, static_cast<double>(ref.end), 1e-8) << "w " << d.v;
    }
}

// The greatest minimum time (or the minimum synchronization time) falls into
// B's interval; the next bound is C's start, still inside B's interval; B's
// end lies inside C's interval; only C's end is a time that every DOF can
// meet. Every DOF arrives there, C on its deepest reversing dip.
TEST(PositionEdges, SynchronizationTimeStepsThroughChainedIntervals) {
    struct Case {
        std::string name;
        std::vector<Dof> dofs;
        double minimumSyncTime;
        unsigned int b, c;  // indices of B and C
    };
    const Case cases[] = {
        {"greatest minimum time in B", {R, B, C}, 0.0, 1, 2},
        {"same, other DOF order", {C, R, B}, 0.0, 2, 0},
        {"minimum synchronization time in B", {B, C}, 1.7, 0, 1},
    };
    const CruiseReference refB = Cruise(B);
    const CruiseReference refC = Cruise(C);
    const Real restToRest = 4 * 0.4375L;

    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // The case is the intended one: the starting time lies in B's
        // interval, before C's; B's end lies in C's interval.
        Real start = 0;
        for (const Dof& d : cs.dofs) {
            start = std::max(start, d.v == 0.0 ? restToRest : Cruise(d).minTime);
        }
        const bool raised = start < cs.minimumSyncTime;
        if (raised) {
            EXPECT_LT(start, refB.begin);  // Step 1 alone would not step
            start = cs.minimumSyncTime;
        }
        ASSERT_GT(start, refB.begin);
        ASSERT_LT(start, refC.begin);
        ASSERT_GT(refB.end, refC.begin);
        ASSERT_LT(refB.end, refC.end);
        const double expected = static_cast<double>(refC.end) + Widening;

        Rig rig(cs.dofs);
        rig.in.MinimumSynchronizationTime = cs.minimumSyncTime;
        ASSERT_EQ(rig.Step(), 0);
        EXPECT_FALSE(rig.out.PhaseSynchronized);
        EXPECT_NEAR(rig.out.RemainingTime, expected, 1e-8);

        // Every DOF arrives in the same cycle, the one that contains the
        // synchronization time, with no jerk beyond its limit on the way.
        const std::vector<Dof>& dofs = cs.dofs;
        const State cStart{0, static_cast<Real>(dofs[cs.c].v), 0};
        double lowestB = 1e9, worstC = 0.0;
        int result = 0;
        int k = 1;
        for (; k < 20000 && result == 0; ++k) {
            for (unsigned int i = 0; i < rig.n; ++i) {
                EXPECT_LE(std::fabs((*rig.out.NewAcc)[i] - (*rig.in.CurrentAcc)[i]), dofs[i].J * Cycle * (1 + 1e-9))
                    << "DOF " << i << " cycle " << k;
                EXPECT_LE(std::fabs((*rig.out.NewVel)[i]), dofs[i].V);
            }
            lowestB = std::min(lowestB, (*rig.out.NewVel)[cs.b]);
            const State ref = testref::stateAt(cStart, Dip(dofs[cs.c].J, refC.tauEnd), k * Cycle);
            worstC = std::max(worstC, std::fabs((*rig.out.NewPos)[cs.c] - static_cast<double>(ref.p)));
            rig.FeedBack();
            result = rig.Step();
        }
        ASSERT_EQ(result, 1);
        EXPECT_GE(k * Cycle, expected - 1e-9);
        EXPECT_LT(k * Cycle, expected + Cycle);
        for (unsigned int i = 0; i < rig.n; ++i) {
            const double past = k * Cycle - expected;
            EXPECT_NEAR((*rig.out.NewPos)[i], dofs[i].PT + dofs[i].VT * past, 1e-9) << "DOF " << i;
            EXPECT_NEAR((*rig.out.NewVel)[i], dofs[i].VT, 1e-9) << "DOF " << i;
            EXPECT_NEAR((*rig.out.NewAcc)[i], 0.0, 1e-9) << "DOF " << i;
        }
        // B arrives after its interval: it has to reverse. C arrives at its
        // interval's end: the only such motion is its deepest dip.
        EXPECT_LT(lowestB, 0.0);
        EXPECT_LT(worstC, 1e-7);
        EXPECT_EQ(raised, cs.minimumSyncTime > 0.0);
    }
}

// The synchronization time is the first time from the greatest minimum time
// (or from the minimum synchronization time) on that lies in no DOF's
// interval, whichever DOFs the generator needs to ask for theirs. Cruising
// DOFs as above with random speeds and distances (each has an interval),
// some at rest: the slowest DOF's own interval counts as soon as another
// interval moves the time past its minimum time.
TEST(PositionEdges, SynchronizationTimeAvoidsEveryInterval) {
    std::mt19937_64 rng(20261215);
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    const double Never = 1e100;
    int moved = 0, slowestCounted = 0;
    for (int k = 0; k < 400; ++k) {
        const unsigned int n = 2 + static_cast<unsigned int>(rng() % 3);
        std::vector<Dof> dofs;
        for (unsigned int i = 0; i < n; ++i) {
            const double J = U(1.0, 4.0), w = U(0.5, 1.5);
            if (rng() % 4 == 0) {
                dofs.push_back({0.0, 0.0, 0.0, 2.0, 4.0, J, U(0.2, 2.0), 0.0});
            } else {
                // 0 < d < 2 w sqrt(w / J): an interval between forward and reversing dips.
                const double d = U(0.1, 1.9) * w * std::sqrt(w / J);
                dofs.push_back({0.0, w, 0.0, 2.0 * w + 1.0, 2.0 * J, J, d, w});
            }
        }
        std::vector<double> minTimes(n), begins(n), ends(n);
        double tMax = 0.0;
        unsigned int slowest = 0;
        for (unsigned int i = 0; i < n; ++i) {
            LibraryInterval(dofs[i], &minTimes[i], &begins[i], &ends[i]);
            if (minTimes[i] > tMax) {
                tMax = minTimes[i];
                slowest = i;
            }
            // Widened and clamped as the generator does; collapsed ones dropped.
            const double minTime = minTimes[i] + Widening;
            if (begins[i] == Never) continue;
            begins[i] = std::max(begins[i] - Widening, minTime);
            ends[i] += Widening;
            if (!(begins[i] < ends[i])) begins[i] = ends[i] = Never;
        }
        auto inside = [&](const double& t) {
            for (unsigned int i = 0; i < n; ++i) {
                if (begins[i] < t && t < ends[i]) return true;
            }
            return false;
        };
        auto pick = [&](const double& from) {
            double t = from;
            for (int guard = 0; guard < 2 * static_cast<int>(n) && inside(t); ++guard) {
                double next = Never;
                for (unsigned int i = 0; i < n; ++i) {
                    if (begins[i] < t && t < ends[i]) next = std::min(next, ends[i]);
                }
                t = next;
            }
            return t;
        };
        const double minimumSyncTime = (rng() % 3 == 0) ? U(0.5, 2.0) * tMax : 0.0;
        double expected = pick(tMax);
        if (expected < minimumSyncTime) expected = pick(minimumSyncTime);
        moved += (expected > tMax + 1e-6) ? 1 : 0;
        slowestCounted += (begins[slowest] < expected - 1e-6 && expected > tMax + 1e-6) ? 1 : 0;

        Rig rig(dofs);
        rig.flags.SyncBehave = TRAJ_ONLY_TIME_SYNCHRONIZATION;
        rig.in.MinimumSynchronizationTime = minimumSyncTime;
        ASSERT_EQ(rig.Step(), 0) << "case " << k;
        EXPECT_NEAR(rig.out.RemainingTime, expected, 1e-9 * (1.0 + expected)) << "case " << k << " tMax " << tMax;
    }
    // The cases step over intervals, also over the slowest DOF's own.
    EXPECT_GT(moved, 20);
    EXPECT_GT(slowestCounted, 3);
}

// ---------------------------------------------------------------------------
// Target overshoot. From (0, w, 0) with the target at rest just short of the
// stopping distance, the fastest motion is -J, +J, -J with acceleration peaks
// alpha and beta (alpha^2 - beta^2 = w J): the velocity crosses zero in the
// middle phase, past the target, and comes back. beta sets the overshoot.
// ---------------------------------------------------------------------------

struct OvershootReference {
    Real target, peak, peakTime, duration;
};

OvershootReference Overshoot(Real w, Real J, Real overshoot) {
    auto build = [&](Real beta, OvershootReference* r) {
        const Real alpha = std::sqrt(w * J + beta * beta);
        const std::vector<Phase> ph = {{-J, alpha / J}, {J, (alpha + beta) / J}, {-J, beta / J}};
        const State start{0, w, 0};
        const State first = testref::integrate(start, -J, alpha / J);
        // Middle phase: v1 - alpha t + J t^2 / 2 = 0, earlier root.
        const Real tz = (alpha - std::sqrt(alpha * alpha - 2 * J * first.v)) / J;
        r->peak = testref::integrate(first, J, tz).p;
        r->peakTime = alpha / J + tz;
        const State e = testref::integrate(start, ph);
        r->target = e.p;
        r->duration = testref::totalTime(ph);
        EXPECT_NEAR(static_cast<double>(e.v), 0.0, 1e-15);
        EXPECT_NEAR(static_cast<double>(e.a), 0.0, 1e-15);
        return r->peak - r->target - overshoot;
    };
    OvershootReference r;
    const Real beta = Bisect([&](Real b) { return build(b, &r); }, 0, w);
    build(beta, &r);
    return r;
}

TEST(PositionEdges, OvershootIsReportedAboveOneMicrometreOnly) {
    struct Case {
        double overshoot;
        double direction;
        bool reported;
    };
    const Case cases[] = {{2e-6, 1.0, true}, {5e-7, 1.0, false}, {2e-6, -1.0, true}, {5e-7, -1.0, false}};
    const double w = 1.0, J = 1.0;
    for (const Case& cs : cases) {
        SCOPED_TRACE("overshoot " + std::to_string(cs.overshoot) + " direction " + std::to_string(cs.direction));
        const OvershootReference ref = Overshoot(w, J, cs.overshoot);
        const double s = cs.direction;
        const double target = s * static_cast<double>(ref.target);
        Rig rig({{0.0, s * w, 0.0, 2.0, 2.0, J, target, 0.0}});
        ASSERT_EQ(rig.Step(), 0);
        // The library takes the reference motion ...
        EXPECT_NEAR(rig.out.RemainingTime, static_cast<double>(ref.duration), 1e-9);
        const double extreme = s > 0 ? (*rig.out.MaxPosExtrema)[0] : (*rig.out.MinPosExtrema)[0];
        const double when = s > 0 ? (*rig.out.MaxExtremaTimesVector)[0] : (*rig.out.MinExtremaTimesVector)[0];
        EXPECT_NEAR(extreme, s * static_cast<double>(ref.peak), 1e-10);
        EXPECT_NEAR(s * (extreme - target), cs.overshoot, 1e-10);
        EXPECT_NEAR(when, static_cast<double>(ref.peakTime), 1e-7);
        // ... and reports the overshoot while the target is still ahead.
        int cycles = 0;
        bool passed = false;
        for (int result = 0; result == 0 && cycles < 5000; ++cycles) {
            const bool ahead = s * ((*rig.in.CurrentPos)[0] - target) < 0.0;
            EXPECT_EQ(rig.out.TargetOvershoot, cs.reported && ahead) << "cycle " << cycles;
            passed = passed || s * ((*rig.out.NewPos)[0] - target) > 0.0;
            rig.FeedBack();
            result = rig.Step();
        }
        EXPECT_TRUE(passed);
        EXPECT_EQ(rig.out.Result, 1);
        EXPECT_FALSE(rig.out.TargetOvershoot);
        EXPECT_NEAR((*rig.out.NewPos)[0], target, 1e-12);
    }
}

}  // namespace
