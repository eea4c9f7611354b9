/*
 * Defines the invalid redundancy value as a quiet NaN.
 */
#include "RedundancyParameters.h"

#include <limits>

const double StatusTurnRedundancyParameters::INVALID_REDUNDANCY_VALUE = std::numeric_limits<double>::quiet_NaN();
