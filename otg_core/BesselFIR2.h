#pragma once
// filters::besselFIR: 31-tap low-pass FIR with a fixed symmetric coefficient
// table (sum 1), used to smooth target velocities in tracking.

namespace filters {

class besselFIR {
public:
    static constexpr int kTaps = 31;
    static const double FIRCoef[kTaps];

    besselFIR();

    // Every history sample becomes v.
    void init(double v);
    // Shifts x into the history (index 0 newest) and returns the weighted sum.
    double filter(double x);

private:
    double m_history[kTaps];
};

}  // namespace filters
