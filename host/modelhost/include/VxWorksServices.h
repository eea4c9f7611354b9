#pragma once
// The few operating-system services the modules call, as this host provides
// them on Linux.
#include <cstddef>

extern "C" {
// Largest free memory block in bytes.
std::size_t memFindMax(void);
// Markers for the event analyser; counted here.
int wvEvent(int eventId, const char* buffer, std::size_t length);
}

namespace vxhost {
// Tests set what memFindMax reports; 0 restores the default.
void setMemFindMax(std::size_t bytes);
// Number of wvEvent markers raised so far.
std::size_t eventMarkerCount();
}  // namespace vxhost
