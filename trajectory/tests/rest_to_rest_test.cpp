// Rest-to-rest motions in closed form against the general path: the decision
// trees on the same DOF, and whole calculations whose state is moved off rest
// by a velocity of 1e-300 (which leaves every decision alone but takes the
// general path).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "AllocCounter.h"
#include "TrajGenRestToRest.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep2Tree.h"
#include "TrajGenStep2Unsync.h"
#include "TrajectoryAPI.h"
#include "step2_tree_chain.h"

using namespace TrajGenMath;

namespace {

const double Off = 1e-300;  // a velocity that is not rest, and changes nothing else

struct Dof {
    double p, PT, J, A, V;
};

// Limits from 1e-2 to 1e3 times a unit, distances from 1e-4 to 10 units:
// every shape from two short triangles to long cruises.
Dof RandomDof(std::mt19937_64& rng) {
    std::uniform_real_distribution<double> U(0.0, 1.0);
    const double unit = std::pow(10.0, 4.0 * U(rng) - 2.0);
    Dof d;
    d.J = unit * std::pow(10.0, 3.0 * U(rng));
    d.A = unit * std::pow(10.0, 2.0 * U(rng) - 0.5);
    d.V = unit * std::pow(10.0, 2.0 * U(rng) - 1.0);
    d.p = unit * 10.0 * (U(rng) - 0.5);
    d.PT = d.p + (U(rng) < 0.5 ? -1.0 : 1.0) * unit * std::pow(10.0, 5.0 * U(rng) - 4.0);
    return d;
}

double Scale(const Dof& d, double T) { return std::fabs(d.p) + std::fabs(d.PT) + d.V * T; }

// Position, velocity and acceleration of a chain at time t.
void At(const MotionPolynomials& m, double t, double* p, double* v, double* a) {
    const unsigned int k = m.FindSegment(t);
    *p = m.Position[k].CalculateValue(t);
    *v = m.Velocity[k].CalculateValue(t);
    *a = m.Acceleration[k].CalculateValue(t);
}

// Two chains agree at 64 instants over [0, T] and beyond; the first keeps
// within the limits and rests at PT from T on.
std::string CompareChains(const MotionPolynomials& fast, const MotionPolynomials& tree, const Dof& d, double T) {
    if (fast.ValidSegments != tree.ValidSegments) {
        return "segment counts " + std::to_string(fast.ValidSegments) + " / " + std::to_string(tree.ValidSegments);
    }
    const double endFast = fast.SegmentEnd[fast.ValidSegments - 2];
    const double endTree = tree.SegmentEnd[tree.ValidSegments - 2];
    if (std::fabs(endFast - endTree) > 1e-9 * T || std::fabs(endFast - T) > 1e-9 * T) {
        return "end " + std::to_string(endFast) + " / " + std::to_string(endTree) + " T " + std::to_string(T);
    }
    const double sp = 1e-8 * Scale(d, T), sv = 1e-8 * (d.V + d.A * T), sa = 1e-8 * (d.A + d.J * T);
    for (int k = 0; k <= 64; ++k) {
        const double t = T * k / 56.0;
        double pf, vf, af, pt, vt, at;
        At(fast, t, &pf, &vf, &af);
        At(tree, t, &pt, &vt, &at);
        if (std::fabs(pf - pt) > sp || std::fabs(vf - vt) > sv || std::fabs(af - at) > sa) {
            return "state at t " + std::to_string(t) + ": p " + std::to_string(pf) + " / " + std::to_string(pt) +
                   " v " + std::to_string(vf) + " / " + std::to_string(vt);
        }
        if (std::fabs(vf) > d.V * (1.0 + 1e-9) || std::fabs(af) > d.A * (1.0 + 1e-9)) {
            return "beyond the limits at t " + std::to_string(t);
        }
        if (t >= T && (std::fabs(pf - d.PT) > sp || std::fabs(vf) > sv || std::fabs(af) > sa)) {
            return "not at rest on the target after T";
        }
    }
    return "";
}

std::string Describe(const Dof& d) {
    char buf[200];
    std::snprintf(buf, sizeof buf, " (p %.17g PT %.17g J %.17g A %.17g V %.17g)", d.p, d.PT, d.J, d.A, d.V);
    return buf;
}

// Minimum time, shape and solved variable as tree 1A finds them; the DOF's
// own profile written from either matches the other and ends at the
// minimum time.
TEST(RestToRest, MinimumTimeAndOwnProfileAsTheTree) {
    std::mt19937_64 rng(1901);
    int closed = 0, failures = 0;
    for (int n = 0; n < 20000; ++n) {
        const Dof d = RandomDof(rng);
        Step1_Profile fastShape = NoProfile, treeShape = NoProfile;
        double fastTime = 0.0, treeTime = 0.0, fastX = -1.0, treeX = -1.0;
        const double zero = 0.0;
        const int recovery = n % 2;
        ASSERT_FALSE(TrajGenDecisionTree1A(d.p, zero, zero, d.J, d.A, d.V, d.PT, zero, recovery, &treeShape,
                                           &treeTime, &treeX));
        if (!RestToRestMinimumTime(d.p, d.PT, d.J, d.A, d.V, &fastShape, &fastTime, &fastX)) {
            continue;
        }
        ++closed;
        std::string why;
        if (fastShape != treeShape) {
            why = "shape " + std::to_string(fastShape) + " / " + std::to_string(treeShape);
        } else if (std::fabs(fastTime - treeTime) > 1e-9 * treeTime) {
            why = "time " + std::to_string(fastTime) + " / " + std::to_string(treeTime);
        } else {
            MotionPolynomials fast, tree;
            fast.ValidSegments = 0;
            tree.ValidSegments = 0;
            Step2WithoutSynchronization(d.p, zero, zero, d.J, d.A, d.V, d.PT, zero, fastX, fastShape, recovery, &fast);
            // Off rest by 1e-300: the general writer, from the tree's variable.
            Step2WithoutSynchronization(d.p, Off, zero, d.J, d.A, d.V, d.PT, zero, treeX, treeShape, recovery, &tree);
            why = CompareChains(fast, tree, d, treeTime);
        }
        if (!why.empty() && ++failures <= 5) {
            ADD_FAILURE() << why << Describe(d);
        }
    }
    EXPECT_EQ(failures, 0);
    // The closed form serves all but the borders between shapes and the
    // moves of a few milliseconds.
    EXPECT_GT(closed, 15000);
}

// Time-synchronized profiles for times from just above the minimum time to
// many times it: the tree's segments, its end time and its motion, within
// the limits.
TEST(RestToRest, SynchronizedProfileAsTheTree) {
    std::mt19937_64 rng(1902);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    int closed = 0, failures = 0;
    std::size_t allocations = 0;
    for (int n = 0; n < 20000; ++n) {
        const Dof d = RandomDof(rng);
        Step1_Profile shape = NoProfile;
        double tmin = 0.0, x = 0.0;
        const double zero = 0.0;
        ASSERT_FALSE(TrajGenDecisionTree1A(d.p, zero, zero, d.J, d.A, d.V, d.PT, zero, 0, &shape, &tmin, &x));
        const double stretch = (n % 4 == 0) ? 1e-9 : std::pow(10.0, 2.0 * U(rng) - 1.5);
        const double T = tmin * (1.0 + stretch);
        MotionPolynomials fast, tree;
        fast.ValidSegments = 0;
        tree.ValidSegments = 0;
        bool fastFailed = false;
        bool taken = false;
        {
            alloc_counter::Scope noAlloc;
            taken = RestToRestSynchronized(d.p, d.PT, d.J, d.A, T, &fast, &fastFailed);
            allocations += noAlloc.allocations();
        }
        if (!taken) {
            continue;
        }
        ++closed;
        const bool treeFailed = TrajGenDecisionTree2(d.p, zero, zero, d.J, d.A, d.V, d.PT, zero, T, 0, &tree);
        std::string why;
        if (fastFailed || treeFailed) {
            why = std::string("failed ") + (fastFailed ? "closed form " : "") + (treeFailed ? "tree" : "");
        } else {
            why = CompareChains(fast, tree, d, T);
        }
        if (!why.empty() && ++failures <= 5) {
            ADD_FAILURE() << why << " T " << T << " tmin " << tmin << Describe(d);
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(closed, 15000);
    EXPECT_EQ(allocations, 0u);
}

// Whole calculations through the facade, rest to rest, against the same
// calculation moved off rest: every SyncBehave, minimum synchronization
// times, position limits; the result, the phase synchronization, the
// remaining time and the motion cycle by cycle agree (also under an
// override and with the stop at the position limits), and the motion keeps
// every DOF within its limits and ends on the targets.
TEST(RestToRest, WholeCalculationsAsTheGeneralPath) {
    std::mt19937_64 rng(1903);
    std::uniform_real_distribution<double> U(0.0, 1.0);
    const double cycle = 0.001;
    int failures = 0, phaseSynchronized = 0, ended = 0;
    for (int n = 0; n < 400; ++n) {
        const unsigned int dofs = 1 + static_cast<unsigned int>(rng() % 7);
        TrajectoryAPI fastApi(dofs, cycle, 0, 2.0), generalApi(dofs, cycle, 0, 2.0);
        TrajPositionInputParameters fastIn(dofs), generalIn(dofs);
        TrajPositionOutputParameters fastOut(dofs), generalOut(dofs);
        TrajPositionFlags flags;
        flags.SyncBehave = static_cast<std::uint8_t>(n % 4);
        flags.CalcExtrema = (n % 3) == 0;
        flags.LimitsBehave = static_cast<std::uint8_t>((n % 5 == 0) ? 1 : (n % 5 == 1) ? 2 : 0);
        // Now and then the DOFs on one line with proportional limits (phase
        // synchronization from rest), a DOF already on its target, or a
        // minimum synchronization time.
        const bool collinear = (n % 3) == 1;
        const double unit = std::pow(10.0, 2.0 * U(rng) - 1.0);
        for (unsigned int i = 0; i < dofs; ++i) {
            const double w = (i == 0 || !collinear) ? 1.0 : 2.0 * U(rng) - 1.0;
            const double J = unit * (collinear ? 40.0 * std::fabs(w) : 10.0 + 80.0 * U(rng));
            const double A = unit * (collinear ? 6.0 * std::fabs(w) : 1.0 + 8.0 * U(rng));
            const double V = unit * (collinear ? 3.0 * std::fabs(w) : 0.5 + 4.0 * U(rng));
            const double p = unit * (U(rng) - 0.5);
            double PT = collinear ? p + unit * 2.0 * w * (U(rng) - 0.2) : unit * 4.0 * (U(rng) - 0.5);
            if (U(rng) < 0.05) PT = p;
            (*fastIn.Selection)[i] = true;
            (*fastIn.CurrentPos)[i] = p;
            (*fastIn.DestPos)[i] = PT;
            (*fastIn.MaxJerk)[i] = J;
            (*fastIn.MaxAcc)[i] = A;
            (*fastIn.MaxVel)[i] = V;
            (*fastIn.PositionMin)[i] = std::min(p, PT) - unit * (U(rng) < 0.3 ? 0.0 : 1.0);
            (*fastIn.PositionMax)[i] = std::max(p, PT) + unit;
        }
        if (n % 7 == 3) fastIn.MinimumSynchronizationTime = 3.0 * U(rng);
        if (n % 11 == 5) fastIn.OverrideValue = 0.5;
        generalIn = fastIn;
        for (unsigned int i = 0; i < dofs; ++i) (*generalIn.CurrentVel)[i] = Off;

        const int fastResult = fastApi.TrajPosition(fastIn, &fastOut, flags);
        const int generalResult = generalApi.TrajPosition(generalIn, &generalOut, flags);
        std::string why;
        // Without synchronization each DOF has its own time.
        double T = generalOut.RemainingTime;
        for (unsigned int i = 0; i < dofs; ++i) T = std::max(T, (*generalOut.ExecutionTimes)[i]);
        if (fastResult != generalResult || fastOut.PhaseSynchronized != generalOut.PhaseSynchronized) {
            why = "result " + std::to_string(fastResult) + " / " + std::to_string(generalResult) + " phase sync " +
                  std::to_string(fastOut.PhaseSynchronized) + " / " + std::to_string(generalOut.PhaseSynchronized);
        } else {
            for (unsigned int i = 0; i < dofs; ++i) {
                const double e = (*fastOut.ExecutionTimes)[i], g = (*generalOut.ExecutionTimes)[i];
                if (std::fabs(e - g) > 1e-9 * std::max(T, cycle)) {
                    why = "execution time of DOF " + std::to_string(i) + ": " + std::to_string(e) + " / " +
                          std::to_string(g);
                }
            }
        }
        phaseSynchronized += fastOut.PhaseSynchronized ? 1 : 0;
        // Cycle by cycle, each fed its own output.
        // (An override below 1 lengthens the motion as its filter settles.)
        const double stretch = fastIn.OverrideValue < 1.0 ? 2.5 : 1.0;
        const int cycles = static_cast<int>(stretch * std::min(T, 20.0) / cycle) + 3;
        int lastResult = fastResult;
        for (int c = 0; c < cycles && why.empty() && fastResult >= 0; ++c) {
            for (unsigned int i = 0; i < dofs && why.empty(); ++i) {
                const double V = (*fastIn.MaxVel)[i], A = (*fastIn.MaxAcc)[i];
                const double scale = std::fabs((*fastIn.CurrentPos)[i]) + std::fabs((*fastIn.DestPos)[i]) + V * T;
                if (std::fabs((*fastOut.NewPos)[i] - (*generalOut.NewPos)[i]) > 1e-8 * scale ||
                    std::fabs((*fastOut.NewVel)[i] - (*generalOut.NewVel)[i]) > 1e-8 * (V + A * T)) {
                    why = "cycle " + std::to_string(c) + " DOF " + std::to_string(i) + " position " +
                          std::to_string((*fastOut.NewPos)[i]) + " / " + std::to_string((*generalOut.NewPos)[i]);
                } else if (std::fabs((*fastOut.NewVel)[i]) > V * (1.0 + 1e-9) ||
                           std::fabs((*fastOut.NewAcc)[i]) > A * (1.0 + 1e-9)) {
                    why = "cycle " + std::to_string(c) + " DOF " + std::to_string(i) + " beyond its limits";
                }
            }
            TrajPositionInputParameters* ins[2] = {&fastIn, &generalIn};
            TrajPositionOutputParameters* outs[2] = {&fastOut, &generalOut};
            for (int k = 0; k < 2; ++k) {
                *ins[k]->CurrentPos = *outs[k]->NewPos;
                *ins[k]->CurrentVel = *outs[k]->NewVel;
                *ins[k]->CurrentAcc = *outs[k]->NewAcc;
            }
            lastResult = fastApi.TrajPosition(fastIn, &fastOut, flags);
            if (generalApi.TrajPosition(generalIn, &generalOut, flags) != lastResult) {
                why = "cycle " + std::to_string(c) + ": results differ";
            }
        }
        if (why.empty() && lastResult == 1 && T < 20.0) {
            ++ended;
            for (unsigned int i = 0; i < dofs; ++i) {
                if (std::fabs((*fastOut.NewPos)[i] - (*fastIn.DestPos)[i]) > 1e-8 * (1.0 + std::fabs((*fastIn.DestPos)[i])) ||
                    (*fastOut.NewVel)[i] != (*fastOut.NewVel)[i] || std::fabs((*fastOut.NewVel)[i]) > 1e-8 * unit) {
                    why = "DOF " + std::to_string(i) + " not at rest on its target at the end";
                }
            }
        }
        if (!why.empty() && ++failures <= 5) {
            ADD_FAILURE() << "problem " << n << " (" << dofs << " DOFs, SyncBehave " << int(flags.SyncBehave)
                          << "): " << why;
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(phaseSynchronized, 40);
    EXPECT_GT(ended, 200);
}

}  // namespace
