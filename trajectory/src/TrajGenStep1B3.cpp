// Tree 1B3: start and end of the inoperative time interval of a DOF whose
// velocity after ramping its acceleration to zero points away from its
// target velocity; the NegLin shapes (ramp the acceleration down, then a
// positive pulse) describe the profiles around the gap.
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Moves.h"

#include <cmath>

namespace TrajGenMath {

bool TrajGenDecisionTree1B3(const Step1Recovered& r, const double& J, const double& A, const double& V,
                            const int& minTimeProfile, Step1_Profile* profile, double* start, double* end,
                            Step1NegLinSearches* kept) {
    const double Never = 1e100;
    const double timeBase = 0.0;
    double t = r.t, p = r.p, v = r.v, a = r.a, PT = r.PT, VT = r.VT;
    bool failed = false;
    // Times found by the end-time decisions, counted from the state they see.
    double firstTime = Never, secondTime = Never;
    bool timesFound = false;

    auto NegLinPosTriTime = [&]() {
        ______NegLinPosTriRed_1B(&t, p, PT, v, V, VT, a, A, J, timeBase, &failed, kept);
    };
    auto NegLinPosTrapTime = [&]() {
        _____NegLinPosTrapRed_1B(&t, p, PT, v, V, VT, a, A, J, timeBase, &failed, kept);
    };
    // Node 22 when the NegLinPosTrap family passes the target over a maximum
    // and then a minimum of its residual (tree 1A took the root beyond the
    // minimum, the minimum time): the gap starts at the root between them.
    // The same for a NegLinPosTri residual that rises at both ends over a
    // maximum and a minimum.
    auto NegLinGapStart = [&](Step1_Profile family) {
        const bool trap = (family == NegLinPosTrap);
        double part[2] = {0.0, 0.0};
        if (Step1NegLinRootBetween(family, p, PT, v, V, VT, a, A, J, nullptr, nullptr, part) && part[1] > part[0]) {
            Step1B3Limits split;
            CalculateLimitsForStep1B3(family, p, PT, v, V, VT, a, A, J, &split);
            t += ProfileRedForStep1B3(family, split, p, PT, v, V, VT, a, A, J, true, &failed, nullptr, nullptr);
            return;
        }
        // Over one extremum the family reaches the target first (tree 1A's
        // minimum time) at the root nearer to a, and again at the other.
        if (NegLinPassesTargetTwice(family, a, A, v, V, VT, p, PT, J)) {
            (trap ? NegLinPosTrapLaterRed_1B : NegLinPosTriLaterRed_1B)(&t, p, PT, v, V, VT, a, A, J, timeBase,
                                                                      &failed, kept);
            return;
        }
        if (trap) {
            NegLinPosTrapTime();
        } else {
            NegLinPosTriTime();
        }
    };
    // Ramping the acceleration to zero reaches the target velocity and
    // position: to the precision of the searches (see Step1PositionTolerance).
    auto ReachedByRampToZero = [&]() {
        return std::fabs(Step1Moves(p, v, a, J, A).Z().V() - VT) <= Step1VelocityTolerance(v, VT, V);
    };
    auto MissedByRampToZero = [&](const double& reached) {
        return std::fabs(reached - PT) > Step1PositionTolerance(p, PT, v, VT, V, std::fabs(a) / J);
    };
    auto Finish = [&]() {
        if (timesFound) {
            *start = t + firstTime;
            *end = (secondTime == Never) ? Never : t + secondTime;
        } else {
            *start = t;
            *end = Never;
        }
        return failed;
    };
    auto NoInterval = [&]() {
        *start = Never;
        *end = Never;
        return failed;
    };

    // Nodes 1 to 5, 7 to 9, 13, 14 and 18 are the limit recovery; it ends at
    // node 12 after a triangular pulse to -V and at node 6 otherwise.
    const Step1Recovery recovered = r.how;
    int node = (recovered == Step1Recovery::TriangleToMinusV) ? 12 : 6;
    // The node graph is acyclic: a walk visits every node at most once.
    for (int step = 0; step < 64; ++step) {
        switch (node) {
            case 6: node = ReachedByRampToZero() ? 10 : 11; break;
            case 10: node = (a >= 0.0) ? 15 : 16; break;
            case 11:
                if (!Decision_1B3_009(a, v, VT, J)) return NoInterval();
                node = 17;
                break;
            case 12: node = ReachedByRampToZero() ? 10 : 11; break;
            case 15:
                if (MissedByRampToZero(Step1Moves(p, v, a, J, A).Segment(-J, a / J).P())) {
                    node = 11;
                    break;
                }
                return Finish();
            case 16:
                if (MissedByRampToZero(Step1Moves(p, v, a, J, A).Segment(J, -a / J).P())) {
                    node = 11;
                    break;
                }
                return Finish();
            case 17:
                if (!Decision_1B3_010(minTimeProfile)) return NoInterval();
                node = 19;
                break;
            case 19: node = Decision_1B3_011(a, A, v, VT, J) ? 20 : 21; break;
            case 20: node = Decision_1B3_012(a, A, v, VT, J) ? 22 : 23; break;
            case 21:
                if (Decision_1B3_018(a, v, VT, p, PT, J)) {
                    node = 24;
                    break;
                }
                NegLinGapStart(NegLinPosTri);
                *profile = NegLinPosTri;
                return Finish();
            case 22:
                if (Decision_1B3_013(a, A, v, VT, p, PT, J)) {
                    node = 25;
                    break;
                }
                NegLinGapStart(NegLinPosTrap);
                *profile = NegLinPosTrap;
                return Finish();
            case 23: node = Decision_1B3_015(a, v, VT, p, PT, J) ? 26 : 27; break;
            case 24:
                timesFound = Decision_1B3_019(a, A, v, V, VT, p, PT, J, &firstTime, &secondTime, kept);
                if (!timesFound) return NoInterval();
                node = 28;
                break;
            case 25:
                timesFound = Decision_1B3_014(a, A, v, V, VT, p, PT, J, &firstTime, &secondTime, kept);
                if (!timesFound) return NoInterval();
                node = 29;
                break;
            case 26:
                timesFound = Decision_1B3_016(a, A, v, V, VT, p, PT, J, &firstTime, &secondTime, kept);
                node = timesFound ? 29 : 24;
                break;
            case 27:
                if (Decision_1B3_017(a, A, v, V, VT, p, PT, J)) {
                    NegLinGapStart(NegLinPosTri);
                    node = 30;
                } else {
                    NegLinGapStart(NegLinPosTrap);
                    node = 31;
                }
                break;
            case 28:
                // Either way the profile is NegLinPosTri; the end time is
                // 1e100 when the family has no solution after the gap.
                *profile = NegLinPosTri;
                return Finish();
            case 29:
                *profile = NegLinPosTrap;
                return Finish();
            case 30:
                if (failed) {
                    NegLinGapStart(NegLinPosTrap);
                    *profile = NegLinPosTrap;
                } else {
                    *profile = NegLinPosTri;
                }
                return Finish();
            case 31:
                if (failed) {
                    NegLinGapStart(NegLinPosTri);
                    *profile = NegLinPosTri;
                } else {
                    *profile = NegLinPosTrap;
                }
                return Finish();
            // Nodes 32 and 33 are the target of no branch; they stay so that
            // every node of the tree has its place.
            case 32:
                *profile = NegLinPosTri;
                return Finish();
            case 33:
                *profile = NegLinPosTrap;
                return Finish();
            default: return Finish();
        }
    }
    return Finish();
}

bool TrajGenDecisionTree1B3(const double& p, const double& v, const double& a, const double& J, const double& A,
                            const double& V, const double& PT, const double& VT, const int& minTimeProfile,
                            const int& velLimitRecovery, Step1_Profile* profile, double* start, double* end) {
    return TrajGenDecisionTree1B3(RecoverForIntervalTrees(p, v, a, J, A, V, PT, VT, velLimitRecovery), J, A, V,
                                  minTimeProfile, profile, start, end);
}

}  // namespace TrajGenMath
