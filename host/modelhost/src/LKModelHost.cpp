/*
 * Keeps lists of parameters, message emitters and events that modules register, and each add
 * returns the new entry's index. setParameter copies doubles by name into a registered parameter's
 * memory. raiseEvent calls every callback registered under a name. emit queues a message built
 * from an emitter's stored text and number.
 */
#include "LKModelHost.h"

bool LKModelHost::setParameter(const std::string& name, const double* values, int count) {
    for (const Parameter& p : m_parameters) {
        if (p.name != name) continue;
        // Only the first entry with this name is tried, so a type or count mismatch fails even if
        // a later duplicate would match.
        if (p.type != LK_TYPE_DOUBLE || p.count != count) return false;
        double* dst = static_cast<double*>(p.address);
        for (int i = 0; i < count; ++i) dst[i] = values[i];
        return true;
    }
    return false;
}

int LKModelHost::raiseEvent(const std::string& name) {
    int n = 0;
    for (const Event& e : m_events) {
        if (e.name == name) {
            e.callback(e.model);
            ++n;
        }
    }
    return n;
}

int LKModelHost::addParameter(const char* name, int count, int type, void* address) {
    m_parameters.push_back({name, count, type, address});
    return static_cast<int>(m_parameters.size()) - 1;
}

int LKModelHost::addEmitter(const char* text, int number, const char* blockPath, const char* description) {
    m_emitters.push_back({text, number, blockPath ? blockPath : "", description ? description : ""});
    return static_cast<int>(m_emitters.size()) - 1;
}

int LKModelHost::addEvent(const char* name, LKAsyncEventCallback cb, const char* blockPath, void* model) {
    m_events.push_back({name, cb, blockPath ? blockPath : "", model});
    return static_cast<int>(m_events.size()) - 1;
}

void LKModelHost::emit(int emitterId, const double* attached, int attachedCount) {
    EmittedMessage m;
    m.emitterId = emitterId;
    m.number = 0;
    // An id out of range still queues a message, with empty text and number 0.
    if (emitterId >= 0 && emitterId < static_cast<int>(m_emitters.size())) {
        m.text = m_emitters[emitterId].text;
        m.number = m_emitters[emitterId].number;
    }
    if (attached && attachedCount > 0) m.attached.assign(attached, attached + attachedCount);
    m_messages.push_back(std::move(m));
}
