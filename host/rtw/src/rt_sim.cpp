/*
 * Single-rate timing engine. Init accepts only one sample time, equal to the step size and with no
 * offset, and allocates one task time. Each update advances a step counter and recomputes the time
 * as tStart + steps * stepSize. The caller keeps the returned data and releases it with
 * rt_SimDestroyTimingEngine, which also frees the task-time array handed out by init.
 */
#include "rt_sim.h"

#include <cstdint>
#include <new>

struct RTSimTimingData {
    int numSampleTimes;
    double stepSize;
    double tStart;
    int64_t steps;  // counted, so the time does not drift by repeated addition
    double* taskTimes;
};

const char* rt_SimInitTimingEngine(int numSampleTimes, double stepSize, const double* sampleTimes,
                                   const double* offsetTimes, int* sampleHits, const int*, double tStart,
                                   RTSimTimingData** timingData, double** taskTimePtrs) {
    if (!timingData || !taskTimePtrs) return "timing engine: missing output slots";
    if (numSampleTimes != 1) return "timing engine: only a single rate is supported";
    if (!(stepSize > 0.0)) return "timing engine: step size must be positive";
    // A null sampleTimes or offsetTimes array skips its check.
    if (sampleTimes && sampleTimes[0] != stepSize) return "timing engine: sample time differs from the step size";
    if (offsetTimes && offsetTimes[0] != 0.0) return "timing engine: sample time offsets are not supported";
    auto* td = new (std::nothrow) RTSimTimingData;
    // The one-element array is also returned through taskTimePtrs, so the caller reads the time
    // the engine writes.
    double* times = new (std::nothrow) double[1];
    if (!td || !times) {
        delete td;
        delete[] times;
        return "timing engine: memory allocation error";
    }
    td->numSampleTimes = numSampleTimes;
    td->stepSize = stepSize;
    td->tStart = tStart;
    td->steps = 0;
    td->taskTimes = times;
    times[0] = tStart;
    // With a single rate, every step is a hit.
    if (sampleHits) sampleHits[0] = 1;
    *timingData = td;
    *taskTimePtrs = times;
    return nullptr;
}

double rt_SimGetNextSampleHit(RTSimTimingData* td, int) {
    if (!td) return 0.0;
    // Gives the time of the current step count, which equals the last task time written. For
    // example, tStart 0 and stepSize 0.01 after three updates give 0.03.
    return td->tStart + static_cast<double>(td->steps) * td->stepSize;
}

void rt_SimUpdateDiscreteTaskSampleHits(int, RTSimTimingData* td, int* sampleHits, double* taskTimes) {
    if (!td) return;
    ++td->steps;
    const double t = td->tStart + static_cast<double>(td->steps) * td->stepSize;
    td->taskTimes[0] = t;
    // A caller array other than the engine's own also receives the new time.
    if (taskTimes && taskTimes != td->taskTimes) taskTimes[0] = t;
    if (sampleHits) sampleHits[0] = 1;
}

void rt_SimDestroyTimingEngine(RTSimTimingData* td) {
    if (!td) return;
    delete[] td->taskTimes;
    delete td;
}
