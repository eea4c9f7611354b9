#pragma once
// Test-only stand-in for the trajectory library's facade, linked in place of
// the real library by the tests that need results the real library gives
// only rarely.
//
// TrajPosition answers each call with the next scripted step: its result, the
// execution time of every DOF (also the remaining time; DOF 0 is the slowest)
// and the target overshoot. TrajVelocity answers with the next scripted
// result. Once a script is used up its last entry repeats (result 0,
// execution time 0 when nothing was scripted); an entry appended later is the
// next one taken. The new state is the current one; a position result 1 puts
// the position on the target. The applied override is the input's. Every call
// is recorded in fixed storage: nothing is allocated while a test runs its
// cycles.
#include <cstdint>
#include <initializer_list>

namespace scripted_facade {

struct PositionCall {
    int result;
    const void* input;  // the record handed in
    double minimumSynchronizationTime;
    double maxAcc0;   // MaxAcc[0] of the input
    double maxJerk0;  // MaxJerk[0] of the input
    std::uint32_t dofCount;
    double destPos0;  // DestPos[0] of the input
};

// Empties both scripts and both call records.
void reset();
// Appends one position step.
void pushPosition(int result, double executionTime = 0.5, bool overshoot = false);
// The position script becomes these results, each with execution time 0.5 s.
void setPositionResults(std::initializer_list<int> results);
// The velocity script becomes these results.
void setVelocityResults(std::initializer_list<int> results);

int positionCalls();
int velocityCalls();
const PositionCall& positionCall(int i);
// DestVel[dof] of the i-th velocity call.
double velocityDestVel(int i, int dof);

}  // namespace scripted_facade
