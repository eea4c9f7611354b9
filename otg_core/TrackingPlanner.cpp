#include "TrackingPlanner.h"

#include "BesselFIR2.h"

namespace {
// The bound's starting value: no synchronization time observed yet.
constexpr double kNoBound = 1e10;
constexpr int32_t kLockDecreases = 6;
constexpr int32_t kBoundRenewal = 6;
constexpr double kRelaxedAccFactor = 2.5;
constexpr double kRelaxedJerkFactor = 100.0;
// Arrival times from this on count as "never" (the library's 1e100 at
// standstill, the largest synchronization time it accepts is 1e10).
constexpr double kLongestAim = 1e10;

double clamp(double x, double limit) {
    if (x < -limit) x = -limit;
    if (x > limit) x = limit;
    return x;
}

double absolute(double x) { return x < 0.0 ? -x : x; }

// A library position limit moved inwards (direction +1 or -1) by twice the
// rounding allowance with which the module widens its limits: a trajectory
// that ends on the library's limit itself counts as reaching it (-108).
double insideLimit(double limit, double direction) {
    const double a = absolute(limit);
    return limit + direction * 2e-9 * (a > 1.0 ? a : 1.0);
}
}  // namespace

TrackingPlanner::sParameters::sParameters()
    : numberOfDOFs(0),
      sendPeriod(1),
      beta(0.03),
      maxPositionDelta(0.5),
      maxVelocityDelta(0.5),
      selectedFilter(0),
      cycleTime(0.001),
      relaxConstraintsOnTrackingLoss(false) {}

TrackingPlanner::TrackingPlanner(sParameters parameters, TrajectoryAPI& otg)
    : m_planningAlgorithm(POSITION_BASED_PLANNING),
      m_rampDown(false),
      m_parameters(parameters),
      m_pOTG(&otg),
      m_otgState(0),
      m_synchronizationTime(0.0),
      m_previousSynchronizationTime(0.0),
      m_synchronizationTimeBound(kNoBound),
      m_boundCounter(0),
      m_decreaseCounter(0),
      m_trackingLock(false),
      m_pRelaxedInput(nullptr),
      m_pAimedInput(nullptr),
      m_arrivalTimes(parameters.numberOfDOFs, 0.0) {
    m_filters.reserve(static_cast<std::size_t>(m_parameters.numberOfDOFs) + 1);
    for (uint32_t i = 0; i < m_parameters.numberOfDOFs; ++i) m_filters.push_back(new filters::besselFIR);
    m_pRelaxedInput = new TrajPositionInputParameters(m_parameters.numberOfDOFs);
    m_pAimedInput = new TrajPositionInputParameters(m_parameters.numberOfDOFs);
}

TrackingPlanner::~TrackingPlanner() {
    for (filters::besselFIR* f : m_filters) delete f;
    std::vector<filters::besselFIR*>().swap(m_filters);
    delete m_pRelaxedInput;
    m_pRelaxedInput = nullptr;
    delete m_pAimedInput;
    m_pAimedInput = nullptr;
}

void TrackingPlanner::initializeFilter(const double* values) {
    for (std::size_t i = 0; i < m_filters.size(); ++i) m_filters[i]->init(values[i]);
}

double TrackingPlanner::slowestExecutionTime(const TrajPositionOutputParameters& posOut) {
    const TrajVector<double>& times = *posOut.ExecutionTimes;
    return posOut.SlowestDOF < times.Dimension ? times[posOut.SlowestDOF] : 0.0;
}

