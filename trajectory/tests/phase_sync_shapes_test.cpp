// The phase-synchronization decision on nearly collinear motions, per shape of
// the reference DOF's profile. DOFs off the line by more than roundings are
// not taken as scaled copies: each runs the kinematic test with the
// reference's shape (its validity and its time). The answer is checked
// against a plan built here: the reference's own minimum-time motion scaled
// by each DOF's share of the direction, plus the quintic that takes the DOF's
// small remainders at the start and at the target away. Where that plan keeps
// every DOF's own limits, the motion must be phase-synchronized, and the
// library's plan must then stay next to it and meet every target at the
// reference's minimum time; a motion left time-synchronized must have a plan
// that breaks a limit.
#include "PositionRig.h"
#include "TrajGenStep1A.h"
#include "phase_sync_limits_property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testrig::Dof;
using testrig::Rig;

double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

// A motion along one line: the reference's state, target and limits, each
// DOF's share w of the direction and its room (own limits over its share of
// the reference's).
struct Line {
    Dof ref;
    std::vector<double> w, room;
    std::size_t k;  // the DOF with the least room: the slowest, the reference
};

// Short motions (distance of the order of the braking distance, so that the
// triangular and the NegLin shapes appear) and longer ones (cruise at the
// velocity limit).
Line RandomLine(std::mt19937_64& rng, unsigned int n) {
    Line line;
    const double V = Uniform(rng, 0.5, 2.0), A = Uniform(rng, 1.0, 6.0), J = Uniform(rng, 5.0, 60.0);
    // Velocity, acceleration and target velocity each clearly off zero (or
    // a target at rest): each of them spans a direction of its own, which
    // the small offsets below only tilt.
    auto offZero = [&](double lo, double hi) { return (Uniform(rng, 0.0, 1.0) < 0.5 ? -1.0 : 1.0) * Uniform(rng, lo, hi); };
    const double v = offZero(0.05, 0.9) * V;
    const double amax = std::sqrt(2.0 * J * (V - std::fabs(v)));
    const double a = offZero(0.05, 1.0) * std::min(A, amax) * 0.95;
    const double braking = (V * V / A + A * V / J) * std::pow(10.0, Uniform(rng, -2.5, 1.0));
    const double d = (Uniform(rng, 0.0, 1.0) < 0.5 ? -1.0 : 1.0) * braking;
    const double VT = Uniform(rng, 0.0, 1.0) < 0.3 ? 0.0 : offZero(0.05, 0.8) * V;
    line.ref = Dof{0.0, v, a, V, A, J, d, VT};
    line.k = static_cast<std::size_t>(rng() % n);
    for (unsigned int i = 0; i < n; ++i) {
        line.w.push_back((Uniform(rng, 0.0, 1.0) < 0.5 ? -1.0 : 1.0) * Uniform(rng, 0.1, 1.0));
        line.room.push_back(i == line.k ? 1.0 : Uniform(rng, 1.02, 1.5));
    }
    return line;
}

// The DOFs: start p0 + w x (the line's state), limits room |w| x the line's;
// every DOF but the reference off the line by the relative share `off` of
// one of its velocity, acceleration, distance and target velocity.
std::vector<Dof> DofsOf(const Line& line, double off, std::mt19937_64& rng) {
    std::vector<Dof> dofs;
    const Dof& r = line.ref;
    for (std::size_t i = 0; i < line.w.size(); ++i) {
        const double w = line.w[i], room = line.room[i] * std::fabs(w);
        const double p0 = Uniform(rng, -1.0, 1.0);
        Dof d{p0, w * r.v, w * r.a, room * r.V, room * r.A, room * r.J, p0 + w * r.PT, w * r.VT};
        if (i != line.k) {
            const double e = off * (Uniform(rng, 0.0, 1.0) < 0.5 ? -1.0 : 1.0);
            // A target at rest stays at rest.
            switch (rng() % (r.VT == 0.0 ? 3 : 4)) {
                case 0:
                    d.v += e * std::fabs(d.v);
                    break;
                case 1:
                    d.a += e * std::fabs(d.a);
                    break;
                case 2:
                    d.PT += e * std::fabs(w * r.PT);
                    break;
                default:
                    d.VT += e * std::fabs(d.VT);
                    break;
            }
        }
        dofs.push_back(d);
    }
    return dofs;
}

