#pragma once
// Step 2 decision trees: the limit recovery that brings a DOF's state inside
// its limits, and tree 2, which picks the synchronized profile shape that
// reaches the target exactly at the synchronization time and hands the DOF to
// that shape's profile solver. The trees only compare; segments are written by
// the segment primitives and by the solvers.
#include "TrajGenPolynomial.h"

namespace TrajGenMath {

// Returns the leaf solver's failure flag: false when the profile was written.
bool TrajGenDecisionTree2(const double& CurrentPosition, const double& CurrentVelocity,
                          const double& CurrentAcceleration, const double& MaxJerk,
                          const double& MaxAcceleration, const double& MaxVelocity,
                          const double& TargetPosition, const double& TargetVelocity,
                          const double& SynchronizationTime, const int& VelLimitRecovery,
                          MotionPolynomials* Polynomials);

// The recovery tree's walk for a state beyond a limit (or NaN).
void Step2RecoveryBeyondLimits(double* t, double* p, double* v, double* a, const double& J, const double& A,
                               const double& V, const int& VelLimitRecovery, double* pT, double* vT,
                               MotionPolynomials* Polynomials, bool* inverted);

// Inline: a state within the limits (after the mirroring to a >= 0), the
// common case, takes the tree's first four nodes without a call: no segment,
// only the mirroring.
inline void TrajGenStep2VariantBDecisionTree(double* t, double* p, double* v, double* a,
                                             const double& J, const double& A, const double& V,
                                             const int& VelLimitRecovery, double* pT, double* vT,
                                             MotionPolynomials* Polynomials, bool* inverted) {
    const bool negative = !(*a >= 0.0);
    const double am = negative ? -*a : *a, vm = negative ? -*v : *v;
    if (A >= am && V >= vm + am * am / (2.0 * J) && vm >= -V) {
        if (negative) {
            *p = -*p;
            *v = vm;
            *a = am;
            *pT = -*pT;
            *vT = -*vT;
            *inverted = !*inverted;
        }
        return;
    }
    Step2RecoveryBeyondLimits(t, p, v, a, J, A, V, VelLimitRecovery, pT, vT, Polynomials, inverted);
}

// Predicates of the limit recovery.
bool Decision_2___001(const double& a);
bool Decision_2___002(const double& a, const double& A);
bool Decision_2___003(const double& a, const double& v, const double& V, const double& J);
bool Decision_2___004(const double& v, const double& V);
bool Decision_2___005(const double& a, const double& A, const double& v, const double& V,
                      const double& J);
bool Decision_2___005B(const double& a, const double& A, const double& v, const double& V,
                       const double& J);
bool Decision_2___006(const double& a, const double& v, const double& V, const double& J);
bool Decision_2___007(const double& a, const double& A, const double& v, const double& V,
                      const double& J);
bool Decision_2___008(const double& a, const double& A, const double& v, const double& V,
                      const double& J);

// Predicates of tree 2, grouped by argument list.
// (a, v, vT, V, J)
bool Decision_2___009(const double& a, const double& v, const double& vT, const double& V,
                      const double& J);

// (a, A, v, vT, J)
#define OTG_STEP2_PRED_AAVVJ(name)                                                          \
    bool name(const double& a, const double& A, const double& v, const double& vT,         \
              const double& J)
OTG_STEP2_PRED_AAVVJ(Decision_2___010);
OTG_STEP2_PRED_AAVVJ(Decision_2___014);
OTG_STEP2_PRED_AAVVJ(Decision_2___028);
OTG_STEP2_PRED_AAVVJ(Decision_2___062);
OTG_STEP2_PRED_AAVVJ(Decision_2___071);
OTG_STEP2_PRED_AAVVJ(Decision_2___078);
#undef OTG_STEP2_PRED_AAVVJ

// (a, v, vT, J)
bool Decision_2___046(const double& a, const double& v, const double& vT, const double& J);
bool Decision_2___054(const double& a, const double& v, const double& vT, const double& J);
bool Decision_2___061(const double& a, const double& v, const double& vT, const double& J);

// (a, v, vT, J, t, T)
#define OTG_STEP2_PRED_AVVJTT(name)                                                          \
    bool name(const double& a, const double& v, const double& vT, const double& J,           \
              const double& t, const double& T)
OTG_STEP2_PRED_AVVJTT(Decision_2___017);
OTG_STEP2_PRED_AVVJTT(Decision_2___041);
OTG_STEP2_PRED_AVVJTT(Decision_2___053);
OTG_STEP2_PRED_AVVJTT(Decision_2___055);
#undef OTG_STEP2_PRED_AVVJTT

// (a, A, v, vT, J, t, T)
#define OTG_STEP2_PRED_AAVVJTT(name)                                                         \
    bool name(const double& a, const double& A, const double& v, const double& vT,          \
              const double& J, const double& t, const double& T)
OTG_STEP2_PRED_AAVVJTT(Decision_2___012);
OTG_STEP2_PRED_AAVVJTT(Decision_2___015);
OTG_STEP2_PRED_AAVVJTT(Decision_2___020);
OTG_STEP2_PRED_AAVVJTT(Decision_2___023);
OTG_STEP2_PRED_AAVVJTT(Decision_2___029);
OTG_STEP2_PRED_AAVVJTT(Decision_2___034);
OTG_STEP2_PRED_AAVVJTT(Decision_2___035);
OTG_STEP2_PRED_AAVVJTT(Decision_2___042);
OTG_STEP2_PRED_AAVVJTT(Decision_2___045);
OTG_STEP2_PRED_AAVVJTT(Decision_2___051);
OTG_STEP2_PRED_AAVVJTT(Decision_2___072);
OTG_STEP2_PRED_AAVVJTT(Decision_2___074);
#undef OTG_STEP2_PRED_AAVVJTT

// (A, v, vT, J, t, T), evaluated with a = 0
#define OTG_STEP2_PRED_AVVJTT0(name)                                                         \
    bool name(const double& A, const double& v, const double& vT, const double& J,           \
              const double& t, const double& T)
OTG_STEP2_PRED_AVVJTT0(Decision_2___039);
OTG_STEP2_PRED_AVVJTT0(Decision_2___048);
OTG_STEP2_PRED_AVVJTT0(Decision_2___064);
OTG_STEP2_PRED_AVVJTT0(Decision_2___066);
OTG_STEP2_PRED_AVVJTT0(Decision_2___079);
OTG_STEP2_PRED_AVVJTT0(Decision_2___087);
OTG_STEP2_PRED_AVVJTT0(Decision_2___088);
#undef OTG_STEP2_PRED_AVVJTT0

// (a, v, vT, p, pT, J, t, T)
#define OTG_STEP2_PRED_AVVPPJTT(name)                                                        \
    bool name(const double& a, const double& v, const double& vT, const double& p,           \
              const double& pT, const double& J, const double& t, const double& T)
OTG_STEP2_PRED_AVVPPJTT(Decision_2___018);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___022);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___024);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___037);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___044);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___056);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___057);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___058);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___059);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___060);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___068);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___070);
OTG_STEP2_PRED_AVVPPJTT(Decision_2___082);
#undef OTG_STEP2_PRED_AVVPPJTT

