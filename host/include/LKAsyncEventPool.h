#pragma once
// The host's pool of asynchronous event messages: kCapacity messages with
// fixed buffers, built at load. createAsyncEvent hands out the next one
// (cleared, its first parameter the unnamed event name), so raising an event
// in a cycle allocates nothing. The host keeps the messages until they are
// reused; the pool is a ring, the oldest message is reused first. The caller
// never deletes an event.
#include <cstddef>

#include "LKMessage.h"

class CLKAsyncEventPool {
public:
    static constexpr std::size_t kCapacity = 64;
    static constexpr int kMessageSize = 4096;

    static CMessage* acquire(const void* source, const char* eventName);
    // Events raised since clear(), oldest first (at most kCapacity kept).
    static std::size_t size();
    static std::size_t total();
    static CMessage* event(std::size_t i);
    static const void* source(std::size_t i);
    static void clear();
};
