/*
 * Builds the joint-space data element of the trajectory module: at set-up it reads the axis count
 * and limits either from a device's machine data or from "MaxAx..." parameters, then factors, axis
 * selection, initial targets and target id, and rejects values the library could not plan. Each
 * cycle updateTarget takes the target from the "axisQTgt"/"axisQSpeedTgt" channels, optionally
 * through per-axis moving-average filters. When the target channel is not externally referenced,
 * the target comes from "SetParameter" requests instead. updateOutputs then writes the planner's
 * commands back to the channels. allocateArrays must run before tuningInitialise and the cycle
 * methods, because they index every per-axis array it creates.
 */
#include "LMJointOTGData.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "DeviceLookup.h"
#include "MovingAverageFilter.h"
#include "OTGLimits.h"

namespace {

// These two names are also the key values that channelProblem hands back. refuseChannelTarget
// compares them by pointer, so they must stay single objects.
const char* const kTgt = "axisQTgt";
const char* const kSpeedTgt = "axisQSpeedTgt";

// NaN with all 64 bits set: what a Double without storage reads.
double invalidValue() {
    const uint64_t bits = ~static_cast<uint64_t>(0);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Deletes each owned pointer, then swaps with an empty vector so the capacity is released too.
// Calling it twice is harmless, since the vector is left empty.
template <class T>
void deleteAll(std::vector<T*>& v) {
    for (T* p : v) delete p;
    std::vector<T*>().swap(v);
}

}  // namespace

CLM_JointOTG_Data::CLM_JointOTG_Data(const char* instanceName)
    : CLM_BaseOTG_Data(instanceName),
      m_pAxisQTgt(nullptr),
      m_pAxisQSpeedTgt(nullptr),
      m_pAxisQSpeedCmd(nullptr),
      m_pAxisQAccCmd(nullptr),
      m_limitsFromDevice(false),
      m_pNoStorageRow(nullptr),
      m_pChannelTgt(nullptr),
      m_pChannelVel(nullptr),
      m_pRefusedTgt(nullptr),
      m_pRefusedVel(nullptr),
      m_channelTargetRefused(false),
      m_reportedProblem(-1),
      m_channelTargetSet(false),
      m_filtersSeeded(false) {
    m_channelProblem[0] = '\0';
}

// Every pointer starts null in the constructor, so these deletes are no-ops when allocateArrays
// never ran (for example after a refused axis count).
CLM_JointOTG_Data::~CLM_JointOTG_Data() {
    delete m_pAxisQTgt;
    delete m_pAxisQSpeedTgt;
    delete m_pAxisQSpeedCmd;
    delete m_pAxisQAccCmd;
    deleteAll(m_targetPosFilters);
    deleteAll(m_targetVelFilters);
    delete[] m_pNoStorageRow;
    delete[] m_pChannelTgt;
    delete[] m_pChannelVel;
    delete[] m_pRefusedTgt;
    delete[] m_pRefusedVel;
}

// ---------------------------------------------------------------------------
// Set-up

const IDeviceMadaProvider* CLM_JointOTG_Data::findMadaProvider(const char* deviceName) {
    // Returns null when the host has no device manager; processInitParams then falls back to the
    // module parameters.
    IDeviceManager* manager = findDeviceManager();
    return manager == nullptr ? nullptr : manager->getMadaProvider(std::string(deviceName));
}

bool CLM_JointOTG_Data::initParamsFromModuleParameters(CMessage& params) {
    // The default of 0 fails the range check below, so "MaxAx" is in effect required on this path.
    m_nDOF = readInt(params, "MaxAx", 0);
    if (m_nDOF < 1) {
        m_pLogger->E("Error: Number of Axes (%i) out of range (0 < MaxAx)!!! bye", m_nDOF);
        return false;
    }
    if (m_nDOF > kOTGMaxDOF) {
        m_pLogger->E("Error: Number of Axes (%i) out of range (MaxAx <= %i)!!! bye", m_nDOF, kOTGMaxDOF);
        return false;
    }
    m_pOTG = new TrajectoryAPI(static_cast<unsigned>(m_nDOF), m_cycleTime, 0u, 2.0);
    allocateArrays(m_nDOF);
    const double vel = readDouble(params, "MaxAxVelocity", 1.5);
    const double acc = readDouble(params, "MaxAxAcceleration", 10.0);
    const double posMax = readDouble(params, "MaxAxPosition", 1.9199);
    const double posMin = readDouble(params, "MinAxPosition", -1.9199);
    // The module parameters give one value for all axes; only the device path gives per-axis
    // limits.
    for (int i = 0; i < m_nDOF; ++i) {
        m_pDofCfgMaxVel[i] = vel;
        m_pDofCfgMaxAcc[i] = acc;
        m_pDofPosMax[i] = posMax;
        m_pDofPosMin[i] = posMin;
    }
    return true;
}

bool CLM_JointOTG_Data::initParamsFromMadaProvider(const IDeviceMadaProvider* provider) {
    // A count outside 1..kOTGMaxDOF is refused before any allocation, so a later "vel[kOTGMaxDOF]"
    // buffer always fits m_nDOF.
    const int axes = provider->getAxisCount();
    // A device without axes (or with a negative count) cannot be planned for:
    // the library and every per-axis array need at least one axis.
    if (axes < 1) {
        m_pLogger->E("%s: Error: machine data gives %i axes (at least 1 needed); device refused",
                     "initParamsFromMadaProvider", axes);
        return false;
    }
    if (axes > kOTGMaxDOF) {
        m_pLogger->E("%s: Error: machine data gives %i axes (at most %i); device refused",
                     "initParamsFromMadaProvider", axes, kOTGMaxDOF);
        return false;
    }
    m_nDOF = axes;
    m_pOTG = new TrajectoryAPI(static_cast<unsigned>(m_nDOF), m_cycleTime, 0u, 2.0);
    allocateArrays(m_nDOF);
    // The provider fills the arrays just allocated, m_nDOF entries each.
    provider->getMaxAxisAccelerations(m_pDofCfgMaxAcc);
    provider->getMaxAxisVelocities(m_pDofCfgMaxVel);
    provider->getUpperAxisLimits(m_pDofPosMax);
    provider->getLowerAxisLimits(m_pDofPosMin);
    return true;
}

bool CLM_JointOTG_Data::processInitParams(CMessage& params) {
    // The base class runs first; the rest relies on what it reads, such as the cycle time used
    // when the library is constructed.
    if (!CLM_BaseOTG_Data::processInitParams(params)) return false;

    const IDeviceMadaProvider* provider = nullptr;
    {
        CMessage::CMessageParamHeader p = params.findParam("deviceName");
        std::string deviceName;
        if (p.isValid() && p.readString(deviceName) == 0) {
            m_pLogger->I("found deviceName");
            provider = findMadaProvider(deviceName.c_str());
        }
    }
    // describeLimit uses this flag to name the source of a limit in its messages.
    m_limitsFromDevice = provider != nullptr;
    const bool limitsRead =
        provider != nullptr ? initParamsFromMadaProvider(provider) : initParamsFromModuleParameters(params);
    if (!limitsRead) return false;

    readDoubleArrayWithBounds(params, "MaxVelFactor", m_pDofVelFactor, m_nDOF, 1.0, 0.0);
    readDoubleArrayWithBounds(params, "MaxAccFactor", m_pDofAccFactor, m_nDOF, 100.0, 0.0);
    // A factor clamped to 0 leaves an axis without speed: the library would
    // refuse every cycle's input and block all axes.
    for (int i = 0; i < m_nDOF; ++i) {
        // Written as !(x > 0) so that a NaN factor is refused along with zero and negatives.
        if (!(m_pDofVelFactor[i] > 0.0)) {
            m_pLogger->E("%s: Error: MaxVelFactor of axis %d is %lf: the axis could not move; set-up refused",
                         "processInitParams", i + 1, m_pDofVelFactor[i]);
            return false;
        }
    }
    bool accFactorAboveOne = false;
    for (int i = 0; i < m_nDOF; ++i) {
        // Any factor above 1 raises m_OTGOverrideFilterFactor to 15 further down; the loop keeps
        // going so that every such axis is logged.
        if (m_pDofAccFactor[i] > 1.0) {
            m_pLogger->I("MaxAccFactor on axis %d is %lf", i, m_pDofAccFactor[i]);
            accFactorAboveOne = true;
        }
    }

    {
        char selection[kMaxSelectionLength + 1];
        int length = kMaxSelectionLength + 1;
        CMessage::CMessageParamHeader p = params.findParam("Selection");
        const int r = p.isValid() ? p.readString(selection, length) : CMessage::READ_NO_PARAM;
        // A truncated read is still used, because only the first m_nDOF characters matter. Axes
        // past count keep their earlier flags; for example, "101" on 6 axes sets axes 1 to 3 only,
        // if the read leaves length at 3.
        if (r == CMessage::READ_OK || r == CMessage::READ_TRUNCATED) {
            m_pLogger->I("found %s %s", "Selection", selection);
            // One flag per axis: characters beyond the axis count name no axis.
            const int count = length < m_nDOF ? length : m_nDOF;
            for (int i = 0; i < count; ++i) m_pDofSelection[i] = (selection[i] == '1');
        }
    }

    char key[64];
    {
        CMessage::CMessageParamHeader p = params.findParam("TargetAx");
        int count = m_nDOF;
        // If the array form is missing or fails, each axis is read from its own key, "TargetAx 1",
        // "TargetAx 2" and so on, with 0.0 as the default.
        if (p.isValid() && p.readDoubleArray(m_pInternalDofTgt, count) == 0) {
            m_pLogger->I("found TargetAx");
        } else {
            for (int i = 0; i < m_nDOF; ++i) {
                os_snprintf(key, sizeof key, "%s %i", "TargetAx", i + 1);
                m_pInternalDofTgt[i] = readDouble(params, key, 0.0);
            }
        }
    }

    {
        CMessage::CMessageParamHeader p = params.findParam("TargetId");
        int id = 0;
        if (p.isValid() && p.readInt(id) == 0) {
            m_TargetId = id;
        } else {
            // Without a "TargetId" the id is reset to 0, not left at any earlier value.
            m_TargetId = 0;
            if (m_pLogger->IsEnabled(3))
                m_pLogger->LogMessage(3, "%s: No 'TargetID' found. Using DEFAULT_TARGET_ID (%d)", "processInitParams",
                                      0);
        }
    }

    for (int i = 0; i < m_nDOF; ++i) {
        os_snprintf(key, sizeof key, "%s %i", "TargetVelAx", i + 1);
        m_pInternalDofSpeedTgt[i] = readDouble(params, key, 0.0);
    }
    // A target that is not a number would be refused by the library in
    // every cycle: refuse it here, once, by name.
    for (int i = 0; i < m_nDOF; ++i) {
        // position is true when the position is the bad value. The velocity is checked only once
        // the position is finite, and the message reports whichever failed first.
        const bool position = !std::isfinite(m_pInternalDofTgt[i]);
        if (!position && std::isfinite(m_pInternalDofSpeedTgt[i])) continue;
        m_pLogger->E("%s: Error: the initial %s of axis %d is %g: it must be finite; set-up refused",
                     "processInitParams", position ? "target 'TargetAx'" : "target velocity 'TargetVelAx'", i + 1,
                     position ? m_pInternalDofTgt[i] : m_pInternalDofSpeedTgt[i]);
        return false;
    }

    if (accFactorAboveOne) {
        m_pLogger->D("Override filter factor will be adapted from %lf to %lf, because acceleration factor was set above %lf",
                     m_OTGOverrideFilterFactor, 15.0, 1.0);
        m_OTGOverrideFilterFactor = 15.0;
    }

    // Order matters: the limit set-up calls come before velocityBeyondLimit, which compares
    // against m_pDofMaxVel.
    initTrackingPlanner();
    initOTGLimits(1.0, 1.0, 1.0);
    setTrajConstraintInputs();
    if (!checkConfiguredLimits()) return false;
    const int fast = velocityBeyondLimit(m_pInternalDofSpeedTgt);
    if (fast >= 0) {
        m_pLogger->E("%s: Error: the initial target velocity 'TargetVelAx' of axis %d is %.*g, beyond its velocity "
                     "limit of %.*g; set-up refused",
                     "processInitParams", fast + 1, exactDigits(m_pInternalDofSpeedTgt[fast]),
                     m_pInternalDofSpeedTgt[fast], exactDigits(m_pDofMaxVel[fast]), m_pDofMaxVel[fast]);
        return false;
    }

    if (m_pLogger->IsEnabled(6)) {
        array2LogMsg("Maximal Velocity:", m_pDofMaxVel, m_nDOF);
        array2LogMsg("Maximal Velocity parameter:", m_pDofCfgMaxVel, m_nDOF);
        array2LogMsg("Maximal Velocity factor:", m_pDofVelFactor, m_nDOF);
        array2LogMsg("Parameter maximal acceleration of dof:", m_pDofCfgMaxAcc, m_nDOF);
        array2LogMsg("parameter maximal acceleration factor:", m_pDofAccFactor, m_nDOF);
        array2LogMsg("Maximal Acceleration:", m_pDofMaxAcc, m_nDOF);
        array2LogMsg("Maximal Jerk:", m_pDofMaxJerk, m_nDOF);
    }
    return true;
}

void CLM_JointOTG_Data::allocateArrays(int n) {
    CLM_BaseOTG_Data::allocateArrays(n);
    m_pAxisQTgt = new LKArray<Double>(n, false);
    m_pAxisQSpeedTgt = new LKArray<Double>(n, false);
    m_pAxisQSpeedCmd = new LKArray<Double>(n, false);
    m_pAxisQAccCmd = new LKArray<Double>(n, false);
    // Each row gets at least one element, so a zero axis count never makes a zero-length new[].
    // The value-initialising () zeroes the channel and refused buffers.
    m_pNoStorageRow = new double[n > 0 ? n : 1];
    for (int i = 0; i < n; ++i) m_pNoStorageRow[i] = invalidValue();
    const std::size_t rows = static_cast<std::size_t>(n > 0 ? n : 1);
    m_pChannelTgt = new double[rows]();
    m_pChannelVel = new double[rows]();
    m_pRefusedTgt = new double[rows]();
    m_pRefusedVel = new double[rows]();
    // Filters exist only when the filter size is at least 1. needTargetUpdate checks the vector
    // sizes, so it returns false when there are none.
    if (m_targetStateFilterSize >= 1) {
        m_targetPosFilters.reserve(static_cast<std::size_t>(n));
        m_targetVelFilters.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            m_targetPosFilters.push_back(new filters::MovingAverageFilter(m_targetStateFilterSize));
            m_targetVelFilters.push_back(new filters::MovingAverageFilter(m_targetStateFilterSize));
        }
    }
}