void TrackingPlanner::executeTrackingPlanning(const TrajPositionInputParameters* posIn,
                                              TrajPositionOutputParameters* posOut,
                                              const TrajPositionFlags& posFlags, TrajVelocityInputParameters* velIn,
                                              TrajVelocityOutputParameters* velOut,
                                              const TrajVelocityFlags& velFlags) {
    const TrajPositionInputParameters& aimed = aimAtArrival(*posIn);
    int r = m_pOTG->TrajPosition(aimed, posOut, posFlags);

    if (m_parameters.relaxConstraintsOnTrackingLoss) {
        performTrackingLockEstimation(*posOut);
        if (r < 0 || hasTrackingLockBeenLost()) r = recomputeWithRelaxedConstraints(aimed, posOut, posFlags);
        prepareForNextTrackingLockEstimation();
    }
    keepArrivalTimes(r, *posOut);

    const TrajVector<double>& curPos = *velIn->CurrentPos;
    TrajVector<double>& destVel = *velIn->DestVel;
    const TrajVector<double>& destPos = *posIn->DestPos;
    const TrajVector<double>& maxVel = *posIn->MaxVel;
    // Above override 1 the target velocity is computed in real time (up to
    // the velocity the DOF reaches there) and given on the library's time
    // axis, as the position step's; up to 1 as it stands.
    const double ov = velIn->OverrideValue;
    const bool fast = ov > 1.0;
    for (uint32_t i = 0; i < m_parameters.numberOfDOFs && i < destVel.Dimension && i < destPos.Dimension; ++i) {
        if (m_rampDown) {
            destVel[i] = 0.0;
        } else if (!fast) {
            destVel[i] = calculateVelocityInput(i, curPos[i], destPos[i], destVel[i], maxVel[i]);
        } else {
            const double v = calculateVelocityInput(i, curPos[i], destPos[i], destVel[i], maxVel[i] * ov);
            destVel[i] = clamp(v / ov, maxVel[i]);
        }
    }

    const int rv = m_pOTG->TrajVelocity(*velIn, velOut, velFlags);

    if (m_planningAlgorithm == POSITION_BASED_PLANNING) {
        calculateTrackingState(posOut->TargetOvershoot, posIn->CurrentPos->Elements, posIn->DestPos->Elements,
                               posIn->CurrentVel->Elements, posIn->DestVel->Elements);
        m_otgState = m_planningAlgorithm == VELOCITY_BASED_PLANNING ? rv : r;
    } else {
        m_otgState = rv;
    }
}

const TrajPositionInputParameters& TrackingPlanner::aimAtArrival(const TrajPositionInputParameters& posIn) {
    TrajPositionInputParameters& aimed = *m_pAimedInput;
    aimed.DOFCount = posIn.DOFCount;
    aimed = posIn;
    const TrajVector<double>& destPos = *posIn.DestPos;
    const TrajVector<double>& destVel = *posIn.DestVel;
    const TrajVector<double>& maxVel = *posIn.MaxVel;
    TrajVector<double>& aimPos = *aimed.DestPos;
    TrajVector<double>& aimVel = *aimed.DestVel;
    const double ov = aimed.OverrideValue;
    const bool fast = ov > 1.0;
    for (uint32_t i = 0; i < m_arrivalTimes.size() && i < aimPos.Dimension && i < destPos.Dimension &&
                         i < destVel.Dimension && i < aimVel.Dimension;
         ++i) {
        // The last plan's time counted from the state one cycle back; the
        // commanded state of a cycle follows the target one cycle behind (as
        // when tracking), so the aim is the target of the arrival's cycle.
        const double ahead = m_arrivalTimes[i] - 2.0 * m_parameters.cycleTime;
        // A target faster than the DOF can move (at the override) is never
        // met: no aim ahead of it, which would run on ever further from
        // where it has been; its velocity is cut to the limit.
        double v = destVel[i];
        const double reach = i < maxVel.Dimension ? maxVel[i] * ov : absolute(v);
        double x = destPos[i];
        if (ahead > 0.0 && v != 0.0 && absolute(v) <= reach) x += v * ahead;
        if (v > reach) v = reach;
        if (v < -reach) v = -reach;
        // A target beyond a position limit is aimed at on the limit, at rest.
        // (Limits count where the record has them: the lower below the upper.)
        if (i < aimed.PositionMax->Dimension && i < aimed.PositionMin->Dimension &&
            (*aimed.PositionMin)[i] < (*aimed.PositionMax)[i]) {
            const double hi = insideLimit((*aimed.PositionMax)[i], -1.0);
            const double lo = insideLimit((*aimed.PositionMin)[i], 1.0);
            if (x >= hi) {
                x = hi;
                if (v > 0.0) v = 0.0;
            }
            if (x <= lo) {
                x = lo;
                if (v < 0.0) v = 0.0;
            }
        }
        aimPos[i] = x;
        // Above override 1 the target velocity is given on the library's
        // time axis (v / ov), so that the DOF meets the target at the
        // target's own velocity; never beyond the limit by rounding.
        if (fast) {
            v /= ov;
            if (i < maxVel.Dimension) v = clamp(v, maxVel[i]);
        }
        aimVel[i] = v;
    }
    return aimed;
}

