#pragma once
// Console-level services of the operating system layer: a log call that does
// not need a logger object, a bounded formatter and the clock of the time
// stamps.
#include <cstddef>
#include <cstdint>

// Writes one console log line at the given level (2 error, 5 info, 6 debug).
// The line is also kept in the host's "OS" logger so that tests can see it.
void os_logmsg(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Formats into buf (at most size bytes, always terminated when size > 0) and
// returns the number of characters actually written, without the terminator.
// A truncated text returns size - 1, so callers that add lengths to an offset
// never run past their buffer; size 0, a null buffer or a format error give 0.
int os_snprintf(char* buf, std::size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// The time that message time stamps carry, in nanoseconds: the real-time
// clock, or the clock that a simulation installed. 0 on success.
int os_currentTime(int64_t& nanoseconds);

// Installs a simulation's clock (nanoseconds of simulated time), so that a
// simulated run stamps its messages reproducibly; null restores the
// real-time clock.
typedef int64_t (*OsClock)(void* context);
void os_setClock(OsClock clock, void* context);
