// Out-of-line parts of the scalar channels.
#include "LKPrimitiveDatatypes.h"

#include <cstdio>
#include <cstring>

#include "Logging.h"

// Reads through m_pRef, which points at local or external storage; with neither bound, it logs at
// level 2 on the host-header logger and returns an all-ones NaN instead of dereferencing.
double Double::getRawValue() const {
    if (m_pRef) return *static_cast<const double*>(m_pRef);
    ILogger& log = Logging::GetLoggerRef(LARKSPAN_LVT_LOGGER);
    if (log.IsEnabled(2)) log.LogMessage(2, "%s: INVALID Reference!", "getRawValue");
    const uint64_t allOnes = ~uint64_t(0);
    double nan;
    std::memcpy(&nan, &allOnes, sizeof nan);
    return nan;
}

std::string Double::ToString() const {
    char text[64];
    // That NaN has its sign bit set, so glibc prints it as "-nan".
    std::snprintf(text, sizeof text, "%f", getRawValue());
    return text;
}

std::string Integer::ToString() const { return std::to_string(getRawValue()); }

std::string Bool::ToString() const { return getRawValue() ? "1" : "0"; }
