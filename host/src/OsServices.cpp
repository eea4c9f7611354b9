// Console log and bounded formatting of the operating-system layer.
#include "OsServices.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>

#include "Logging.h"

// Sends the message into the console logger's ring, subject to that logger's level and echo
// threshold.
void os_logmsg(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Logging::GetHostLogger(OS_LOGGER).Log(level, format, args);
    va_end(args);
}

// Returns the characters now in buf, without the terminator. For example, size 8 and a
// 12-character result return 7. A null or zero-size buffer returns 0 without formatting.
int os_snprintf(char* buf, std::size_t size, const char* format, ...) {
    if (buf == nullptr || size == 0) return 0;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, size, format, args);
    va_end(args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    // vsnprintf reports the length it wanted; return what is in the buffer.
    if (static_cast<std::size_t>(n) >= size) return static_cast<int>(size - 1);
    return n;
}

namespace {
OsClock s_clock = nullptr;
void* s_clockContext = nullptr;
}  // namespace

// A clock installed by os_setClock replaces the real-time clock. Returns -1 only when
// clock_gettime fails.
int os_currentTime(int64_t& nanoseconds) {
    if (s_clock != nullptr) {
        nanoseconds = s_clock(s_clockContext);
        return 0;
    }
    timespec ts;
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return -1;
    nanoseconds = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return 0;
}

void os_setClock(OsClock clock, void* context) {
    s_clock = clock;
    // Clearing the clock drops its context too.
    s_clockContext = clock != nullptr ? context : nullptr;
}
