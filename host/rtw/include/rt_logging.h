#pragma once
// MAT-file (Level 5) signal logging of the generated-code run time. Rows of
// the logged outputs are kept in memory (the last MaxRows of them, every
// Decimation-th step) and written by rt_StopDataLogging.
#include <cstddef>

struct RTLogSignal {
    const void* address;  // first element
    int count;            // elements
    int isInt32;          // 0 double, 1 int32
};

struct RTWLogInfo {
    int maxRows;
    int decimation;
    char prefix[100];     // variable-name prefix
    char outputName[32];  // "yout" (empty: no outputs logged)
    char timeName[32];    // empty: no time logged
    const RTLogSignal* signals;
    int numSignals;
    struct RTLogData* data;  // recording in progress
};

void rtliSetLogMaxRows(RTWLogInfo* li, int rows);
void rtliSetLogDecimation(RTWLogInfo* li, int decimation);
void rtliSetLogVarNameModifier(RTWLogInfo* li, const char* prefix);
void rtliSetLogY(RTWLogInfo* li, const char* name);
void rtliSetLogT(RTWLogInfo* li, const char* name);

// Null on success, else an error text (also stored in *errorStatus).
const char* rt_StartDataLogging(RTWLogInfo* li, double finalTime, double stepSize, const char** errorStatus);
const char* rt_UpdateTXYLogVars(RTWLogInfo* li, const double* time);
// Writes the recording to fileName (null: discard it) and releases it; false
// when the file could not be written.
bool rt_StopDataLogging(const char* fileName, RTWLogInfo* li);
