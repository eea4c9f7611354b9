#pragma once
// Test support: the variables of a MAT file, read back with libmatio.
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

struct MatVar {
    std::string name;
    std::size_t rows = 0, cols = 0;
    std::vector<double> data;  // double variables, column-major
    std::string text;          // character variables
    double at(std::size_t r, std::size_t c) const { return data[c * rows + r]; }
};

// Every variable of the file in file order; empty when it cannot be opened.
std::vector<MatVar> readMat(const std::string& file);

}  // namespace testsupport