void TrackingPlanner::keepArrivalTimes(int result, const TrajPositionOutputParameters& posOut) {
    const TrajVector<double>& times = *posOut.ExecutionTimes;
    for (uint32_t i = 0; i < m_arrivalTimes.size(); ++i) {
        const double t = i < times.Dimension ? times[i] : 0.0;
        // After an error (fallback output) or at standstill (the "never" time
        // of override 0) there is no arrival to aim at: the present target.
        m_arrivalTimes[i] = (result >= 0 && t > 0.0 && t < kLongestAim) ? t : 0.0;
    }
}

void TrackingPlanner::calculateTrackingState(bool overshoot, const double* currentPos, const double* targetPos,
                                             const double* currentVel, const double* targetVel) {
    if (m_planningAlgorithm != POSITION_BASED_PLANNING || !overshoot) return;
    for (uint32_t i = 0; i < m_parameters.numberOfDOFs; ++i) {
        if (!(absolute(targetPos[i] - currentPos[i]) < m_parameters.maxPositionDelta)) return;
        if (!(absolute(targetVel[i] - currentVel[i]) < m_parameters.maxVelocityDelta)) return;
    }
    m_planningAlgorithm = VELOCITY_BASED_PLANNING;
}

double TrackingPlanner::calculateVelocityInput(uint32_t i, double current, double target, double previous,
                                               double vmax) {
    double v = (target - current) / m_parameters.cycleTime * m_parameters.sendPeriod;
    v = clamp(v, vmax);
    const double w = (m_parameters.selectedFilter == 1 || i >= m_filters.size()) ? v : m_filters[i]->filter(v);
    const double u = m_parameters.beta * w + (1.0 - m_parameters.beta) * previous;
    return clamp(u, vmax);
}

void TrackingPlanner::performTrackingLockEstimation(const TrajPositionOutputParameters& posOut) {
    m_synchronizationTime = slowestExecutionTime(posOut);
    if (m_synchronizationTime < m_previousSynchronizationTime) {
        ++m_decreaseCounter;
        if (m_decreaseCounter >= kLockDecreases) m_trackingLock = true;
    } else {
        m_decreaseCounter = 0;
    }
}

bool TrackingPlanner::hasTrackingLockBeenLost() const {
    return m_trackingLock && m_synchronizationTime > m_previousSynchronizationTime;
}

void TrackingPlanner::prepareForNextTrackingLockEstimation() {
    ++m_boundCounter;
    if (m_synchronizationTime < m_synchronizationTimeBound || m_boundCounter >= kBoundRenewal) {
        m_synchronizationTimeBound = m_synchronizationTime;
        m_boundCounter = 0;
    } else {
        // An expected synchronization time never falls below zero.
        m_synchronizationTimeBound -= m_parameters.cycleTime;
        if (m_synchronizationTimeBound < 0.0) m_synchronizationTimeBound = 0.0;
    }
    m_previousSynchronizationTime = m_synchronizationTime;
}

int TrackingPlanner::recomputeWithRelaxedConstraints(const TrajPositionInputParameters& posIn,
                                                     TrajPositionOutputParameters* posOut,
                                                     const TrajPositionFlags& posFlags) {
    TrajPositionInputParameters& relaxed = *m_pRelaxedInput;
    relaxed.DOFCount = posIn.DOFCount;
    relaxed = posIn;
    for (uint32_t i = 0; i < relaxed.MaxAcc->Dimension; ++i) {
        const bool inside = i < posIn.MaxAcc->Dimension && i < posIn.MaxJerk->Dimension;
        (*relaxed.MaxAcc)[i] = inside ? (*posIn.MaxAcc)[i] * kRelaxedAccFactor : 0.0;
        (*relaxed.MaxJerk)[i] = inside ? (*posIn.MaxJerk)[i] * kRelaxedJerkFactor : 0.0;
    }
    // Not before the time the bound predicts. Before any synchronization time
    // was observed there is no prediction (the bound still holds its start
    // value): the caller's minimum stays, instead of a motion stretched to
    // 1e10 s. The prediction is never negative.
    if (m_synchronizationTimeBound < kNoBound) {
        const double t = m_synchronizationTimeBound - m_parameters.cycleTime;
        relaxed.MinimumSynchronizationTime = t > 0.0 ? t : 0.0;
    }
    const int r = m_pOTG->TrajPosition(relaxed, posOut, posFlags);
    m_synchronizationTime = slowestExecutionTime(*posOut);
    return r;
}
