#pragma once
// Per-cycle input records of the trajectory library. Header-only, so that a
// program linking only the exported facade can create and fill them.
#include "TrajVector.h"

#include <cmath>
#include <cstdint>

// Common input of both generators.
class TrajInputParameters {
public:
    explicit TrajInputParameters(const unsigned int& dofCount)
        : DOFCount(dofCount),
          MinimumSynchronizationTime(0.0),
          OverrideValue(1.0),
          Selection(new TrajVector<bool>(dofCount)),
          CurrentPos(new TrajVector<double>(dofCount)),
          CurrentVel(new TrajVector<double>(dofCount)),
          CurrentAcc(new TrajVector<double>(dofCount)),
          MaxAcc(new TrajVector<double>(dofCount)),
          MaxJerk(new TrajVector<double>(dofCount)),
          DestVel(new TrajVector<double>(dofCount)),
          PositionMax(new TrajVector<double>(dofCount)),
          PositionMin(new TrajVector<double>(dofCount)) {}

    ~TrajInputParameters() {
        Release(Selection);
        Release(CurrentPos);
        Release(CurrentVel);
        Release(CurrentAcc);
        Release(MaxAcc);
        Release(MaxJerk);
        Release(DestVel);
        Release(PositionMax);
        Release(PositionMin);
        DOFCount = 0;
    }

    TrajInputParameters(const TrajInputParameters&) = delete;

    // Element-wise copy; both records are meant to have the same DOF count (the
    // count itself is kept: it sizes this record's vectors).
    TrajInputParameters& operator=(const TrajInputParameters& source) {
        if (this == &source) {
            return *this;
        }
        MinimumSynchronizationTime = source.MinimumSynchronizationTime;
        OverrideValue = source.OverrideValue;
        *Selection = *source.Selection;
        *CurrentPos = *source.CurrentPos;
        *CurrentVel = *source.CurrentVel;
        *CurrentAcc = *source.CurrentAcc;
        *MaxAcc = *source.MaxAcc;
        *MaxJerk = *source.MaxJerk;
        *DestVel = *source.DestVel;
        *PositionMax = *source.PositionMax;
        *PositionMin = *source.PositionMin;
        return *this;
    }

    std::uint32_t DOFCount;
    double MinimumSynchronizationTime;
    double OverrideValue;
    TrajVector<bool>* Selection;
    TrajVector<double>* CurrentPos;
    TrajVector<double>* CurrentVel;
    TrajVector<double>* CurrentAcc;
    TrajVector<double>* MaxAcc;
    TrajVector<double>* MaxJerk;
    TrajVector<double>* DestVel;
    TrajVector<double>* PositionMax;
    TrajVector<double>* PositionMin;

protected:
    template <typename T>
    static void Release(TrajVector<T>*& vector) {
        delete vector;
        vector = nullptr;
    }

    // The validity test of both records. Every range test is written in
    // accepting form (a value passes only when it lies inside the range), so
    // NaN and infinities never pass. For each selected DOF in ascending order
    // dofCode(i) gives the code of its first failing test (0: none); the DOF
    // and the code are written only when both pointers are given. Then code 6
    // when MinimumSynchronizationTime is above 1e10, code 7 when OverrideValue
    // lies outside [0, maxOverride] (ErrorCode only). Otherwise ErrorCode := 0.
    template <typename DofCode>
    bool CheckRecord(const DofCode& dofCode, const double& maxOverride, unsigned int* ErrorDOF,
                     int* ErrorCode) const {
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if (!(*Selection)[i]) {
                continue;
            }
            const int code = dofCode(i);
            if (code != 0) {
                if (ErrorDOF != nullptr && ErrorCode != nullptr) {
                    *ErrorDOF = i;
                    *ErrorCode = code;
                }
                return false;
            }
        }
        int code = 0;
        if (!(MinimumSynchronizationTime <= 1e10)) {
            code = 6;
        } else if (!(OverrideValue >= 0.0 && OverrideValue <= maxOverride)) {
            code = 7;
        }
        if (ErrorCode != nullptr) {
            *ErrorCode = code;
        }
        return code == 0;
    }

    // Code of the first limit that is not positive (the first limit has code
    // firstCode, the next firstCode + 1, ...), or 0 when all are.
    static int NonPositiveLimitCode(const double* limits, unsigned int limitCount, int firstCode) {
        for (unsigned int k = 0; k < limitCount; ++k) {
            if (!(limits[k] > 0.0)) {
                return firstCode + static_cast<int>(k);
            }
        }
        return 0;
    }

    // Largest of the magnitudes divided by the smallest limit must stay within
    // maxRatio; a NaN anywhere fails.
    static bool RatioAccepted(const double* limits, unsigned int limitCount, const double* magnitudes,
                              unsigned int magnitudeCount, const double& maxRatio) {
        double smallest = limits[0];
        double largest = 0.0;
        for (unsigned int k = 0; k < limitCount; ++k) {
            if (limits[k] < smallest) {
                smallest = limits[k];
            }
            if (limits[k] > largest) {
                largest = limits[k];
            }
        }
        for (unsigned int k = 0; k < magnitudeCount; ++k) {
            // One comparison for the usual magnitude: NaN compares false too.
            if (!(magnitudes[k] <= largest)) {
                if (std::isnan(magnitudes[k])) {
                    return false;
                }
                largest = magnitudes[k];
            }
        }
        return (largest / smallest) <= maxRatio;
    }
};