// Position, velocity, acceleration and jerk of the quintic c over [0, T]
// with c(0) = 0, c'(0) = v0, c''(0) = a0, c(T) = pT, c'(T) = vT, c''(T) = 0.
struct Quintic {
    double c[6];
    Quintic(double T, double v0, double a0, double pT, double vT) {
        c[0] = 0.0;
        c[1] = v0;
        c[2] = 0.5 * a0;
        // Remainders of the end conditions after the first three terms.
        const double rp = pT - (v0 * T + 0.5 * a0 * T * T);
        const double rv = vT - (v0 + a0 * T);
        const double ra = -a0;
        const double T2 = T * T, T3 = T2 * T;
        c[3] = (20.0 * rp - 8.0 * rv * T + ra * T2) / (2.0 * T3);
        c[4] = (-30.0 * rp + 14.0 * rv * T - 2.0 * ra * T2) / (2.0 * T3 * T);
        c[5] = (12.0 * rp - 6.0 * rv * T + ra * T2) / (2.0 * T3 * T2);
    }
    void At(double t, double s[4]) const {
        s[0] = c[0] + t * (c[1] + t * (c[2] + t * (c[3] + t * (c[4] + t * c[5]))));
        s[1] = c[1] + t * (2.0 * c[2] + t * (3.0 * c[3] + t * (4.0 * c[4] + t * 5.0 * c[5])));
        s[2] = 2.0 * c[2] + t * (6.0 * c[3] + t * (12.0 * c[4] + t * 20.0 * c[5]));
        s[3] = 6.0 * c[3] + t * (24.0 * c[4] + t * 60.0 * c[5]);
    }
};

// The phase-synchronized plan built here, sampled: for every DOF the share
// of the reference's motion plus its quintic.
struct ScaledPlan {
    double T = 0.0;
    std::vector<double> r;
    std::vector<Quintic> fix;
    std::vector<std::vector<double>> refPos, refVel, refAcc;  // per sample
    std::vector<double> times;
    double refJerk = 0.0;  // the reference's greatest |jerk|
};

void StateAt(Rig& rig, double t, std::size_t i, double s[3]) {
    rig.api.TrajPositionAtAGivenSampleTime(t, &rig.probe);
    s[0] = (*rig.probe.NewPos)[i];
    s[1] = (*rig.probe.NewVel)[i];
    s[2] = (*rig.probe.NewAcc)[i];
}

ScaledPlan BuildScaledPlan(const std::vector<Dof>& dofs, const Line& line, Rig& own) {
    ScaledPlan plan;
    const std::size_t k = line.k;
    const int count = own.out.Segments->SegmentCount[k];
    const TrajSegment* seg = own.out.Segments->SegmentData[k];
    plan.T = seg[count - 2].EndTime;
    for (int s = 0; s < count; ++s) {
        plan.refJerk = std::max(plan.refJerk, std::fabs(6.0 * seg[s].Position[3]));
    }
    const Dof& dk = dofs[k];
    for (const Dof& d : dofs) {
        const double r = (d.PT - d.p) / (dk.PT - dk.p);
        plan.r.push_back(r);
        plan.fix.emplace_back(plan.T, d.v - r * dk.v, d.a - r * dk.a, 0.0, d.VT - r * dk.VT);
    }
    const int samples = 400;
    for (int s = 0; s <= samples; ++s) {
        const double t = plan.T * s / samples;
        double st[3];
        StateAt(own, t, k, st);
        plan.times.push_back(t);
        plan.refPos.push_back({st[0] - dk.p});
        plan.refVel.push_back({st[1]});
        plan.refAcc.push_back({st[2]});
    }
    return plan;
}

