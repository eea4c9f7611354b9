#pragma once
// The host side of model hosting: the object whose address a model receives
// as its host handle. It keeps the parameters, message emitters and events a
// model registers, lets a test or program set parameters and raise events
// between steps, and records the messages the model's checks emit.
#include <cstdint>
#include <string>
#include <vector>

#include "LKModelHosting.h"

class LKModelHost {
public:
    struct Parameter {
        std::string name;
        int count;
        int type;
        void* address;
    };
    struct Emitter {
        std::string text;
        int number;
        std::string blockPath;
        std::string description;
    };
    struct Event {
        std::string name;
        LKAsyncEventCallback callback;
        std::string blockPath;
        void* model;
    };
    struct EmittedMessage {
        int emitterId;
        std::string text;
        int number;
        std::vector<double> attached;
    };

    LKModelHost() { m_messages.reserve(256); }

    const std::vector<Parameter>& parameters() const { return m_parameters; }
    const std::vector<Emitter>& emitters() const { return m_emitters; }
    const std::vector<Event>& events() const { return m_events; }
    const std::vector<EmittedMessage>& messages() const { return m_messages; }

    // Writes count doubles into a registered parameter; false when the name is
    // unknown, the count differs or the parameter is not of type double.
    bool setParameter(const std::string& name, const double* values, int count);
    // Calls every callback registered for the event; returns how many ran.
    int raiseEvent(const std::string& name);

    // Used by the C entry points.
    int addParameter(const char* name, int count, int type, void* address);
    int addEmitter(const char* text, int number, const char* blockPath, const char* description);
    int addEvent(const char* name, LKAsyncEventCallback cb, const char* blockPath, void* model);
    void emit(int emitterId, const double* attached, int attachedCount);

private:
    std::vector<Parameter> m_parameters;
    std::vector<Emitter> m_emitters;
    std::vector<Event> m_events;
    std::vector<EmittedMessage> m_messages;
};
