/*
 * Provides the run time's infinity and NaN constants from std::numeric_limits, and tests for them
 * through <cmath>. The constants are set at static initialisation and again by rt_InitInfAndNaN,
 * which ignores its size argument.
 */
#include "rt_nonfinite.h"

#include <cmath>
#include <limits>

double rtInf = std::numeric_limits<double>::infinity();
double rtMinusInf = -std::numeric_limits<double>::infinity();
double rtNaN = std::numeric_limits<double>::quiet_NaN();
float rtNaNF = std::numeric_limits<float>::quiet_NaN();

void rt_InitInfAndNaN(std::size_t) {
    rtInf = std::numeric_limits<double>::infinity();
    rtMinusInf = -rtInf;
    rtNaN = std::numeric_limits<double>::quiet_NaN();
    rtNaNF = std::numeric_limits<float>::quiet_NaN();
}

bool rtIsNaN(double value) { return std::isnan(value); }
bool rtIsInf(double value) { return std::isinf(value); }