bool CLM_JointOTG_Data::initIOs() {
    if (m_pDFEManager != nullptr) {
        // The two targets are registered with 0 and the two commands with 1.
        m_pDFEManager->registerDFE(kTgt, 0, m_pAxisQTgt, 1);
        m_pDFEManager->registerDFE(kSpeedTgt, 0, m_pAxisQSpeedTgt, 1);
        m_pDFEManager->registerDFE("axisQSpeedCmd", 1, m_pAxisQSpeedCmd, 1);
        m_pDFEManager->registerDFE("axisQAccCmd", 1, m_pAxisQAccCmd, 1);
    }
    return CLM_BaseOTG_Data::initIOs();
}

bool CLM_JointOTG_Data::tuningInitialise() {
    bool result = CLM_BaseOTG_Data::tuningInitialise();

    // A target channel that is not externally referenced means the target comes from
    // "SetParameter" requests; updateTarget then returns at once.
    m_targetFromRequest = m_pAxisQTgt->getRefType() != CLKPrimitiveDatatype::REF_EXTERNAL;
    if (m_pLogger->IsEnabled(6))
        m_pLogger->LogMessage(6, "%s: fixed Target is %s", "tuningInitialise", m_targetFromRequest ? "TRUE" : "FALSE");

    for (int i = 0; i < m_nDOF; ++i) {
        Double& e = (*m_pAxisQSpeedTgt)[i];
        // A speed target that is not externally referenced becomes a local, writable value fixed
        // at 0, so it reads as zero velocity.
        if (e.getRefType() != CLKPrimitiveDatatype::REF_EXTERNAL) {
            e.setRefLocal();
            e.disableWriteProtection();
            e = 0.0;
        }
    }

    // A mismatch only marks the result false; the filter seeding below still runs.
    if (m_pAxisQTgt->getRefType() != m_pAxisQSpeedTgt->getRefType()) {
        m_pLogger->E("The following DFEs must have the same reference types: DFE '%s' (refType: %d) | DFE '%s' (refType: %d)",
                     kTgt, m_pAxisQTgt->getRefType(), kSpeedTgt, m_pAxisQSpeedTgt->getRefType());
        result = false;
    }

    m_filtersSeeded = false;
    if (!m_targetFromRequest && m_targetStateFilterSize >= 1) {
        for (int i = 0; i < m_nDOF; ++i) {
            m_pChannelTgt[i] = (*m_pAxisQTgt)[i].getRawValue();
            m_pChannelVel[i] = (*m_pAxisQSpeedTgt)[i].getRawValue();
        }
        // A target the library cannot plan does not enter the filters: they
        // are seeded with the first one taken instead.
        const char* key = kTgt;
        bool finite = true;
        // The filters are seeded only if the current channel values pass channelProblem. Otherwise
        // updateTarget seeds them from the first accepted target.
        m_filtersSeeded = channelProblem(m_pChannelTgt, m_pChannelVel, key, finite) < 0;
        for (int i = 0; m_filtersSeeded && i < m_nDOF; ++i) {
            m_targetPosFilters[static_cast<std::size_t>(i)]->init(m_pChannelTgt[i]);
            m_targetVelFilters[static_cast<std::size_t>(i)]->init(m_pChannelVel[i]);
        }
    }
    return result;
}

