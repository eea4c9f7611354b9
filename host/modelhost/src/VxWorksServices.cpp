/*
 * Supplies memFindMax and wvEvent for the host. memFindMax reports the size set by setMemFindMax,
 * or 256 MiB while that is 0. wvEvent only increments a counter, which eventMarkerCount reads
 * back.
 */
#include "VxWorksServices.h"

#include <atomic>

namespace {
constexpr std::size_t kDefaultFreeBlock = std::size_t(256) << 20;
std::atomic<std::size_t> g_memFindMax{0};
std::atomic<std::size_t> g_markers{0};
}  // namespace

extern "C" std::size_t memFindMax(void) {
    std::size_t v = g_memFindMax.load();
    return v ? v : kDefaultFreeBlock;
}

extern "C" int wvEvent(int, const char*, std::size_t) {
    g_markers.fetch_add(1);
    return 0;
}

namespace vxhost {
void setMemFindMax(std::size_t bytes) { g_memFindMax.store(bytes); }
std::size_t eventMarkerCount() { return g_markers.load(); }
}  // namespace vxhost
