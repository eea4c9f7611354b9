/*
 * Stands in for the trajectory library's facade with scripted answers. TrajPosition and
 * TrajVelocity each take the next Step from their own Script, record the call in fixed global
 * arrays and fill the output through answer. answer keeps the current velocity and acceleration,
 * gives every DOF the step's execution time and passes the override through. All state is global,
 * so a test calls reset first, then scripts its steps, runs the code under test and reads the
 * recorded calls back. The sample-time and override-filter entry points only return fixed codes.
 */
#include "ScriptedFacade.h"

#include "TrajectoryAPI.h"

namespace scripted_facade {
namespace {
// Caps both scripts and both call records. Steps pushed beyond it are dropped, and calls beyond it
// are counted but not recorded.
constexpr int kMaxCalls = 4096;
// Only the first 8 DOFs of a velocity call's DestVel are recorded.
constexpr int kMaxDofs = 8;

struct Step {
    int result;
    double executionTime;
    // Only TrajPosition uses this; it is copied into TargetOvershoot.
    bool overshoot;
};

// A script of steps; the last one repeats once the script is used up, and a
// step appended later is the next one taken.
struct Script {
    Step steps[kMaxCalls];
    int count = 0;
    int next = 0;

    void push(const Step& s) {
        if (count < kMaxCalls) steps[count++] = s;
    }
    Step take() {
        if (count == 0) return Step{0, 0.0, false};
        // With count 2 this yields steps[0], then steps[1], then steps[1] again with next held at
        // 2. A later push raises count to 3, so steps[2] is the next one taken.
        const Step s = steps[next < count ? next : count - 1];
        if (next < count) ++next;
        return s;
    }
};

Script g_position;
Script g_velocity;
PositionCall g_positionCalls[kMaxCalls];
double g_velocityDestVel[kMaxCalls][kMaxDofs];
int g_positionCallCount = 0;
int g_velocityCallCount = 0;

void answer(const TrajInputParameters& in, const TrajVector<double>& newPos, const Step& s, TrajOutputParameters* out) {
    *out->NewPos = newPos;
    *out->NewVel = *in.CurrentVel;
    *out->NewAcc = *in.CurrentAcc;
    for (std::uint32_t i = 0; i < out->ExecutionTimes->Dimension; ++i) (*out->ExecutionTimes)[i] = s.executionTime;
    out->RemainingTime = s.executionTime;
    out->SlowestDOF = 0;
    out->AppliedOverride = in.OverrideValue;
    out->Result = s.result;
}
}  // namespace

void reset() {
    // Only the counters are cleared; the arrays keep stale entries, which are overwritten as new
    // calls are recorded.
    g_position.count = g_position.next = 0;
    g_velocity.count = g_velocity.next = 0;
    g_positionCallCount = g_velocityCallCount = 0;
}
void pushPosition(int result, double executionTime, bool overshoot) {
    g_position.push(Step{result, executionTime, overshoot});
}
void setPositionResults(std::initializer_list<int> results) {
    g_position.count = g_position.next = 0;
    for (int r : results) pushPosition(r);
}
void setVelocityResults(std::initializer_list<int> results) {
    g_velocity.count = g_velocity.next = 0;
    // Velocity steps always carry execution time 0.5 and no overshoot.
    for (int r : results) g_velocity.push(Step{r, 0.5, false});
}
int positionCalls() { return g_positionCallCount; }
int velocityCalls() { return g_velocityCallCount; }
const PositionCall& positionCall(int i) { return g_positionCalls[i]; }
double velocityDestVel(int i, int dof) { return g_velocityDestVel[i][dof]; }

}  // namespace scripted_facade

using namespace scripted_facade;

// Only stores the parameters; both generators stay null because every entry point is scripted.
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
    const Step s = g_position.take();
    // The counter still rises past kMaxCalls, so positionCalls reports every call even when its
    // record was not kept.
    if (g_positionCallCount < kMaxCalls) {
        PositionCall& c = g_positionCalls[g_positionCallCount];
        c.result = s.result;
        // Only the address is kept, so it is meaningful only while the caller's input record
        // lives.
        c.input = &input;
        c.minimumSynchronizationTime = input.MinimumSynchronizationTime;
        c.maxAcc0 = (*input.MaxAcc)[0];
        c.maxJerk0 = (*input.MaxJerk)[0];
        c.dofCount = input.DOFCount;
        c.destPos0 = (*input.DestPos)[0];
    }
    ++g_positionCallCount;
    // Result 1 puts the new position on the target; any other result leaves it at the current
    // position.
    answer(input, s.result == 1 ? *input.DestPos : *input.CurrentPos, s, output);
    output->TargetOvershoot = s.overshoot;
    return s.result;
}

int TrajectoryAPI::TrajVelocity(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output,
                                const TrajVelocityFlags&) {
    const Step s = g_velocity.take();
    if (g_velocityCallCount < kMaxCalls)
        for (std::uint32_t i = 0; i < input.DestVel->Dimension && i < static_cast<std::uint32_t>(kMaxDofs); ++i)
            g_velocityDestVel[g_velocityCallCount][i] = (*input.DestVel)[i];
    ++g_velocityCallCount;
    // A velocity call never moves the position; the new state always equals the current one.
    answer(input, *input.CurrentPos, s, output);
    return s.result;
}

// These return fixed codes whatever their arguments and never write the output.
int TrajectoryAPI::TrajPositionAtAGivenSampleTime(const double&, TrajPositionOutputParameters*) { return -1; }
int TrajectoryAPI::TrajVelocityAtAGivenSampleTime(const double&, TrajVelocityOutputParameters*) { return -1; }
int TrajectoryAPI::SetupOverrideFilter(const double&, const double&) { return 2; }
