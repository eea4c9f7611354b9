#pragma once
// Small numeric helpers shared by the profile mathematics and the generators.
#include "TrajVector.h"

namespace TrajGenMath {

// Moves the search interval [*lower, *upper] inward by a rounding margin; an
// interval too narrow for that is left as it was.
void TrajCorrectLimits(double* lower, double* upper);
// Inverse of TrajCorrectLimits (up to rounding); never lets the widened
// interval cross zero by the margin alone.
void TrajUnCorrectLimits(double* lower, double* upper);
// Extra position tolerance for long profiles: 0 up to 50 s, then 4 to the
// power of the decades above 100 s.
double GetAnAdditionalNumericalErrorToleranceBasedOnTheExecutionTime(const double& t);
unsigned int GetNumberOfSelectedDOFs(const TrajVector<bool>& selection);
// Sorts values[left] .. values[right] (inclusive) ascending, in place; not stable.
void Quicksort(const int& left, const int& right, double* values);

}  // namespace TrajGenMath
