/*
 * Fills both tables over one turn, entry i standing for i / 256 of it.
 */
#include "scene/trig_tables.h"

#include <cmath>

void build_trig_tables(float cos_table[ANGLE_STEPS], float sin_table[ANGLE_STEPS])
{
    for (int32_t i = 0; i < ANGLE_STEPS; ++i) {
        // Worked in double and rounded to float once, on storing; i = 64 gives PI_APPROX / 2.
        double angle = static_cast<double>(i) * PI_APPROX / static_cast<double>(ANGLE_DIVISOR);
        cos_table[i] = static_cast<float>(std::cos(angle));
        sin_table[i] = static_cast<float>(std::sin(angle));
    }
}
