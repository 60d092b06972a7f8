// Module-wide non-finite constants for model code, filled at run time from their
// IEEE 754 fields. Shared by every block record the module serves.
#pragma once

#include <cstdint>

extern double infValue;
extern double minusInfValue;
extern double nanValue;
extern float infValueF;
extern float minusInfValueF;
extern float nanValueF;

// Fills the six constants; realWidth is the byte width of the block's reals (8).
void initNonFiniteValues(std::int32_t realWidth);

bool isInfValue(double x);
bool isInfValueF(float x);
bool isNanValue(double x);
bool isNanValueF(float x);
