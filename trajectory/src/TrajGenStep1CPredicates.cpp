// Predicates of the inoperative-interval tree 1C (end of the interval).
#include "TrajGenProfiles.h"
#include "TrajGenStep1A.h"
#include "TrajGenStep1BC.h"
#include "TrajGenStep1Roots.h"

namespace TrajGenMath {

bool Decision_1C__009(const double& VT) { return VT <= 0.0; }
// Only a NegLin interval profile asks for the ramp of the acceleration to
// zero before the end profile. A NegLin minimum-time profile does not: there
// the acceleration already brakes, and the gap ends first for the profiles
// that keep braking (ramping to zero first would end it later than needed).
bool Decision_1C__011(const Step1_Profile& minTimeProfile, const Step1_Profile& intervalProfile) {
    (void)minTimeProfile;
    return intervalProfile == NegLinPosTri || intervalProfile == NegLinPosTrap;
}
bool Decision_1C__015(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return ValidSolutionDecision(P_Of_apeak2_Function______PosTrapNegTri, DP_Of_apeak2_Function______PosTrapNegTri,
                                 GetLimitsFor_apeak2______PosTrapNegTri, a, A, v, V, VT, p, PT, J);
}
bool Decision_1C__017(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return ValidSolutionDecision(P_Of_t12_Function_____PosTrapNegTrap, DP_Of_t12_Function_____PosTrapNegTrap,
                                 GetLimitsFor_t12_____PosTrapNegTrap, a, A, v, V, VT, p, PT, J);
}
bool Decision_1C__019(const double& a, const double& A, const double& v, const double& V, const double& VT,
                      const double& p, const double& PT, const double& J) {
    return ValidSolutionDecision(P_Of_apeak1_Function______PosTriNegTrap, DP_Of_apeak1_Function______PosTriNegTrap,
                                 GetLimitsFor_apeak1______PosTriNegTrap, a, A, v, V, VT, p, PT, J);
}

}  // namespace TrajGenMath
