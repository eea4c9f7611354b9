#pragma once
// Segment polynomials in the time since the segment's start, and the chain of
// at most 14 constant-jerk segments that describes one DOF's motion.
#include "TrajOutputParameters.h"

#include <cstdint>

namespace TrajGenMath {

class TrajGenPolynomial {
public:
    TrajGenPolynomial() : Degree(0), A3(0.0), A2(0.0), A1(0.0), A0(0.0), DeltaT(0.0) {}

    // Stores the coefficients of (t - deltaT)^3 .. (t - deltaT)^0 and the
    // segment start; Degree follows the highest non-zero coefficient (NaN
    // counts as non-zero).
    void SetCoefficients(const double& a3, const double& a2, const double& a1, const double& a0,
                         const double& deltaT);
    void GetCoefficients(double* a3, double* a2, double* a1, double* a0, double* deltaT) const;
    // Inline: evaluated several times per DOF in every cycle.
    double CalculateValue(const double& t) const {
        const double x = t - DeltaT;
        switch (Degree) {
            case 3:
                return A3 * x * x * x + A2 * x * x + A1 * x + A0;
            case 2:
                return A2 * x * x + A1 * x + A0;
            case 1:
                return A1 * x + A0;
            default:
                return A0;
        }
    }
    // Real roots on the absolute time axis; cubics are not solved (count 0).
    void CalculateRealRoots(unsigned int* count, double* root1, double* root2, double* root3) const;

    std::uint32_t Degree;
    double A3;
    double A2;
    double A1;
    double A0;
    double DeltaT;
};

// Inline: the profile code writes three polynomials per segment.
inline void TrajGenPolynomial::SetCoefficients(const double& a3, const double& a2, const double& a1,
                                               const double& a0, const double& deltaT) {
    A3 = a3;
    A2 = a2;
    A1 = a1;
    A0 = a0;
    DeltaT = deltaT;
    if (a3 != 0.0) {
        Degree = 3;
    } else if (a2 != 0.0) {
        Degree = 2;
    } else if (a1 != 0.0) {
        Degree = 1;
    } else {
        Degree = 0;
    }
}

// What the position-extremes scan finds in one finite segment whatever time
// it starts from, for a segment in which the velocity changes sign: the real
// roots of the velocity (whether each lies within 1e-4 s of the segment) and
// the positions there.
struct ExtremumCandidates {
    std::uint32_t Segment;  // MotionPolynomials::MaxSegments: the end of a collection
    bool InWindow1;
    bool InWindow2;
    unsigned int Count;
    double Root1;
    double Root2;
    double Pos1;
    double Pos2;
};

// A segment as AppendSegment receives it: the working state at its start
// (mirrored: the working state is the mirrored one), its duration and jerk.
struct SegmentStart {
    double Pos;
    double Vel;
    double Acc;
    double Time;
    double Duration;
    double Jerk;
    bool Mirrored;
};

class MotionPolynomials {
public:
    static constexpr unsigned int MaxSegments = 14;

    MotionPolynomials();

    // First segment k with t <= SegmentEnd[k]; a time before the start selects
    // segment 0. The search stays within the valid segments (a NaN time lands
    // on the last one), so stale entries are never read.
    unsigned int FindSegment(const double& t) const { return FindSegment(t, 0); }
    // The same search from segment `from` on: for times in ascending order
    // each search may start where the last one ended (every segment before
    // it ends before the earlier time).
    unsigned int FindSegment(const double& t, const unsigned int& from) const;

    // Appends a segment that starts in the working state (*p, *v, *a) at *t0 and
    // runs for duration with constant jerk, then advances the working state to
    // its end. With mirrored set the working state is the mirrored one and the
    // stored polynomials get the real sign. Returns false (nothing written) when
    // the chain is full.
    bool AppendSegment(double* p, double* v, double* a, double* t0, const double& duration, const double& jerk,
                       const bool& mirrored);
    // The two halves of AppendSegment: writing segment n (which becomes the
    // last valid one) from its start, and advancing the working state over it.
    void SetSegment(const unsigned int& n, const SegmentStart& start);
    static void AdvanceState(double* p, double* v, double* a, double* t0, const double& duration,
                             const double& jerk);
    // The polynomials segment `start` gets.
    static void SegmentPolynomials(const SegmentStart& start, TrajGenPolynomial* position,
                                   TrajGenPolynomial* velocity, TrajGenPolynomial* acceleration);

    // Segment k in powers of the absolute time t; EndTime measured from
    // cycleStartTime.
    void ExportSegment(const unsigned int& k, const double& cycleStartTime, TrajSegment* segment) const;
    // The same without EndTime (left as it is), for stored exports whose
    // copies set their end times.
    void ExportCoefficients(const unsigned int& k, TrajSegment* segment) const;

    // Position extremes on the finite segments (all but the last) that end
    // after time t: where the velocity changes sign inside a segment, its real
    // root within 1e-4 s of the segment (and after t) is a candidate. Updates
    // the running minimum and maximum and their times in place. collect (if
    // given, MaxSegments entries) receives the candidates of the segments with
    // a sign change that end after t, in order, and an end mark: they stay the
    // same while the polynomials do, so a running plan, whose time only grows,
    // scans them again from a later t with the second form.
    void UpdatePositionExtremes(const double& t, double* minPos, double* minTime, double* maxPos, double* maxTime,
                                ExtremumCandidates* collect = nullptr) const;
    void UpdatePositionExtremes(const ExtremumCandidates* candidates, const double& t, double* minPos,
                                double* minTime, double* maxPos, double* maxTime) const;