void CLM_JointOTG_Data::setTrajConstraintInputs() {
    CLM_BaseOTG_Data::setTrajConstraintInputs();
    setLibraryPositionLimits();
}

void CLM_JointOTG_Data::describeLimit(int dof, bool velocity, char* text, int size) const {
    const char* source = m_limitsFromDevice ? "the device's machine data"
                                            : (velocity ? "'MaxAxVelocity'" : "'MaxAxAcceleration'");
    os_snprintf(text, static_cast<std::size_t>(size), "%s limit of axis %d (%s, factor '%s')",
                velocity ? "velocity" : "acceleration", dof + 1, source, velocity ? "MaxVelFactor" : "MaxAccFactor");
}

// ---------------------------------------------------------------------------
// Cycle

int CLM_JointOTG_Data::velocityBeyondLimit(const double* vel) const {
    // In tracking mode no velocity counts as too fast.
    if (m_useForTracking) return -1;
    for (int i = 0; i < m_nDOF; ++i)
        // The library's own test (a deselected axis is not planned).
        if (m_pDofSelection[i] && !(std::fabs(vel[i]) <= m_pDofMaxVel[i])) return i;
    return -1;
}

int CLM_JointOTG_Data::channelProblem(const double* pos, const double* vel, const char*& key, bool& finite) const {
    finite = false;
    for (int i = 0; i < m_nDOF; ++i) {
        // key names the position channel when the position is bad, otherwise the velocity channel.
        // After the loop it is the velocity channel, for the over-limit case.
        key = std::isfinite(pos[i]) ? kSpeedTgt : kTgt;
        if (!std::isfinite(pos[i]) || !std::isfinite(vel[i])) return i;
    }
    finite = true;
    key = kSpeedTgt;
    return velocityBeyondLimit(vel);
}

