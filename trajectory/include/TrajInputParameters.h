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

    // Every range test below is written in accepting form (a value passes only
    // when it lies inside the range), so NaN and infinities never pass.
    // Largest of the given magnitudes divided by smallest must stay within
    // maxRatio; a NaN anywhere fails.
    static bool RatioAccepted(const double* terms, unsigned int termCount, const double& smallest,
                              const double& maxRatio) {
        double largest = 0.0;
        for (unsigned int k = 0; k < termCount; ++k) {
            if (std::isnan(terms[k])) {
                return false;
            }
            if (terms[k] > largest) {
                largest = terms[k];
            }
        }
        return (largest / smallest) <= maxRatio;
    }

    static bool SyncTimeAccepted(const double& t) { return t <= 1e10; }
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

    // Codes: 2 MaxAcc, 3 MaxJerk, 5 value ratio above 1e10 (per selected DOF;
    // written only when both pointers are given), 6 MinimumSynchronizationTime,
    // 7 OverrideValue outside [0, 10].
    bool CheckForValidity(unsigned int* ErrorDOF = nullptr, int* ErrorCode = nullptr) const {
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if (!(*Selection)[i]) {
                continue;
            }
            const double maxAcc = (*MaxAcc)[i];
            const double maxJerk = (*MaxJerk)[i];
            int code = 0;
            if (!(maxAcc > 0.0)) {
                code = 2;
            } else if (!(maxJerk > 0.0)) {
                code = 3;
            } else {
                const double terms[6] = {maxAcc,
                                         maxJerk,
                                         std::fabs((*DestVel)[i]),
                                         std::fabs((*CurrentPos)[i]),
                                         std::fabs((*CurrentVel)[i]),
                                         std::fabs((*CurrentAcc)[i])};
                const double smallest = (maxAcc < maxJerk) ? maxAcc : maxJerk;
                if (!RatioAccepted(terms, 6, smallest, 1e10)) {
                    code = 5;
                }
            }
            if (code != 0) {
                if (ErrorDOF != nullptr && ErrorCode != nullptr) {
                    *ErrorDOF = i;
                    *ErrorCode = code;
                }
                return false;
            }
        }
        if (!SyncTimeAccepted(MinimumSynchronizationTime)) {
            if (ErrorCode != nullptr) {
                *ErrorCode = 6;
            }
            return false;
        }
        if (!(OverrideValue >= 0.0 && OverrideValue <= 10.0)) {
            if (ErrorCode != nullptr) {
                *ErrorCode = 7;
            }
            return false;
        }
        if (ErrorCode != nullptr) {
            *ErrorCode = 0;
        }
        return true;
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
        for (std::uint32_t i = 0; i < DOFCount; ++i) {
            if (!(*Selection)[i]) {
                continue;
            }
            const double maxVel = (*MaxVel)[i];
            const double maxAcc = (*MaxAcc)[i];
            const double maxJerk = (*MaxJerk)[i];
            int code = 0;
            if (!(maxVel > 0.0)) {
                code = 1;
            } else if (!(maxAcc > 0.0)) {
                code = 2;
            } else if (!(maxJerk > 0.0)) {
                code = 3;
            } else if (!(std::fabs((*DestVel)[i]) <= maxVel)) {
                code = 4;
            } else {
                const double terms[7] = {maxVel,
                                         maxAcc,
                                         maxJerk,
                                         std::fabs((*CurrentPos)[i]),
                                         std::fabs((*DestPos)[i]),
                                         std::fabs((*CurrentVel)[i]),
                                         std::fabs((*CurrentAcc)[i])};
                double smallest = maxVel;
                if (maxAcc < smallest) {
                    smallest = maxAcc;
                }
                if (maxJerk < smallest) {
                    smallest = maxJerk;
                }
                if (!RatioAccepted(terms, 7, smallest, 1e8)) {
                    code = 5;
                }
            }
            if (code != 0) {
                if (ErrorDOF != nullptr && ErrorCode != nullptr) {
                    *ErrorDOF = i;
                    *ErrorCode = code;
                }
                return false;
            }
        }
        if (!SyncTimeAccepted(MinimumSynchronizationTime)) {
            if (ErrorCode != nullptr) {
                *ErrorCode = 6;
            }
            return false;
        }
        if (!(OverrideValue >= 0.0 && OverrideValue <= 100.0)) {
            if (ErrorCode != nullptr) {
                *ErrorCode = 7;
            }
            return false;
        }
        if (ErrorCode != nullptr) {
            *ErrorCode = 0;
        }
        return true;
    }

    TrajVector<double>* MaxVel;
    TrajVector<double>* DestPos;
    TrajVector<double>* FallbackVel;
};
