#pragma once
// TrackingPlanner: plans the motion of a trajectory module that follows a
// continuously moving target. Every cycle it runs the position-based step
// towards the target and a velocity-based step whose target velocities it
// derives from the distance to the target (limited, FIR-filtered or raw, beta
// smoothed). It starts position-based and switches once, for good, to
// velocity-based planning when the position-based trajectory would overshoot
// a target that is already close. Optionally it watches the synchronization
// time and, when the tracking lock is lost or the library reports an error,
// recomputes the position-based step with relaxed acceleration and jerk.
//
// The position-based step aims where the target will be when the motion
// arrives: each DOF's target position moved on along its target velocity by
// the time the last plan still needed. A target moving at constant velocity
// is then met exactly (position and velocity), and the remaining time counts
// down to the end of the approach; aimed at the target's present position the
// plan would arrive where the target was and only chase it.
//
// Owns its filters, the aimed and the relaxed input record; allocates nothing
// after construction.
#include <cstdint>
#include <vector>

#include "TrajectoryAPI.h"

namespace filters {
class besselFIR;
}

class TrackingPlanner {
public:
    enum EPlanningAlgorithm { POSITION_BASED_PLANNING = 0, VELOCITY_BASED_PLANNING = 1 };

    struct sParameters {
        sParameters();
        uint32_t numberOfDOFs;
        uint32_t sendPeriod;
        double beta;
        double maxPositionDelta;
        double maxVelocityDelta;
        int32_t selectedFilter;
        double cycleTime;
        bool relaxConstraintsOnTrackingLoss;
    };

    TrackingPlanner(sParameters parameters, TrajectoryAPI& otg);
    ~TrackingPlanner();
    TrackingPlanner(const TrackingPlanner&) = delete;
    TrackingPlanner& operator=(const TrackingPlanner&) = delete;

    EPlanningAlgorithm getPlanningAlgorithm() const { return m_planningAlgorithm; }
    void setPlanningAlgorithm(EPlanningAlgorithm algorithm) { m_planningAlgorithm = algorithm; }
    // Ramp-down: the velocity-based step aims at rest (target velocity 0)
    // instead of following the target; set for good.
    void startRampDown() { m_rampDown = true; }
    bool isRampingDown() const { return m_rampDown; }
    int getOTGState() const { return m_otgState; }

    // Seeds every DOF's target-velocity filter with values[i].
    void initializeFilter(const double* values);

    // One planning cycle on the data element's records: both library steps;
    // writes the velocity input's DestVel. Read the result through
    // getOTGState() and getPlanningAlgorithm().
    void executeTrackingPlanning(const TrajPositionInputParameters* posIn, TrajPositionOutputParameters* posOut,
                                 const TrajPositionFlags& posFlags, TrajVelocityInputParameters* velIn,
                                 TrajVelocityOutputParameters* velOut, const TrajVelocityFlags& velFlags);

    // The overshoot switch: position-based planning and `overshoot` and every
    // DOF close to its target in position and velocity -> velocity-based.
    void calculateTrackingState(bool overshoot, const double* currentPos, const double* targetPos,
                                const double* currentVel, const double* targetVel);

    // Target velocity of DOF i from its distance to the target.
    double calculateVelocityInput(uint32_t i, double current, double target, double previous, double vmax);

    // Tracking-lock estimation, in the order the cycle applies them.
    void performTrackingLockEstimation(const TrajPositionOutputParameters& posOut);
    bool hasTrackingLockBeenLost() const;
    void prepareForNextTrackingLockEstimation();

    // The position-based step again with 2.5 x acceleration and 100 x jerk,
    // not ending before the predicted synchronization time.
    int recomputeWithRelaxedConstraints(const TrajPositionInputParameters& posIn, TrajPositionOutputParameters* posOut,
                                        const TrajPositionFlags& posFlags);

    // State, for diagnostics and tests.
    const sParameters& getParameters() const { return m_parameters; }
    double getSynchronizationTime() const { return m_synchronizationTime; }
    double getPreviousSynchronizationTime() const { return m_previousSynchronizationTime; }
    double getSynchronizationTimeBound() const { return m_synchronizationTimeBound; }
    int32_t getBoundCounter() const { return m_boundCounter; }
    int32_t getDecreaseCounter() const { return m_decreaseCounter; }
    bool isTrackingLocked() const { return m_trackingLock; }
    const TrajPositionInputParameters& getRelaxedInput() const { return *m_pRelaxedInput; }
    const TrajPositionInputParameters& getAimedInput() const { return *m_pAimedInput; }

private:
    static double slowestExecutionTime(const TrajPositionOutputParameters& posOut);
    // posIn with every target moved on to where it will be when the last
    // plan arrives; the arrival times are renewed from the step's output.
    const TrajPositionInputParameters& aimAtArrival(const TrajPositionInputParameters& posIn);
    void keepArrivalTimes(int result, const TrajPositionOutputParameters& posOut);

    EPlanningAlgorithm m_planningAlgorithm;
    bool m_rampDown;
    std::vector<filters::besselFIR*> m_filters;
    sParameters m_parameters;
    TrajectoryAPI* m_pOTG;
    int32_t m_otgState;
    double m_synchronizationTime;
    double m_previousSynchronizationTime;
    double m_synchronizationTimeBound;
    int32_t m_boundCounter;
    int32_t m_decreaseCounter;
    bool m_trackingLock;
    TrajPositionInputParameters* m_pRelaxedInput;
    TrajPositionInputParameters* m_pAimedInput;
    // Per DOF: seconds the last position-based plan still needed from the
    // state it started in (0 before the first plan and after an error).
    std::vector<double> m_arrivalTimes;
};
