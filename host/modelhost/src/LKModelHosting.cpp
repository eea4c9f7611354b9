/*
 * Provides the C entry points that modules call to register parameters, message emitters and
 * asynchronous events with a host passed as an untyped pointer. Each entry point rejects null or
 * invalid arguments with -1 and otherwise forwards to LKModelHost. LKModuleDoMSGEmit checks values
 * against their bounds and copies them, then queues the emitter's message when any value lies
 * outside. The descriptor counts its port kinds from a list that ends at a null name, and the dump
 * function writes that same list as an HTML table.
 */
#include "LKModelHosting.h"

#include <cstdio>

#include "LKModelHost.h"

CLKCompoundModelDescriptor::CLKCompoundModelDescriptor() = default;
CLKCompoundModelDescriptor::~CLKCompoundModelDescriptor() = default;

void CLKCompoundModelDescriptor::initializeDescriptors() {
    // The counters are reset so that calling this again recounts instead of adding to the old
    // totals.
    m_inputs = m_outputs = m_events = 0;
    const LKPortDescription* port = getPortDescriptionList();
    // The list ends at the first entry with a null name, and a null list leaves every count at
    // zero; ports of any other kind are not counted.
    for (; port && port->name; ++port) {
        if (port->kind == LK_PORT_INPUT) ++m_inputs;
        else if (port->kind == LK_PORT_OUTPUT) ++m_outputs;
        else if (port->kind == LK_PORT_EVENT_PARAMETER) ++m_events;
    }
}

CLKCompoundModelProxy::CLKCompoundModelProxy(CLKCompoundModelDescriptor* descriptor)
    : m_pDescriptor(descriptor) {}
CLKCompoundModelProxy::~CLKCompoundModelProxy() = default;

extern "C" int LKModuleRegisterParameter(void* host, const char* name, int count, int type, void* address) {
    // Only a positive count is accepted, and the result is the parameter's index in the host.
    if (!host || !name || !address || count <= 0) return -1;
    return static_cast<LKModelHost*>(host)->addParameter(name, count, type, address);
}

extern "C" int LKModuleRegisterMSGEmit(void* host, const char* text, int number, int /*kind*/,
                                       const char* blockPath, const char* description) {
    if (!host || !text) return -1;
    return static_cast<LKModelHost*>(host)->addEmitter(text, number, blockPath, description);
}

extern "C" int LKModuleRegisterAsyncEvent(void* host, LKAsyncEventCallback callback, const char* eventName,
                                          const char* blockPath, const char* /*text*/, void* model) {
    if (!host || !callback || !eventName) return -1;
    return static_cast<LKModelHost*>(host)->addEvent(eventName, callback, blockPath, model);
}

extern "C" void LKModuleDoMSGEmit(void* host, int emitterId, const double* lower, const double* values,
                                  const double* upper, int count, const double* attached, int attachedCount,
                                  double* result, int32_t* violation, int32_t* secondFlag) {
    bool violated = false;
    for (int i = 0; i < count; ++i) {
        // Written in accepting form so that NaN counts as outside.
        if (!(values[i] >= lower[i] && values[i] <= upper[i])) violated = true;
        if (result) result[i] = values[i];
    }
    // For example, with lower 0, upper 10 and values {5, 11}, the flag is 1 and result still
    // receives both values.
    if (violation) *violation = violated ? 1 : 0;
    if (secondFlag) *secondFlag = 0;
    // At most one message is queued per call, however many elements fall outside their bounds.
    if (violated && host) static_cast<LKModelHost*>(host)->emit(emitterId, attached, attachedCount);
}

extern "C" int CLKModule_dumpStaticPortDescriptionToHtmlFile(const char* fileName,
                                                             CLKCompoundModelDescriptor* descriptor, int) {
    if (!fileName || !descriptor) return -1;
    FILE* f = std::fopen(fileName, "w");
    if (!f) return -1;
    std::fprintf(f, "<html><head><title>%s</title></head><body>\n<h1>%s %s</h1>\n<table border=\"1\">\n",
                 descriptor->getName(), descriptor->getName(), descriptor->getVersion());
    std::fprintf(f, "<tr><th>name</th><th>kind</th><th>rows</th><th>cols</th><th>type</th>"
                    "<th>offset</th><th>description</th></tr>\n");
    for (const LKPortDescription* p = descriptor->getPortDescriptionList(); p && p->name; ++p) {
        std::fprintf(f, "<tr><td>%s</td><td>%d</td><td>%d</td><td>%d</td><td>%d</td><td>%d</td><td>",
                     p->name, p->kind, p->rows, p->cols, p->dataType, p->offset);
        // Only the description is escaped, character by character, and a null description gives an
        // empty cell.
        for (const char* c = p->description ? p->description : ""; *c; ++c) {
            switch (*c) {
                case '<': std::fputs("&lt;", f); break;
                case '>': std::fputs("&gt;", f); break;
                case '&': std::fputs("&amp;", f); break;
                case '"': std::fputs("&quot;", f); break;
                default: std::fputc(*c, f);
            }
        }
        std::fputs("</td></tr>\n", f);
    }
    std::fputs("</table></body></html>\n", f);
    // A write error that only shows up when the file is closed also makes this return -1.
    return std::fclose(f) == 0 ? 0 : -1;
}
