// Tree 1B2: start of the inoperative time interval, the time of the slowest
// profile that still reaches the target before the gap (its end comes from
// tree 1C).
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Moves.h"

#include <cmath>

namespace TrajGenMath {

bool TrajGenDecisionTree1B2(const Step1Recovered& r, const double& J, const double& A, const double& V,
                            const double& minimumTime, Step1_Profile* profile, double* start,
                            Step1NegLinSearches* kept) {
    // Start written when there is no interval; callers compare against this sentinel rather than
    // against a real time.
    const double Never = 1e100;
    // Working copies: nodes negate and advance them, while r is left unchanged. t starts at the
    // time the limit recovery took, so each start time written below includes the recovery.
    double t = r.t, p = r.p, v = r.v, a = r.a, PT = r.PT, VT = r.VT;
    // Shared with each search lambda through the capture and returned by the function, so a start
    // returned with failed set comes from a search that reported failure, or from its fallback.
    bool failed = false;
    // Set where the walk leaves the problem in the negative frame; names the
    // profile of the shapes solved in either frame.
    bool mirrored = false;
    // The exits that find no profile of their own leave none behind: there
    // the slow profiles reach the target at every later time, no interval.
    *profile = NoProfile;
    // Used by the exits at nodes 57, 64, 67, 72 and 73: start becomes Never and profile keeps the
    // NoProfile set above.
    auto NoInterval = [&]() {
        *start = Never;
        return failed;
    };

    // The eight search wrappers read the current p, v, a, PT and VT by reference and write their
    // time through &t. Whatever the walk has done to the state (negation, ramps, the clamp to V)
    // is what they solve, so t must hold the walk time at the moment of the call.
    auto NegTriPosTriTime = [&]() {
        ______NegTriPosTriRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
    };
    auto NegTriPosTrapTime = [&]() {
        _____NegTriPosTrapRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
    };
    auto NegTrapPosTriTime = [&]() {
        _____NegTrapPosTriRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
    };
    auto NegTrapPosTrapTime = [&]() {
        ____NegTrapPosTrapRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
    };
    auto NegLinPosTriTime = [&]() {
        ______NegLinPosTriRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
    };
    auto NegLinPosTrapTime = [&]() {
        _____NegLinPosTrapRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
    };
    auto PosLinNegTriTime = [&]() {
        ______PosLinNegTriRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
    };
    auto PosLinNegTrapTime = [&]() {
        _____PosLinNegTrapRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
    };
    // Ramping the acceleration to zero reaches the target velocity and
    // position: to the precision of the searches (see Step1PositionTolerance).
    auto ReachedByRampToZero = [&]() {
        // Built afresh on each call, so at node 12 it sees the state after the triangular pulse,
        // and later the state after any other change the walk made.
        return std::fabs(Step1Moves(p, v, a, J, A).Z().V() - VT) <= Step1VelocityTolerance(v, VT, V);
    };
    // The caller passes the end position of its ramp; the allowance grows with the ramp duration
    // |a| / J.
    auto MissedByRampToZero = [&](const double& reached) {
        return std::fabs(reached - PT) > Step1PositionTolerance(p, PT, v, VT, V, std::fabs(a) / J);
    };
    // Nodes 31 and 40 (the target velocity lies below the velocity of the
    // ramp to zero, both point the way of the motion): the PosLin profiles
    // brake last, so the distance they cover grows with the time and their
    // root is the first time the target is reached, the minimum time. The
    // feasible window below the gap ends where even braking first overshoots;
    // that profile is searched on the branch taken when the PosLin test
    // fails. The PosLin time stands only if it is not the minimum time.
    double beforePosLin = 0.0;
    // Relative match of the found time with minimumTime: for minimumTime = 2 the allowance is 1e-9
    // * 3 = 3e-9. A failed search never counts as matching, so its t is not rolled back on this
    // test.
    auto PosLinAtMinimumTime = [&]() {
        return !failed && std::fabs(t - minimumTime) <= 1e-9 * (1.0 + minimumTime);
    };
    // A NegLin residual whose root found is the minimum time passes the
    // target twice: the interval starts at the other root.
    auto LaterRootAtMinimumTime = [&](const Step1_Profile shape) {
        // A root found away from the minimum time already is the interval start and is kept.
        if (!PosLinAtMinimumTime()) return;
        // Restore the time from before the first search so the later-root search counts from the
        // same state, not from the root just found.
        t = beforePosLin;
        if (shape == NegLinPosTri) {
            NegLinPosTriLaterRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
        } else {
            NegLinPosTrapLaterRed_1B(&t, p, PT, v, V, VT, a, A, J, minimumTime, &failed, kept);
        }
    };

    // Nodes 1 to 5, 7 to 9, 13, 14 and 19 are the limit recovery; it ends at
    // node 12 after a triangular pulse to -V and at node 6 otherwise.
    const Step1Recovery recovered = r.how;
    // Nodes 6 and 12 make the same test, so the walk goes on the same way after either recovery
    // ending.
    int node = (recovered == Step1Recovery::TriangleToMinusV) ? 12 : 6;
    // The node graph is acyclic: a walk visits every node at most once.
    for (int step = 0; step < 128; ++step) {
        switch (node) {
            // If ramping to zero lands on the target velocity, nodes 15 and 16 check the position
            // too; otherwise the walk goes on at node 11.
            case 6: node = ReachedByRampToZero() ? 10 : 11; break;
            case 10: node = (a >= 0.0) ? 15 : 16; break;
            case 11:
                // Decision_1B2_009 picks the negative frame; NegateGreen flips p, v, a, PT and VT
                // together, so the later tests see one sign convention.
                if (Decision_1B2_009(a, v, J)) {
                    NegateGreen(&p, &v, &a, &PT, &VT);
                    node = 17;
                } else {
                    node = 18;
                }
                break;
            case 12: node = ReachedByRampToZero() ? 10 : 11; break;
            case 15:
                // For a >= 0 the ramp uses jerk -J for a / J: a = 2, J = 4 takes 0.5. If it ends
                // within the position tolerance, the ramp itself reaches the target and the
                // interval starts where it ends, at t + 0.5.
                if (MissedByRampToZero(Step1Moves(p, v, a, J, A).Segment(-J, a / J).P())) {
                    node = 20;
                } else {
                    *start = t + std::fabs(a) / J;
                    return failed;
                }
                break;
            case 16:
                // For a < 0 the jerk is +J and -a / J is the positive duration: a = -2, J = 4
                // again gives 0.5.
                if (MissedByRampToZero(Step1Moves(p, v, a, J, A).Segment(J, -a / J).P())) {
                    node = 20;
                } else {
                    *start = t + std::fabs(a) / J;
                    return failed;
                }
                break;
            // Nodes 17 and 18 make the same test; they differ only in whether the state was
            // negated at node 11 or 20.
            case 17: node = Decision_1B2_010(a) ? 21 : 22; break;
            case 18: node = Decision_1B2_010(a) ? 21 : 22; break;
            case 20:
                if (Decision_1B2_009(a, v, J)) {
                    NegateGreen(&p, &v, &a, &PT, &VT);
                    node = 17;
                } else {
                    node = 18;
                }
                break;
            case 21:
                if (Decision_1B2_011(a, v, VT, V, J)) {
                    node = 23;
                } else {
                    // Advances t, p, v and a to zero acceleration; the shape named later at nodes
                    // 62, 65 or 71 is then the non-mirrored one.
                    _______ADownToZeroGreen(&t, &p, &v, &a, J);
                    mirrored = false;
                    node = 24;
                }
                break;
            case 22: node = Decision_1B2_042(a, v, VT, J) ? 25 : 26; break;
            case 23: node = Decision_1B2_012(a, A, v, VT, J) ? 27 : 28; break;
            case 24:
                // Keeps the velocity after the ramp within V before the tests of node 29.
                v = std::fmin(v, V);
                node = 29;
                break;
            case 25:
                // From here the walk runs in the negative frame, so nodes 62, 65 and 71 write the
                // Neg-first name.
                mirrored = true;
                node = Decision_1B2_043(a, A, v, VT, J) ? 31 : 32;
                break;
            case 26:
                mirrored = true;
                node = Decision_1B2_047(a, A, v, VT, J) ? 33 : 34;
                break;
            case 27:
                if (Decision_1B2_013(a, A, v, VT, p, PT, J)) {
                    _______ADownToZeroGreen(&t, &p, &v, &a, J);
                    v = std::fmin(v, V);
                    node = 35;
                } else {
                    // Kept so LaterRootAtMinimumTime can rerun from the time before this search.
                    beforePosLin = t;
                    NegLinPosTrapTime();
                    *profile = NegLinPosTrap;
                    // Acts only when the NegLinPosTrap root found equals the minimum time; then
                    // the later root replaces it as the start.
                    LaterRootAtMinimumTime(NegLinPosTrap);
                    *start = t;
                    return failed;
                }
                break;
            case 28:
                if (Decision_1B2_021(a, v, VT, p, PT, J)) {
                    _______ADownToZeroGreen(&t, &p, &v, &a, J);
                    v = std::fmin(v, V);
                    node = 36;
                } else {
                    node = 37;
                }
                break;
            case 29: node = Decision_1B2_033(a, A, v, VT, J) ? 38 : 39; break;
            case 30: node = Decision_1B2_033(a, A, v, VT, J) ? 38 : 39; break;
            case 31:
                if (Decision_1B2_044(a, A, v, VT, p, PT, J)) {
                    beforePosLin = t;
                    // A PosLin time equal to the minimum time is the first arrival, not the start
                    // of the gap; t is rolled back and the walk looks at the other shapes from
                    // node 38.
                    PosLinNegTrapTime();
                    if (PosLinAtMinimumTime()) {
                        t = beforePosLin;
                        node = 38;
                        break;
                    }
                    *profile = NegLinPosTrap;
                    *start = t;
                    return failed;
                }
                node = 38;
                break;
            // Node 30 makes the same test as node 29, without the ramp and clamp of nodes 21 and
            // 24.
            case 32: node = Decision_1B2_045(a, v, VT, p, PT, J) ? 40 : 30; break;
            case 33:
                mirrored = true;
                node = Decision_1B2_048(a, A, v, VT, J) ? 39 : 41;
                break;
            case 34: node = Decision_1B2_052(a, A, v, J) ? 42 : 43; break;
            case 35: node = Decision_1B2_014(a, A, v, J) ? 44 : 43; break;
            case 36:
                mirrored = false;
                node = Decision_1B2_022(a, A, v, J) ? 45 : 46;
                break;
            case 37:
                // Picks the Tri or Trap family; nodes 47 and 48 try the other family when this
                // search sets failed.
                if (Decision_1B2_032(a, A, v, V, VT, p, PT, J)) {
                    beforePosLin = t;
                    NegLinPosTriTime();
                    *profile = NegLinPosTri;
                    LaterRootAtMinimumTime(NegLinPosTri);
                    node = 47;
                } else {
                    beforePosLin = t;
                    NegLinPosTrapTime();
                    *profile = NegLinPosTrap;
                    LaterRootAtMinimumTime(NegLinPosTrap);
                    node = 48;
                }
                break;
            case 38: node = Decision_1B2_034(A, VT, J) ? 49 : 50; break;
            case 39: node = Decision_1B2_039(a, A, v, J) ? 51 : 52; break;
            case 40:
                beforePosLin = t;
                if (Decision_1B2_046(a, A, v, V, VT, p, PT, J)) {
                    PosLinNegTriTime();
                    *profile = NegLinPosTri;
                    node = 53;
                } else {
                    PosLinNegTrapTime();
                    *profile = NegLinPosTrap;
                    node = 54;
                }
                break;
            case 41: node = Decision_1B2_049(A, VT, J) ? 55 : 52; break;
            case 42:
                mirrored = true;
                if (Decision_1B2_053(a, A, v, VT, p, PT, J)) {
                    NegTriPosTrapTime();
                    *profile = PosTriNegTrap;
                    *start = t;
                    return failed;
                }
                node = 56;
                break;
            case 43:
                if (Decision_1B2_019(a, A, v, VT, p, PT, J)) {
                    NegTriPosTrapTime();
                    *profile = NegTriPosTrap;
                    *start = t;
                    return failed;
                }
                node = 57;
                break;
            case 44:
                mirrored = false;
                if (Decision_1B2_015(a, A, v, VT, p, PT, J)) {
                    NegTriPosTrapTime();
                    *profile = NegTriPosTrap;
                    *start = t;
                    return failed;
                }
                node = 58;
                break;
            case 45: node = Decision_1B2_023(a, A, v, VT, p, PT, J) ? 59 : 60; break;
            case 46: node = Decision_1B2_026(A, VT, J) ? 61 : 52; break;
            case 47:
                // NegLinPosTri failed: try NegLinPosTrap
                if (failed) {
                    // The other family runs only after a failure, and profile then names the
                    // family that ran last.
                    NegLinPosTrapTime();
                    *profile = NegLinPosTrap;
                }
                *start = t;
                return failed;
            case 48:
                // The same fallback as node 47 with the two families swapped.
                if (failed) {
                    NegLinPosTriTime();
                    *profile = NegLinPosTri;
                }
                *start = t;
                return failed;
            case 49:
                if (Decision_1B2_035(a, A, v, VT, p, PT, J)) {
                    // The shape is named at node 62 from mirrored, since nodes 49 and 50 can be
                    // reached in either frame.
                    NegTrapPosTriTime();
                    node = 62;
                } else {
                    node = 63;
                }
                break;
            case 50:
                if (Decision_1B2_037(a, A, v, VT, p, PT, J)) {
                    NegTrapPosTriTime();
                    node = 62;
                } else {
                    node = 64;
                }
                break;
            case 51:
                if (Decision_1B2_040(a, A, v, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    node = 65;
                } else {
                    node = 66;
                }
                break;
            case 52:
                if (Decision_1B2_030(a, v, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    node = 65;
                } else {
                    node = 67;
                }
                break;
            case 53:
                if (failed) {
                    PosLinNegTrapTime();
                    *profile = NegLinPosTrap;
                }
                // After the fallback, a result at the minimum time is rejected as at node 31: t is
                // rolled back, profile is cleared and the walk goes on at node 30.
                if (PosLinAtMinimumTime()) {
                    t = beforePosLin;
                    *profile = NoProfile;
                    node = 30;
                    break;
                }
                *start = t;
                return failed;
            case 54:
                if (failed) {
                    PosLinNegTriTime();
                    *profile = NegLinPosTri;
                }
                if (PosLinAtMinimumTime()) {
                    t = beforePosLin;
                    *profile = NoProfile;
                    node = 30;
                    break;
                }
                *start = t;
                return failed;
            case 55:
                if (Decision_1B2_050(a, A, v, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    *profile = PosTriNegTri;
                    *start = t;
                    return failed;
                }
                node = 68;
                break;
            case 56:
                if (Decision_1B2_054(a, A, v, V, VT, p, PT, J)) {
                    NegTriPosTrapTime();
                    *profile = PosTriNegTrap;
                    *start = t;
                    return failed;
                }
                node = 69;
                break;
            case 57:
                if (Decision_1B2_020(a, A, v, V, VT, p, PT, J)) {
                    NegTriPosTrapTime();
                    *profile = NegTriPosTrap;
                    *start = t;
                    return failed;
                }
                // No shape fits below the gap here, so the slow profiles reach the target at every
                // later time.
                return NoInterval();
            case 58:
                if (Decision_1B2_016(a, A, v, V, VT, p, PT, J)) {
                    NegTriPosTrapTime();
                    *profile = NegTriPosTrap;
                    *start = t;
                    return failed;
                }
                node = 69;
                break;
            case 59:
                if (Decision_1B2_024(a, A, v, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    *profile = NegTriPosTri;
                } else {
                    NegTriPosTrapTime();
                    *profile = NegTriPosTrap;
                }
                *start = t;
                return failed;
            case 60:
                mirrored = false;
                if (Decision_1B2_025(a, A, v, V, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    *profile = NegTriPosTri;
                    *start = t;
                    return failed;
                }
                node = 58;
                break;
            case 61: node = Decision_1B2_027(a, A, v, VT, p, PT, J) ? 59 : 70; break;
            // Reached from nodes 49, 50, 63 and 64; only the frame decides which of the two names
            // is written.
            case 62:
                *profile = mirrored ? NegTrapPosTri : PosTrapNegTri;
                *start = t;
                return failed;
            case 63:
                if (Decision_1B2_036(a, A, v, V, VT, p, PT, J)) {
                    NegTrapPosTriTime();
                    node = 62;
                } else {
                    node = 69;
                }
                break;
            case 64:
                if (Decision_1B2_038(a, A, v, V, VT, p, PT, J)) {
                    NegTrapPosTriTime();
                    node = 62;
                    break;
                }
                return NoInterval();
            case 65:
                *profile = mirrored ? NegTriPosTri : PosTriNegTri;
                *start = t;
                return failed;
            case 66:
                if (Decision_1B2_041(a, A, v, V, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    *profile = NegTriPosTri;
                    *start = t;
                    return failed;
                }
                node = 38;
                break;
            case 67:
                if (Decision_1B2_031(a, A, v, V, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    node = 65;
                    break;
                }
                return NoInterval();
            case 68:
                if (Decision_1B2_051(a, A, v, V, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    *profile = PosTriNegTri;
                    *start = t;
                    return failed;
                }
                node = 34;
                break;
            case 69:
                if (Decision_1B2_017(a, A, v, VT, p, PT, J)) {
                    // The name is chosen at node 71 from mirrored, as this node is reached from
                    // either frame.
                    NegTrapPosTrapTime();
                    node = 71;
                } else {
                    node = 72;
                }
                break;
            case 70:
                if (Decision_1B2_028(a, A, v, V, VT, p, PT, J)) {
                    NegTriPosTriTime();
                    *profile = NegTriPosTri;
                    *start = t;
                    return failed;
                }
                node = 73;
                break;
            case 71:
                *profile = mirrored ? NegTrapPosTrap : PosTrapNegTrap;
                *start = t;
                return failed;
            case 72:
                if (Decision_1B2_018(a, A, v, V, VT, p, PT, J)) {
                    NegTrapPosTrapTime();
                    node = 71;
                    break;
                }
                return NoInterval();
            case 73:
                // Accepting sends the walk back to node 59, whose test then picks the Tri or Trap
                // search.
                if (Decision_1B2_029(a, A, v, V, VT, p, PT, J)) {
                    node = 59;
                    break;
                }
                return NoInterval();
            // A node without a case ends the walk with the time reached so far as the start.
            default:
                *start = t;
                return failed;
        }
    }
    *start = t;
    // Reached only if the cap ends the loop; start is the time reached so far.
    return failed;
}

// Runs the limit recovery on the raw state, then walks the tree on its result.
bool TrajGenDecisionTree1B2(const double& p, const double& v, const double& a, const double& J, const double& A,
                            const double& V, const double& PT, const double& VT, const double& minimumTime,
                            const int& velLimitRecovery, Step1_Profile* profile, double* start) {
    return TrajGenDecisionTree1B2(RecoverForIntervalTrees(p, v, a, J, A, V, PT, VT, velLimitRecovery), J, A, V,
                                  minimumTime, profile, start);
}

}  // namespace TrajGenMath