// What the plan built here breaks of DOF i's own limits (empty: none).
std::string LimitsBroken(const ScaledPlan& plan, const Dof& d, std::size_t i) {
    double vmax = 0.0, amax = 0.0, cj = 0.0;
    for (std::size_t s = 0; s < plan.times.size(); ++s) {
        double c[4];
        plan.fix[i].At(plan.times[s], c);
        vmax = std::max(vmax, std::fabs(plan.r[i] * plan.refVel[s][0] + c[1]));
        amax = std::max(amax, std::fabs(plan.r[i] * plan.refAcc[s][0] + c[2]));
        cj = std::max(cj, std::fabs(c[3]));
    }
    std::ostringstream out;
    if (vmax > d.V) {
        out << "velocity " << vmax << " > " << d.V << "; ";
    }
    if (amax > d.A) {
        out << "acceleration " << amax << " > " << d.A << "; ";
    }
    if (std::fabs(plan.r[i]) * plan.refJerk + cj > d.J) {
        out << "jerk " << std::fabs(plan.r[i]) * plan.refJerk + cj << " > " << d.J << "; ";
    }
    return out.str();
}

// The library's phase-synchronized plan against the one built here: it ends
// at the reference's minimum time in every DOF's target, stays within every
// DOF's limits and next to the scaled plan (by the size of the remainders the
// quintics take away). Empty when it holds.
std::string CheckPhasePlan(Rig& rig, const std::vector<Dof>& dofs, const ScaledPlan& plan) {
    std::ostringstream bad;
    for (std::size_t i = 0; i < dofs.size(); ++i) {
        const Dof& d = dofs[i];
        const int count = rig.out.Segments->SegmentCount[i];
        const double T = rig.out.Segments->SegmentData[i][count - 2].EndTime;
        const double scale = std::fabs(d.p) + std::fabs(d.PT) + d.V * plan.T;
        if (!(std::fabs(T - plan.T) <= 1e-9 * (1.0 + plan.T))) {
            bad << "DOF " << i << " ends at " << T << " instead of " << plan.T << "; ";
        }
        double st[3];
        StateAt(rig, plan.T, i, st);
        if (!(std::fabs(st[0] - d.PT) <= 1e-10 * scale && std::fabs(st[1] - d.VT) <= 1e-10 * d.V &&
              std::fabs(st[2]) <= 1e-10 * d.A)) {
            bad << "DOF " << i << " misses its target: " << st[0] - d.PT << " " << st[1] - d.VT << " " << st[2]
                << "; ";
        }
        // How far the scaled plan is moved at most (position) by the
        // remainders, with room for a different correction of them.
        double moved = 0.0;
        for (std::size_t s = 0; s < plan.times.size(); ++s) {
            double c[4];
            plan.fix[i].At(plan.times[s], c);
            moved = std::max(moved, std::fabs(c[0]) + std::fabs(c[1]) * plan.T);
        }
        const double allowed = 10.0 * moved + 1e-10 * scale;
        double apart = 0.0, vmax = 0.0, amax = 0.0;
        for (std::size_t s = 0; s < plan.times.size(); ++s) {
            StateAt(rig, plan.times[s], i, st);
            apart = std::max(apart, std::fabs(st[0] - d.p - plan.r[i] * plan.refPos[s][0]));
            vmax = std::max(vmax, std::fabs(st[1]));
            amax = std::max(amax, std::fabs(st[2]));
        }
        if (!(apart <= allowed)) {
            bad << "DOF " << i << " is " << apart << " away from the scaled plan (allowed " << allowed << "); ";
        }
        if (!(vmax <= d.V * (1.0 + 1e-9) && amax <= d.A * (1.0 + 1e-9))) {
            bad << "DOF " << i << " breaks a limit: " << vmax << " " << amax << "; ";
        }
    }
    return bad.str();
}

