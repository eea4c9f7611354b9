// Common data element: the checks both modules apply where a value enters
// (request keys and values, configured limits at set-up, the state at
// activation). Nothing here allocates: texts go into fixed buffers.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "LMBaseOTGData.h"

namespace {
// Keys of the common request handling.
const CLM_BaseOTG_Data::SRequestKey kCommonKeys[] = {
    {"DEBUG", CLM_BaseOTG_Data::KEY_INT, 0, 0, false},
    {"deactivateVelocityControl", CLM_BaseOTG_Data::KEY_INT, 0, 0, false},
    {"MinimumSynchronizationTime", CLM_BaseOTG_Data::KEY_DOUBLE, 0, 0, false},
};

// Linear search by exact name; the first match wins. The caller searches the common keys first, so
// a module key with a common key's name is never reached.
const CLM_BaseOTG_Data::SRequestKey* findKey(const char* name, const CLM_BaseOTG_Data::SRequestKey* keys,
                                             int count) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(keys[i].name, name) == 0) return &keys[i];
    return nullptr;
}

// The problem of one request value, or null when it is usable.
const char* valueProblem(const CMessage::CMessageParamHeader& p, const CLM_BaseOTG_Data::SRequestKey& key,
                         int axes, int& found, int& wanted) {
    // found and wanted stay 0 unless an array has the wrong count. The caller uses that to choose
    // between the message with counts and the one without.
    const int type = p.getType();
    found = 0;
    wanted = 0;
    switch (key.type) {
        case CLM_BaseOTG_Data::KEY_ANY:
            return nullptr;
        case CLM_BaseOTG_Data::KEY_INT:
            return type == CMessage::PT_INT ? nullptr : "must be an int";
        case CLM_BaseOTG_Data::KEY_DOUBLE: {
            double v = 0.0;
            if (p.readDouble(v) != CMessage::READ_OK) return "must be a number";
            return key.finite && !std::isfinite(v) ? "must be finite" : nullptr;
        }
        case CLM_BaseOTG_Data::KEY_ARRAY: {
            if (type != CMessage::PT_DOUBLE_ARRAY) return "must be an array of numbers";
            // kAxisCount (-1) in either bound stands for the DOF count. For example, with 6 DOF
            // and both bounds kAxisCount, an array of 4 values gives found 4, wanted 6 and "needs
            // exactly". With bounds 0 and kAxisCount, 7 values give wanted 6 and "takes at most".
            const int minCount = key.minCount == CLM_BaseOTG_Data::kAxisCount ? axes : key.minCount;
            const int maxCount = key.maxCount == CLM_BaseOTG_Data::kAxisCount ? axes : key.maxCount;
            // The value size is in bytes, so the count of doubles is the size divided by
            // sizeof(double).
            const int n = p.getValueSize() / static_cast<int>(sizeof(double));
            if (n < minCount || n > maxCount) {
                found = n;
                wanted = minCount == maxCount ? minCount : maxCount;
                return minCount == maxCount ? "needs exactly" : "takes at most";
            }
            if (key.finite) {
                // Counts are bounded by the axis count (checked above).
                double values[kOTGMaxDOF];
                // count starts as the buffer capacity. The loop then checks as many values as
                // count holds after the read.
                int count = kOTGMaxDOF;
                if (p.readDoubleArray(values, count) != CMessage::READ_OK) return "must be an array of numbers";
                for (int i = 0; i < count; ++i)
                    if (!std::isfinite(values[i])) return "holds a value that is not finite";
            }
            return nullptr;
        }
    }
    // Reached only for a type value the switch does not list; such a key counts as usable.
    return nullptr;
}
}  // namespace

void CLM_BaseOTG_Data::refuseRequest(CMessage& reply, const char* text) const {
    // Clearing first keeps anything already in the reply from mixing with the refusal.
    reply.clear();
    reply.setStatus(0);
    reply.addString(text);
    // A failed time stamp is only logged; the refusal stands either way.
    if (reply.addCurrentTimeStamp("osTimeStamp") != 0 && m_pLogger->IsEnabled(2))
        m_pLogger->LogMessage(2, "Could not read current time stamp");
    if (m_pLogger->IsEnabled(3)) m_pLogger->LogMessage(3, "%s: %s", "handleSetParameterRequest", text);
}

