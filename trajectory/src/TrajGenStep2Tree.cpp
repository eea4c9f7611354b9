// Decision tree 2: walks a fixed acyclic structure of predicates and ends in
// the one profile solver whose shape reaches the target at the synchronization
// time. At seven edges it ramps the acceleration down to zero first (four of
// them also clip the velocity to V).
#include "TrajGenStep2Tree.h"

#include "TrajGenStep2Segments.h"
#include "TrajGenStep2Solvers.h"

namespace TrajGenMath {

namespace {

// Leaves of tree 2 (node ids above every predicate number).
enum Leaf : int {
    kFirstLeaf = 1000,
    L_PosTrapZeroPosTrap = kFirstLeaf,
    L_PosTrapZeroPosTri,
    L_PosTriZeroPosTrap,
    L_PosTriZeroPosTri,
    L_PosTrapZeroNegTrap,
    L_PosTrapZeroNegTri,
    L_PosTriZeroNegTrap,
    L_PosTriZeroNegTri,
    L_NegTrapZeroPosTrap,
    L_NegTrapZeroPosTri,
    L_NegTriZeroPosTrap,
    L_NegTriZeroPosTri,
    L_NegTrapZeroNegTrap,
    L_NegTrapZeroNegTri,
    L_NegTriZeroNegTrap,
    L_NegTriZeroNegTri,
    L_PosTrapHldNegLin,
    L_PosTriHldNegLin,
    L_NegTrapHldPosLin,
    L_NegTriHldPosLin,
    L_PosLinHldPosTrap,
    L_PosLinHldPosTri,
    L_NegLinHldPosTrap,
    L_NegLinHldPosTri,
    L_NegLinHldNegTrap,
    L_NegLinHldNegTri,
};

using Solver = void (*)(const double&, const double&, const double&, const double&,
                        const double&, const double&, const double&, const double&,
                        const double&, MotionPolynomials*, const bool&, bool*);

Solver LeafSolver(const int leaf) {
    switch (leaf) {
        case L_PosTrapZeroPosTrap: return &PosTrapZeroPosTrapBlue;
        case L_PosTrapZeroPosTri: return &_PosTrapZeroPosTriBlue;
        case L_PosTriZeroPosTrap: return &_PosTriZeroPosTrapBlue;
        case L_PosTriZeroPosTri: return &__PosTriZeroPosTriBlue;
        case L_PosTrapZeroNegTrap: return &PosTrapZeroNegTrapBlue;
        case L_PosTrapZeroNegTri: return &_PosTrapZeroNegTriBlue;
        case L_PosTriZeroNegTrap: return &_PosTriZeroNegTrapBlue;
        case L_PosTriZeroNegTri: return &__PosTriZeroNegTriBlue;
        case L_NegTrapZeroPosTrap: return &NegTrapZeroPosTrapBlue;
        case L_NegTrapZeroPosTri: return &_NegTrapZeroPosTriBlue;
        case L_NegTriZeroPosTrap: return &_NegTriZeroPosTrapBlue;
        case L_NegTriZeroPosTri: return &__NegTriZeroPosTriBlue;
        case L_NegTrapZeroNegTrap: return &NegTrapZeroNegTrapBlue;
        case L_NegTrapZeroNegTri: return &_NegTrapZeroNegTriBlue;
        case L_NegTriZeroNegTrap: return &_NegTriZeroNegTrapBlue;
        case L_NegTriZeroNegTri: return &__NegTriZeroNegTriBlue;
        case L_PosTrapHldNegLin: return &__PosTrapHldNegLinBlue;
        case L_PosTriHldNegLin: return &___PosTriHldNegLinBlue;
        case L_NegTrapHldPosLin: return &__NegTrapHldPosLinBlue;
        case L_NegTriHldPosLin: return &___NegTriHldPosLinBlue;
        case L_PosLinHldPosTrap: return &__PosLinHldPosTrapBlue;
        case L_PosLinHldPosTri: return &___PosLinHldPosTriBlue;
        case L_NegLinHldPosTrap: return &__NegLinHldPosTrapBlue;
        case L_NegLinHldPosTri: return &___NegLinHldPosTriBlue;
        case L_NegLinHldNegTrap: return &__NegLinHldNegTrapBlue;
        case L_NegLinHldNegTri: return &___NegLinHldNegTriBlue;
        default: return nullptr;
    }
}

}  // namespace

bool TrajGenDecisionTree2(const double& CurrentPosition, const double& CurrentVelocity,
                          const double& CurrentAcceleration, const double& MaxJerk,
                          const double& MaxAcceleration, const double& MaxVelocity,
                          const double& TargetPosition, const double& TargetVelocity,
                          const double& SynchronizationTime, const int& VelLimitRecovery,
                          MotionPolynomials* Polynomials) {
    double p = CurrentPosition, v = CurrentVelocity, a = CurrentAcceleration;
    double pT = TargetPosition, vT = TargetVelocity, t = 0.0;
    bool inverted = false, failure = false;
    const double &J = MaxJerk, &A = MaxAcceleration, &V = MaxVelocity, &T = SynchronizationTime;

    TrajGenStep2VariantBDecisionTree(&t, &p, &v, &a, J, A, V, VelLimitRecovery, &pT, &vT,
                                     Polynomials, &inverted);

    // Acceleration down to zero on the way to the next node.
    const auto adz = [&](const bool clip) {
        _______ADownToZeroPink(&t, &p, &v, &a, J, Polynomials, inverted);
        if (clip && v > V) v = V;
    };

    // The structure is acyclic with fewer than 84 nodes on any path; the bound
    // only makes that explicit.
    int node = 9;
    for (int step = 0; step < 84 && node < kFirstLeaf; ++step) {
        switch (node) {
            case 9: node = Decision_2___009(a, v, vT, V, J) ? 10 : 62; break;
            case 10: node = Decision_2___010(a, A, v, vT, J) ? 11 : 50; break;
            case 11: node = Decision_2___011(a, A, v, vT, p, pT, J, V, t, T) ? 12 : 14; break;
            case 12: node = Decision_2___012(a, A, v, vT, J, t, T) ? L_PosTrapZeroNegTri : 13; break;
            case 13: node = Decision_2___013(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapZeroNegTrap : L_PosTrapZeroNegTri; break;
            case 14: node = Decision_2___014(a, A, v, vT, J) ? 15 : 41; break;
            case 15: node = Decision_2___015(a, A, v, vT, J, t, T) ? 16 : 27; break;
            case 16: node = Decision_2___016(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapZeroPosTri : 17; break;
            case 17: node = Decision_2___017(a, v, vT, J, t, T) ? 18 : 22; break;
            case 18: node = Decision_2___018(a, v, vT, p, pT, J, t, T) ? 19 : 20; break;
            case 19: node = Decision_2___019(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapHldNegLin : L_PosTriHldNegLin; break;
            case 20: node = Decision_2___020(a, A, v, vT, J, t, T) ? 21 : L_NegLinHldPosTrap; break;
            case 21: node = Decision_2___021(a, A, v, vT, p, pT, J, t, T) ? L_NegLinHldPosTri : L_NegLinHldPosTrap; break;
            case 22: node = Decision_2___022(a, v, vT, p, pT, J, t, T) ? 19 : 23; break;
            case 23: node = Decision_2___023(a, A, v, vT, J, t, T) ? 24 : 25; break;
            case 24: node = Decision_2___024(a, v, vT, p, pT, J, t, T) ? L_PosLinHldPosTri : 21; break;
            case 25: node = Decision_2___025(a, A, v, vT, p, pT, J, t, T) ? 26 : L_NegLinHldPosTrap; break;
            case 26: node = Decision_2___026(a, A, v, vT, p, pT, J, t, T) ? L_PosLinHldPosTri : L_PosLinHldPosTrap; break;
            case 27:
                if (Decision_2___027(a, A, v, vT, p, pT, J, t, T)) {
                    node = 28;
                } else {
                    adz(true);
                    node = 39;
                }
                break;
            case 28: node = Decision_2___028(a, A, v, vT, J) ? 29 : 34; break;
            case 29: node = Decision_2___029(a, A, v, vT, J, t, T) ? 30 : 32; break;
            case 30: node = Decision_2___030(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapZeroPosTri : 31; break;
            case 31: node = Decision_2___031(a, A, v, vT, p, pT, J, t, T) ? 17 : L_PosTriZeroPosTrap; break;
            case 32: node = Decision_2___032(a, A, v, vT, p, pT, J, t, T) ? 33 : L_PosTriZeroPosTrap; break;
            case 33: node = Decision_2___033(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapZeroPosTri : L_PosTrapZeroPosTrap; break;
            case 34: node = Decision_2___034(a, A, v, vT, J, t, T) ? 35 : 38; break;
            case 35: node = Decision_2___035(a, A, v, vT, J, t, T) ? 16 : 36; break;
            case 36: node = Decision_2___036(a, A, v, vT, p, pT, J, t, T) ? 37 : L_PosTriZeroPosTrap; break;
            case 37: node = Decision_2___037(a, v, vT, p, pT, J, t, T) ? 17 : L_PosTriZeroPosTri; break;
            case 38: node = Decision_2___038(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapZeroPosTri : 35; break;
            case 39: node = Decision_2___039(A, v, vT, J, t, T) ? L_NegTriZeroPosTrap : 40; break;
            case 40: node = Decision_2___040(a, A, v, vT, p, pT, J, t, T) ? L_NegTrapZeroPosTrap : L_NegTriZeroPosTrap; break;
            case 41: node = Decision_2___041(a, v, vT, J, t, T) ? 42 : 44; break;
            case 42: node = Decision_2___042(a, A, v, vT, J, t, T) ? 16 : 43; break;
            case 43: node = Decision_2___043(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapZeroPosTri : 17; break;
            case 44:
                if (Decision_2___044(a, v, vT, p, pT, J, t, T)) {
                    node = 45;
                } else {
                    adz(true);
                    node = 48;
                }
                break;
            case 45: node = Decision_2___045(a, A, v, vT, J, t, T) ? 46 : 47; break;
            case 46: node = Decision_2___046(a, v, vT, J) ? L_PosTriZeroPosTri : 37; break;
            case 47: node = Decision_2___047(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapZeroPosTri : 46; break;
            case 48: node = Decision_2___048(A, v, vT, J, t, T) ? L_NegTriZeroPosTri : 49; break;
            case 49: node = Decision_2___049(a, A, v, vT, p, pT, J, t, T) ? 39 : L_NegTriZeroPosTri; break;
            case 50: node = Decision_2___050(a, v, vT, p, pT, J, V, t, T) ? 51 : 53; break;
            case 51: node = Decision_2___051(a, A, v, vT, J, t, T) ? L_PosTriZeroNegTri : 52; break;
            case 52: node = Decision_2___052(a, A, v, vT, p, pT, J, t, T) ? 12 : L_PosTriZeroNegTri; break;
            case 53: node = Decision_2___053(a, v, vT, J, t, T) ? 54 : 60; break;
            case 54: node = Decision_2___054(a, v, vT, J) ? 55 : 59; break;
            case 55: node = Decision_2___055(a, v, vT, J, t, T) ? 56 : 57; break;
            case 56: node = Decision_2___056(a, v, vT, p, pT, J, t, T) ? L_PosTriHldNegLin : L_NegLinHldPosTri; break;
            case 57: node = Decision_2___057(a, v, vT, p, pT, J, t, T) ? L_PosTriHldNegLin : 58; break;
            case 58: node = Decision_2___058(a, v, vT, p, pT, J, t, T) ? L_PosLinHldPosTri : L_NegLinHldPosTri; break;
            case 59: node = Decision_2___059(a, v, vT, p, pT, J, t, T) ? 55 : L_PosTriZeroPosTri; break;
            case 60:
                if (Decision_2___060(a, v, vT, p, pT, J, t, T)) {
                    node = 61;
                } else {
                    adz(true);
                    node = 48;
                }
                break;
            case 61: node = Decision_2___061(a, v, vT, J) ? L_PosTriZeroPosTri : 59; break;
            case 62: node = Decision_2___062(a, A, v, vT, J) ? 63 : 76; break;
            case 63:
                if (Decision_2___063(a, v, vT, p, pT, J, V, t, T)) {
                    adz(false);
                    node = 64;
                } else {
                    node = 68;
                }
                break;
            case 64: node = Decision_2___064(A, v, vT, J, t, T) ? L_NegTriZeroPosTri : 65; break;
            case 65: node = Decision_2___065(a, A, v, vT, p, pT, J, t, T) ? 66 : L_NegTriZeroPosTri; break;
            case 66: node = Decision_2___066(A, v, vT, J, t, T) ? L_NegTrapZeroPosTri : 67; break;
            case 67: node = Decision_2___067(a, A, v, vT, p, pT, J, t, T) ? L_NegTrapZeroPosTrap : L_NegTrapZeroPosTri; break;
            case 68:
                if (Decision_2___068(a, v, vT, p, pT, J, t, T)) {
                    adz(false);
                    node = 69;
                } else {
                    node = 71;
                }
                break;
            case 69: node = Decision_2___069(v, vT, p, pT, J, t, T) ? 70 : L_NegTriZeroNegTri; break;
            case 70: node = Decision_2___070(a, v, vT, p, pT, J, t, T) ? L_NegTriHldPosLin : L_NegLinHldNegTri; break;
            case 71: node = Decision_2___071(a, A, v, vT, J) ? 51 : 72; break;
            case 72: node = Decision_2___072(a, A, v, vT, J, t, T) ? L_PosTriZeroNegTri : 73; break;
            case 73: node = Decision_2___073(a, A, v, vT, p, pT, J, t, T) ? 74 : L_PosTriZeroNegTri; break;
            case 74: node = Decision_2___074(a, A, v, vT, J, t, T) ? L_PosTriZeroNegTrap : 75; break;
            case 75: node = Decision_2___075(a, A, v, vT, p, pT, J, t, T) ? L_PosTrapZeroNegTrap : L_PosTriZeroNegTrap; break;
            case 76:
                if (Decision_2___076(a, A, v, vT, p, pT, J, V, t, T)) {
                    adz(true);
                    node = 66;
                } else {
                    node = 77;
                }
                break;
            case 77:
                if (Decision_2___077(a, A, v, vT, p, pT, J, t, T)) {
                    adz(false);
                    node = 78;
                } else {
                    node = 74;
                }
                break;
            case 78: node = Decision_2___078(a, A, v, vT, J) ? 79 : 87; break;
            case 79: node = Decision_2___079(A, v, vT, J, t, T) ? 80 : 85; break;
            case 80: node = Decision_2___080(a, A, v, vT, p, pT, J, t, T) ? L_NegTrapZeroNegTri : 81; break;
            case 81: node = Decision_2___081(a, A, v, vT, p, pT, J, t, T) ? 82 : L_NegTriZeroNegTrap; break;
            case 82: node = Decision_2___082(a, v, vT, p, pT, J, t, T) ? 83 : 84; break;
            case 83: node = Decision_2___083(a, A, v, vT, p, pT, J, t, T) ? L_NegTrapHldPosLin : L_NegTriHldPosLin; break;
            case 84: node = Decision_2___084(a, A, v, vT, p, pT, J, t, T) ? L_NegLinHldNegTri : L_NegLinHldNegTrap; break;
            case 85: node = Decision_2___085(a, A, v, vT, p, pT, J, t, T) ? 86 : L_NegTriZeroNegTrap; break;
            case 86: node = Decision_2___086(a, A, v, vT, p, pT, J, t, T) ? L_NegTrapZeroNegTri : L_NegTrapZeroNegTrap; break;
            case 87: node = Decision_2___087(A, v, vT, J, t, T) ? 88 : 92; break;
            case 88: node = Decision_2___088(A, v, vT, J, t, T) ? 89 : 90; break;
            case 89: node = Decision_2___089(a, A, v, vT, p, pT, J, t, T) ? L_NegTrapZeroNegTri : 82; break;
            case 90: node = Decision_2___090(a, A, v, vT, p, pT, J, t, T) ? 91 : L_NegTriZeroNegTrap; break;
            case 91: node = Decision_2___091(v, vT, p, pT, J, t, T) ? 82 : L_NegTriZeroNegTri; break;
            case 92: node = Decision_2___092(a, A, v, vT, p, pT, J, t, T) ? L_NegTrapZeroNegTri : 88; break;
            default: return true;  // unreachable: every node above is listed
        }
    }

    const Solver solver = LeafSolver(node);
    if (solver == nullptr) return true;  // unreachable on an acyclic walk
    solver(t, T, p, pT, v, vT, a, A, J, Polynomials, inverted, &failure);
    return failure;
}

}  // namespace TrajGenMath