// Returns false and clears the refusal state when the target is usable. A later bad target is then
// reported again even if it repeats an earlier one.
bool CLM_JointOTG_Data::refuseChannelTarget(const double* pos, const double* vel) {
    const char* key = kTgt;
    bool finite = true;
    const int axis = channelProblem(pos, vel, key, finite);
    if (axis < 0) {
        m_channelTargetRefused = false;
        m_reportedProblem = -1;
        m_channelTargetSet = true;
        return false;
    }
    // When the very first channel target is refused, the pose is held: the target becomes the
    // current position with zero velocity.
    if (!m_channelTargetSet) {
        m_channelTargetSet = true;
        for (int i = 0; i < m_nDOF; ++i) {
            m_pInternalDofTgt[i] = m_pInternalDofCur[i];
            m_pInternalDofSpeedTgt[i] = 0.0;
        }
        m_newTarget = true;
    }
    // memcmp compares bytes, so a repeated NaN counts as the same values, which == on doubles
    // would not.
    const std::size_t size = static_cast<std::size_t>(m_nDOF) * sizeof(double);
    // A refused target stays refused, reported once, while it stays.
    if (m_channelTargetRefused && std::memcmp(pos, m_pRefusedTgt, size) == 0 &&
        std::memcmp(vel, m_pRefusedVel, size) == 0)
        return true;
    std::memcpy(m_pRefusedTgt, pos, size);
    std::memcpy(m_pRefusedVel, vel, size);
    m_channelTargetRefused = true;
    // Packs axis, channel and kind into one code. For example, axis index 2 too fast gives
    // 4*2+0+1=9, and a non-finite position on index 0 gives 0+2+0=2.
    const int problem = 4 * axis + (key == kTgt ? 2 : 0) + (finite ? 1 : 0);
    // New values with the same problem update the refused copy but produce no second report.
    if (problem == m_reportedProblem) return true;
    m_reportedProblem = problem;
    if (!finite) {
        os_snprintf(m_channelProblem, sizeof m_channelProblem, "'%s' of axis %d is %g: it must be finite", key,
                    axis + 1, key == kTgt ? pos[axis] : vel[axis]);
    } else {
        os_snprintf(m_channelProblem, sizeof m_channelProblem,
                    "'%s' of axis %d is %.*g, beyond its velocity limit of %.*g", key, axis + 1,
                    exactDigits(vel[axis]), vel[axis], exactDigits(m_pDofMaxVel[axis]), m_pDofMaxVel[axis]);
    }
    // Ignored: the motion goes on to the target before.
    m_pendingError = m_channelProblem;
    m_pLogger->E("%s: Error: target on the channels ignored: %s", "updateTarget", m_channelProblem);
    return true;
}

