#pragma once
// A single DOF checked against the reference of reachable times: its minimum
// time is the least reachable time, and every time the reference shows
// reachable is met exactly (no error, no miss, not moved to a later time).
// The states are drawn where Step 1's trees and Step 2 have failed before:
// the acceleration towards the target with the velocity against it and the
// target velocity along the travel, the acceleration at or within 1e-4 of
// its limit, moving targets in general, units from 1e-2 to 1e2.
#include "SingleDofPlan.h"

#include <cmath>
#include <random>
#include <sstream>
#include <string>

namespace testref {

// T is reachable with room: the reference's positions at T lie on both sides
// of the target by more than `share` of the problem's scale.
inline bool ReachableWithRoom(const Dof& d, double T, double share) {
    const Range r = ReachedAt(d, T);
    const long double room = share * Scale(d, T);
    return r.lo <= d.PT - room && d.PT + room <= r.hi;
}

// The least time the reference shows reachable below `upTo` (Never where it
// shows none): a grid of `steps` times, then bisection of the first change.
inline double LeastReachableTime(const Dof& d, double upTo, int steps) {
    double before = 0.0;
    for (int k = 1; k <= steps; ++k) {
        const double T = upTo * k / steps;
        if (!ReachableWithRoom(d, T, 0.0)) {
            before = T;
            continue;
        }
        double lo = before, hi = T;
        for (int it = 0; it < 60 && hi - lo > 1e-13 * hi; ++it) {
            const double m = 0.5 * (lo + hi);
            (ReachableWithRoom(d, m, 0.0) ? hi : lo) = m;
        }
        return hi;
    }
    return Never;
}

struct ReachTally {
    int states = 0, errors = 0, misses = 0, blocked = 0, slowMinimum = 0;
    std::string first;  // the first failure, described
    int Failures() const { return errors + misses + blocked + slowMinimum; }
    void Note(const std::string& what) {
        if (first.empty()) first = what;
    }
};

// The widened distributions: kind 0 the first region above, kind 1 the same
// with the acceleration at its limit, kinds 2 and 3 moving targets (short
// moves against the velocities reached, and moves of 1e-2 to 3 units).
inline Dof DrawWidened(std::mt19937_64& rng, int kind) {
    auto U = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (;;) {
        Dof d;
        const double unit = std::pow(10.0, U(-2.0, 2.0));
        d.A = U(0.5, 10.0) * unit;
        d.J = d.A * U(2.0, 30.0);
        d.V = d.A * U(0.1, 1.0);
        d.p = U(-3.0, 3.0) * unit;
        const double side = (rng() % 2 == 0) ? 1.0 : -1.0;
        // Short moves against the velocities reached: where the gaps are.
        auto Reach = [&] { return (std::fabs(d.v) + std::fabs(d.VT)) * (d.A + std::fabs(d.a)) / d.J; };
        if (kind <= 1) {
            // Acceleration towards the target, velocity against it, target
            // velocity along the travel, in units of A/J (time) and A^2/J
            // (velocity); ramping the acceleration to zero ends near rest.
            // Kind 1 has the acceleration at its limit or within 1e-4 of it.
            const double T1 = d.A / d.J, V1 = d.A * T1;
            d.V = V1 * U(1.0, 8.0);
            d.a = side * U(0.5, 1.0) * d.A;
            if (kind == 1) d.a = side * d.A * ((rng() % 3 == 0) ? 1.0 : 1.0 - std::pow(10.0, U(-12.0, -4.0)));
            d.v = -d.a * std::fabs(d.a) / (2.0 * d.J) + side * U(-0.06, 0.02) * V1;
            d.VT = side * std::min(U(0.2, 2.5) * V1, 0.95 * d.V);
            // The target a little short of where the fastest change of
            // velocity to VT ends.
            const State end = integrate(State{d.p, d.v, d.a}, FastestChange(d.v, d.a, d.VT, d.J, d.A));
            const double reach = static_cast<double>(end.p) - d.p;
            d.PT = d.p + reach * (1.0 - std::copysign(std::pow(10.0, U(-4.0, -1.2)), reach * side));
        } else {
            // Moving targets.
            d.a = U(-0.95, 0.95) * d.A;
            d.v = U(-0.9, 0.9) * d.V;
            d.VT = U(-0.95, 0.95) * d.V;
            d.PT = d.p + ((kind == 2) ? U(-1.0, 1.0) * Reach() : U(-1.0, 1.0) * std::pow(10.0, U(-2.0, 0.5)) * unit);
        }
        // The ramp of the acceleration to zero stays within the velocity limit.
        if (std::fabs(d.v + d.a * std::fabs(d.a) / (2.0 * d.J)) > 0.98 * d.V) continue;
        return d;
    }
}

// Checks one state: the minimum time against the least reachable time, and
// `samples` requested times from the minimum to beyond the waiting motion.
inline void CheckReachableTimes(const Dof& d, int samples, ReachTally* tally) {
    const double U = TrajGenMath::Step1WaitingMotionTime(d.p, d.v, d.a, d.J, d.A, d.V, d.PT, d.VT);
    if (!(U < Never)) return;
    const Plan fastest = PlanFor(d, 0.0);
    ++tally->states;
    auto Say = [&](const char* what, double T, const Plan& plan) {
        std::ostringstream s;
        s.precision(17);
        s << what << ": " << Describe(d) << "\n  requested " << T << " gives result " << plan.result << ", time "
          << plan.syncTime << ", miss " << plan.missP << " / " << plan.missV << ", jump " << plan.jump;
        tally->Note(s.str());
    };
    auto Met = [&](const Plan& plan, double T) {
        const double scale = Scale(d, T);
        return std::fabs(plan.missP) <= 1e-9 * scale && std::fabs(plan.missV) <= 1e-9 * scale / T &&
               plan.jump <= 1e-9 * scale;
    };
    if (fastest.result < 0) {
        ++tally->errors;
        Say("error at the minimum time", 0.0, fastest);
        return;
    }
    if (!Met(fastest, fastest.syncTime)) {
        ++tally->misses;
        Say("minimum-time plan misses", 0.0, fastest);
    }
    // Within a cycle the generator settles on the target.
    if (fastest.syncTime < 0.002) return;
    const double least = LeastReachableTime(d, U * (1.0 + 1e-6), 200);
    if (least < fastest.syncTime * (1.0 - 1e-9) - 1e-9) {
        ++tally->slowMinimum;
        std::ostringstream s;
        s.precision(17);
        s << "least reachable time " << least;
        Say(s.str().c_str(), 0.0, fastest);
    }
    for (int k = 0; k < samples; ++k) {
        const double T = fastest.syncTime + (U * 1.05 - fastest.syncTime) * (k + 0.5) / samples;
        const Plan plan = PlanFor(d, T);
        if (plan.result < 0) {
            if (ReachableWithRoom(d, T, 1e-9)) {
                ++tally->errors;
                Say("error at a reachable time", T, plan);
            }
            continue;
        }
        if (plan.syncTime < T * (1.0 - 1e-12) || !Met(plan, plan.syncTime)) {
            ++tally->misses;
            Say("plan misses", T, plan);
            continue;
        }
        if (plan.syncTime > T * (1.0 + 1e-9) + 1e-9 && ReachableWithRoom(d, T, 1e-9)) {
            ++tally->blocked;
            Say("reachable time blocked", T, plan);
        }
    }
}

inline std::string Summary(const ReachTally& t) {
    std::ostringstream s;
    s << t.states << " states: " << t.errors << " errors, " << t.misses << " misses, " << t.blocked
      << " reachable times blocked, " << t.slowMinimum << " minimum times above the least reachable time\n"
      << t.first;
    return s.str();
}

}  // namespace testref
