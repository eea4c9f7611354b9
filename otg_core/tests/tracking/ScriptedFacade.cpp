/*
 * Links a scripted TrajectoryAPI. Tests queue position-step answers with pushPosition and set one
 * velocity result. TrajPosition and TrajVelocity consume these answers, copy the current state
 * into the new state, and record their inputs in global arrays of fixed size; tests read them back
 * through positionCall and velocityDestVel. reset clears the script and the counts between runs.
 */
#include "ScriptedFacade.h"

#include "TrajectoryAPI.h"

namespace facade_script {
namespace {
// This is the capacity for script steps and records. Pushes beyond it are dropped, and calls
// beyond it are counted but not recorded.
constexpr int kMax = 4096;
// Only the first 8 DOFs of each velocity call's DestVel are kept.
constexpr int kMaxDofs = 8;
struct Step {
    int result;
    double executionTime;
    bool overshoot;
};
Step g_steps[kMax];
int g_stepCount = 0;
// Stops at g_stepCount, so the last step repeats.
int g_nextStep = 0;
int g_velocityResult = 0;
PositionCall g_positionCalls[kMax];
double g_velocityDestVel[kMax][kMaxDofs];
int g_positionCallCount = 0;
int g_velocityCallCount = 0;

template <class In, class Out>
void copyState(const In& in, Out* out) {
    *out->NewPos = *in.CurrentPos;
    *out->NewVel = *in.CurrentVel;
    *out->NewAcc = *in.CurrentAcc;
}
}  // namespace

// Records are not cleared, so an index at or beyond the current count returns stale data.
void reset() {
    g_stepCount = g_nextStep = 0;
    g_velocityResult = 0;
    g_positionCallCount = g_velocityCallCount = 0;
}
void pushPosition(int result, double executionTime, bool overshoot) {
    if (g_stepCount < kMax) g_steps[g_stepCount++] = Step{result, executionTime, overshoot};
}
void setVelocityResult(int result) { g_velocityResult = result; }
int positionCalls() { return g_positionCallCount; }
int velocityCalls() { return g_velocityCallCount; }
// There is no bounds check: i must be below both positionCalls() and kMax.
const PositionCall& positionCall(int i) { return g_positionCalls[i]; }
double velocityDestVel(int i, int dof) { return g_velocityDestVel[i][dof]; }

Step nextStep() {
    // Example: after pushing (-102, 0.5) and (0, 0.4), calls return -102, then 0 with 0.4 for
    // every later call.
    if (g_stepCount == 0) return Step{0, 0.0, false};
    const Step s = g_steps[g_nextStep < g_stepCount ? g_nextStep : g_stepCount - 1];
    if (g_nextStep < g_stepCount) ++g_nextStep;
    return s;
}

}  // namespace facade_script

using namespace facade_script;

TrajectoryAPI::TrajectoryAPI(const unsigned int& dofCount, const double& cycleTime, const unsigned int& threadCount,
                             const double& maxOverrideFilterTime)
    : DOFCount(dofCount),
      ThreadCount(threadCount),
      CycleTime(cycleTime),
      MaxOverrideFilterTime(maxOverrideFilterTime),
      PositionGenerator(nullptr),
      VelocityGenerator(nullptr) {}

TrajectoryAPI::~TrajectoryAPI() {}

int TrajectoryAPI::TrajPosition(const TrajPositionInputParameters& input, TrajPositionOutputParameters* output,
                                const TrajPositionFlags&) {
    const Step s = nextStep();
    if (g_positionCallCount < kMax) {
        // The input's address is stored so tests can tell which record was passed (caller's, aimed
        // or relaxed). Only DOF 0 of the limits and target is kept.
        g_positionCalls[g_positionCallCount] = PositionCall{&input, input.MinimumSynchronizationTime,
                                                            (*input.MaxAcc)[0], (*input.MaxJerk)[0], input.DOFCount,
                                                            (*input.DestPos)[0]};
    }
    ++g_positionCallCount;
    copyState(input, output);
    // Every DOF's execution time is zeroed, then DOF 0 gets the scripted time, which matches
    // SlowestDOF 0.
    for (uint32_t i = 0; i < output->ExecutionTimes->Dimension; ++i) (*output->ExecutionTimes)[i] = 0.0;
    (*output->ExecutionTimes)[0] = s.executionTime;
    output->SlowestDOF = 0;
    output->TargetOvershoot = s.overshoot;
    output->Result = s.result;
    return s.result;
}

int TrajectoryAPI::TrajVelocity(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output,
                                const TrajVelocityFlags&) {
    // The DestVel row is stored only while below kMax, but the count always increases.
    if (g_velocityCallCount < kMax)
        for (uint32_t i = 0; i < input.DestVel->Dimension && i < static_cast<uint32_t>(kMaxDofs); ++i)
            g_velocityDestVel[g_velocityCallCount][i] = (*input.DestVel)[i];
    ++g_velocityCallCount;
    copyState(input, output);
    output->Result = g_velocityResult;
    return g_velocityResult;
}

int TrajectoryAPI::TrajPositionAtAGivenSampleTime(const double&, TrajPositionOutputParameters*) { return 0; }
int TrajectoryAPI::TrajVelocityAtAGivenSampleTime(const double&, TrajVelocityOutputParameters*) { return 0; }
// The filter setup always reports 2; the sample-time queries report 0 and write nothing.
int TrajectoryAPI::SetupOverrideFilter(const double&, const double&) { return 2; }
