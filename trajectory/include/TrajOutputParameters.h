/*
 * Holds the output records a generator fills each cycle and a caller reads: new per-DOF state,
 * extremum times and positions, the states of all DOFs at each DOF's extrema, and the remaining
 * motion as fixed-capacity segment tables. Each record allocates every vector, row table and
 * segment block in its constructor, sized by the DOF count, and frees them in its destructor. Copy
 * construction is deleted, so a record is duplicated only by assignment into an existing one,
 * which copies element-wise and clips rows and segments to the smaller DOF count. The derived
 * records run the base assignment first and then copy their own field.
 */
#pragma once
// Output records of the trajectory library. Header-only, so that a program
// linking only the exported facade can create and read them.
#include "TrajVector.h"

#include <cstdint>

// One exported segment: polynomials in absolute trajectory time t.
struct TrajSegment {
    double Position[4];      // coefficients of t^0 .. t^3
    double Velocity[3];      // coefficients of t^0 .. t^2
    double Acceleration[2];  // coefficients of t^0 .. t^1
    double EndTime;          // seconds from the start of the current cycle
};

// The remaining piecewise-polynomial motion of every DOF.
class TrajSegments {
public:
    // Capacity of each DOF's segment block; assignment clamps copied counts to it.
    static constexpr int MaxSegments = 14;

    // SegmentCount is value-initialised, so every DOF starts with zero segments; each of the
    // dofCount blocks holds MaxSegments zero-filled entries.
    explicit TrajSegments(const unsigned int& dofCount)
        : DOFCount(dofCount), SegmentCount(new int[dofCount]()), SegmentData(new TrajSegment*[dofCount]) {
        for (std::uint32_t i = 0; i < dofCount; ++i) {
            SegmentData[i] = new TrajSegment[MaxSegments]();
        }
    }

    // The row loop relies on DOFCount still matching the allocation, which is why DOFCount is
    // zeroed only at the end.
    ~TrajSegments() {
        if (SegmentData != nullptr) {
            for (std::uint32_t i = 0; i < DOFCount; ++i) {
                delete[] SegmentData[i];
                SegmentData[i] = nullptr;
            }
        }
        delete[] SegmentData;
        SegmentData = nullptr;
        delete[] SegmentCount;
        SegmentCount = nullptr;
        DOFCount = 0;
    }

    // A copy would hold the same owned arrays and free them a second time; records are duplicated
    // by assignment into an existing record instead.
    TrajSegments(const TrajSegments&) = delete;

    // Copies per DOF the count and only that many entries; entries beyond it
    // keep their old contents.
    TrajSegments& operator=(const TrajSegments& source) {
        if (this == &source) {
            return *this;
        }
        // Only DOFs present in both tables are copied: 3 DOFs into a 5-DOF table copy DOFs 0 to 2
        // and leave DOFs 3 and 4 untouched.
        const std::uint32_t n = (DOFCount < source.DOFCount) ? DOFCount : source.DOFCount;
        for (std::uint32_t i = 0; i < n; ++i) {
            int count = source.SegmentCount[i];
            SegmentCount[i] = count;
            // A count outside the capacity would copy past the blocks.
            if (count < 0) {
                count = 0;
            } else if (count > MaxSegments) {
                // For example, a count of 20 copies 14 entries and a count of -1 copies none.
                count = MaxSegments;
            }
            for (int k = 0; k < count; ++k) {
                SegmentData[i][k] = source.SegmentData[i][k];
            }
        }
        return *this;
    }

    std::uint32_t DOFCount;
    int* SegmentCount;
    TrajSegment** SegmentData;
};