// Runs each cycle. The target is copied first, so the refusal check, the filters and the target
// all see the same snapshot of the channels.
void CLM_JointOTG_Data::updateTarget() {
    if (m_targetFromRequest) return;
    for (int i = 0; i < m_nDOF; ++i) {
        m_pChannelTgt[i] = (*m_pAxisQTgt)[i].getRawValue();
        m_pChannelVel[i] = (*m_pAxisQSpeedTgt)[i].getRawValue();
    }
    // Neither the target nor the filters take values the library cannot use.
    if (refuseChannelTarget(m_pChannelTgt, m_pChannelVel)) return;
    // Unfiltered path: the channel values become the target directly.
    if (m_targetStateFilterSize < 1) {
        for (int i = 0; i < m_nDOF; ++i) {
            m_pInternalDofTgt[i] = m_pChannelTgt[i];
            m_pInternalDofSpeedTgt[i] = m_pChannelVel[i];
        }
        for (int i = 0; i < m_nDOF; ++i) {
            // A new target is flagged if any axis differs by more than 1e-6 from either the
            // current or the commanded position. For example, target 0.5 with current 0.5 and
            // command 0.4999 triggers one.
            if (std::fabs(m_pInternalDofTgt[i] - m_pInternalDofCur[i]) > 1e-6 ||
                std::fabs(m_pInternalDofTgt[i] - m_pInternalDofCmd[i]) > 1e-6)
                m_newTarget = true;
        }
        return;
    }

    for (int i = 0; i < m_nDOF; ++i) {
        const double q = m_pChannelTgt[i];
        const double v = m_pChannelVel[i];
        m_pUnfilteredTgtPos[i] = q;
        m_pUnfilteredTgtVel[i] = v;
        // Before seeding, init replaces the filter state with the first value, so no window is
        // averaged against stale data.
        if (m_filtersSeeded) {
            m_targetPosFilters[static_cast<std::size_t>(i)]->filter(q);
            m_targetVelFilters[static_cast<std::size_t>(i)]->filter(v);
        } else {
            m_targetPosFilters[static_cast<std::size_t>(i)]->init(q);
            m_targetVelFilters[static_cast<std::size_t>(i)]->init(v);
        }
    }
    m_filtersSeeded = true;
    m_unfilteredTargetSet = true;
    // The filtered target is taken only when a filter output has moved beyond its convergence
    // epsilon. Otherwise the target stays as it was and no new target is flagged.
    if (needTargetUpdate()) {
        for (int i = 0; i < m_nDOF; ++i) {
            m_pInternalDofTgt[i] = m_targetPosFilters[static_cast<std::size_t>(i)]->getLastOutput();
            m_pInternalDofSpeedTgt[i] = m_targetVelFilters[static_cast<std::size_t>(i)]->getLastOutput();
        }
        // The mean of velocities on the limit can round beyond it.
        if (!m_useForTracking) {
            for (int i = 0; i < m_nDOF; ++i) {
                const double limit = m_pDofMaxVel[i];
                double& v = m_pInternalDofSpeedTgt[i];
                // Only selected axes are clamped, matching velocityBeyondLimit. For example, a
                // mean of 1.5000000001 against a limit of 1.5 becomes 1.5.
                if (m_pDofSelection[i]) v = v > limit ? limit : (v < -limit ? -limit : v);
            }
        }
        m_newTarget = true;
    }
}