TEST(PhaseSyncShapes, NearlyCollinearMotionsArePhaseSynchronizedExactlyWhereTheScaledPlanKeepsTheLimits) {
    // Off the line beyond what counts as a copy (roundings) and well within
    // the collinearity tolerance.
    const double offLine[] = {1e-8, 1e-6, 1e-5, 1e-4};
    std::map<int, int> seen;  // reference shape -> phase-synchronized motions
    std::mt19937_64 rng(20261215);
    for (int problem = 0; problem < 1200; ++problem) {
        const unsigned int n = 2 + static_cast<unsigned int>(problem % 3);
        const Line line = RandomLine(rng, n);
        const double off = offLine[problem % 4];
        const std::vector<Dof> dofs = DofsOf(line, off, rng);
        Rig phase(dofs);
        phase.flags.SyncBehave = 0;
        Rig own(dofs);
        own.flags.SyncBehave = 3;
        ASSERT_GE(phase.Step(), 0) << "problem " << problem;
        ASSERT_GE(own.Step(), 0) << "problem " << problem;
        // The reference's own minimum time is the longest (it has the least
        // room); a motion within one cycle is not examined.
        const ScaledPlan plan = BuildScaledPlan(dofs, line, own);
        if (plan.T <= 2.0 * phase.cycle) {
            continue;
        }
        std::string broken;
        for (std::size_t i = 0; i < dofs.size(); ++i) {
            const std::string b = LimitsBroken(plan, dofs[i], i);
            if (!b.empty()) {
                broken += "DOF " + std::to_string(i) + ": " + b;
            }
        }
        const Dof& dk = dofs[line.k];
        TrajGenMath::Step1_Profile shape = TrajGenMath::NoProfile;
        double time = 0.0, variable = 0.0;
        TrajGenMath::TrajGenDecisionTree1A(dk.p, dk.v, dk.a, dk.J, dk.A, dk.V, dk.PT, dk.VT, 0, &shape, &time,
                                           &variable);
        std::ostringstream where;
        where << "problem " << problem << " (off " << off << ", reference " << line.k << " shape "
              << static_cast<int>(shape) << ", T " << plan.T << ")";
        if (!phase.out.PhaseSynchronized) {
            EXPECT_FALSE(broken.empty()) << where.str()
                                         << ": time-synchronized, yet its phase-synchronized plan keeps every limit";
            continue;
        }
        EXPECT_EQ(CheckPhasePlan(phase, dofs, plan), "") << where.str();
        ++seen[static_cast<int>(shape)];
    }
    // Every shape's check has met motions it must let through (the mirrored
    // shapes share their unmirrored shape's check).
    std::map<int, int> perCheck;
    for (const auto& s : seen) {
        perCheck[s.first >= 9 && s.first <= 16 ? s.first - 8 : s.first] += s.second;
    }
    for (int shape : {1, 2, 3, 4, 5, 6, 7, 8, 17, 18}) {
        EXPECT_GT(perCheck[shape], 0) << "no phase-synchronized motion with reference shape " << shape;
    }
}

