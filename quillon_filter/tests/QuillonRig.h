/*
 * Builds a host, a descriptor and one proxy, and creates and starts the model in the constructor,
 * so every test begins with a running instance. Helpers stage requests through the host, copy
 * inputs in and results out at fixed byte offsets of the packed records, and step the model.
 */
#pragma once
// A small host for the filter model in tests: descriptor, proxy, host handle
// and direct access to the buffers.
#include <cstring>
#include <memory>

#include "LKModelHost.h"
#include "quillonFilterWrapper.h"

struct QuillonRig {
    LKModelHost host;
    quillonFilterModelDescriptor descriptor;
    std::unique_ptr<quillonFilterModelInstanceProxy> proxy;

    // Members are constructed in declaration order, so host and descriptor exist before the proxy
    // is made. They are destroyed in reverse order, so the proxy goes first, while the host it was
    // given is still alive.
    QuillonRig() {
        // Assumes that createModel returns a quillonFilterModelInstanceProxy; the unique_ptr then
        // owns it.
        proxy.reset(static_cast<quillonFilterModelInstanceProxy*>(descriptor.createModel()));
        proxy->createModel(&host);
        proxy->startModel(nullptr);
    }

    RT_MODEL_quillonFilter* model() const { return proxy->model(); }
    ExtU_quillonFilter* in() const { return static_cast<ExtU_quillonFilter*>(proxy->modelGetInputBuffer()); }
    ExtY_quillonFilter* out() const { return static_cast<ExtY_quillonFilter*>(proxy->modelGetOutputBuffer()); }
    P_quillonFilter* params() const { return model()->params; }

    // Packed fields are copied, never referenced.
    void setCur(const double* q) { std::memcpy(reinterpret_cast<char*>(in()) + 4, q, 7 * sizeof(double)); }
    // Writes 7 doubles (56 bytes) starting at byte 64 of the input record; setCur writes the same
    // amount starting at byte 4.
    void setMsr(const double* q) { std::memcpy(reinterpret_cast<char*>(in()) + 64, q, 7 * sizeof(double)); }
    double ramp(int axis) const { return out()->DBG_axisQmd[axis]; }
    // Reads the double at byte 284 + 8·axis of the output record, so axis 6 is at byte 332.
    double cmd(int axis) const {
        double v;
        std::memcpy(&v, reinterpret_cast<const char*>(out()) + 284 + 8 * axis, sizeof v);
        return v;
    }
    double overrideCur() const { return out()->OverrideCur; }  // a copy: the field is unaligned
    // Element k sits at byte 132 + 8·k of the output record, read through a copy like cmd.
    double parameter(int k) const {
        double v;
        std::memcpy(&v, reinterpret_cast<const char*>(out()) + 132 + 8 * k, sizeof v);
        return v;
    }

    // Each send helper stages one key in the host and then raises SetParameter, so each call makes
    // a separate request carrying only that key.
    void sendTarget(const double* q) {
        host.setParameter("axisQCmd", q, 7);
        host.raiseEvent("SetParameter");
    }
    void sendOverride(double o) {
        host.setParameter("OverrideCmd", &o, 1);
        host.raiseEvent("SetParameter");
    }
    void sendFilter(double f) {
        host.setParameter("FilterNo", &f, 1);
        host.raiseEvent("SetParameter");
    }
    int step() { return proxy->nextStep(); }
    // Discards the return value of each step, so a step the model declines does not stop the loop.
    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
};
