#pragma once
// Appends constant-jerk segments to a DOF's chain with the arithmetic of the Step 2 segment
// primitives. Given an export array it also writes each segment in powers of
// the absolute time, divided by the DOF's scale factor, exactly as
// MotionPolynomials::ExportSegment and the caller's conversion would from the
// stored polynomials: the values are at hand here, so a plan that is final
// when written needs no second pass over its polynomials.
#include "TrajGenPolynomial.h"

namespace TrajGenMath {

// The polynomials of segment k of chain m: position p3..p0, velocity
// v2 a0 p1, acceleration aj a0, all in (t - t0); as SetCoefficients writes
// them. p3 and v2 are j/6 and j/2 of one jerk j: where p3 is not zero (NaN
// included) neither is v2 (nor aj), and each polynomial has its full
// degree, which needs no test of the lower coefficients.
__attribute__((always_inline)) inline void PutPolynomials(MotionPolynomials* m, const unsigned int k, const double p3,
                                                          const double p2, const double p1, const double p0,
                                                          const double v2, const double a0, const double aj,
                                                          const double t0) {
    const double zero = 0.0;
    TrajGenPolynomial& P = m->Position[k];
    TrajGenPolynomial& V = m->Velocity[k];
    TrajGenPolynomial& A = m->Acceleration[k];
    if (p3 != 0.0) {
        P.A3 = p3;
        P.A2 = p2;
        P.A1 = p1;
        P.A0 = p0;
        P.DeltaT = t0;
        P.Degree = 3;
        V.A3 = zero;
        V.A2 = v2;
        V.A1 = a0;
        V.A0 = p1;
        V.DeltaT = t0;
        V.Degree = 2;
        A.A3 = zero;
        A.A2 = zero;
        A.A1 = aj;
        A.A0 = a0;
        A.DeltaT = t0;
        A.Degree = 1;
    } else {
        P.SetCoefficients(p3, p2, p1, p0, t0);
        V.SetCoefficients(zero, v2, a0, p1, t0);
        A.SetCoefficients(zero, zero, aj, a0, t0);
    }
}

// Inverted: the working state is the mirrored one; the stored polynomials
// get the real sign (a sign known when compiling costs no multiplications).
//
// Seg, Hold and Close are calls: a segment's append is over a hundred
// instructions with its export, and the forward shape writer calls them from
// dozens of branches; inlined, every branch carried its own copy (some 40 KB
// per writer). The rest-to-rest writer, the hot path of a new plan from rest,
// keeps the inline forms (SegInline, CloseInline).
template <bool Inverted>
struct SegmentWriter {
    double t, p, v, a;
    MotionPolynomials* m;
    TrajSegment* exported;  // null: the polynomials only
    double scale;

    __attribute__((noinline)) void Seg(const double j, const double d) { Advance<true>(j, d); }

    __attribute__((always_inline)) void SegInline(const double& j, const double& d) { Advance<false>(j, d); }

    __attribute__((always_inline)) void HoldInline(const double& d) {
        const double zero = 0.0;
        Advance<false, true>(zero, d);
    }

    // The working state is read into locals first: the stores into the chain
    // and the export array could otherwise alias it, and every field would
    // be read again after each store. StateFirst: the state at the segment's
    // end is stored before the segment is written, which takes its values
    // out of the registers meanwhile (fewer spills in the out-of-line forms;
    // the inline rest-to-rest writer allocates better the other way round).
    //
    // ZeroJerk: j is a zero. Its terms are signed zeros then (NaN for a time
    // that is not finite), and the signs of zeros multiply like any signs:
    // j d^3 / 6 equals j d, j d^2 / 2 equals (j d) d, for every d, bit for
    // bit (a NaN stays a NaN). So they cost one product each instead of the
    // powers.
    template <bool StateFirst, bool ZeroJerk = false>
    __attribute__((always_inline)) void Advance(const double& jIn, const double& dIn) {
        const double j = jIn, d = dIn;
        const double t0 = t, p0s = p, v0s = v, a0s = a;
        const double end = t0 + d;
        if (!StateFirst) {
            Put<ZeroJerk>(j, t0, end, p0s, v0s, a0s);
        }
        t = end;
        if (ZeroJerk) {
            const double jd = j * d;
            p = p0s + v0s * d + a0s * d * d / 2.0 + jd;
            v = v0s + a0s * d + jd * d;
            a = a0s + jd;
        } else {
            p = p0s + v0s * d + a0s * d * d / 2.0 + j * d * d * d / 6.0;
            v = v0s + a0s * d + j * d * d / 2.0;
            a = a0s + j * d;
        }
        if (StateFirst) {
            Put<ZeroJerk>(j, t0, end, p0s, v0s, a0s);
        }
    }

    // Seg(0.0, d): with the jerk known the degrees and the zero terms fold.
    __attribute__((noinline)) void Hold(const double d) {
        const double zero = 0.0;
        Advance<true, true>(zero, d);
    }

    // The closing segment: the motion goes on at the reached velocity. Ends
    // the chain (the working state is not advanced).
    __attribute__((noinline)) void Close() { CloseInline(); }

    __attribute__((always_inline)) void CloseInline() {
        a = 0.0;
        const double hold = 0.0, zero = 0.0;
        const double t0 = t;
        Put<true>(hold, t0, t0 + 1e100, p, v, zero);
    }