// Further off the line (up to a few 1e-3 of each vector, within the
// collinearity tolerance) every DOF's time for the reference's shape differs
// from the reference's by about that much, and the test decides by its time
// tolerance (a thousandth of the time). The times are taken here from the
// minimum-time tree on each DOF's own state with its limits along the
// direction (the reference's scaled by the DOF's share of the largest of the
// four vectors: displacement, acceleration, velocity, target velocity),
// wherever that tree picks the reference's shape for every DOF: clearly
// within the tolerance the motion is phase-synchronized (unless its plan
// breaks a DOF's limits), clearly beyond it not.
TEST(PhaseSyncShapes, FurtherOffTheLineTheShapesTimesDecide) {
    const double offLine[] = {3e-4, 1e-3, 3e-3};
    std::map<int, int> within, beyond, refused;  // reference shape -> motions
    std::mt19937_64 rng(1512);
    for (int problem = 0; problem < 6000; ++problem) {
        const unsigned int n = 2 + static_cast<unsigned int>(problem % 3);
        const Line line = RandomLine(rng, n);
        const std::vector<Dof> dofs = DofsOf(line, offLine[problem % 3], rng);
        // The direction: the unit vector of the greatest of the four.
        std::vector<double> vectors[4];
        double norms[4] = {0.0, 0.0, 0.0, 0.0};
        for (const Dof& d : dofs) {
            const double x[4] = {d.PT - d.p, d.a, d.v, d.VT};
            for (int q = 0; q < 4; ++q) {
                vectors[q].push_back(x[q]);
                norms[q] += x[q] * x[q];
            }
        }
        int largest = 0;
        for (int q = 1; q < 4; ++q) {
            if (norms[q] >= norms[largest]) {
                largest = q;
            }
        }
        const std::size_t k = line.k;
        const std::vector<double>& dir = vectors[largest];
        const Dof& dk = dofs[k];
        const double refSign = (dk.PT - dk.p >= 0.0) ? 1.0 : -1.0;
        std::vector<double> times;
        int refShape = -1;
        bool sameShape = true;
        for (std::size_t i = 0; i < dofs.size(); ++i) {
            const Dof& d = dofs[i];
            const double r = std::fabs(dir[i] / dir[k]);
            const double J = i == k ? dk.J : r * dk.J, A = i == k ? dk.A : r * dk.A, V = i == k ? dk.V : r * dk.V;
            // In the reference's sense of motion.
            const double s = ((d.PT - d.p >= 0.0) ? 1.0 : -1.0) * refSign;
            TrajGenMath::Step1_Profile shape = TrajGenMath::NoProfile;
            double time = 0.0, variable = 0.0;
            TrajGenMath::TrajGenDecisionTree1A(s * d.p, s * d.v, s * d.a, J, A, V, s * d.PT, s * d.VT, 0, &shape,
                                               &time, &variable);
            times.push_back(time);
            refShape = (i == 0) ? static_cast<int>(shape) : refShape;
            sameShape = sameShape && static_cast<int>(shape) == refShape;
        }
        if (!sameShape || times[k] <= 2.0 * 0.001) {
            continue;
        }
        double mean = 0.0;
        for (double t : times) mean += t / static_cast<double>(times.size());
        double spread = 0.0;
        for (double t : times) spread = std::max(spread, std::fabs(t - mean));
        const double tolerance = 0.001 * mean + 1e-6;
        Rig phase(dofs);
        phase.flags.SyncBehave = 0;
        ASSERT_GE(phase.Step(), 0) << "problem " << problem;
        std::ostringstream where;
        where << "problem " << problem << " (shape " << refShape << ", times spread " << spread / mean << ")";
        if (spread < (1.0 - 1e-6) * tolerance && !phase.out.PhaseSynchronized) {
            // Refused only where the phase-synchronized plan breaks a DOF's
            // own limits (its correction adds to a copy near them). The plan
            // and the direction limits come from the reference: with the
            // other DOFs' limits relaxed it is taken, and shows it.
            std::vector<Dof> relaxed = dofs;
            for (std::size_t i = 0; i < relaxed.size(); ++i) {
                if (i != k) {
                    relaxed[i].V *= 2.0;
                    relaxed[i].A *= 2.0;
                    relaxed[i].J *= 2.0;
                }
            }
            Rig wider(relaxed);
            wider.flags.SyncBehave = 2;
            ASSERT_GE(wider.Step(), 0) << where.str();
            wider.api.TrajPositionAtAGivenSampleTime(0.0, &wider.probe);
            EXPECT_NE(phaselimits::BeyondAllowance(wider.probe, dofs), "") << where.str();
            ++refused[refShape];
        } else if (spread < (1.0 - 1e-6) * tolerance) {
            ++within[refShape];
        } else if (spread > (1.0 + 1e-6) * tolerance) {
            EXPECT_FALSE(phase.out.PhaseSynchronized) << where.str();
            ++beyond[refShape];
        }
    }
    std::ostringstream seen;
    for (const auto& w : within) seen << w.first << ":" << w.second << " ";
    seen << "| ";
    for (const auto& b : beyond) seen << b.first << ":" << b.second << " ";
    seen << "| refused within: ";
    for (const auto& r : refused) seen << r.first << ":" << r.second << " ";
    RecordProperty("shapes", seen.str());
}

}  // namespace