// (v, vT, p, pT, J, t, T), evaluated with a = 0
bool Decision_2___069(const double& v, const double& vT, const double& p, const double& pT,
                      const double& J, const double& t, const double& T);
bool Decision_2___091(const double& v, const double& vT, const double& p, const double& pT,
                      const double& J, const double& t, const double& T);

// (a, v, vT, p, pT, J, V, t, T)
bool Decision_2___050(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& V, const double& t,
                      const double& T);
bool Decision_2___063(const double& a, const double& v, const double& vT, const double& p,
                      const double& pT, const double& J, const double& V, const double& t,
                      const double& T);

// (a, A, v, vT, p, pT, J, V, t, T)
bool Decision_2___011(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& V,
                      const double& t, const double& T);
bool Decision_2___076(const double& a, const double& A, const double& v, const double& vT,
                      const double& p, const double& pT, const double& J, const double& V,
                      const double& t, const double& T);

// (a, A, v, vT, p, pT, J, t, T); the (a = 0) ones only see a = 0 in the tree
#define OTG_STEP2_PRED_POS(name)                                                             \
    bool name(const double& a, const double& A, const double& v, const double& vT,          \
              const double& p, const double& pT, const double& J, const double& t,          \
              const double& T)
OTG_STEP2_PRED_POS(Decision_2___013);
OTG_STEP2_PRED_POS(Decision_2___016);
OTG_STEP2_PRED_POS(Decision_2___019);
OTG_STEP2_PRED_POS(Decision_2___021);
OTG_STEP2_PRED_POS(Decision_2___025);
OTG_STEP2_PRED_POS(Decision_2___026);
OTG_STEP2_PRED_POS(Decision_2___027);
OTG_STEP2_PRED_POS(Decision_2___030);
OTG_STEP2_PRED_POS(Decision_2___031);
OTG_STEP2_PRED_POS(Decision_2___032);
OTG_STEP2_PRED_POS(Decision_2___033);
OTG_STEP2_PRED_POS(Decision_2___036);
OTG_STEP2_PRED_POS(Decision_2___038);
OTG_STEP2_PRED_POS(Decision_2___040);
OTG_STEP2_PRED_POS(Decision_2___043);
OTG_STEP2_PRED_POS(Decision_2___047);
OTG_STEP2_PRED_POS(Decision_2___049);
OTG_STEP2_PRED_POS(Decision_2___052);
OTG_STEP2_PRED_POS(Decision_2___065);
OTG_STEP2_PRED_POS(Decision_2___067);
OTG_STEP2_PRED_POS(Decision_2___073);
OTG_STEP2_PRED_POS(Decision_2___075);
OTG_STEP2_PRED_POS(Decision_2___077);
OTG_STEP2_PRED_POS(Decision_2___080);
OTG_STEP2_PRED_POS(Decision_2___081);
OTG_STEP2_PRED_POS(Decision_2___083);
OTG_STEP2_PRED_POS(Decision_2___084);
OTG_STEP2_PRED_POS(Decision_2___085);
OTG_STEP2_PRED_POS(Decision_2___086);
OTG_STEP2_PRED_POS(Decision_2___089);
OTG_STEP2_PRED_POS(Decision_2___090);
OTG_STEP2_PRED_POS(Decision_2___092);
#undef OTG_STEP2_PRED_POS

}  // namespace TrajGenMath