    std::uint32_t ValidSegments;
    double SegmentEnd[MaxSegments];
    TrajGenPolynomial Position[MaxSegments];
    TrajGenPolynomial Velocity[MaxSegments];
    TrajGenPolynomial Acceleration[MaxSegments];
};

// Inline: called per DOF and segment in every cycle (evaluation, export) and
// for every segment a plan builds.
inline unsigned int MotionPolynomials::FindSegment(const double& t, const unsigned int& from) const {
    const unsigned int last = (ValidSegments > 0 && ValidSegments <= MaxSegments) ? ValidSegments - 1 : 0;
    unsigned int k = from;
    while (k < last && !(t <= SegmentEnd[k])) {
        ++k;
    }
    return k;
}

inline bool MotionPolynomials::AppendSegment(double* p, double* v, double* a, double* t0, const double& duration,
                                      const double& jerk, const bool& mirrored) {
    const unsigned int n = ValidSegments;
    if (n >= MaxSegments) {
        return false;
    }
    SetSegment(n, SegmentStart{*p, *v, *a, *t0, duration, jerk, mirrored});
    AdvanceState(p, v, a, t0, duration, jerk);
    return true;
}

inline void MotionPolynomials::SegmentPolynomials(const SegmentStart& start, TrajGenPolynomial* position,
                                                  TrajGenPolynomial* velocity, TrajGenPolynomial* acceleration) {
    const double s = start.Mirrored ? -1.0 : 1.0;
    const double jerk = start.Jerk;
    acceleration->SetCoefficients(0.0, 0.0, s * jerk, s * start.Acc, start.Time);
    velocity->SetCoefficients(0.0, s * (jerk / 2.0), s * start.Acc, s * start.Vel, start.Time);
    position->SetCoefficients(s * (jerk / 6.0), s * (start.Acc / 2.0), s * start.Vel, s * start.Pos, start.Time);
}

inline void MotionPolynomials::SetSegment(const unsigned int& n, const SegmentStart& start) {
    SegmentPolynomials(start, &Position[n], &Velocity[n], &Acceleration[n]);
    SegmentEnd[n] = start.Time + start.Duration;
    ValidSegments = n + 1;
}

inline void MotionPolynomials::AdvanceState(double* p, double* v, double* a, double* t0, const double& duration,
                                            const double& jerk) {
    const double d = duration;
    *p += *v * d + *a * d * d / 2.0 + jerk * d * d * d / 6.0;
    *v += *a * d + jerk * d * d / 2.0;
    *a += jerk * d;
    *t0 += d;
}

inline void MotionPolynomials::ExportCoefficients(const unsigned int& k, TrajSegment* segment) const {
    const TrajGenPolynomial& P = Position[k];
    const TrajGenPolynomial& V = Velocity[k];
    const TrajGenPolynomial& A = Acceleration[k];
    double D = P.DeltaT;
    segment->Position[0] = P.A0 - P.A1 * D + P.A2 * D * D - P.A3 * D * D * D;
    segment->Position[1] = P.A1 - 2.0 * P.A2 * D + 3.0 * P.A3 * D * D;
    segment->Position[2] = P.A2 - 3.0 * P.A3 * D;
    segment->Position[3] = P.A3;
    D = V.DeltaT;
    segment->Velocity[0] = V.A0 - V.A1 * D + V.A2 * D * D;
    segment->Velocity[1] = V.A1 - 2.0 * V.A2 * D;
    segment->Velocity[2] = V.A2;
    D = A.DeltaT;
    segment->Acceleration[0] = A.A0 - A.A1 * D;
    segment->Acceleration[1] = A.A1;
}

inline void MotionPolynomials::ExportSegment(const unsigned int& k, const double& cycleStartTime,
                                      TrajSegment* segment) const {
    ExportCoefficients(k, segment);
    segment->EndTime = SegmentEnd[k] - cycleStartTime;
}

// The scan's step over one finite segment: its root after t, if any, is a
// candidate for the running extremes.
inline void ApplyExtremumCandidate(const ExtremumCandidates& c, const double& t, double* minPos, double* minTime,
                                   double* maxPos, double* maxTime) {
    double root = 0.0;
    double p = 0.0;
    bool found = false;
    if (c.Count == 2) {
        if (c.InWindow1 && c.Root1 > t) {
            root = c.Root1;
            p = c.Pos1;
            found = true;
        } else if (c.InWindow2 && c.Root2 > t) {
            root = c.Root2;
            p = c.Pos2;
            found = true;
        }
    } else if (c.Count == 1 && c.Root1 > t) {
        root = c.Root1;
        p = c.Pos1;
        found = true;
    }
    if (found) {
        if (p > *maxPos) {
            *maxPos = p;
            *maxTime = root;
        }
        if (p < *minPos) {
            *minPos = p;
            *minTime = root;
        }
    }
}

// Inline: every continuation with extremes scans each DOF's candidates.
inline void MotionPolynomials::UpdatePositionExtremes(const ExtremumCandidates* candidates, const double& t,
                                                      double* minPos, double* minTime, double* maxPos,
                                                      double* maxTime) const {
    const unsigned int finite = (ValidSegments >= 1) ? ValidSegments - 1 : 0;
    // Ascending segments: the end mark (MaxSegments) stops it too.
    for (const ExtremumCandidates* c = candidates; c->Segment < finite; ++c) {
        if (SegmentEnd[c->Segment] > t) {
            ApplyExtremumCandidate(*c, t, minPos, minTime, maxPos, maxTime);
        }
    }
}

}  // namespace TrajGenMath
