// Fixed pool of event messages.
#include "LKAsyncEventPool.h"

#include <memory>

namespace {
struct Pool {
    // The messages are made once at the fixed size, so acquire never allocates; sources[i] records
    // who raised the event in slot i.
    std::unique_ptr<CMessage> messages[CLKAsyncEventPool::kCapacity];
    const void* sources[CLKAsyncEventPool::kCapacity] = {};
    std::size_t total = 0;
    Pool() {
        for (auto& m : messages) m.reset(new CMessage(CLKAsyncEventPool::kMessageSize));
    }
};
Pool& pool() {
    static Pool p;
    return p;
}
// Forces the pool to be built during static initialisation rather than on the first acquire, which
// keeps its allocations out of cycles.
const bool g_poolReady = (pool(), true);

std::size_t firstIndex() {
    // Index of the oldest retained event: once total exceeds the capacity, the first total -
    // capacity events have been overwritten.
    return pool().total < CLKAsyncEventPool::kCapacity ? 0 : pool().total - CLKAsyncEventPool::kCapacity;
}
}  // namespace

CMessage* CLKAsyncEventPool::acquire(const void* source, const char* eventName) {
    Pool& p = pool();
    // Slots are reused in ring order, so once the pool is full the newest event overwrites the
    // oldest, and a pointer kept from an earlier acquire may now hold another event.
    std::size_t slot = p.total % kCapacity;
    CMessage* m = p.messages[slot].get();
    m->clear();
    // The event name is the message's first parameter, an unnamed string; a null name becomes an
    // empty one.
    m->addString(eventName ? eventName : "");
    p.sources[slot] = source;
    ++p.total;
    return m;
}

std::size_t CLKAsyncEventPool::size() { return pool().total < kCapacity ? pool().total : kCapacity; }
std::size_t CLKAsyncEventPool::total() { return pool().total; }
CMessage* CLKAsyncEventPool::event(std::size_t i) {
    if (i >= size()) return nullptr;
    // i = 0 is the oldest retained event.
    return pool().messages[(firstIndex() + i) % kCapacity].get();
}
const void* CLKAsyncEventPool::source(std::size_t i) {
    if (i >= size()) return nullptr;
    return pool().sources[(firstIndex() + i) % kCapacity];
}
// Only the counter is reset; the messages keep their bytes until they are cleared on reuse.
void CLKAsyncEventPool::clear() { pool().total = 0; }
