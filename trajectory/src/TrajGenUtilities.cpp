/*
 * Numeric helpers for the trajectory generator. Two of them narrow a limit interval by a small
 * relative-plus-absolute margin and undo that narrowing. One gives an extra tolerance that grows
 * with the execution time, one counts the selected DOFs, and one sorts a double array in place in
 * ascending order.
 */
#include "TrajGenUtilities.h"

#include <cmath>
#include <cstdint>

namespace TrajGenMath {

void TrajCorrectLimits(double* lower, double* upper) {
    const double l = *lower;
    const double u = *upper;
    // The margin is d = (u - l) * 1e-9 + 1e-8. For example, l = 0 and u = 10 give d = 2e-8, so the
    // interval becomes [2e-8, 10 - 2e-8].
    const double d = (u - l) * 1e-9 + 1e-8;
    const double newLower = l + d;
    const double newUpper = u - d;
    // Accepting form: crossed bounds and NaN both keep the old interval.
    if (newUpper >= newLower) {
        *lower = newLower;
        *upper = newUpper;
    } else {
        *lower = l;
        *upper = u;
    }
}

void TrajUnCorrectLimits(double* lower, double* upper) {
    const double l = *lower;
    const double u = *upper;
    // In exact arithmetic this inverts TrajCorrectLimits. The correction leaves l + u unchanged,
    // so subtracting (l + u) * 1e-9 and dividing by 1 - 2e-9 recovers the original bounds.
    const double s = -(l + u) * 1e-9;
    double newLower = (l - 1e-8 + s) / 0.999999998;
    double newUpper = (u + 1e-8 + s) / 0.999999998;
    if (!(newLower <= newUpper)) {
        newLower = l;
        newUpper = u;
    }
    // When the bounds end up on opposite sides of zero, the one with the smaller magnitude is set
    // to zero. For example, [-1e-9, 5] becomes [0, 5].
    if ((newLower >= 0.0) != (newUpper >= 0.0)) {
        if (std::fabs(newUpper) > std::fabs(newLower)) {
            newLower = 0.0;
        } else {
            newUpper = 0.0;
        }
    }
    *lower = newLower;
    *upper = newUpper;
}

double GetAnAdditionalNumericalErrorToleranceBasedOnTheExecutionTime(const double& t) {
    // Times of 50 or less, and NaN, add no tolerance. Otherwise the tolerance is multiplied by 4
    // for each further decade. For t = 80, x becomes 8 and the result is 1. For t = 500, x becomes
    // 50 (tolerance 4) and then 5, so the result is 4.
    if (!(t > 50.0)) {
        return 0.0;
    }
    // Each further row is one decade: compare the running product with 10.
    double x = t;
    double tolerance = 1.0;
    for (int decade = 0; decade < 12; ++decade) {
        x = x * 0.1;
        if (!(x > 10.0)) {
            return tolerance;
        }
        tolerance *= 4.0;
    }
    return tolerance;
}

unsigned int GetNumberOfSelectedDOFs(const TrajVector<bool>& selection) {
    unsigned int count = 0;
    for (std::uint32_t i = 0; i < selection.Dimension; ++i) {
        if (selection.Elements[i]) {
            ++count;
        }
    }
    return count;
}

// This is a Hoare-style partition sort over the inclusive range [left, right]. A call with left >
// right leaves the array untouched.
void Quicksort(const int& left, const int& right, double* values) {
    if (left > right) {
        return;
    }
    const double pivot = values[(left + right) / 2];
    int i = left;
    int j = right;
    while (i <= j) {
        while (values[i] < pivot) {
            ++i;
        }
        while (values[j] > pivot) {
            --j;
        }
        if (i <= j) {
            const double swap = values[i];
            values[i] = values[j];
            values[j] = swap;
            ++i;
            --j;
        }
    }
    if (j > left) {
        Quicksort(left, j, values);
    }
    if (i < right) {
        Quicksort(i, right, values);
    }
}

}  // namespace TrajGenMath