bool CLM_JointOTG_Data::needTargetUpdate() const {
    if (m_targetPosFilters.size() < static_cast<std::size_t>(m_nDOF) ||
        m_targetVelFilters.size() < static_cast<std::size_t>(m_nDOF))
        return false;
    for (int i = 0; i < m_nDOF; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        // Compares the current target with each filter's last output, not with the raw channel
        // values.
        if (std::fabs(m_pInternalDofTgt[i] - m_targetPosFilters[k]->getLastOutput()) >
                m_targetPositionConvergenceEpsilon ||
            std::fabs(m_pInternalDofSpeedTgt[i] - m_targetVelFilters[k]->getLastOutput()) >
                m_targetVelocityConvergenceEpsilon)
            return true;
    }
    return false;
}

bool CLM_JointOTG_Data::estimateInputValuesForOTG() {
    for (int i = 0; i < m_nDOF; ++i) {
        // Copies the estimated state into the library's current state unchanged.
        m_pInternalDofCur[i] = m_pEstPos[i];
        m_pInternalDofSpeedCur[i] = m_pEstVel[i];
        m_pInternalDofAccCur[i] = m_pEstAcc[i];
    }
    return true;
}

bool CLM_JointOTG_Data::estimateNextCommandedPose() {
    // Extrapolates one cycle under constant acceleration. For example, p=1, v=0.5, a=2 and t=0.004
    // give q=1.002016 and v=0.508.
    const double t = m_cycleTime;
    for (int i = 0; i < m_nDOF; ++i) {
        const double p = m_pEstPos[i];
        const double v = m_pEstVel[i];
        const double a = m_pEstAcc[i];
        (*m_pAxisQCmd)[i] = p + v * t + 0.5 * a * (t * t);
        (*m_pAxisQSpeedCmd)[i] = v + a * t;
        (*m_pAxisQAccCmd)[i] = a;
    }
    return true;
}

