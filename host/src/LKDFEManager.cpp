// The host's table of registered channels.
#include "LKDFEManager.h"

#include <cstring>

int CLKDFEManager::registerDFE(const char* name, int direction, CLKPrimitiveDatatype* channel, int flag) {
    // Returns -1 for a null name or channel, 1 when an entry of that name is replaced, and 0 when
    // a new entry is added at the end.
    if (!name || !channel) return -1;
    for (Entry& e : m_entries)
        if (e.name == name) {
            e = Entry{name, direction, channel, flag};
            return 1;
        }
    m_entries.push_back(Entry{name, direction, channel, flag});
    return 0;
}

// A linear search; at most one entry matches, because registerDFE replaces duplicates.
const CLKDFEManager::Entry* CLKDFEManager::find(const char* name) const {
    if (!name) return nullptr;
    for (const Entry& e : m_entries)
        if (e.name == name) return &e;
    return nullptr;
}

CLKPrimitiveDatatype* CLKDFEManager::channel(const char* name) const {
    const Entry* e = find(name);
    return e ? e->channel : nullptr;
}

// connect, bindLocal, unbind and setWriteProtection all return false for an unknown name and
// otherwise pass the change on to the channel; here the channel is given the caller's pointer.
bool CLKDFEManager::connect(const char* name, void* storage) {
    CLKPrimitiveDatatype* c = channel(name);
    if (!c) return false;
    c->setRef(storage);
    return true;
}

bool CLKDFEManager::bindLocal(const char* name) {
    CLKPrimitiveDatatype* c = channel(name);
    if (!c) return false;
    c->setRefLocal();
    return true;
}

bool CLKDFEManager::unbind(const char* name) {
    CLKPrimitiveDatatype* c = channel(name);
    if (!c) return false;
    c->setRefInvalid();
    return true;
}

bool CLKDFEManager::setWriteProtection(const char* name, bool on) {
    CLKPrimitiveDatatype* c = channel(name);
    if (!c) return false;
    if (on)
        c->enableWriteProtection();
    else
        c->disableWriteProtection();
    return true;
}
