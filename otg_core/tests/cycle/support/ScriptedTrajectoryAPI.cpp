/*
 * Two file-local Script records, one for position planning and one for velocity planning, each
 * hold the queued results, a read cursor, a call count and a call log. The scripted:: functions
 * set and read these records, and the TrajectoryAPI planning methods consume them. Each planning
 * call takes the next result, logs it with the first MaxAcc and MaxJerk entries while the log has
 * room, counts the call, and lets fill write the outputs. The sample-time queries return -1, the
 * override filter setup returns 2, and the constructor only stores its arguments.
 */
#include "ScriptedTrajectoryAPI.h"

#include "TrajectoryAPI.h"

namespace scripted {
namespace {
struct Script {
    int results[kMaxCalls];
    int count = 0;
    int next = 0;
    int calls = 0;
    Call log[kMaxCalls];

    // Replaces the queued results and rewinds the cursor; values beyond kMaxCalls are dropped.
    // calls and log are left alone, so counts run on across set.
    void set(std::initializer_list<int> values) {
        count = 0;
        next = 0;
        for (int v : values)
            if (count < kMaxCalls) results[count++] = v;
    }
    // The cursor stops on the last entry. For example, with {0, 0, 1} the calls get 0, 0, 1, 1, 1
    // and so on.
    int take() {
        if (count == 0) return 0;
        const int r = results[next];
        if (next + 1 < count) ++next;
        return r;
    }
};
Script g_position;
Script g_velocity;

void fill(const TrajInputParameters& in, const TrajVector<double>* dest, bool reached, TrajOutputParameters* out,
          int r) {
    // For every DOF of NewPos, the position stays at the current one, or becomes the destination
    // when the result was reached and a destination exists; velocity and acceleration are zeroed.
    for (unsigned i = 0; i < out->NewPos->Dimension; ++i) {
        (*out->NewPos)[i] = (reached && dest) ? (*dest)[i] : (*in.CurrentPos)[i];
        (*out->NewVel)[i] = 0.0;
        (*out->NewAcc)[i] = 0.0;
        (*out->ExecutionTimes)[i] = 0.5;
    }
    out->AppliedOverride = in.OverrideValue;
    out->RemainingTime = 0.5;
    out->SlowestDOF = 0;
    out->Result = r;
}
}  // namespace

void reset() {
    // Fresh records also zero the call counts and the logs, not just the scripts.
    g_position = Script();
    g_velocity = Script();
}
void setPositionResults(std::initializer_list<int> results) { g_position.set(results); }
void setVelocityResults(std::initializer_list<int> results) { g_velocity.set(results); }
int positionCalls() { return g_position.calls; }
int velocityCalls() { return g_velocity.calls; }
const Call& positionCall(int i) { return g_position.log[i]; }

}  // namespace scripted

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
    using namespace scripted;
    const int r = g_position.take();
    // The log keeps only the first kMaxCalls calls, while calls goes on counting past that.
    if (g_position.calls < kMaxCalls)
        g_position.log[g_position.calls] = Call{r, (*input.MaxAcc)[0], (*input.MaxJerk)[0]};
    ++g_position.calls;
    // Only a result of 1 moves the output to DestPos.
    fill(input, input.DestPos, r == 1, output, r);
    return r;
}

int TrajectoryAPI::TrajVelocity(const TrajVelocityInputParameters& input, TrajVelocityOutputParameters* output,
                                const TrajVelocityFlags&) {
    using namespace scripted;
    const int r = g_velocity.take();
    if (g_velocity.calls < kMaxCalls)
        g_velocity.log[g_velocity.calls] = Call{r, (*input.MaxAcc)[0], (*input.MaxJerk)[0]};
    ++g_velocity.calls;
    // Velocity planning never jumps to a destination; its output always holds the current
    // position.
    fill(input, nullptr, false, output, r);
    return r;
}

int TrajectoryAPI::TrajPositionAtAGivenSampleTime(const double&, TrajPositionOutputParameters*) { return -1; }
int TrajectoryAPI::TrajVelocityAtAGivenSampleTime(const double&, TrajVelocityOutputParameters*) { return -1; }
int TrajectoryAPI::SetupOverrideFilter(const double&, const double&) { return 2; }