bool CLM_JointOTG_Data::updateOutputs() {
    for (int i = 0; i < m_nDOF; ++i) {
        (*m_pAxisQCmd)[i] = m_pInternalDofCmd[i];
        (*m_pAxisQSpeedCmd)[i] = m_pInternalDofSpeedCmd[i];
        (*m_pAxisQAccCmd)[i] = m_pInternalDofAccCmd[i];
    }
    // Distance and velocity difference are target minus command, so both reach zero at the goal.
    for (int i = 0; i < m_nDOF; ++i) {
        (*m_pTargetDistance)[i] = m_pInternalDofTgt[i] - m_pInternalDofCmd[i];
        (*m_pVelocityDifference)[i] = m_pInternalDofSpeedTgt[i] - m_pInternalDofSpeedCmd[i];
    }
    return true;
}

void CLM_JointOTG_Data::addPositionInfo(CMessage* message) const {
    const double* msr = m_pAxisQMsr->getDataPtr();
    // A channel without storage gives a null data pointer; the NaN row then stands in with the
    // same length.
    message->addDoubleArray("axisQMsr", msr != nullptr ? msr : m_pNoStorageRow, m_nDOF);
    message->addDoubleArray("axisQCur", m_pInternalDofCur, m_nDOF);
    message->addDoubleArray("axisQCmd", m_pInternalDofCmd, m_nDOF);
    if (message->addCurrentTimeStamp("osTimeStamp") != 0) m_pLogger->E("Could not read current time stamp");
}

// ---------------------------------------------------------------------------
// Requests

namespace {
// Keys of the module's "SetParameter" request besides the common ones.
const CLM_BaseOTG_Data::SRequestKey kRequestKeys[] = {
    {"axisQCmd", CLM_BaseOTG_Data::KEY_ARRAY, CLM_BaseOTG_Data::kAxisCount, CLM_BaseOTG_Data::kAxisCount, true},
    {"axisQSpeedCmd", CLM_BaseOTG_Data::KEY_ARRAY, CLM_BaseOTG_Data::kAxisCount, CLM_BaseOTG_Data::kAxisCount, true},
    {"TargetId", CLM_BaseOTG_Data::KEY_ANY, 0, 0, false},
};
}  // namespace