// Common output of both generators.
class TrajOutputParameters {
public:
    // Result starts at -1 and AppliedOverride at 1.0 until a generator writes them. NewRows gives
    // each of the six extremum-state tables dofCount rows of dofCount elements, so a 6-DOF record
    // holds 36 doubles per table.
    explicit TrajOutputParameters(const unsigned int& dofCount)
        : NewCalculation(false),
          PhaseSynchronized(false),
          OverrideFilterActive(false),
          DOFCount(dofCount),
          SlowestDOF(0),
          Result(-1),
          RemainingTime(0.0),
          AppliedOverride(1.0),
          NewPos(new TrajVector<double>(dofCount)),
          NewVel(new TrajVector<double>(dofCount)),
          NewAcc(new TrajVector<double>(dofCount)),
          MinExtremaTimesVector(new TrajVector<double>(dofCount)),
          MaxExtremaTimesVector(new TrajVector<double>(dofCount)),
          MinPosExtrema(new TrajVector<double>(dofCount)),
          MaxPosExtrema(new TrajVector<double>(dofCount)),
          ExecutionTimes(new TrajVector<double>(dofCount)),
          PositionsAtMin(NewRows(dofCount)),
          VelocitiesAtMin(NewRows(dofCount)),
          AccelerationsAtMin(NewRows(dofCount)),
          PositionsAtMax(NewRows(dofCount)),
          VelocitiesAtMax(NewRows(dofCount)),
          AccelerationsAtMax(NewRows(dofCount)),
          Segments(new TrajSegments(dofCount)) {}

    // Each owned member is freed and its pointer nulled. ReleaseRows walks DOFCount rows, so
    // DOFCount must still hold the allocation size here and is zeroed last.
    ~TrajOutputParameters() {
        Release(NewPos);
        Release(NewVel);
        Release(NewAcc);
        Release(MinExtremaTimesVector);
        Release(MaxExtremaTimesVector);
        Release(MinPosExtrema);
        Release(MaxPosExtrema);
        Release(ExecutionTimes);
        ReleaseRows(PositionsAtMin);
        ReleaseRows(VelocitiesAtMin);
        ReleaseRows(AccelerationsAtMin);
        ReleaseRows(PositionsAtMax);
        ReleaseRows(VelocitiesAtMax);
        ReleaseRows(AccelerationsAtMax);
        delete Segments;
        Segments = nullptr;
        DOFCount = 0;
    }

    TrajOutputParameters(const TrajOutputParameters&) = delete;

    // Element-wise copy; both records are meant to have the same DOF count (the
    // count itself is kept: it sizes this record's vectors and rows).
    TrajOutputParameters& operator=(const TrajOutputParameters& source) {
        if (this == &source) {
            return *this;
        }
        NewCalculation = source.NewCalculation;
        PhaseSynchronized = source.PhaseSynchronized;
        OverrideFilterActive = source.OverrideFilterActive;
        SlowestDOF = source.SlowestDOF;
        Result = source.Result;
        RemainingTime = source.RemainingTime;
        AppliedOverride = source.AppliedOverride;
        *NewPos = *source.NewPos;
        *NewVel = *source.NewVel;
        *NewAcc = *source.NewAcc;
        *MinExtremaTimesVector = *source.MinExtremaTimesVector;
        *MaxExtremaTimesVector = *source.MaxExtremaTimesVector;
        *MinPosExtrema = *source.MinPosExtrema;
        *MaxPosExtrema = *source.MaxPosExtrema;
        *ExecutionTimes = *source.ExecutionTimes;
        // Rows are limited to the smaller DOF count, and TrajVector assignment copies only the
        // common elements within each row: a 2-DOF source into a 4-DOF record fills rows 0 and 1,
        // elements 0 and 1.
        const std::uint32_t rows = (DOFCount < source.DOFCount) ? DOFCount : source.DOFCount;
        CopyRows(PositionsAtMin, source.PositionsAtMin, rows);
        CopyRows(VelocitiesAtMin, source.VelocitiesAtMin, rows);
        CopyRows(AccelerationsAtMin, source.AccelerationsAtMin, rows);
        CopyRows(PositionsAtMax, source.PositionsAtMax, rows);
        CopyRows(VelocitiesAtMax, source.VelocitiesAtMax, rows);
        CopyRows(AccelerationsAtMax, source.AccelerationsAtMax, rows);
        *Segments = *source.Segments;
        return *this;
    }

