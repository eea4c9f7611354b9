#include "TrajGenPolynomial.h"

#include "TrajOutputParameters.h"

#include <cmath>

namespace TrajGenMath {

void TrajGenPolynomial::GetCoefficients(double* a3, double* a2, double* a1, double* a0, double* deltaT) const {
    *a3 = A3;
    *a2 = A2;
    *a1 = A1;
    *a0 = A0;
    *deltaT = DeltaT;
}

void TrajGenPolynomial::CalculateRealRoots(unsigned int* count, double* root1, double* root2, double* root3) const {
    *root1 = 0.0;
    *root2 = 0.0;
    *root3 = 0.0;
    *count = 0;
    if (Degree == 1) {
        *root1 = -A0 / A1 + DeltaT;
        *count = 1;
    } else if (Degree == 2) {
        const double p = A1 / A2;
        const double d = p * p / 4.0 - A0 / A2;
        // Accepting form: a NaN discriminant reports no root.
        if (!(d >= -1e-8)) {
            return;
        }
        const double s = (d > 0.0) ? std::sqrt(d) : 1e-50;
        double later = -p / 2.0 + s;
        double earlier = -p / 2.0 - s;
        if (d > 0.0) {
            // -p/2 + s cancels where the quadratic coefficient is small (a hold
            // whose jerk is a rounding residue puts the second root ~1e12 s
            // away, and the near root came out ulps of 1e12 off). The root of
            // larger magnitude is taken from the sum without cancellation,
            // the other from the product of the roots, A0 / A2.
            const double w = std::sqrt(std::fmax(A1 * A1 - 4.0 * A2 * A0, 0.0));
            const double q = -0.5 * (A1 + std::copysign(w, A1));
            if (q != 0.0) {
                const double x1 = q / A2;
                const double x2 = A0 / q;
                later = std::fmax(x1, x2);
                earlier = std::fmin(x1, x2);
            }
        }
        *root1 = later + DeltaT;
        *root2 = earlier + DeltaT;
        *count = 2;
    }
}

MotionPolynomials::MotionPolynomials() : ValidSegments(0) {
    for (unsigned int k = 0; k < MaxSegments; ++k) {
        SegmentEnd[k] = 0.0;
    }
}

void MotionPolynomials::UpdatePositionExtremes(const double& t, double* minPos, double* minTime, double* maxPos,
                                               double* maxTime, ExtremumCandidates* collect) const {
    const double window = 1e-4;
    const unsigned int finite = (ValidSegments >= 1) ? ValidSegments - 1 : 0;
    unsigned int collected = 0;
    for (unsigned int k = 0; k < finite; ++k) {
        // A segment that ends by t is left out by every scan from t on.
        if (!(SegmentEnd[k] > t)) {
            continue;
        }
        const double start = (k == 0) ? 0.0 : SegmentEnd[k - 1];
        // Zero counts as positive.
        if ((Velocity[k].CalculateValue(start) < 0.0) == (Velocity[k].CalculateValue(SegmentEnd[k]) < 0.0)) {
            continue;
        }
        ExtremumCandidates local;
        ExtremumCandidates& c = (collect != nullptr) ? collect[collected++] : local;
        c.Segment = k;
        double r3 = 0.0;
        Velocity[k].CalculateRealRoots(&c.Count, &c.Root1, &c.Root2, &r3);
        const double lo = start - window;
        const double hi = SegmentEnd[k] + window;
        c.InWindow1 = c.Root1 >= lo && c.Root1 <= hi;
        c.InWindow2 = c.Root2 >= lo && c.Root2 <= hi;
        // Only the positions a scan can take.
        if (c.Count == 1 || (c.Count == 2 && c.InWindow1)) {
            c.Pos1 = Position[k].CalculateValue(c.Root1);
        }
        if (c.Count == 2 && c.InWindow2) {
            c.Pos2 = Position[k].CalculateValue(c.Root2);
        }
        ApplyExtremumCandidate(c, t, minPos, minTime, maxPos, maxTime);
    }
    if (collect != nullptr) {
        collect[collected].Segment = MaxSegments;
    }
}

}  // namespace TrajGenMath
