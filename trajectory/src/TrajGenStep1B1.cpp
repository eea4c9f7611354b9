// Tree 1B1: does the DOF have an inoperative time interval, and which tree
// finds it. Works on a copy of the state with the Purple primitives (the
// elapsed time does not matter here).
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Moves.h"

namespace TrajGenMath {

int TrajGenDecisionTree1B1(const double& p0, const double& v0, const double& a0, const double& J, const double& A,
                           const double& V, const double& PT0, const double& VT0, const int& velLimitRecovery) {
    const int ByTree1B2 = 0;
    const int ByTree1B3 = 1;
    const int NoInterval = 2;
    double p = p0, v = v0, a = a0, PT = PT0, VT = VT0;
    const double minusV = -V;
    int node = 1;
    // The node graph is acyclic: a walk visits every node at most once.
    for (int step = 0; step < 64; ++step) {
        switch (node) {
            case 1:
                if (!Decision_1B1_001(a)) NegatePurple(&p, &v, &a, &PT, &VT);
                node = 2;
                break;
            case 2:
                if (!Decision_1B1_002(a, A)) _______AToPlusAMaxPurple(&p, &v, &a, A, J);
                node = 3;
                break;
            case 3:
                if (Decision_1B1_003(a, v, V, J)) {
                    node = 4;
                } else {
                    _______ADownToZeroPurple(&p, &v, &a, J);
                    NegatePurple(&p, &v, &a, &PT, &VT);
                    node = 5;
                }
                break;
            case 4: node = Decision_1B1_004(v, V) ? 6 : 7; break;
            case 5: node = (velLimitRecovery != 0) ? 8 : 9; break;
            case 6:
                if (!Decision_1B1_009(a, v, VT, J)) return ByTree1B3;
                node = 10;
                break;
            case 7: node = (velLimitRecovery != 0) ? 8 : 9; break;
            case 8:
                if (Decision_1B1_005B(a, A, v, minusV, J)) {
                    __PosTrapMinusVMaxPurple(&p, &v, &a, V, A, J);
                    node = 6;
                } else {
                    ___PosTriMinusVMaxPurple(&p, &v, &a, V, J);
                    node = 11;
                }
                break;
            case 9: node = Decision_1B1_005(a, A, v, V, J) ? 12 : 13; break;
            case 10:
                if (Decision_1B1_010(a, v, J)) NegatePurple(&p, &v, &a, &PT, &VT);
                node = 14;
                break;
            case 11:
                if (!Decision_1B1_009(a, v, VT, J)) return ByTree1B3;
                node = 10;
                break;
            case 12:
                if (Decision_1B1_006(a, v, V, J)) {
                    ____________PosLinPurple(&p, &v, &a, V, J);
                } else {
                    PosLinNegLinNegVMaxPurple(&p, &v, &a, V, J);
                }
                node = 6;
                break;
            case 13:
                if (Decision_1B1_007(a, A, v, V, J)) {
                    node = 15;
                } else {
                    _________PosLinHldPurple(&p, &v, &a, V, A, J);
                    node = 6;
                }
                break;
            case 14: node = Decision_1B1_011(a) ? 16 : 17; break;
            case 15:
                if (Decision_1B1_008(a, A, v, V, J)) {
                    PosLinNegLinNegVMaxPurple(&p, &v, &a, V, J);
                } else {
                    PosLinHldNegLinNegVMaxPurple(&p, &v, &a, V, A, J);
                }
                node = 6;
                break;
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
            case 20: return Decision_1B1_014(a, A, v, VT, p, PT, J) ? ByTree1B2 : NoInterval;
            case 21: return Decision_1B1_015(a, v, VT, p, PT, J) ? ByTree1B2 : NoInterval;
            case 22: return Decision_1B1_017(a, v, VT, p, PT, J) ? NoInterval : ByTree1B2;
            case 23: return Decision_1B1_018(a, A, v, VT, p, PT, J) ? NoInterval : ByTree1B2;
            default: return NoInterval;
        }
    }
    return NoInterval;
}

}  // namespace TrajGenMath
