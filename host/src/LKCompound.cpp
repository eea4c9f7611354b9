// Host-implemented operations of the compound interfaces.
#include "LKCompound.h"

#include "LKAsyncEventPool.h"

CMessage* ILKAsyncInterface::createAsyncEvent(const char* eventName) {
    // The interface's own address is stored as the event's source, and the returned message
    // belongs to the pool.
    return CLKAsyncEventPool::acquire(this, eventName);
}

CLKErrorMessage ILKErrorMessageSource::createErrorMessage(const char* identifier, const char* text,
                                                          const char* extra) {
    // Both overloads return a handle to a journal record tagged with this object as its source,
    // and that record is overwritten once the journal wraps.
    return CLKErrorJournal::create(this, identifier, text, extra);
}

CLKErrorMessage ILKCompound::createErrorMessage(const char* identifier, const char* text, const char* extra) {
    return CLKErrorJournal::create(this, identifier, text, extra);
}
