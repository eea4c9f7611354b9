/*
 * Stores the window as an array shifted one place per sample, newest at index 0, and recomputes
 * the sum on each call.
 */
#include "MovingAverageFilter.h"

namespace filters {

MovingAverageFilter::MovingAverageFilter(int windowSize)
    : m_windowSize(windowSize), m_pSamples(nullptr), m_lastOutput(0.0) {
    if (m_windowSize > 0) m_pSamples = new double[m_windowSize];
}

MovingAverageFilter::~MovingAverageFilter() { delete[] m_pSamples; }

void MovingAverageFilter::init(double v) {
    for (int i = 0; i < m_windowSize; ++i) m_pSamples[i] = v;
    m_lastOutput = v;
}

double MovingAverageFilter::filter(double x) {
    for (int i = m_windowSize - 1; i > 0; --i) m_pSamples[i] = m_pSamples[i - 1];
    m_pSamples[0] = x;
    double sum = 0.0;
    for (int i = 0; i < m_windowSize; ++i) sum += m_pSamples[i];
    // Example: window 3 after init(0), then filter(3), gives samples [3,0,0] and returns 1.
    const double out = sum / m_windowSize;
    m_lastOutput = out;
    return out;
}

}  // namespace filters
