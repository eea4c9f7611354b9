// Predicates of the inoperative-interval tree 1C (end of the interval).
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Roots.h"

namespace TrajGenMath {

bool Decision_1C__001(const double& a) { return Decision_1A__001(a); }
bool Decision_1C__002(const double& a, const double& A) { return Decision_1A__002(a, A); }
bool Decision_1C__003(const double& a, const double& v, const double& V, const double& J) {
    return Decision_1A__003(a, v, V, J);
}
bool Decision_1C__004(const double& v, const double& V) { return Decision_1A__004(v, V); }
bool Decision_1C__005(const double& a, const double& A, const double& v, const double& V, const double& J) {
    return Decision_1A__005(a, A, v, V, J);
}
bool Decision_1C__005B(const double& a, const double& A, const double& v, const double& w, const double& J) {
    return Decision_1A__005B(a, A, v, w, J);
}
bool Decision_1C__006(const double& a, const double& v, const double& V, const double& J) {
    return Decision_1A__006(a, v, V, J);
}
bool Decision_1C__007(const double& a, const double& A, const double& v, const double& V, const double& J) {
    return Decision_1A__007(a, A, v, V, J);
}
bool Decision_1C__008(const double& a, const double& A, const double& v, const double& V, const double& J) {
    return Decision_1A__008(a, A, v, V, J);
}
bool Decision_1C__009(const double& VT) { return VT <= 0.0; }
bool Decision_1C__010(const double& a) { return Decision_1A__001(a); }
// Only a NegLin interval profile asks for the ramp of the acceleration to
// zero before the end profile. A NegLin minimum-time profile does not: there
// the acceleration already brakes, and the gap ends first for the profiles
// that keep braking (ramping to zero first would end it later than needed).
bool Decision_1C__011(const Step1_Profile& minTimeProfile, const Step1_Profile& intervalProfile) {
    (void)minTimeProfile;
    return intervalProfile == NegLinPosTri || intervalProfile == NegLinPosTrap;
}
bool Decision_1C__012(const double& a, const double& A, const double& v, const double& w, const double& J) {
    return Decision_1A__010(a, A, v, w, J);
}
bool Decision_1C__013(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& J) {
    return Decision_1A__012(a, A, v, V, VT, J);
}
bool Decision_1C__014(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return Decision_1A__013(a, A, v, V, VT, p, PT, J);
}
bool Decision_1C__015(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return ValidSolutionDecision(P_Of_apeak2_Function______PosTrapNegTri, DP_Of_apeak2_Function______PosTrapNegTri,
                                 GetLimitsFor_apeak2______PosTrapNegTri, a, A, v, V, VT, p, PT, J);
}
bool Decision_1C__016(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return Decision_1A__015(a, A, v, V, VT, p, PT, J);
}
bool Decision_1C__017(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return ValidSolutionDecision(P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap,
                                 GetLimitsFor_t12_____PosTrapNegTrap, a, A, v, V, VT, p, PT, J);
}
bool Decision_1C__018(const double& a, const double& A, const double& v, const double& VT, const double& J) {
    return Decision_1A__036(a, A, v, VT, J);
}
bool Decision_1C__019(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return ValidSolutionDecision(P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap,
                                 GetLimitsFor_apeak1______PosTriNegTrap, a, A, v, V, VT, p, PT, J);
}
bool Decision_1C__020(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& J) {
    return Decision_1A__012(a, A, v, V, VT, J);
}
bool Decision_1C__021(const double& a, const double& v, const double& V, const double& VT, const double& p,
                      const double& PT, const double& J) {
    return Decision_1A__032(a, v, V, VT, p, PT, J);
}
bool Decision_1C__022(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return Decision_1A__042(a, A, v, V, VT, p, PT, J);
}

}  // namespace TrajGenMath