// Input of the velocity-based step: the common record with a validity test of
// its own.
class TrajVelocityInputParameters : public TrajInputParameters {
public:
    explicit TrajVelocityInputParameters(const unsigned int& dofCount) : TrajInputParameters(dofCount) {}

    TrajVelocityInputParameters& operator=(const TrajVelocityInputParameters& source) {
        TrajInputParameters::operator=(source);
        return *this;
    }

    // Codes: 2 MaxAcc, 3 MaxJerk, 5 value ratio above 1e10 or a limit outside
    // [1e-50, 1e50] (per selected DOF;
    // written only when both pointers are given), 6 MinimumSynchronizationTime,
    // 7 OverrideValue outside [0, 10].
    bool CheckForValidity(unsigned int* ErrorDOF = nullptr, int* ErrorCode = nullptr) const {
        // The element arrays read once, not per DOF.
        const double* const A = MaxAcc->Elements;
        const double* const J = MaxJerk->Elements;
        const double* const VT = DestVel->Elements;
        const double* const p = CurrentPos->Elements;
        const double* const v = CurrentVel->Elements;
        const double* const a = CurrentAcc->Elements;
        const auto dofCode = [&](std::uint32_t i) { return DOFCode(A[i], J[i], VT[i], p[i], v[i], a[i]); };
        return CheckRecord(dofCode, 10.0, ErrorDOF, ErrorCode);
    }

    // The code of a selected DOF's first failing test (0: none).
    static int DOFCode(const double& maxAcc, const double& maxJerk, const double& destVel, const double& pos,
                       const double& vel, const double& acc) {
        const double limits[2] = {maxAcc, maxJerk};
        int code = NonPositiveLimitCode(limits, 2, 2);
        if (code == 0) {
            const double magnitudes[4] = {std::fabs(destVel), std::fabs(pos), std::fabs(vel), std::fabs(acc)};
            // The generator's closed forms multiply up to four limits
            // (J^2 A^2 under the triangular pulse's root) and divide by
            // J^2: limits beyond 1e50 or below 1e-50 overflow or vanish
            // there and are refused like a ratio above 1e10.
            const bool representable =
                limits[0] >= 1e-50 && limits[0] <= 1e50 && limits[1] >= 1e-50 && limits[1] <= 1e50;
            code = (representable && RatioAccepted(limits, 2, magnitudes, 4, 1e10)) ? 0 : 5;
        }
        return code;
    }
};

// Input of the position-based step.
class TrajPositionInputParameters : public TrajInputParameters {
public:
    explicit TrajPositionInputParameters(const unsigned int& dofCount)
        : TrajInputParameters(dofCount),
          MaxVel(new TrajVector<double>(dofCount)),
          DestPos(new TrajVector<double>(dofCount)),
          FallbackVel(new TrajVector<double>(dofCount)) {}

    ~TrajPositionInputParameters() {
        Release(MaxVel);
        Release(DestPos);
        Release(FallbackVel);
    }

    TrajPositionInputParameters& operator=(const TrajPositionInputParameters& source) {
        if (this == &source) {
            return *this;
        }
        TrajInputParameters::operator=(source);
        *MaxVel = *source.MaxVel;
        *DestPos = *source.DestPos;
        *FallbackVel = *source.FallbackVel;
        return *this;
    }

    // Codes: 1 MaxVel, 2 MaxAcc, 3 MaxJerk, 4 |DestVel| above MaxVel, 5 value
    // ratio above 1e8 (per selected DOF; written only when both pointers are
    // given), 6 MinimumSynchronizationTime, 7 OverrideValue outside [0, 100].
    bool CheckForValidity(unsigned int* ErrorDOF = nullptr, int* ErrorCode = nullptr) const {
        // The element arrays read once, not per DOF.
        const double* const V = MaxVel->Elements;
        const double* const A = MaxAcc->Elements;
        const double* const J = MaxJerk->Elements;
        const double* const VT = DestVel->Elements;
        const double* const p = CurrentPos->Elements;
        const double* const PT = DestPos->Elements;
        const double* const v = CurrentVel->Elements;
        const double* const a = CurrentAcc->Elements;
        const auto dofCode = [&](std::uint32_t i) {
            const double limits[3] = {V[i], A[i], J[i]};
            int code = NonPositiveLimitCode(limits, 3, 1);
            if (code == 0 && !(std::fabs(VT[i]) <= limits[0])) {
                code = 4;
            }
            if (code == 0) {
                const double magnitudes[4] = {std::fabs(p[i]), std::fabs(PT[i]), std::fabs(v[i]),
                                              std::fabs(a[i])};
                code = RatioAccepted(limits, 3, magnitudes, 4, 1e8) ? 0 : 5;
            }
            return code;
        };
        return CheckRecord(dofCode, 100.0, ErrorDOF, ErrorCode);
    }

    TrajVector<double>* MaxVel;
    TrajVector<double>* DestPos;
    TrajVector<double>* FallbackVel;
};
