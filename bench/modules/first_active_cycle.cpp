// Duration of a module's first active cycles, with and without the library's
// warm-up at activation: the test module over the data element in the
// simulated host (bench/modules/first_active_cycle.sh runs it in fresh
// processes and takes medians). Not a test: it prints, it checks nothing.
//
//   first_active_cycle [--dofs N] [--no-warm-up]
//
// Prints the duration of activeInitialise and of the first ten active cycles
// after a target was set (the first of them a new calculation), in µs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CycleHost.h"

namespace {
double Micros(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}
}  // namespace

int main(int argc, char** argv) {
    int dofs = 7;
    bool warmUp = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dofs") == 0 && i + 1 < argc) dofs = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--no-warm-up") == 0) warmUp = false;
    }
    CycleHost h(dofs);
    if (!h.initialiseOnly()) return 2;
    h.data().m_warmUpLibrary = warmUp;
    if (h.sim().runTuning() <= 0 || !h.sim().preActiveInitialise() || !h.sim().runPreActive(1)) return 2;
    const auto a0 = std::chrono::steady_clock::now();
    if (!h.sim().activeInitialise()) return 2;
    const auto a1 = std::chrono::steady_clock::now();
    std::vector<double> q(static_cast<std::size_t>(dofs));
    for (int i = 0; i < dofs; ++i) q[static_cast<std::size_t>(i)] = 0.1 * (i + 1) * ((i % 2 == 0) ? 1.0 : -1.0);
    CMessage request;
    request.addString("SetParameter");
    request.addDoubleArray("axisQCmd", q.data(), dofs);
    h.send(request);
    std::printf("activeInitialise %.1f cycles", Micros(a0, a1));
    for (int k = 0; k < 10; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        h.sim().activeCycle();
        const auto t1 = std::chrono::steady_clock::now();
        std::printf(" %.1f", Micros(t0, t1));
    }
    std::printf("\n");
    return 0;
}