    // Writes the segment <j> from t0 to end that starts in state (p0s, v0s,
    // a0s) of the working frame; ZeroJerk: j is a zero.
    template <bool ZeroJerk>
    __attribute__((always_inline)) void Put(const double j, const double t0, const double end, const double p0s,
                                            const double v0s, const double a0s) {
        constexpr double s = Inverted ? -1.0 : 1.0;
        MotionPolynomials* const chain = m;
        TrajSegment* const out = exported;
        const double f = scale;
        const unsigned int k = chain->ValidSegments;
        if (k < MotionPolynomials::MaxSegments) {
            const double p3 = s * j / 6.0, p2 = s * a0s / 2.0, p1 = s * v0s, p0 = s * p0s;
            const double v2 = s * j / 2.0, aj = s * j, a0 = s * a0s;
            PutPolynomials(chain, k, p3, p2, p1, p0, v2, a0, aj, t0);
            chain->SegmentEnd[k] = end;
            chain->ValidSegments = k + 1;
            if (out != nullptr) {
                Export<ZeroJerk>(&out[k], p3, p2, p1, p0, v2, a0, aj, t0, f);
            }
        }
    }

    // The segment whose polynomials in (t - D) have the coefficients given
    // (position p3..p0, velocity v2 v1 v0 = v2 a0 p1, acceleration aj a0).
    // Its end time is not written: every copy of an exported segment sets
    // the end time from the chain's SegmentEnd. ZeroJerk: p3, v2 and aj are
    // one signed zero z; z D^3 = 3 z D = 2 z D = z D and 3 z D^2 = (z D) D
    // for every D, bit for bit (as in Advance; a NaN stays a NaN).
    template <bool ZeroJerk>
    __attribute__((always_inline)) void Export(TrajSegment* seg, const double& p3, const double& p2, const double& p1,
                                               const double& p0, const double& v2, const double& a0,
                                               const double& aj, const double& D, const double& f) const {
        double c0, c1, c2, c4, c5, c7;
        if (ZeroJerk) {
            const double zD = p3 * D, zDD = zD * D;
            c0 = p0 - p1 * D + p2 * D * D - zD;
            c1 = p1 - 2.0 * p2 * D + zDD;
            c2 = p2 - zD;
            c4 = p1 - a0 * D + zDD;
            c5 = a0 - zD;
            c7 = c5;
        } else {
            c0 = p0 - p1 * D + p2 * D * D - p3 * D * D * D;
            c1 = p1 - 2.0 * p2 * D + 3.0 * p3 * D * D;
            c2 = p2 - 3.0 * p3 * D;
            c4 = p1 - a0 * D + v2 * D * D;
            c5 = a0 - 2.0 * v2 * D;
            c7 = a0 - aj * D;
        }
        // Scalars and two store sequences: a loop over an array of them
        // would keep the array in memory for the division.
        if (f == 1.0) {
            seg->Position[0] = c0;
            seg->Position[1] = c1;
            seg->Position[2] = c2;
            seg->Position[3] = p3;
            seg->Velocity[0] = c4;
            seg->Velocity[1] = c5;
            seg->Velocity[2] = v2;
            seg->Acceleration[0] = c7;
            seg->Acceleration[1] = aj;
        } else {
            seg->Position[0] = c0 / f;
            seg->Position[1] = c1 / f;
            seg->Position[2] = c2 / f;
            seg->Position[3] = p3 / f;
            seg->Velocity[0] = c4 / f;
            seg->Velocity[1] = c5 / f;
            seg->Velocity[2] = v2 / f;
            seg->Acceleration[0] = c7 / f;
            seg->Acceleration[1] = aj / f;
        }
    }

    // The ramp of the acceleration to zero that precedes a mirrored shape.
    __attribute__((always_inline)) void ADownToZero(const double& J) {
        const double d = a / J;
        const double mJ = -J;
        Seg(mJ, d);
        a = 0.0;
    }

    // The writer that goes on with the mirrored working state (and target;
    // vT may be null).
    __attribute__((always_inline)) SegmentWriter<!Inverted> Mirror(double* pT, double* vT) const {
        *pT = -*pT;
        if (vT != nullptr) {
            *vT = -*vT;
        }
        return SegmentWriter<!Inverted>{t, -p, -v, -a, m, exported, scale};
    }
};

// Exports segments first .. ValidSegments - 1 of chain m that were written
// without a writer (ExportSegment, divided by the scale factor).
inline void ExportWritten(const MotionPolynomials& m, const unsigned int& first, const double& scale,
                          TrajSegment* exported) {
    const double fromZero = 0.0;
    for (unsigned int k = first; k < m.ValidSegments; ++k) {
        TrajSegment& seg = exported[k];
        m.ExportSegment(k, fromZero, &seg);
        if (scale != 1.0) {
            for (int c = 0; c < 4; ++c) {
                seg.Position[c] /= scale;
            }
            for (int c = 0; c < 3; ++c) {
                seg.Velocity[c] /= scale;
            }
            for (int c = 0; c < 2; ++c) {
                seg.Acceleration[c] /= scale;
            }
        }
    }
}

}  // namespace TrajGenMath
