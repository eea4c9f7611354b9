#pragma once
// Counts the heap allocations of the test program (operator new, malloc,
// calloc, realloc and the aligned forms, also inside libraries), so a test
// can prove that cyclic code allocates nothing.
#include <cstddef>

namespace alloc_counter {
// Allocations made since the program started (all threads).
std::size_t count();

// Counts the allocations made while it lives.
class Scope {
public:
    Scope() : start_(count()) {}
    std::size_t allocations() const { return count() - start_; }

private:
    std::size_t start_;
};
}  // namespace alloc_counter
