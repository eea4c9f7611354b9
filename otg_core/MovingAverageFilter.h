#pragma once
// filters::MovingAverageFilter: the mean of the last n samples. The samples
// are allocated once at construction; filtering allocates nothing.

namespace filters {

class MovingAverageFilter {
public:
    // The window size must be at least 1 (callers check their init values).
    explicit MovingAverageFilter(int windowSize);
    ~MovingAverageFilter();

    MovingAverageFilter(const MovingAverageFilter&) = delete;
    MovingAverageFilter& operator=(const MovingAverageFilter&) = delete;

    // Every sample and the last output become v.
    void init(double v);
    // Drops the oldest sample, takes x as the newest and returns the mean.
    double filter(double x);

    int getWindowSize() const { return m_windowSize; }
    double getLastOutput() const { return m_lastOutput; }

private:
    int m_windowSize;
    double* m_pSamples;  // index 0 newest
    double m_lastOutput;
};

}  // namespace filters
