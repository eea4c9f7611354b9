#pragma once
// Test-only stand-in for the trajectory library's facade, linked in place of
// the real library: TrajPosition and TrajVelocity return scripted result
// values and record the limits they were called with. A call answers with the
// next scripted value; once the script is used up the last value repeats
// (0 when nothing was scripted). Outputs: the new state is the current one
// (the target once a result 1 is returned), the applied override the input's,
// the remaining time 0.5 s.
#include <initializer_list>

namespace scripted {

constexpr int kMaxCalls = 1024;

struct Call {
    int result;
    double maxAcc0;   // MaxAcc[0] of the input
    double maxJerk0;  // MaxJerk[0] of the input
};

void reset();
void setPositionResults(std::initializer_list<int> results);
void setVelocityResults(std::initializer_list<int> results);
int positionCalls();
int velocityCalls();
const Call& positionCall(int i);

}  // namespace scripted
