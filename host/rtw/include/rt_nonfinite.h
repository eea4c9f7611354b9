#pragma once
// Non-finite constants of the generated-code run time.
#include <cstddef>

extern double rtInf;
extern double rtMinusInf;
extern double rtNaN;
extern float rtNaNF;

// Sets the constants up; realSize is the size of the model's real type (8).
void rt_InitInfAndNaN(std::size_t realSize);
bool rtIsNaN(double value);
bool rtIsInf(double value);