// Key check first: if it fails, neither the base handler nor anything below runs.
void CLM_JointOTG_Data::handleSetParameterRequest(CMessage& request, CMessage& reply) {
    // Nothing of a request with a key or value that cannot be used is applied.
    if (!checkRequestKeys(request, reply, kRequestKeys, static_cast<int>(sizeof kRequestKeys / sizeof *kRequestKeys)))
        return;
    CLM_BaseOTG_Data::handleSetParameterRequest(request, reply);

    // axisQCmd is read straight into m_pInternalDofTgt, so every refusal below restores the target
    // from this copy.
    for (int i = 0; i < m_nDOF; ++i) m_pInternalDofTgtSaved[i] = m_pInternalDofTgt[i];

    CMessage::CMessageParamHeader p = request.findParam("axisQCmd");
    if (!p.isValid()) return;
    int count = m_nDOF;
    if (p.readDoubleArray(m_pInternalDofTgt, count) != 0) return;

    // When the channels drive the target, the request is denied with status 0 and its target is
    // undone.
    if (!m_targetFromRequest) {
        for (int i = 0; i < m_nDOF; ++i) m_pInternalDofTgt[i] = m_pInternalDofTgtSaved[i];
        reply.clear();
        reply.setStatus(0);
        reply.addString("SetParameter Request denied, since DFE connected");
        if (reply.addCurrentTimeStamp("osTimeStamp") != 0) m_pLogger->E("Could not read current time stamp");
        return;
    }
    if (refuseTargetWhileStopped(reply)) {
        for (int i = 0; i < m_nDOF; ++i) m_pInternalDofTgt[i] = m_pInternalDofTgtSaved[i];
        return;
    }

    // Names "A1" to "A7" for the limit check's messages, whatever the axis count.
    char names[kNamedAxes][kDofNameSize];
    for (unsigned i = 0; i < static_cast<unsigned>(kNamedAxes); ++i)
        os_snprintf(names[i], kDofNameSize, "A%u", i + 1u);
    if (!checkLimitsOnRequest(reply, names)) {
        m_pLogger->W("Ignoring commandValues for OTG");
        for (int i = 0; i < m_nDOF; ++i) m_pInternalDofTgt[i] = m_pInternalDofTgtSaved[i];
        return;
    }

    // Sized kOTGMaxDOF, which set-up guarantees is at least m_nDOF.
    double vel[kOTGMaxDOF];
    p = request.findParam("axisQSpeedCmd");
    count = m_nDOF;
    const bool velocityGiven = p.isValid() && p.readDoubleArray(vel, count) == 0;
    // Without a velocity, a zero velocity is planned, meaning a stop at the target.
    if (!velocityGiven)
        for (int i = 0; i < m_nDOF; ++i) vel[i] = 0.0;
    const int fast = velocityBeyondLimit(vel);
    if (fast >= 0) {
        char text[192];
        os_snprintf(text, sizeof text,
                    "SetParameter Request denied: 'axisQSpeedCmd' of axis %d is %.*g, beyond its velocity limit of "
                    "%.*g",
                    fast + 1, exactDigits(vel[fast]), vel[fast], exactDigits(m_pDofMaxVel[fast]), m_pDofMaxVel[fast]);
        refuseRequest(reply, text);
        for (int i = 0; i < m_nDOF; ++i) m_pInternalDofTgt[i] = m_pInternalDofTgtSaved[i];
        return;
    }

    // Runs only after every check has passed, so a refused request leaves the timing and
    // m_newTarget untouched.
    resetTiming();
    m_newTarget = true;

    for (int i = 0; i < m_nDOF; ++i) m_pInternalDofSpeedTgt[i] = vel[i];
    if (velocityGiven)
        m_pLogger->T("axisQSpeedCmd set");
    else
        m_pLogger->T("axisQSpeedCmd not set, requesting stop at target");

    p = request.findParam("TargetId");
    int id = 0;
    // Unlike at set-up, a missing id here keeps the previous one.
    if (p.isValid() && p.readInt(id) == 0) {
        m_TargetId = id;
        m_pLogger->T("New 'Target ID': %d", m_TargetId);
    } else if (m_pLogger->IsEnabled(3)) {
        m_pLogger->LogMessage(3, "%s: New target is set without 'TargetID'. Keeping the following TargetID: %d",
                              "handleSetParameterRequest", m_TargetId);
    }

    if (m_debugPrint) {
        array2LogMsg("---AxisQSpeedCmd", m_pInternalDofSpeedCmd, m_nDOF);
        array2LogMsg("AxisQSpeedTgt", m_pInternalDofSpeedTgt, m_nDOF);
        array2LogMsg("AxisQTgt", m_pInternalDofTgt, m_nDOF);
        array2LogMsg("AxisQCur---", m_pInternalDofCur, m_nDOF);
    }
}
