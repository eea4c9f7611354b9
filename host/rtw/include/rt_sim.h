#pragma once
// Single-rate timing engine of the generated-code run time: keeps the task
// time of every sample time and advances it by one step per call.
#include <cstdint>

struct RTSimTimingData;

// Returns null on success, else an error text; *timingData receives the
// engine's data, *taskTimePtrs an array of numSampleTimes task times.
const char* rt_SimInitTimingEngine(int numSampleTimes, double stepSize, const double* sampleTimes,
                                   const double* offsetTimes, int* sampleHits, const int* sampleTimeTaskIDs,
                                   double tStart, RTSimTimingData** timingData, double** taskTimePtrs);
// Time of the next hit of the base rate.
double rt_SimGetNextSampleHit(RTSimTimingData* timingData, int numSampleTimes);
void rt_SimUpdateDiscreteTaskSampleHits(int numSampleTimes, RTSimTimingData* timingData, int* sampleHits,
                                        double* taskTimes);
void rt_SimDestroyTimingEngine(RTSimTimingData* timingData);
