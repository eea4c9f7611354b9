#pragma once
// Upper bounds of the counts that size a trajectory module at set-up. A
// larger count is refused there (it would only grow memory and cycle time);
// hosts that describe devices to a module use the same bounds.

// Degrees of freedom (joint axes) one module plans: every per-axis array,
// channel and library record is sized by this count.
constexpr int kOTGMaxDOF = 64;

// Samples in one moving-average window ("MsrFilterSize",
// "targetStateFilterSize"): 10 s at a cycle time of 1 ms.
constexpr int kOTGMaxFilterWindow = 10000;

// Cycle times ("SAMPLERATE") a module runs, in seconds: shorter ones
// underflow the derivatives (T squared) and lengthen the override filter's
// ring, longer ones are no control cycle.
constexpr double kOTGMinCycleTime = 0.0001;
constexpr double kOTGMaxCycleTime = 0.1;

// Rows of the trace recorder ("NUMTRACEROWS"): 100 s at a cycle time of 1 ms,
// about 32 MB for 7 axes.
constexpr int kOTGMaxTraceRows = 100000;
