// Tree 1B1: does the DOF have an inoperative time interval, and which tree
// finds it. Works on a copy of the state: the limit recovery, then the
// Purple primitives (the elapsed time does not matter here).
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Moves.h"

#include <cmath>

namespace TrajGenMath {

Step1Recovered RecoverForIntervalTrees(const double& p, const double& v, const double& a, const double& J,
                                       const double& A, const double& V, const double& PT, const double& VT,
                                       const int& velLimitRecovery) {
    Step1Recovered r{0.0, p, v, a, PT, VT, Step1Recovery::Inside};
    r.how = TrajGenStep1VariantBDecisionTree(&r.t, &r.p, &r.v, &r.a, J, A, V, velLimitRecovery, &r.PT, &r.VT);
    return r;
}

namespace {

// A moving target that ramping the acceleration to zero reaches, to the
// precision of the searches, is reached fastest by that ramp (tree 1A takes
// it, and tree 1B2 starts the interval at its end, both with these
// allowances): arriving later means turning back, so the times between form
// an interval. The exact tests of the walk would see a ramp ending a
// rounding short of the target velocity as a pulse still to come: from zero
// acceleration it lasts sqrt(rounding / J) and passes the target by far more
// than a rounding, which they read as no interval (Step 2 then synchronized
// the DOF inside its interval, with a cruise of negative duration).
bool RampToZeroReachesMovingTarget(const double& p, const double& v, const double& a, const double& J,
                                   const double& A, const double& V, const double& PT, const double& VT) {
    if (VT == 0.0) return false;
    Step1Moves ramp(p, v, a, J, A);
    ramp.Z();
    return std::fabs(ramp.V() - VT) <= Step1VelocityTolerance(v, VT, V) &&
           std::fabs(ramp.P() - PT) <= Step1PositionTolerance(p, PT, v, VT, V, std::fabs(a) / J);
}

}  // namespace

int TrajGenDecisionTree1B1(const Step1Recovered& r, const double& J, const double& A, const double& V) {
    const int ByTree1B2 = 0;
    const int ByTree1B3 = 1;
    const int NoInterval = 2;
    double p = r.p, v = r.v, a = r.a, PT = r.PT, VT = r.VT;
    // Nodes 1 to 5, 7 to 9, 12, 13 and 15 are the limit recovery (the time
    // it takes does not matter here); it ends at node 11 after a triangular
    // pulse to -V and at node 6 otherwise.
    const Step1Recovery recovered = r.how;
    int node = (recovered == Step1Recovery::TriangleToMinusV) ? 11 : 6;
    // The node graph is acyclic: a walk visits every node at most once.
    for (int step = 0; step < 64; ++step) {
        switch (node) {
            case 6:
                if (!Decision_1B1_009(a, v, VT, J)) return ByTree1B3;
                node = 10;
                break;
            case 10:
                if (RampToZeroReachesMovingTarget(p, v, a, J, A, V, PT, VT)) return ByTree1B2;
                if (Decision_1B1_010(a, v, J)) NegatePurple(&p, &v, &a, &PT, &VT);
                node = 14;
                break;
            case 11:
                if (!Decision_1B1_009(a, v, VT, J)) return ByTree1B3;
                node = 10;
                break;
            case 14: node = Decision_1B1_011(a) ? 16 : 17; break;
            case 16:
                if (Decision_1B1_012(a, v, VT, V, J)) {
                    node = 18;
                } else {
                    _______ADownToZeroPurple(&p, &v, &a, J);
                    node = 19;
                }
                break;
            case 17:
                if (Decision_1B1_019(a, v, VT, J)) {
                    node = 19;
                } else {
                    _________AUpToZeroPurple(&p, &v, &a, J);
                    node = 18;
                }
                break;
            case 18: node = Decision_1B1_013(a, A, v, VT, J) ? 20 : 21; break;
            case 19: node = Decision_1B1_016(a, A, v, VT, J) ? 22 : 23; break;
            case 20:
                // Short of the target, a NegLin family that passes it twice
                // still has an interval from its second root.
                return (Decision_1B1_014(a, A, v, VT, p, PT, J) ||
                        NegLinPassesTargetTwice(NegLinPosTrap, a, A, v, V, VT, p, PT, J) ||
                        NegLinPassesTargetTwice(NegLinPosTri, a, A, v, V, VT, p, PT, J) ||
                        NegLinFamiliesPassTargetTwice(a, A, v, V, VT, p, PT, J))
                           ? ByTree1B2
                           : NoInterval;
            case 21:
                return (Decision_1B1_015(a, v, VT, p, PT, J) ||
                        NegLinPassesTargetTwice(NegLinPosTri, a, A, v, V, VT, p, PT, J))
                           ? ByTree1B2
                           : NoInterval;
            case 22: return Decision_1B1_017(a, v, VT, p, PT, J) ? NoInterval : ByTree1B2;
            case 23: return Decision_1B1_018(a, A, v, VT, p, PT, J) ? NoInterval : ByTree1B2;
            default: return NoInterval;
        }
    }
    return NoInterval;
}

int TrajGenDecisionTree1B1(const double& p, const double& v, const double& a, const double& J, const double& A,
                           const double& V, const double& PT, const double& VT, const int& velLimitRecovery) {
    return TrajGenDecisionTree1B1(RecoverForIntervalTrees(p, v, a, J, A, V, PT, VT, velLimitRecovery), J, A, V);
}

}  // namespace TrajGenMath
