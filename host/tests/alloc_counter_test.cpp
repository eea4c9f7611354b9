// The allocation counter sees the C heap as well as operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "AllocCounter.h"

namespace {
// Keeps the compiler from dropping an allocation whose result is unused.
void* volatile g_sink;
}  // namespace

TEST(AllocCounter, CountsEveryKindOfAllocationOnce) {
    struct Case {
        const char* what;
        void (*run)();
    };
    const Case cases[] = {
        {"malloc", [] { g_sink = std::malloc(24); std::free(g_sink); }},
        {"calloc", [] { g_sink = std::calloc(3, 8); std::free(g_sink); }},
        {"realloc", [] { g_sink = std::realloc(nullptr, 40); std::free(g_sink); }},
        {"aligned_alloc", [] { g_sink = std::aligned_alloc(64, 128); std::free(g_sink); }},
        {"new", [] { g_sink = new double(1.0); delete static_cast<double*>(g_sink); }},
        {"new[]", [] { g_sink = new double[5]; delete[] static_cast<double*>(g_sink); }},
        {"string", [] { std::string s(100, 'x'); g_sink = &s[0]; }},
    };
    for (const Case& c : cases) {
        alloc_counter::Scope scope;
        c.run();
        EXPECT_EQ(scope.allocations(), 1u) << c.what;
    }
    alloc_counter::Scope none;
    g_sink = nullptr;
    EXPECT_EQ(none.allocations(), 0u);
}
