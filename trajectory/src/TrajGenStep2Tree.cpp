// Decision tree 2: walks a fixed acyclic structure of predicates and ends in
// the one profile solver whose shape reaches the target at the synchronization
// time. At seven edges it ramps the acceleration down to zero first (four of
// them also clip the velocity to V).
#include "TrajGenStep2Tree.h"

#include "TrajGenStep2Segments.h"
#include "TrajGenStep2Solvers.h"

namespace TrajGenMath {

namespace {

using Solver = void (*)(const double&, const double&, const double&, const double&,
                        const double&, const double&, const double&, const double&,
                        const double&, MotionPolynomials*, const bool&, bool*);

}  // namespace

// Returns the failure flag written by the chosen leaf solver. The arguments are const references,
// and local copies carry the state through the walk.
bool TrajGenDecisionTree2(const double& CurrentPosition, const double& CurrentVelocity,
                          const double& CurrentAcceleration, const double& MaxJerk,
                          const double& MaxAcceleration, const double& MaxVelocity,
                          const double& TargetPosition, const double& TargetVelocity,
                          const double& SynchronizationTime, const int& VelLimitRecovery,
                          MotionPolynomials* Polynomials) {
    // These are working copies: the variant B call and the ramps update them, never the caller's
    // arguments.
    double p = CurrentPosition, v = CurrentVelocity, a = CurrentAcceleration;
    // t counts time already planned. The duration predicates compare t plus a shape's duration
    // with T, so every step that advances t shrinks the time left.
    double pT = TargetPosition, vT = TargetVelocity, t = 0.0;
    // failure stays false unless the solver writes it.
    bool inverted = false, failure = false;
    const double &J = MaxJerk, &A = MaxAcceleration, &V = MaxVelocity, &T = SynchronizationTime;

    // Runs before the walk and receives pointers to t, p, v, a, pT, vT and inverted. Whatever it
    // changes is exactly what the first predicate sees.
    TrajGenStep2VariantBDecisionTree(&t, &p, &v, &a, J, A, V, VelLimitRecovery, &pT, &vT,
                                     Polynomials, &inverted);

    // Acceleration down to zero on the way to the next node.
    const auto adz = [&](const bool clip) {
        // Receives the inverted flag set by the variant B call, so the ramp uses the same
        // orientation.
        _______ADownToZeroPink(&t, &p, &v, &a, J, Polynomials, inverted);
        // Clipping only lowers v to V and only when asked; a v below -V is left as it is.
        if (clip && v > V) v = V;
    };

    // A leaf hands the state reached to its profile solver.
    const auto solve = [&](const Solver solver) __attribute__((always_inline)) {
        // The solver's argument order (t, T, p, pT, v, vT, a, A, J) differs from the predicates'.
        // Because all of them are doubles, a swapped pair here would still compile.
        solver(t, T, p, pT, v, vT, a, A, J, Polynomials, inverted, &failure);
        return failure;
    };

    // The walk starts at node 9. The structure is acyclic: each node goes
    // straight on to one of its two successors (direct jumps, no dispatch
    // through a table of nodes), and every path ends at a leaf.
    if (Decision_2___009(a, v, vT, V, J)) goto n10; else goto n62;
    // n10 asks whether vT reaches the velocity after ramping a up to A and back to zero, v + (A^2
    // - a^2)/(2J) + A^2/(2J).
    n10: if (Decision_2___010(a, A, v, vT, J)) goto n11; else goto n50;
    // n11 compares pT with the position of reaching vT through a hold at A, then cruising at vT
    // for the rest of the time, with a 1e-9 tolerance.
    n11: if (Decision_2___011(a, A, v, vT, p, pT, J, V, t, T)) goto n12; else goto n14;
    n12: if (Decision_2___012(a, A, v, vT, J, t, T)) goto L_PosTrapZeroNegTri; else goto n13;
    n13: if (Decision_2___013(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapZeroNegTrap; else goto L_PosTrapZeroNegTri;
    n14: if (Decision_2___014(a, A, v, vT, J)) goto n15; else goto n41;
    n15: if (Decision_2___015(a, A, v, vT, J, t, T)) goto n16; else goto n27;
    n16: if (Decision_2___016(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapZeroPosTri; else goto n17;
    // n17 is also entered from n31, n37 and n43.
    n17: if (Decision_2___017(a, v, vT, J, t, T)) goto n18; else goto n22;
    n18: if (Decision_2___018(a, v, vT, p, pT, J, t, T)) goto n19; else goto n20;
    n19: if (Decision_2___019(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapHldNegLin; else goto L_PosTriHldNegLin;
    n20: if (Decision_2___020(a, A, v, vT, J, t, T)) goto n21; else goto L_NegLinHldPosTrap;
    n21: if (Decision_2___021(a, A, v, vT, p, pT, J, t, T)) goto L_NegLinHldPosTri; else goto L_NegLinHldPosTrap;
    // n22 rejoins n19 on its true branch, so n19 is shared by n18 and n22.
    n22: if (Decision_2___022(a, v, vT, p, pT, J, t, T)) goto n19; else goto n23;
    n23: if (Decision_2___023(a, A, v, vT, J, t, T)) goto n24; else goto n25;
    n24: if (Decision_2___024(a, v, vT, p, pT, J, t, T)) goto L_PosLinHldPosTri; else goto n21;
    n25: if (Decision_2___025(a, A, v, vT, p, pT, J, t, T)) goto n26; else goto L_NegLinHldPosTrap;
    n26: if (Decision_2___026(a, A, v, vT, p, pT, J, t, T)) goto L_PosLinHldPosTri; else goto L_PosLinHldPosTrap;
    n27:
        if (Decision_2___027(a, A, v, vT, p, pT, J, t, T)) {
            goto n28;
        } else {
            // The ramp and clip run before n39. n49 also leads to n39, from a path that already
            // took the same ramp at n44, so n39 always sees a ramped and clipped state.
            adz(true);
            goto n39;
        }
    n28: if (Decision_2___028(a, A, v, vT, J)) goto n29; else goto n34;
    n29: if (Decision_2___029(a, A, v, vT, J, t, T)) goto n30; else goto n32;
    n30: if (Decision_2___030(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapZeroPosTri; else goto n31;
    // The jump to n17 goes backward only in the text: nothing reachable from n17 leads to n28 or
    // later, so the walk cannot loop.
    n31: if (Decision_2___031(a, A, v, vT, p, pT, J, t, T)) goto n17; else goto L_PosTriZeroPosTrap;
    n32: if (Decision_2___032(a, A, v, vT, p, pT, J, t, T)) goto n33; else goto L_PosTriZeroPosTrap;
    n33: if (Decision_2___033(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapZeroPosTri; else goto L_PosTrapZeroPosTrap;
    n34: if (Decision_2___034(a, A, v, vT, J, t, T)) goto n35; else goto n38;
    n35: if (Decision_2___035(a, A, v, vT, J, t, T)) goto n16; else goto n36;
    n36: if (Decision_2___036(a, A, v, vT, p, pT, J, t, T)) goto n37; else goto L_PosTriZeroPosTrap;
    n37: if (Decision_2___037(a, v, vT, p, pT, J, t, T)) goto n17; else goto L_PosTriZeroPosTri;
    n38: if (Decision_2___038(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapZeroPosTri; else goto n35;
    n39: if (Decision_2___039(A, v, vT, J, t, T)) goto L_NegTriZeroPosTrap; else goto n40;
    n40: if (Decision_2___040(a, A, v, vT, p, pT, J, t, T)) goto L_NegTrapZeroPosTrap; else goto L_NegTriZeroPosTrap;
    n41: if (Decision_2___041(a, v, vT, J, t, T)) goto n42; else goto n44;
    n42: if (Decision_2___042(a, A, v, vT, J, t, T)) goto n16; else goto n43;
    n43: if (Decision_2___043(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapZeroPosTri; else goto n17;
    n44:
        if (Decision_2___044(a, v, vT, p, pT, J, t, T)) {
            goto n45;
        } else {
            // n60 joins n48 after the same clipping ramp, so n48 and n49 see the ramped state on
            // both paths.
            adz(true);
            goto n48;
        }
    n45: if (Decision_2___045(a, A, v, vT, J, t, T)) goto n46; else goto n47;
    n46: if (Decision_2___046(a, v, vT, J)) goto L_PosTriZeroPosTri; else goto n37;
    n47: if (Decision_2___047(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapZeroPosTri; else goto n46;
    n48: if (Decision_2___048(A, v, vT, J, t, T)) goto L_NegTriZeroPosTri; else goto n49;
    n49: if (Decision_2___049(a, A, v, vT, p, pT, J, t, T)) goto n39; else goto L_NegTriZeroPosTri;
    // n50 is reached without any ramp. Its position test uses a tolerance of 1e-9*vT and ignores
    // V.
    n50: if (Decision_2___050(a, v, vT, p, pT, J, V, t, T)) goto n51; else goto n53;
    n51: if (Decision_2___051(a, A, v, vT, J, t, T)) goto L_PosTriZeroNegTri; else goto n52;
    n52: if (Decision_2___052(a, A, v, vT, p, pT, J, t, T)) goto n12; else goto L_PosTriZeroNegTri;
    n53: if (Decision_2___053(a, v, vT, J, t, T)) goto n54; else goto n60;
    n54: if (Decision_2___054(a, v, vT, J)) goto n55; else goto n59;
    n55: if (Decision_2___055(a, v, vT, J, t, T)) goto n56; else goto n57;
    n56: if (Decision_2___056(a, v, vT, p, pT, J, t, T)) goto L_PosTriHldNegLin; else goto L_NegLinHldPosTri;
    n57: if (Decision_2___057(a, v, vT, p, pT, J, t, T)) goto L_PosTriHldNegLin; else goto n58;
    n58: if (Decision_2___058(a, v, vT, p, pT, J, t, T)) goto L_PosLinHldPosTri; else goto L_NegLinHldPosTri;
    n59: if (Decision_2___059(a, v, vT, p, pT, J, t, T)) goto n55; else goto L_PosTriZeroPosTri;
    n60:
        if (Decision_2___060(a, v, vT, p, pT, J, t, T)) {
            goto n61;
        } else {
            adz(true);
            goto n48;
        }
    n61: if (Decision_2___061(a, v, vT, J)) goto L_PosTriZeroPosTri; else goto n59;
    // n62 asks whether vT is at or above v + a^2/(2J) - A^2/J; false continues at n76.
    n62: if (Decision_2___062(a, A, v, vT, J)) goto n63; else goto n76;
    n63:
        if (Decision_2___063(a, v, vT, p, pT, J, V, t, T)) {
            // This ramp does not clip. Only the ramps on the paths through n27, n44, n60 and n76
            // clip v to V.
            adz(false);
            goto n64;
        } else {
            goto n68;
        }
    n64: if (Decision_2___064(A, v, vT, J, t, T)) goto L_NegTriZeroPosTri; else goto n65;
    n65: if (Decision_2___065(a, A, v, vT, p, pT, J, t, T)) goto n66; else goto L_NegTriZeroPosTri;
    // n66 joins two paths: from n65 after the non-clipping ramp at n63, and from n76 after a
    // clipping ramp.
    n66: if (Decision_2___066(A, v, vT, J, t, T)) goto L_NegTrapZeroPosTri; else goto n67;
    n67: if (Decision_2___067(a, A, v, vT, p, pT, J, t, T)) goto L_NegTrapZeroPosTrap; else goto L_NegTrapZeroPosTri;
    n68:
        if (Decision_2___068(a, v, vT, p, pT, J, t, T)) {
            adz(false);
            goto n69;
        } else {
            goto n71;
        }
    n69: if (Decision_2___069(v, vT, p, pT, J, t, T)) goto n70; else goto L_NegTriZeroNegTri;
    n70: if (Decision_2___070(a, v, vT, p, pT, J, t, T)) goto L_NegTriHldPosLin; else goto L_NegLinHldNegTri;
    // n71 rejoins n51; both paths into n51 carry only the state left by the variant B call.
    n71: if (Decision_2___071(a, A, v, vT, J)) goto n51; else goto n72;
    n72: if (Decision_2___072(a, A, v, vT, J, t, T)) goto L_PosTriZeroNegTri; else goto n73;
    n73: if (Decision_2___073(a, A, v, vT, p, pT, J, t, T)) goto n74; else goto L_PosTriZeroNegTri;
    n74: if (Decision_2___074(a, A, v, vT, J, t, T)) goto L_PosTriZeroNegTrap; else goto n75;
    n75: if (Decision_2___075(a, A, v, vT, p, pT, J, t, T)) goto L_PosTrapZeroNegTrap; else goto L_PosTriZeroNegTrap;
    n76:
        if (Decision_2___076(a, A, v, vT, p, pT, J, V, t, T)) {
            adz(true);
            goto n66;
        } else {
            goto n77;
        }
    n77:
        if (Decision_2___077(a, A, v, vT, p, pT, J, t, T)) {
            adz(false);
            goto n78;
        } else {
            // n77's false branch reaches n74 unramped, just as n73 does.
            goto n74;
        }
    // n78 is true when vT is at or below v + aA/J - 2A^2/J.
    n78: if (Decision_2___078(a, A, v, vT, J)) goto n79; else goto n87;
    n79: if (Decision_2___079(A, v, vT, J, t, T)) goto n80; else goto n85;
    n80: if (Decision_2___080(a, A, v, vT, p, pT, J, t, T)) goto L_NegTrapZeroNegTri; else goto n81;
    n81: if (Decision_2___081(a, A, v, vT, p, pT, J, t, T)) goto n82; else goto L_NegTriZeroNegTrap;
    // n82 is shared by n81, n89 and n91.
    n82: if (Decision_2___082(a, v, vT, p, pT, J, t, T)) goto n83; else goto n84;
    n83: if (Decision_2___083(a, A, v, vT, p, pT, J, t, T)) goto L_NegTrapHldPosLin; else goto L_NegTriHldPosLin;
    n84: if (Decision_2___084(a, A, v, vT, p, pT, J, t, T)) goto L_NegLinHldNegTri; else goto L_NegLinHldNegTrap;
    n85: if (Decision_2___085(a, A, v, vT, p, pT, J, t, T)) goto n86; else goto L_NegTriZeroNegTrap;
    n86: if (Decision_2___086(a, A, v, vT, p, pT, J, t, T)) goto L_NegTrapZeroNegTri; else goto L_NegTrapZeroNegTrap;
    // n88 is shared by n87 and n92, and n82 is also reached through n89 and n91.
    n87: if (Decision_2___087(A, v, vT, J, t, T)) goto n88; else goto n92;
    n88: if (Decision_2___088(A, v, vT, J, t, T)) goto n89; else goto n90;
    n89: if (Decision_2___089(a, A, v, vT, p, pT, J, t, T)) goto L_NegTrapZeroNegTri; else goto n82;
    n90: if (Decision_2___090(a, A, v, vT, p, pT, J, t, T)) goto n91; else goto L_NegTriZeroNegTrap;
    n91: if (Decision_2___091(v, vT, p, pT, J, t, T)) goto n82; else goto L_NegTriZeroNegTri;
    n92: if (Decision_2___092(a, A, v, vT, p, pT, J, t, T)) goto L_NegTrapZeroNegTri; else goto n88;

    // Each label returns, so no leaf falls into the next. The leaves are reached only by the gotos
    // above, since the last node jumps on both branches.
    L_PosTrapZeroPosTrap:
        return solve(&PosTrapZeroPosTrapBlue);
    L_PosTrapZeroPosTri:
        return solve(&_PosTrapZeroPosTriBlue);
    L_PosTriZeroPosTrap:
        return solve(&_PosTriZeroPosTrapBlue);
    L_PosTriZeroPosTri:
        return solve(&__PosTriZeroPosTriBlue);
    L_PosTrapZeroNegTrap:
        return solve(&PosTrapZeroNegTrapBlue);
    L_PosTrapZeroNegTri:
        return solve(&_PosTrapZeroNegTriBlue);
    L_PosTriZeroNegTrap:
        return solve(&_PosTriZeroNegTrapBlue);
    L_PosTriZeroNegTri:
        return solve(&__PosTriZeroNegTriBlue);
    L_NegTrapZeroPosTrap:
        return solve(&NegTrapZeroPosTrapBlue);
    L_NegTrapZeroPosTri:
        return solve(&_NegTrapZeroPosTriBlue);
    L_NegTriZeroPosTrap:
        return solve(&_NegTriZeroPosTrapBlue);
    L_NegTriZeroPosTri:
        return solve(&__NegTriZeroPosTriBlue);
    L_NegTrapZeroNegTrap:
        return solve(&NegTrapZeroNegTrapBlue);
    L_NegTrapZeroNegTri:
        return solve(&_NegTrapZeroNegTriBlue);
    L_NegTriZeroNegTrap:
        return solve(&_NegTriZeroNegTrapBlue);
    L_NegTriZeroNegTri:
        return solve(&__NegTriZeroNegTriBlue);
    L_PosTrapHldNegLin:
        return solve(&__PosTrapHldNegLinBlue);
    L_PosTriHldNegLin:
        return solve(&___PosTriHldNegLinBlue);
    L_NegTrapHldPosLin:
        return solve(&__NegTrapHldPosLinBlue);
    L_NegTriHldPosLin:
        return solve(&___NegTriHldPosLinBlue);
    L_PosLinHldPosTrap:
        return solve(&__PosLinHldPosTrapBlue);
    L_PosLinHldPosTri:
        return solve(&___PosLinHldPosTriBlue);
    L_NegLinHldPosTrap:
        return solve(&__NegLinHldPosTrapBlue);
    L_NegLinHldPosTri:
        return solve(&___NegLinHldPosTriBlue);
    L_NegLinHldNegTrap:
        return solve(&__NegLinHldNegTrapBlue);
    L_NegLinHldNegTri:
        return solve(&___NegLinHldNegTriBlue);
}

}  // namespace TrajGenMath
