#pragma once
// Flags of the trajectory library calls and the library's result values.
#include <cstdint>

// Result values: every call returns one and keeps it in the output's Result.
enum TrajResultValue : int {
    TRAJ_WORKING = 0,
    TRAJ_FINAL_STATE_REACHED = 1,
    TRAJ_NO_ERROR = 2,  // override filter set up
    TRAJ_ERROR = -1,    // nothing computed yet
    TRAJ_ERROR_INVALID_INPUT_VALUES = -100,
    TRAJ_ERROR_EXECUTION_TIME_CALCULATION = -101,
    TRAJ_ERROR_SYNCHRONIZATION = -102,
    TRAJ_ERROR_NUMBER_OF_DOFS = -103,
    TRAJ_ERROR_NO_PHASE_SYNCHRONIZATION = -104,
    TRAJ_ERROR_NULL_POINTER = -105,
    TRAJ_ERROR_EXECUTION_TIME_TOO_BIG = -106,
    TRAJ_ERROR_USER_TIME_OUT_OF_RANGE = -107,
    TRAJ_ERROR_POSITIONAL_LIMITS = -108,
    TRAJ_ERROR_OVERRIDE_OUT_OF_RANGE = -109
};

// Values of SyncBehave.
enum TrajSyncBehaviour : std::uint8_t {
    TRAJ_PHASE_SYNCHRONIZATION_IF_POSSIBLE = 0,
    TRAJ_ONLY_TIME_SYNCHRONIZATION = 1,
    TRAJ_ONLY_PHASE_SYNCHRONIZATION = 2,
    TRAJ_NO_SYNCHRONIZATION = 3
};

// Values of LimitsBehave.
enum TrajLimitsBehaviour : std::uint8_t {
    TRAJ_POSITIONAL_LIMITS_IGNORE = 0,
    TRAJ_POSITIONAL_LIMITS_ERROR = 1,      // report -108
    TRAJ_POSITIONAL_LIMITS_STOP = 2        // report -108 and stop in front of the limit
};

struct TrajPositionFlags {
    std::uint8_t SyncBehave = TRAJ_PHASE_SYNCHRONIZATION_IF_POSSIBLE;
    std::uint8_t LimitsBehave = TRAJ_POSITIONAL_LIMITS_IGNORE;
    bool CalcExtrema = true;
    int FinBehave = 0;
    int VelLimitRecovery = 0;
    bool FallBackStrat = false;

    // Any change of a field between two calls forces a new trajectory.
    bool operator==(const TrajPositionFlags& other) const {
        return SyncBehave == other.SyncBehave && LimitsBehave == other.LimitsBehave &&
               CalcExtrema == other.CalcExtrema && FinBehave == other.FinBehave &&
               VelLimitRecovery == other.VelLimitRecovery && FallBackStrat == other.FallBackStrat;
    }
    bool operator!=(const TrajPositionFlags& other) const { return !(*this == other); }
};

struct TrajVelocityFlags {
    std::uint8_t SyncBehave = TRAJ_NO_SYNCHRONIZATION;
    std::uint8_t LimitsBehave = TRAJ_POSITIONAL_LIMITS_IGNORE;
    bool CalcExtrema = true;

    bool operator==(const TrajVelocityFlags& other) const {
        return SyncBehave == other.SyncBehave && LimitsBehave == other.LimitsBehave &&
               CalcExtrema == other.CalcExtrema;
    }
    bool operator!=(const TrajVelocityFlags& other) const { return !(*this == other); }
};