    bool NewCalculation;
    bool PhaseSynchronized;
    bool OverrideFilterActive;
    std::uint32_t DOFCount;
    std::uint32_t SlowestDOF;
    int Result;
    double RemainingTime;
    double AppliedOverride;
    TrajVector<double>* NewPos;
    TrajVector<double>* NewVel;
    TrajVector<double>* NewAcc;
    TrajVector<double>* MinExtremaTimesVector;
    TrajVector<double>* MaxExtremaTimesVector;
    TrajVector<double>* MinPosExtrema;
    TrajVector<double>* MaxPosExtrema;
    TrajVector<double>* ExecutionTimes;
    // Row i, element j: state of DOF j when DOF i reaches its extremum.
    TrajVector<double>** PositionsAtMin;
    TrajVector<double>** VelocitiesAtMin;
    TrajVector<double>** AccelerationsAtMin;
    TrajVector<double>** PositionsAtMax;
    TrajVector<double>** VelocitiesAtMax;
    TrajVector<double>** AccelerationsAtMax;
    // Owned by this record: deleted in the destructor and filled by TrajSegments assignment.
    TrajSegments* Segments;

protected:
    template <typename T>
    static void Release(TrajVector<T>*& vector) {
        delete vector;
        vector = nullptr;
    }

    // The caller owns the returned table and frees it through ReleaseRows, which must see the same
    // count as DOFCount.
    static TrajVector<double>** NewRows(const unsigned int& dofCount) {
        TrajVector<double>** rows = new TrajVector<double>*[dofCount];
        for (std::uint32_t i = 0; i < dofCount; ++i) {
            rows[i] = new TrajVector<double>(dofCount);
        }
        return rows;
    }

    // Not static because it walks DOFCount rows; delete[] of a null table does nothing, so a null
    // table passes through.
    void ReleaseRows(TrajVector<double>**& rows) {
        if (rows != nullptr) {
            for (std::uint32_t i = 0; i < DOFCount; ++i) {
                delete rows[i];
                rows[i] = nullptr;
            }
        }
        delete[] rows;
        rows = nullptr;
    }

    // The row count is not checked here; it must not exceed the row count of either table.
    static void CopyRows(TrajVector<double>** destination, TrajVector<double>* const* source,
                         const std::uint32_t& rows) {
        for (std::uint32_t i = 0; i < rows; ++i) {
            *destination[i] = *source[i];
        }
    }
};

// Output of the position-based step.
class TrajPositionOutputParameters : public TrajOutputParameters {
public:
    // TargetOvershoot starts false.
    explicit TrajPositionOutputParameters(const unsigned int& dofCount)
        : TrajOutputParameters(dofCount), TargetOvershoot(false) {}

    TrajPositionOutputParameters& operator=(const TrajPositionOutputParameters& source) {
        if (this == &source) {
            return *this;
        }
        TrajOutputParameters::operator=(source);
        TargetOvershoot = source.TargetOvershoot;
        return *this;
    }

    bool TargetOvershoot;
};

// Output of the velocity-based step.
class TrajVelocityOutputParameters : public TrajOutputParameters {
public:
    // Adds one owned vector; its destructor frees it before the base destructor frees the rest.
    explicit TrajVelocityOutputParameters(const unsigned int& dofCount)
        : TrajOutputParameters(dofCount), PositionsAtTargetVelocity(new TrajVector<double>(dofCount)) {}

    ~TrajVelocityOutputParameters() { Release(PositionsAtTargetVelocity); }

    TrajVelocityOutputParameters& operator=(const TrajVelocityOutputParameters& source) {
        if (this == &source) {
            return *this;
        }
        TrajOutputParameters::operator=(source);
        *PositionsAtTargetVelocity = *source.PositionsAtTargetVelocity;
        return *this;
    }

    TrajVector<double>* PositionsAtTargetVelocity;
};