// Tries 6 to 16 significant digits and returns the first count whose text reads back as exactly v.
// For example, 1.0000001 prints as "1" with 6 and 7 digits and reads back exactly with 8. A value
// that never matches gets 17, the count at which any double prints exactly. Infinity and NaN print
// the same at any precision, so they get 6.
int CLM_BaseOTG_Data::exactDigits(double v) {
    if (!std::isfinite(v)) return 6;
    char text[32];
    for (int digits = 6; digits < 17; ++digits) {
        os_snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) return digits;
    }
    return 17;
}

bool CLM_BaseOTG_Data::checkRequestKeys(CMessage& request, CMessage& reply, const SRequestKey* keys, int keyCount) {
    const bool accepted = checkRequestValues(request, reply, keys, keyCount);
    // Only a refusal is counted here.
    if (!accepted) countRequest();
    return accepted;
}

bool CLM_BaseOTG_Data::checkRequestValues(CMessage& request, CMessage& reply, const SRequestKey* keys,
                                          int keyCount) {
    char text[192];
    char name[64];
    // The keys no request reads, named in one warning once the request is
    // found usable.
    char ignored[256];
    std::size_t ignoredLength = 0;
    bool ignoredTruncated = false;
    ignored[0] = '\0';
    // Parameter 0 is the request's name.
    for (int i = 1;; ++i) {
        const CMessage::CMessageParamHeader p = request.getParam(i);
        if (!p.isValid()) break;
        // A single unnamed parameter refuses the whole request.
        if (!p.hasName()) {
            os_snprintf(text, sizeof text, "SetParameter Request denied: parameter %d has no name", i);
            refuseRequest(reply, text);
            return false;
        }
        p.getName(name, static_cast<int>(sizeof name));
        const SRequestKey* key = findKey(name, kCommonKeys, static_cast<int>(sizeof kCommonKeys / sizeof *kCommonKeys));
        if (key == nullptr) key = findKey(name, keys, keyCount);
        if (key == nullptr) {
            // Separator, quotes and terminator.
            const std::size_t needed = std::strlen(name) + (ignoredLength > 0 ? 2u : 0u) + 3u;
            // Once a name did not fit, no later name is appended even if it would fit, so the list
            // stays an in-order prefix.
            if (!ignoredTruncated && ignoredLength + needed <= sizeof ignored)
                ignoredLength += static_cast<std::size_t>(os_snprintf(ignored + ignoredLength,
                                                                      sizeof ignored - ignoredLength, "%s'%s'",
                                                                      ignoredLength > 0 ? ", " : "", name));
            else
                ignoredTruncated = true;
            continue;
        }
        int found = 0;
        int wanted = 0;
        const char* problem = valueProblem(p, *key, m_nDOF, found, wanted);
        // The first unusable value refuses the request. Later parameters are not checked, and the
        // ignored-key warning is not logged.
        if (problem == nullptr) continue;
        if (wanted > 0 || found > 0)
            os_snprintf(text, sizeof text, "SetParameter Request denied: '%s' %s %d values, found %d", name, problem,
                        wanted, found);
        else
            os_snprintf(text, sizeof text, "SetParameter Request denied: '%s' %s", name, problem);
        refuseRequest(reply, text);
        return false;
    }
    // The ", ..." or "..." suffix tells whether any names were listed before the list was cut off.
    if ((ignoredLength > 0 || ignoredTruncated) && m_pLogger->IsEnabled(3))
        m_pLogger->LogMessage(3, "%s: ignoring parameters no request reads: %s%s", "handleSetParameterRequest",
                              ignored, ignoredTruncated ? (ignoredLength > 0 ? ", ..." : "...") : "");
    return true;
}

// ---------------------------------------------------------------------------
// Limits

void CLM_BaseOTG_Data::libraryLimits(int dof, double cfgVel, double cfgAcc, double velocityFactor,
                                     double accelerationFactor, double& vel, double& acc) const {
    // The velocity limit is the configured one times both factors. The acceleration gets the same
    // treatment, then is capped at 25 times the velocity and floored at the configured
    // acceleration. For example, cfgVel 1, cfgAcc 10 and accelerationFactor 4 give a = 40. The cap
    // makes that 25, and max(25, 10) keeps 25. With cfgAcc 50 and factor 1, the cap gives 25 and
    // the floor restores 50.
    vel = cfgVel * m_pDofVelFactor[dof] * velocityFactor;
    double a = m_pDofAccFactor[dof] * cfgAcc * accelerationFactor;
    // The velocity limit is never reached in less than 0.04 s.
    if (a / vel > 25.0) a = 25.0 * vel;
    // The configured acceleration stays a lower bound.
    acc = a > cfgAcc ? a : cfgAcc;
}

