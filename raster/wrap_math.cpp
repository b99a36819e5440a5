#include "raster/wrap_math.h"

int32_t trunc32_wide(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    // |rest| < 2^32 with the sign of value; truncation commutes with the reduction.
    double rest = std::fmod(value, 4294967296.0);
    int64_t whole = static_cast<int64_t>(rest);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}
