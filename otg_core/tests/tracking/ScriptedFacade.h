#pragma once
// Test-only stand-in for the trajectory library's facade, linked in place of
// the real library. TrajPosition answers each call with the next scripted
// step (result, execution time of DOF 0 = the slowest DOF, target overshoot);
// once the script is used up the last step repeats (result 0, time 0 when
// nothing was scripted). TrajVelocity answers with a fixed result. New state
// = current state. Every call is recorded (fixed storage, no allocation).
#include <cstdint>

namespace facade_script {

struct PositionCall {
    const void* input;  // record handed in
    double minimumSynchronizationTime;
    double maxAcc0;
    double maxJerk0;
    uint32_t dofCount;
    double destPos0;
};

void reset();
void pushPosition(int result, double executionTime, bool overshoot = false);
void setVelocityResult(int result);
int positionCalls();
int velocityCalls();
const PositionCall& positionCall(int i);
// DestVel[dof] of the i-th velocity call.
double velocityDestVel(int i, int dof);

}  // namespace facade_script