bool CLM_BaseOTG_Data::limitsPlannable(double vel, double acc) {
    // The jerk handed to the library is 20 times the acceleration.
    const double jerk = 20.0 * acc;
    // The negated comparisons also reject NaN.
    if (!(vel > 0.0) || !(acc > 0.0) || !std::isfinite(vel) || !std::isfinite(jerk)) return false;
    const double largest = std::fmax(vel, jerk);
    const double smallest = std::fmin(vel, acc);
    // For example, vel 1e-3 and acc 1e4 give jerk 2e5 and a ratio of 2e5 / 1e-3 = 2e8. That
    // exceeds 1e8, so the limits are not plannable.
    return largest <= kMaxLimitRatio * smallest;
}

void CLM_BaseOTG_Data::describeLimit(int dof, bool velocity, char* text, int size) const {
    os_snprintf(text, static_cast<std::size_t>(size), "%s limit of axis %d", velocity ? "velocity" : "acceleration",
                dof + 1);
}

bool CLM_BaseOTG_Data::checkConfiguredLimits() {
    for (int i = 0; i < m_nDOF; ++i) {
        if (!m_pDofSelection[i]) continue;
        double vel = 0.0;
        double acc = 0.0;
        // Uses factors of 1.0, so the check covers the configured limits and the per-DOF factors
        // only.
        libraryLimits(i, m_pDofCfgMaxVel[i], m_pDofCfgMaxAcc[i], 1.0, 1.0, vel, acc);
        if (limitsPlannable(vel, acc)) continue;
        // Blame the value that is unusable on its own, else the velocity
        // when it is the one out of proportion.
        const bool accBad = !(m_pDofCfgMaxAcc[i] > 0.0) || !std::isfinite(20.0 * m_pDofCfgMaxAcc[i]);
        const bool velBad = !(m_pDofCfgMaxVel[i] > 0.0) || !std::isfinite(m_pDofCfgMaxVel[i]);
        // When both values are bad, or neither is bad on its own (only the ratio fails), the
        // velocity is named.
        const bool velocity = velBad || !accBad;
        char source[128];
        // Virtual, so a module can name the key or source the value came from.
        describeLimit(i, velocity, source, static_cast<int>(sizeof source));
        m_pLogger->E("%s: Error: %s is %g (velocity %g, acceleration %g): limits must be finite, > 0 and within a "
                     "factor %g of each other; set-up refused",
                     "processInitParams", source, velocity ? m_pDofCfgMaxVel[i] : m_pDofCfgMaxAcc[i],
                     m_pDofCfgMaxVel[i], m_pDofCfgMaxAcc[i], kMaxLimitRatio);
        // Stops at the first failing DOF, so at most one error line is written.
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Activation

bool CLM_BaseOTG_Data::checkFiniteState() {
    // Without the channel or its storage, the joint check is skipped and only the current state is
    // checked.
    const double* q = m_pAxisQCmdT1m != nullptr ? m_pAxisQCmdT1m->getDataPtr() : nullptr;
    for (int i = 0; q != nullptr && i < m_nDOF; ++i) {
        if (std::isfinite(q[i])) continue;
        m_pLogger->E("%s: Error: joint %d is %g; activation refused", "activeInitialise", i + 1, q[i]);
        return false;
    }
    // Checks every DOF, including deselected ones, unlike checkConfiguredLimits.
    for (int i = 0; i < m_nDOF; ++i) {
        if (std::isfinite(m_pInternalDofCur[i]) && std::isfinite(m_pInternalDofSpeedCur[i]) &&
            std::isfinite(m_pInternalDofAccCur[i]))
            continue;
        m_pLogger->E("%s: Error: the current state of DOF %d is not finite (position %g, velocity %g, acceleration "
                     "%g); activation refused",
                     "activeInitialise", i + 1, m_pInternalDofCur[i], m_pInternalDofSpeedCur[i], m_pInternalDofAccCur[i]);
        return false;
    }
    return true;
}
